// The community chat between two players, each on a client process of their own, with a real
// map server, the web API double (identity checked on every read and write) and the push
// double. By taps on the panels: a conversation started, sent and answered, with the unread
// markers lit and cleared; a friend request sent, accepted and the friendship removed; the
// conversation deleted. The pushes of these steps reach the push double with the headings the
// map server wrote, addressed to the push ids the devices told the web API.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "chat/community/zc_friend_system.h"
#include "chat/community/zc_is_there_notification.h"
#include "chat/community/zc_notifications.h"
#include "chat/community/zun_chat.h"
#include "chat/community/zun_chat_test_double.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "platform/http/test_server.h"
#include "platform/prefs/prefs.h"
#include "platform/services/services.h"
#include "platform/ui/widgets.h"
#include "social/player_social.h"
#include "social/web_identity.h"
#include "tests/e2e/community_clients.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using zunchat_double::laid::ChatPanel;
using zunchat_double::laid::HudMarkers;

constexpr const char* kWebKey = "community-web-key-0123456789abcdef";
constexpr const char* kRestKey = "rest-key-that-stays-on-the-server-0123456789abc";
constexpr const char* kClientEnv = "GAME_E2E_COMMUNITY_CLIENT";
constexpr const char* kClientTest = "CommunityChatClient.DISABLED_PlaysFromItsStandardInput";

// ------------------------------------------------------------------ the client process

bool Shown(const SceneObject* o) { return o && o->activeInHierarchy() && !o->IsDestroyRequested(); }

// The first shown object of that name below root.
SceneObject* ShownBelow(Transform& root, const std::string& name) {
    for (Transform* t : root.children()) {
        SceneObject& o = t->sceneObject();
        if (!Shown(&o)) continue;
        if (o.name() == name) return &o;
        if (SceneObject* found = ShownBelow(*t, name)) return found;
    }
    return nullptr;
}

// A direct child of that name is shown.
bool ChildShown(Transform& t, const char* name) {
    Transform* child = t.Find(name);
    return child && Shown(&child->sceneObject());
}

std::vector<ZC_FriendSlot*> FriendRows(ZC_FriendSystem& f, const char* list) {
    std::vector<ZC_FriendSlot*> out;
    if (SceneObject* parent = f.Part(list))
        for (Transform* t : parent->transform().children())
            if (auto* s = t->sceneObject().GetComponent<ZC_FriendSlot>(); s && Shown(&t->sceneObject())) out.push_back(s);
    return out;
}

std::string Describe(ZunChat& z, ZC_FriendSystem& f, ZC_IsThereNotification& markers, ZC_Notifications& push) {
    auto on = [](SceneObject* o) { return Shown(o) ? "1" : "0"; };
    auto own = [](Handle<SceneObject>& h) { return h.Get() && h.Get()->activeSelf() ? "1" : "0"; };
    std::ostringstream s;
    s << "user=" << z.Username << ":" << (z.CanSendMessage ? 1 : 0) << " push=" << (push.registered ? 1 : 0)
      << " hud=" << own(markers.MainNotificationIcon) << own(markers.InNotificationIcon)
      << own(markers.FriendsNotificaitonIcon) << " tabs=" << on(z.Part("ChannelsNotification")) << on(z.Part("DMNotification")) << " dms=";
    for (auto& [partner, row] : z.DirectMessageSlots)
        if (Shown(&row->sceneObject())) s << partner << ":" << ChildShown(row->transform(), "everyoneNotification") << ",";
    s << " area=";
    for (auto& [key, area] : z.ChatAreas)
        if (Shown(&area->sceneObject())) {
            s << key << ":";
            for (ZC_MessageSlot* row : area->Rows())
                if (Shown(&row->sceneObject())) s << row->Name << ";";
            auto* input = area->Part("MessageInput")->GetComponent<InputField>();
            s << " input=" << (input->IsInteractable() ? 1 : 0);
        }
    s << " areas=";
    for (auto& [key, area] : z.ChatAreas) s << key << ",";
    s << " friends=";
    for (ZC_FriendSlot* r : FriendRows(f, "FriendListParent")) s << r->shownName << ",";
    s << " requests=";
    for (ZC_FriendSlot* r : FriendRows(f, "FriendRequestsParent"))
        s << r->shownName << ":" << (ChildShown(r->transform(), "accept") ? "accept" : "")
          << (ChildShown(r->transform(), "sent") ? "sent" : "") << ",";
    s << " newReq=" << on(f.Part("newRequestNotif"));
    return s.str();
}

