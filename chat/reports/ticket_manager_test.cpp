// The support-ticket panel and the general report against a web API double.
#include "chat/reports/ticket_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "chat/reports/player_reports.h"
#include "chat/reports/rapor_sistemi.h"
#include "entities/entity_test_fixture.h"
#include "foundation/utils.h"
#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/web_identity.h"

namespace {

// Builds the JSON description of one scene object. The children are nested descriptions, so a
// whole panel can be written as a single expression.
nlohmann::json Node(const std::string& name, const std::string& type = "", nlohmann::json children = nlohmann::json::array(),
                    bool active = true) {
    nlohmann::json n = {{"name", name}, {"active", active}, {"children", children}};
    // With an empty type the node gets no component and serves only as a named parent that other
    // code finds by path.
    n["components"] = type.empty() ? nlohmann::json::array() : nlohmann::json::array({{{"type", type}}});
    return n;
}

// Describes the ticket panel with the object names that the tests look up. TicketShow and Hata
// start inactive, so a later activeSelf() of true shows that the manager opened them.
nlohmann::json TicketPanel() {
    auto row = Node("ticketNameGO", "TicketTicketName",
                    {Node("TicketName", "Text"), Node("TicketDate", "Text"), Node("TicketStatus", "Text"),
                     Node("TicketStatusIMG", "Image"), Node("Seperator", "Image")});
    auto message = [](const char* name) {
        return Node(name, "TicketMessage", {Node("TicketText", "Text"), Node("TicketDate", "Text"), Node("TicketFrom", "Text")});
    };
    nlohmann::json panel = Node("Tickets", "TicketManager",
                                {Node("ticketListTransform", "", {row}),
                                 Node("TicketShow", "",
                                      {Node("BiletBasligi", "Text"), Node("Area", "RectTransform"),
                                       Node("MessageListTransform", "", {message("MessageFromGMGO"), message("MessageFromPlayerGO")}),
                                       Node("messageArea", "InputField"), Node("SendButton", "Button")},
                                      false),
                                 Node("Hata", "", {Node("hataText", "Text")}, false),
                                 Node("yeniBiletGO", "", {Node("newBaslik", "InputField"), Node("newMessageArea", "InputField")})});
    return panel;
}

// Runs the panels as a client scene with one local player and a local HTTP server in place of the
// web API. Canned replies must be set before the step that sends the request, and the server's
// request list keeps growing through a test, so indexes and counts run from its start.
class TicketTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        WebRequests::ResetForTests();
        RegisterUIComponents();
        PlayerReports::Register();
        WebApi::Current() = {web.Host(), web.CaFile(), false};
        // The first test expects the list request to turn this channel name into the server name
        // "DX".
        Prefs::SetString("channelName", "Dize daro1-X");
        NetSide::serverActive = false;
        me = &MakePlayer("Ayla");
        // The hook captures the fixture, so TearDown has to clear it before the fixture goes away.
        Utils::ClientLocalPlayerHook() = [this] { return me; };
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        WebApi::Current() = {};
        WebRequests::ResetForTests();
        EntityScene::TearDown();
    }
    // Steps frames until the server has seen at least this many requests since the test began and
    // none is in flight. The number is a running total, not the requests since the last call. A
    // timeout fails the test but returns only from here, so the lines after the call still run.
    void Settle(std::size_t requests) {
        for (int i = 0; i < 3000; ++i) {
            FrameLoop::Step(0.01);
            if (web.RequestCount() >= requests && WebRequests::Instance().InFlight() == 0) {
                // One more frame lets a finished request's handler run. If that handler starts a
                // follow-up request, InFlight() is no longer zero and the loop goes on.
                FrameLoop::Step(0.01);
                if (WebRequests::Instance().InFlight() == 0) return;
            }
            // The frame step advances only game time, so the sleep gives the real transfer time to
            // happen. 3000 rounds make the limit at least three seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "requests did not end";
    }
    // The child may be a path such as "TicketShow/BiletBasligi". It must exist and carry a UIText,
    // since neither lookup is checked.
    static std::string TextOf(SceneObject& o, const char* child) {
        return o.transform().Find(child)->sceneObject().GetComponent<UIText>()->text();
    }
    testhttp::TestHttpServer web;
    Player* me = nullptr;
};

