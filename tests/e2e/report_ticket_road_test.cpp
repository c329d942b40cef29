// Player reports and support tickets with a real map server. The report of a player the reporter
// has targeted: 100,000 gold is refused, 100,001 goes to the web API double by the map server,
// which names the reporter itself and takes the fee only once the post went through (a post that
// fails costs nothing). The ticket panel talks to a web API double that checks the signed web
// identity the map server gave the client: list, show, reply, create, a closed ticket without
// input, and a forged identity refused.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "chat/reports/ticket_manager.h"
#include "entities/player.h"
#include "entities/player_scripts_client.h"
#include "foundation/utils.h"
#include "foundation/dil.h"
#include "platform/engine/engine.h"
#include "platform/http/test_server.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "social/pm_manager.h"
#include "social/player_social.h"
#include "social/web_identity.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kWebKey = "web-key-of-the-map-servers-0123456789";

nlohmann::json Node(const std::string& name, const std::string& type = "", nlohmann::json children = nlohmann::json::array(),
                    bool active = true) {
    nlohmann::json n = {{"name", name}, {"active", active}, {"children", children}};
    n["components"] = type.empty() ? nlohmann::json::array() : nlohmann::json::array({{{"type", type}}});
    // Pointer events reach what is drawn: fields and buttons get an image.
    if (type == "InputField" || type == "Button")
        n["components"].insert(n["components"].begin(), nlohmann::json::object({{"type", "Image"}}));
    if (!type.empty() && type != "RectTransform")
        n["components"].insert(n["components"].begin(), nlohmann::json::object({{"type", "RectTransform"}}));
    return n;
}

// Places a node made by Node: its rectangle's position and size on the canvas.
nlohmann::json At(nlohmann::json node, float x, float y, float w, float h) {
    node["components"][0]["anchoredPosition"] = {x, y};
    node["components"][0]["sizeDelta"] = {w, h};
    return node;
}

std::string TextOf(SceneObject& o, const char* child) {
    return o.transform().Find(child)->sceneObject().GetComponent<UIText>()->text();
}

class ReportTicketRoad : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (IsSkipped()) return;
        RegisterUIComponents();
        Input::ResetForTests();
        EventSystem::ResetForTests();
        e2e::AppendWebApiToServerIni(*folder_, serverApi_.Host(), serverApi_.CaFile(),
                                     std::string("web_key=") + kWebKey + "\nweb_server_name=Dizedaro\n");
        play::GameMaster::Prepare(*folder_);
        for (const char* a : {"ayla", "bora"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
        PlayerClientHooks::Current().ShowPopup = [this](const std::string& key) { popups_.push_back(key); };
    }
    void TearDown() override {
        PlayerClientHooks::Current().ShowPopup = nullptr;
        Utils::ClientLocalPlayerHook() = nullptr;
        WebApi::Current() = {};
        conn_.reset();
        gm_.Leave();
        play::DriverTest::TearDown();
    }
    // Ayla enters; the panels read her through a handle.
    Player* Enter(uint16_t port) {
        conn_ = play::Connect("ayla", "pw ayla", port);
        play::LoadMapScene(*conn_, "rizador");
        me_ = play::EnterWorld(*conn_, "Ayla", 0, 1);
        if (me_) Utils::ClientLocalPlayerHook() = [h = Handle<Player>(*me_)] { return h.Get(); };
        return me_;
    }
    size_t Posted(const std::string& path) {
        size_t n = 0;
        for (const testhttp::RecordedRequest& r : serverApi_.Requests()) n += r.path == path ? 1 : 0;
        return n;
    }

    testhttp::TestHttpServer serverApi_;
    e2e::GameProcess server_;
    play::GameMaster gm_;
    std::unique_ptr<ClientConnection> conn_;
    Player* me_ = nullptr;
    std::vector<std::string> popups_;
};