void Obey(const std::string& line, SceneObject& canvas, SceneObject& panel, ZunChat& z, ZC_FriendSystem& f,
          ZC_IsThereNotification& markers) {
    std::istringstream in(line);
    std::string word, name;
    in >> word >> name;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    auto tap = [](SceneObject* o, const std::string& what) {
        if (!o) return void(ADD_FAILURE() << "nothing shown to tap: " << what);
        play::Tap(*o);
    };
    if (word == "open") {
        panel.SetActive(true);
    } else if (word == "check") {
        markers.GetChannelMessages();  // the minute is over
    } else if (word == "tap") {
        tap(ShownBelow(canvas.transform(), name), name);
    } else if (word == "type") {
        SceneObject* o = ShownBelow(canvas.transform(), name);
        if (!o) return void(ADD_FAILURE() << "no field " << name);
        play::TypeInto(*o->GetComponent<InputField>(), rest);
    } else if (word == "tapdm") {
        auto it = z.DirectMessageSlots.find(name);
        tap(it == z.DirectMessageSlots.end() ? nullptr : &it->second->sceneObject(), "conversation " + name);
    } else if (word == "tapfriend") {
        // "tapfriend NAME BUTTON": a button of the shown row of that user.
        SceneObject* button = nullptr;
        for (const char* list : {"FriendListParent", "FriendRequestsParent"})
            for (ZC_FriendSlot* r : FriendRows(f, list))
                if (r->shownName == name && !button) button = ShownBelow(r->transform(), rest);
        tap(button, rest + " of " + name);
    } else {
        ADD_FAILURE() << "unknown command " << line;
    }
}

TEST(CommunityChatClient, DISABLED_PlaysFromItsStandardInput) {
    const auto settings = community::ClientSettings(kClientEnv);
    if (!settings) GTEST_SKIP() << "started by the community road only";
    const json& cfg = *settings;
    const std::string name = cfg["name"];
    e2e::PrepareClientProcess();
    Services::ResetForTests();
    // Each device has its own ids.
    Services::SetDevice(std::make_unique<LocalDevice>("device-" + name));
    Services::SetPush(std::make_unique<LocalPushService>("push-device-" + name));
    RegisterUIComponents();
    RegisterZunChatComponents();

    auto conn = play::Connect(cfg["account"], cfg["password"], cfg["port"].get<uint16_t>());
    play::LoadMapScene(*conn, "rizador");
    Player* me = play::EnterWorld(*conn, name, 0, 1);
    ASSERT_NE(me, nullptr) << "no world for " << name;
    Handle<Player> self(*me);
    Utils::ClientLocalPlayerHook() = [self] { return self.Get(); };
    ASSERT_TRUE(e2e::PumpUntil([&] { return self.Get() && !PlayerSocial::Of(*self.Get()).webIdentity.empty(); }))
        << "no web identity for " << name;
    WebApi::Current() = {cfg["webHost"], cfg["webCa"], false};
    Prefs::SetString("channelName", "Dizedaro1");

    SceneObject& canvas = play::MakeCanvas();
    SceneObject& hud = Scene::CreateFromJson(HudMarkers(), &canvas.transform());
    SceneObject& panel = Scene::CreateFromJson(ChatPanel(), &canvas.transform());
    ZC_IsThereNotification& markers = *hud.GetComponent<ZC_IsThereNotification>();
    ZunChat& z = *panel.GetComponent<ZunChat>();
    ZC_Notifications& push = panel.AddComponent<ZC_Notifications>();
    push.appId = "app-1";
    ZC_FriendSystem& friends = *panel.transform().Find("Friends")->sceneObject().GetComponent<ZC_FriendSystem>();
    z.IsThereNotification = &markers;
    friends.zunChat = &z;

    community::ServeCommands([&] { return Describe(z, friends, markers, push); },
                             [&](const std::string& line) { Obey(line, canvas, panel, z, friends, markers); });
    Utils::ClientLocalPlayerHook() = nullptr;
    WebApi::Current() = {};
    conn.reset();
    Services::ResetForTests();
    Engine::ResetForTests();
}

// ------------------------------------------------------------------ the road

class CommunityConversation : public play::DriverTest {};