TEST_F(TicketTest, ListShowReplyAndCreate) {
    // The two lengths sit on either side of the title limit: 30 characters are shown whole, while
    // 31 are cut to 29 plus "...".
    const std::string thirty(30, 't'), thirtyOne(31, 'u');
    // Fields are split by {/} and records by {|}. The fields are id, title, date and status, where
    // 0 reads as waiting for an answer and 2 as closed. The third record has only two fields.
    web.Reply("POST", "/ticket-system/getTicketListForGame.php", 200,
              "1{/}" + thirty + "{/}01.02.2026{/}0{|}2{/}" + thirtyOne + "{/}02.02.2026{/}2{|}3{/}short{|}\n");
    // The first field is the sender kind: 0 uses the player's row template, 1 is the game master's
    // line here, and 7 matches neither.
    web.Reply("POST", "/ticket-system/getTicketMessages.php", 200,
              "0{/}help me{/}01.02.2026{/}Ayla{|}7{/}odd kind{/}x{/}y{|}1{/}on it{/}02.02.2026{/}GM Eda{|}");
    SceneObject& panel = Scene::CreateFromJson(TicketPanel());
    TicketManager& m = *panel.GetComponent<TicketManager>();
    // Creating the panel is enough to make it ask for the list, so one request is awaited without
    // any call.
    Settle(1);
    auto list = web.Requests()[0];
    EXPECT_EQ(list.Field("serverName"), "DX");
    auto rows = m.Rows();
    ASSERT_EQ(rows.size(), 2u) << "a record with too few fields is skipped, not the end";
    EXPECT_EQ(TextOf(rows[0]->sceneObject(), "TicketName"), thirty);
    EXPECT_EQ(TextOf(rows[1]->sceneObject(), "TicketName"), std::string(29, 'u') + "...");
    EXPECT_EQ(TextOf(rows[0]->sceneObject(), "TicketStatus"), "Cevap Bekleniyor");
    EXPECT_EQ(TextOf(rows[1]->sceneObject(), "TicketStatus"), "Bilet Sonlandı");
    EXPECT_TRUE(rows[1]->isClosed);

    // A closed ticket: its messages by sender kind, no reply input.
    rows[1]->OpenTicket();
    Settle(2);
    auto messages = m.MessageRows();
    ASSERT_EQ(messages.size(), 2u) << "the unknown sender kind is skipped";
    // Calling rfind with position 0 tests for a prefix, so anything added after the template's
    // name does not matter.
    EXPECT_EQ(messages[0]->sceneObject().name().rfind("MessageFromPlayerGO", 0), 0u);
    EXPECT_EQ(messages[1]->TicketFrom, "GM Eda");
    EXPECT_TRUE(panel.transform().Find("TicketShow")->sceneObject().activeSelf());
    EXPECT_FALSE(panel.transform().Find("TicketShow/messageArea")->sceneObject().activeSelf());
    EXPECT_EQ(TextOf(panel, "TicketShow/BiletBasligi"), thirtyOne);

    // A reply refused by the web API keeps the typed text and shows the language text.
    m.ShowTicket("1", false);
    Settle(3);
    web.Reply("POST", "/ticket-system/sendMessageToTicket.php", 200, "ticket_closed");
    m.Input("messageArea")->SetText("more details");
    m.SendMessageToTicket();
    Settle(4);
    EXPECT_EQ(m.Input("messageArea")->text(), "more details");
    EXPECT_TRUE(panel.transform().Find("Hata")->sceneObject().activeSelf());
    web.Reply("POST", "/ticket-system/sendMessageToTicket.php", 200, "{ok}");
    // The refused text is still in the input, so this sends it again without typing.
    m.SendMessageToTicket();
    // The total of seven is the list, two ticket views, the refused reply, the accepted reply and
    // its two refreshes. The accepted reply is therefore the request at index 4.
    Settle(7);  // the reply, the list and the ticket again
    EXPECT_EQ(m.Input("messageArea")->text(), "");
    EXPECT_EQ(web.Requests()[4].Field("playerName"), "Ayla");
    EXPECT_EQ(web.Requests()[4].Field("ticketID"), "1");

    // A new ticket: the new id from the reply is shown.
    web.Reply("POST", "/ticket-system/createNewTicket.php", 200, "{ok}|42");
    m.CreateNewTicket();  // empty inputs: nothing sent
    m.Input("newBaslik")->SetText("lost sword");
    m.Input("newMessageArea")->SetText("it vanished");
    m.CreateNewTicket();
    Settle(10);
    // The id is the part of the reply after the bar in "{ok}|42".
    EXPECT_EQ(m.selectedTicketID, "42");
    EXPECT_EQ(m.Input("newBaslik")->text(), "");
    // Index 7 is the first request after the seven above. Had the call with empty inputs sent
    // anything, it would stand here and the title check below would fail.
    EXPECT_EQ(web.Requests()[7].path, "/ticket-system/createNewTicket.php");
    EXPECT_EQ(web.Requests()[7].Field("baslik"), "lost sword");
}