TEST_P(ReportTicketRoad, APlayerReportIsPaidOnlyOnceTheWebApiTookIt) {
    std::atomic<int> status{500};
    serverApi_.On("POST", "/addPlayerReport.php", [&](const testhttp::RecordedRequest&) {
        return testhttp::CannedReply{status.load(), status.load() == 200 ? "ok" : "down"};
    });
    uint16_t port = e2e::StartServer(server_, *folder_);
    ASSERT_NE(port, 0) << server_.output();
    ASSERT_TRUE(gm_.Enter(port)) << server_.output();
    ASSERT_NE(Enter(port), nullptr) << server_.output();
    gm_.Gm("givemoney Ayla 100000");
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*me_) == 100000; })) << server_.output();
    Prefs::SetString("channelName", "Dizedaro 1");

    // The report panel opens on her target, Bora standing beside her (this process holds both
    // clients, so Bora's object is the one his own client has).
    auto boraConn = play::Connect("bora", "pw bora", port);
    play::LoadMapScene(*boraConn, "rizador");
    Player* bora = play::EnterWorld(*boraConn, "Bora", 0, 1);
    ASSERT_NE(bora, nullptr) << server_.output();
    e2e::PumpUntil([] { return false; }, 1500ms);
    me_->SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", bora->GetComponent<NetworkIdentity>());
    ASSERT_TRUE(e2e::PumpUntil([&] { return me_->target() && me_->target()->entityName() == "Bora"; })) << server_.output();
    SceneObject& canvas = play::MakeCanvas();
    SceneObject& panel = Scene::CreateFromJson(
        {{"name", "ReportPlayer"},
         {"components", {{{"type", "RectTransform"}}, {{"type", "PMReport"}, {"ReportPlayer", true}}}},
         {"children", {Node("name", "Text"), Node("message", "Text"), Node("send", "Button")}}},
        &canvas.transform());
    PMReport& report = *panel.GetComponent<PMReport>();
    play::Frames(2);
    report.ShowReportNotPm();
    ASSERT_EQ(report.nameTxt, "Bora");
    SceneObject& send = panel.transform().Find("send")->sceneObject();

    // 100,000 gold: refused before any post.
    ASSERT_NO_FATAL_FAILURE(play::Tap(send));
    ASSERT_TRUE(e2e::PumpUntil([&] { return report.status == Dil::Get("dont_have_enought_coins"); })) << report.status;
    EXPECT_EQ(Posted("/addPlayerReport.php"), 0u);

    // 100,001 and the web API down: posted, not paid, no confirmation.
    gm_.Gm("givemoney Ayla 1");
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*me_) == 100001; })) << server_.output();
    ASSERT_NO_FATAL_FAILURE(play::Tap(send));
    ASSERT_TRUE(e2e::PumpUntil([&] { return Posted("/addPlayerReport.php") == 1; })) << server_.output();
    e2e::PumpUntil([] { return false; }, 1500ms);
    EXPECT_EQ(play::Gold(*me_), 100001);
    EXPECT_EQ(report.status, "Please wait...");

    // The web API back: posted again, naming the reporter the server knows, then paid.
    status = 200;
    ASSERT_NO_FATAL_FAILURE(play::Tap(send));
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*me_) == 1; })) << server_.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return report.status == "Your report succesfully uploaded."; })) << report.status;
    std::vector<testhttp::RecordedRequest> posts;
    for (const testhttp::RecordedRequest& r : serverApi_.Requests())
        if (r.path == "/addPlayerReport.php") posts.push_back(r);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].Field("reporter"), "Ayla");
    EXPECT_EQ(posts[1].Field("reported"), "Bora");
    EXPECT_EQ(posts[1].Field("serverName"), "Dizedaro 1");
    EXPECT_EQ(posts[1].Field("mapName"), "Dizedaro");
    EXPECT_FALSE(posts[1].Field("location").empty());
    boraConn.reset();
    conn_.reset();
    me_ = nullptr;
    gm_.Leave();
    server_.Signal(SIGTERM);
    EXPECT_EQ(server_.Wait(30s), 0) << server_.output();
}