TEST_P(CommunityConversation, ConversationFriendsMarkersAndPushesByTaps) {
    testhttp::TestHttpServer web, pushService;
    zunchat_double::ChatDouble chat;
    chat.webKey = kWebKey;
    chat.userTypes = {{"Ayla#Dizedaro", "0"}, {"Bora#Dizedaro", "0"}};
    chat.Install(web);
    chat.InstallCommunity(web);
    pushService.Reply("POST", "/api/v1/notifications", 200, "{}");
    // One double serves the clients and the map server's own calls.
    std::ofstream(folder_->path() / "server.ini", std::ios::app)
        << "web_key=" << kWebKey << "\nweb_server_name=Dizedaro\nserver_name=Dizedaro\nweb_api_host=" << web.Host()
        << "\nweb_api_ca_file=" << web.CaFile() << "\npush_host=https://" << pushService.Host()
        << "\npush_ca_file=" << pushService.CaFile() << "\npush_rest_key=" << kRestKey << "\npush_app_id=app-1\n";
    for (const char* a : {"ayla", "bora"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, *folder_, "rizador");
    ASSERT_NE(port, 0) << server.output();

    std::map<std::string, std::unique_ptr<community::ClientProcess>> c;
    for (auto [account, name] : {std::pair{"ayla", "Ayla"}, {"bora", "Bora"}}) {
        json cfg = {{"account", account}, {"password", std::string("pw ") + account}, {"name", name},
                    {"port", port},       {"webHost", web.Host()},                   {"webCa", web.CaFile()}};
        c[name] = std::make_unique<community::ClientProcess>(kClientTest, kClientEnv, cfg, folder_->prefsFile() + "." + account);
    }
    auto& ayla = *c["Ayla"];
    auto& bora = *c["Bora"];
    for (auto* p : {&ayla, &bora}) p->Say("open");
    ASSERT_TRUE(ayla.Shows({"user=Ayla#Dizedaro:1", "push=1", "area=1:"}, 60s)) << server.output();
    ASSERT_TRUE(bora.Shows({"user=Bora#Dizedaro:1", "push=1", "area=1:"}, 60s)) << server.output();
    // The next push of a player is heard 2 s after the last one.
    auto pushes = [&](std::size_t n) { return e2e::PumpUntil([&] { return pushService.RequestCount() >= n; }, 20s); };
    auto push = [&](std::size_t i) { return json::parse(pushService.Requests().at(i).body); };

    // Ayla starts a conversation with Bora from the conversation tab and sends a line with an
    // apostrophe: stored with it doubled, pushed to Bora's device under Ayla's name.
    ayla.Say("tap DirectMessagesButton");
    ayla.Say("tap StartDmButton");
    ayla.Say("type startDmName Bora#Dizedaro");
    ayla.Say("tap StartDmSend");
    ASSERT_TRUE(ayla.Shows({"area=Bora#Dizedaro:", "input=1"}));
    ayla.Say("type MessageInput it's Ayla, meet me at the well");
    ayla.Say("tap MessageButton");
    ASSERT_TRUE(ayla.Shows({"area=Bora#Dizedaro:Ayla#Dizedaro;"}));
    {
        std::lock_guard lock(chat.m);
        ASSERT_EQ(chat.dms.size(), 1u);
        EXPECT_EQ(chat.dms[0].text, "it''s Ayla, meet me at the well");
        EXPECT_EQ(chat.dms[0].channel, "Bora#Dizedaro");
    }
    ASSERT_TRUE(pushes(1)) << server.output();
    EXPECT_EQ(push(0)["headings"]["en"], "Ayla#Dizedaro");
    EXPECT_EQ(push(0)["include_external_user_ids"], json::array({"push-device-Bora"}));
    EXPECT_EQ(pushService.Requests()[0].Header("Authorization"), std::string("Basic ") + kRestKey);

    // Bora's check lights the HUD; the channel list lights the conversation tab, the list the
    // row. Opening the conversation clears the row and the tab at once, the HUD at the next check.
    bora.Say("check");
    ASSERT_TRUE(bora.Shows({"hud=110"}));
    bora.Say("tap ChannelsButton");
    ASSERT_TRUE(bora.Shows({"tabs=01"}));
    bora.Say("tap DirectMessagesButton");
    ASSERT_TRUE(bora.Shows({"dms=Ayla#Dizedaro:1,"}));
    bora.Say("tapdm Ayla#Dizedaro");
    ASSERT_TRUE(bora.Shows({"dms=Ayla#Dizedaro:0,", "tabs=00", "area=Ayla#Dizedaro:Ayla#Dizedaro;", "hud=110"}));
    bora.Say("check");
    ASSERT_TRUE(bora.Shows({"hud=000"}));

    // Bora answers; Ayla's open conversation shows it.
    ASSERT_TRUE(bora.Shows({"input=1"}));
    bora.Say("type MessageInput on my way");
    bora.Say("tap MessageButton");
    ASSERT_TRUE(ayla.Shows({"area=Bora#Dizedaro:Ayla#Dizedaro;Bora#Dizedaro;"}));
    ASSERT_TRUE(pushes(2)) << server.output();
    EXPECT_EQ(push(1)["headings"]["en"], "Bora#Dizedaro");
    EXPECT_EQ(push(1)["include_external_user_ids"], json::array({"push-device-Ayla"}));
    // Ayla's check lights the HUD for the answer; reading it clears it at the next check.
    ayla.Say("check");
    ASSERT_TRUE(ayla.Shows({"hud=110"}));
    ayla.Say("tap DirectMessagesButton");
    ASSERT_TRUE(ayla.Shows({"dms=Bora#Dizedaro:1,"}));
    ayla.Say("tapdm Bora#Dizedaro");
    ASSERT_TRUE(ayla.Shows({"dms=Bora#Dizedaro:0,", "tabs=00"}));
    ayla.Say("check");
    ASSERT_TRUE(ayla.Shows({"hud=000"}));
    e2e::PumpUntil([] { return false; }, 2100ms);

    // Bora asks Ayla for friendship: Bora's request list shows it as sent; Ayla's device is
    // told with the server-made heading, and Ayla's next check lights the HUD for the request.
    bora.Say("tap AddFriendButton");
    bora.Say("type nameTo Ayla#Dizedaro");
    bora.Say("tap SendRequestButton");
    ASSERT_TRUE(bora.Shows({"requests=Ayla#Dizedaro:sent,"}));
    ASSERT_TRUE(pushes(3)) << server.output();
    EXPECT_EQ(push(2)["headings"]["en"], "Bora#Dizedaro");
    EXPECT_EQ(push(2)["contents"]["en"], "Yeni arkadaşlık isteği!");
    EXPECT_EQ(push(2)["include_external_user_ids"], json::array({"push-device-Ayla"}));
    ayla.Say("check");
    ASSERT_TRUE(ayla.Shows({"hud=110"}));

    // Ayla accepts on the request tab: friends on both sides, and Bora is told.
    ayla.Say("tap RequestsButton");
    ASSERT_TRUE(ayla.Shows({"requests=Bora#Dizedaro:accept,"}));
    ayla.Say("tapfriend Bora#Dizedaro accept");
    ASSERT_TRUE(ayla.Shows({"friends=Bora#Dizedaro,", "requests="}));
    ASSERT_TRUE(pushes(4)) << server.output();
    EXPECT_EQ(push(3)["headings"]["en"], "Ayla#Dizedaro");
    EXPECT_EQ(push(3)["contents"]["en"], "Arkadaşlık isteğini kabul etti!");
    EXPECT_EQ(push(3)["include_external_user_ids"], json::array({"push-device-Bora"}));
    bora.Say("tap FriendsButton");
    ASSERT_TRUE(bora.Shows({"friends=Ayla#Dizedaro,"}));

    // Ayla removes the friendship, then deletes the conversation: the row and the area go.
    ayla.Say("tapfriend Bora#Dizedaro decline");
    ASSERT_TRUE(ayla.Shows({"friends="}));
    ASSERT_TRUE(ayla.Shows({"dms=Bora#Dizedaro:0,", "area="}));  // the friends tab hid the areas
    ayla.Say("tapdm Bora#Dizedaro");
    ASSERT_TRUE(ayla.Shows({"area=Bora#Dizedaro:Ayla#Dizedaro;Bora#Dizedaro;"}));
    ayla.Say("tap Deletebutton");
    ASSERT_TRUE(ayla.Shows({"dms=", "area=", "areas=1,"}));
    {
        std::lock_guard lock(chat.m);
        EXPECT_TRUE(chat.friends.empty());
        EXPECT_TRUE(chat.dms.empty());
        EXPECT_TRUE(chat.refused.empty()) << ::testing::PrintToString(chat.refused);
    }
    EXPECT_EQ(server.output().find(kRestKey), std::string::npos);

    for (auto& [name, p] : c) EXPECT_EQ(p->Quit(), 0) << p->Output();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), 0) << server.output();
}

E2E_ROAD_ON_SQLITE(CommunityConversation);

}  // namespace