// Sends the same report twice, first against a server error and then against a success, to show
// that the typed text is lost only after the success.
TEST_F(TicketTest, TheGeneralReportConfirmsOnlyOnSuccess) {
    web.Reply("POST", "/raporAdd.php", 500, "down");
    SceneObject& panel = Scene::CreateFromJson(
        Node("Report", "RaporSistemi",
             {Node("baslik", "InputField"), Node("rapor", "InputField"), Node("gonderildi", "", {}, false),
              Node("konum", "Text"), Node("ulus", "Text")}));
    me->nation = 2;
    // The expected text "-3.5,12" holds the first two coordinates; the third, 8.9, is not shown.
    me->transform().SetPosition({-3.5f, 12, 8.9f});
    // The panel needs a frame to fill in the nation and position before they are read.
    FrameLoop::Step(0.02);
    RaporSistemi& r = *panel.GetComponent<RaporSistemi>();
    EXPECT_EQ(TextOf(panel, "ulus"), "Ork Hükümleri");
    EXPECT_EQ(TextOf(panel, "konum"), "-3.5,12");
    r.RaporGonder();  // nothing typed: nothing sent
    r.baslik.Get()->SetText("bug");
    r.rapor.Get()->SetText("the door");
    r.RaporGonder();
    Settle(1);
    EXPECT_FALSE(r.gonderildi.Get()->activeSelf());
    EXPECT_EQ(r.rapor.Get()->text(), "the door");
    web.Reply("POST", "/raporAdd.php", 200, "");
    // Nothing is typed in between, so this also proves that the text kept after the failure can be
    // sent again.
    r.RaporGonder();
    Settle(2);
    EXPECT_TRUE(r.gonderildi.Get()->activeSelf());
    EXPECT_EQ(r.rapor.Get()->text(), "");
    const testhttp::RecordedRequest sent = web.Requests()[1];
    // The names are compared as a sequence, so a changed field order fails as well as a missing or
    // extra field.
    std::vector<std::string> names;
    for (auto& [k, v] : sent.form) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"hesapAdi", "karakterAdi", "ulus", "sinif", "konum", "seviye", "rapor",
                                               "baslik", "apiSecret", "identity"}));
    EXPECT_EQ(sent.Field("karakterAdi"), "Ayla");
}

}  // namespace