// The web API double of the ticket system: tickets by account, each request checked against the
// signed identity the map server gave the client.
class TicketDouble {
public:
    explicit TicketDouble(testhttp::TestHttpServer& web) {
        tickets_[1] = {"A thirty character title here!", "01.02.2026", "1", {{"0", "my sword is gone", "Ayla"}, {"1", "we look", "GM Eda"}}};
        tickets_[2] = {"A title of thirty-one character", "02.02.2026", "2", {{"0", "thanks", "Ayla"}}};
        web.On("POST", "/ticket-system/getTicketListForGame.php", [this](const testhttp::RecordedRequest& r) {
            if (!Covers(r)) return Refused();
            std::lock_guard<std::mutex> l(m_);
            std::string out;
            for (auto& [id, t] : tickets_) out += std::to_string(id) + "{/}" + t.title + "{/}" + t.date + "{/}" + t.status + "{|}";
            return testhttp::CannedReply{200, out};
        });
        web.On("POST", "/ticket-system/getTicketMessages.php", [this](const testhttp::RecordedRequest& r) {
            if (!Covers(r)) return Refused();
            std::lock_guard<std::mutex> l(m_);
            auto it = tickets_.find(std::atoi(r.Field("ticketID").c_str()));
            if (it == tickets_.end()) return testhttp::CannedReply{200, "no_ticket"};
            std::string out;
            for (auto& m : it->second.messages) out += m.kind + "{/}" + m.text + "{/}03.02.2026{/}" + m.from + "{|}";
            return testhttp::CannedReply{200, out};
        });
        web.On("POST", "/ticket-system/sendMessageToTicket.php", [this](const testhttp::RecordedRequest& r) {
            if (!Covers(r)) return Refused();
            std::lock_guard<std::mutex> l(m_);
            auto it = tickets_.find(std::atoi(r.Field("ticketID").c_str()));
            if (it == tickets_.end() || it->second.status == "2") return testhttp::CannedReply{200, "ticket_closed"};
            it->second.messages.push_back({"0", r.Field("message"), r.Field("playerName")});
            it->second.status = "0";
            return testhttp::CannedReply{200, "{ok}"};
        });
        web.On("POST", "/ticket-system/createNewTicket.php", [this](const testhttp::RecordedRequest& r) {
            if (!Covers(r)) return Refused();
            std::lock_guard<std::mutex> l(m_);
            const int id = tickets_.rbegin()->first + 1;
            tickets_[id] = {r.Field("baslik"), "04.02.2026", "0", {{"0", r.Field("message"), r.Field("playerName")}}};
            return testhttp::CannedReply{200, "{ok}|" + std::to_string(id)};
        });
    }
    int refused() const { return refused_.load(); }

private:
    struct Message {
        std::string kind, text, from;
    };
    struct Ticket {
        std::string title, date, status;
        std::vector<Message> messages;
    };
    // The identity must hold and name the account the request acts for (and the character it
    // writes as, when it names one).
    bool Covers(const testhttp::RecordedRequest& r) {
        auto claims = WebIdentity::Verify(r.Field("identity"), kWebKey, std::time(nullptr));
        // Every ticket here is the account "ayla"'s; a request naming an account or a character
        // must name the identity's.
        bool ok = claims && claims->account == "ayla" && (r.Field("username").empty() || claims->account == r.Field("username")) &&
                  (r.Field("playerName").empty() || claims->character == r.Field("playerName"));
        if (!ok) ++refused_;
        return ok;
    }
    testhttp::CannedReply Refused() { return {403, "identity"}; }
    std::mutex m_;
    std::map<int, Ticket> tickets_;
    std::atomic<int> refused_{0};
};

nlohmann::json TicketPanel() {
    // The list lays its rows out one under the other, beside the ticket view.
    auto row = At(Node("ticketNameGO", "TicketTicketName",
                       {Node("TicketName", "Text"), Node("TicketDate", "Text"), Node("TicketStatus", "Text"),
                        Node("TicketStatusIMG", "Image"), Node("Seperator", "Image")}),
                  0, 0, 300, 60);
    row["components"].push_back(nlohmann::json::object({{"type", "Image"}}));
    row["components"].push_back(nlohmann::json::object({{"type", "Button"}}));
    // The row's texts and marks let the tap through to the row's button.
    for (auto& child : row["children"])
        for (auto& c : child["components"])
            if (c["type"] == "Text" || c["type"] == "Image") c["raycastTarget"] = false;
    auto message = [](const char* name) {
        return Node(name, "TicketMessage", {Node("TicketText", "Text"), Node("TicketDate", "Text"), Node("TicketFrom", "Text")});
    };
    auto list = At(Node("ticketListTransform", "VerticalLayoutGroup", {row}), -600, 0, 300, 600);
    return At(Node("Tickets", "TicketManager",
                   {list,
                    At(Node("TicketShow", "RectTransform",
                            {At(Node("BiletBasligi", "Text"), 0, 250, 600, 50), At(Node("Area", "RectTransform"), 0, 0, 600, 400),
                             At(Node("MessageListTransform", "VerticalLayoutGroup",
                                     {message("MessageFromGMGO"), message("MessageFromPlayerGO")}),
                                0, 0, 600, 400),
                             At(Node("messageArea", "InputField"), -100, -250, 400, 50),
                             At(Node("SendButton", "Button"), 250, -250, 100, 50)},
                            false),
                       200, 0, 600, 600),
                    At(Node("Hata", "RectTransform", {Node("hataText", "Text")}, false), 0, 400, 400, 50),
                    At(Node("yeniBiletGO", "RectTransform",
                            {At(Node("newBaslik", "InputField"), 0, 30, 400, 50),
                             At(Node("newMessageArea", "InputField"), 0, -30, 400, 50),
                             At(Node("CreateButton", "Button"), 260, 0, 100, 50)}),
                       200, -400, 400, 120)}),
              0, 0, 1600, 1000);
}

TEST_P(ReportTicketRoad, TicketsListShowReplyAndCreateUnderTheSignedIdentity) {
    testhttp::TestHttpServer clientApi;
    TicketDouble tickets(clientApi);
    uint16_t port = e2e::StartServer(server_, *folder_);
    ASSERT_NE(port, 0) << server_.output();
    ASSERT_NE(Enter(port), nullptr) << server_.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !PlayerSocial::Of(*me_).webIdentity.empty(); })) << server_.output();
    WebApi::Current() = {clientApi.Host(), clientApi.CaFile(), false};
    EncryptedPrefs::SetString("username", "ayla");  // what the login screen keeps
    Prefs::SetString("channelName", "Dizedaro 1");

    SceneObject& canvas = play::MakeCanvas();
    SceneObject& panel = Scene::CreateFromJson(TicketPanel(), &canvas.transform());
    TicketManager& m = *panel.GetComponent<TicketManager>();
    ASSERT_TRUE(e2e::PumpUntil([&] { return m.Rows().size() == 2; })) << tickets.refused();
    auto rows = m.Rows();
    EXPECT_EQ(TextOf(rows[0]->sceneObject(), "TicketName"), "A thirty character title here!");
    EXPECT_EQ(TextOf(rows[1]->sceneObject(), "TicketName"), "A title of thirty-one charact...");
    EXPECT_EQ(TextOf(rows[0]->sceneObject(), "TicketStatus"), "GM Cevap Yazdı");
    EXPECT_TRUE(rows[1]->isClosed);

    // The closed ticket: its messages, no reply input.
    Graphic* onTop = EventSystem::RaycastTopmost(rows[1]->GetComponent<RectTransform>()->screenPosition());
    ASSERT_NO_FATAL_FAILURE(play::Tap(rows[1]->sceneObject()));
    SceneObject& view = panel.transform().Find("TicketShow")->sceneObject();
    ASSERT_TRUE(e2e::PumpUntil([&] { return view.activeSelf() && m.MessageRows().size() == 1; }))
        << "the tap met " << (onTop ? onTop->sceneObject().name() : std::string("nothing")) << " at "
        << rows[1]->GetComponent<RectTransform>()->screenPosition().x << ","
        << rows[1]->GetComponent<RectTransform>()->screenPosition().y << "; selected " << m.selectedTicketID;
    EXPECT_FALSE(panel.transform().Find("TicketShow/messageArea")->sceneObject().activeSelf());
    EXPECT_EQ(TextOf(panel, "TicketShow/BiletBasligi"), "A title of thirty-one character");

    // The open one: a reply by typing and the send button; the typed text clears once taken.
    ASSERT_NO_FATAL_FAILURE(play::Tap(m.Rows()[0]->sceneObject()));
    ASSERT_TRUE(e2e::PumpUntil([&] { return m.selectedTicketID == "1" && m.MessageRows().size() == 2; }));
    InputField& reply = *m.Input("messageArea");
    ASSERT_TRUE(reply.sceneObject().activeInHierarchy());
    ASSERT_NO_FATAL_FAILURE(play::TypeInto(reply, "it was a +7 sword"));
    ASSERT_NO_FATAL_FAILURE(play::Tap(panel.transform().Find("TicketShow/SendButton")->sceneObject()));
    ASSERT_TRUE(e2e::PumpUntil([&] { return m.MessageRows().size() == 3; })) << tickets.refused();
    EXPECT_EQ(reply.text(), "");
    EXPECT_EQ(m.MessageRows()[2]->TicketFrom, "Ayla");
    EXPECT_EQ(m.MessageRows()[2]->TicketText, "it was a +7 sword");

    // A new ticket (the panel's new-ticket button shows its form): shown at once under its new id.
    panel.transform().Find("yeniBiletGO")->sceneObject().SetActive(true);
    ASSERT_NO_FATAL_FAILURE(play::TypeInto(*m.Input("newBaslik"), "stuck in a wall"));
    ASSERT_NO_FATAL_FAILURE(play::TypeInto(*m.Input("newMessageArea"), "near the tower"));
    ASSERT_NO_FATAL_FAILURE(play::Tap(panel.transform().Find("yeniBiletGO/CreateButton")->sceneObject()));
    ASSERT_TRUE(e2e::PumpUntil([&] { return m.selectedTicketID == "3" && m.Rows().size() == 3; })) << tickets.refused();
    EXPECT_EQ(m.Input("newBaslik")->text(), "");
    EXPECT_EQ(tickets.refused(), 0);

    // An identity changed to act for another character is refused; the typed reply stays.
    std::string& identity = PlayerSocial::Of(*me_).webIdentity;
    identity = "ayla|Bora" + identity.substr(identity.find('|', identity.find('|') + 1));
    ASSERT_NO_FATAL_FAILURE(play::TypeInto(reply, "forged"));
    m.SendMessageToTicket();
    ASSERT_TRUE(e2e::PumpUntil([&] { return tickets.refused() == 1; }));
    e2e::PumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(reply.text(), "forged");
    EXPECT_EQ(m.MessageRows().size(), 1u) << "ticket 3 shows its first message only";

    conn_.reset();
    me_ = nullptr;
    server_.Signal(SIGTERM);
    EXPECT_EQ(server_.Wait(30s), 0) << server_.output();
}

E2E_ROAD_ON_SQLITE(ReportTicketRoad);

}  // namespace
