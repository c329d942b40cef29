// The community chat's notifications with a real map server: a friend request sent from the
// friends panel reaches the push service double with the heading the map server wrote from the
// sender's chat user name, addressed to the push id the web API double names; "everyone" from
// a player who is no game master goes nowhere; the push key never shows in the log.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "chat/community/community_push.h"
#include "chat/community/zc_friend_system.h"
#include "chat/community/zc_messages.h"
#include "chat/community/zun_chat_test_double.h"
#include "chat/community/zun_chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/utils.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/http/test_server.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/player_social.h"
#include "social/web_identity.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kRestKey = "rest-key-that-stays-on-the-server-0123456789abc";

class CommunityRoad : public play::DriverTest {
protected:
    // Starts the map server on the settings written so far and brings Ayla into its world.
    Player* StartAndEnter() {
        port_ = e2e::StartServer(server_, *folder_, "rizador");
        if (port_ == 0 || e2e::CreateAccount(*folder_, "ayla", "pw ayla") != 0) return nullptr;
        conn_ = play::Connect("ayla", "pw ayla", port_);
        play::LoadMapScene(*conn_, "rizador");
        return play::EnterWorld(*conn_, "Ayla", 0, 1);
    }
    void Stop() {
        conn_.reset();
        server_.Signal(SIGTERM);
        EXPECT_EQ(server_.Wait(30s), 0) << server_.output();
    }
    e2e::GameProcess server_;
    uint16_t port_ = 0;
    std::unique_ptr<ClientConnection> conn_;
};

TEST_P(CommunityRoad, FriendRequestPushesCarryTheServersHeading) {
    testhttp::TestHttpServer serverApi, push, clientApi;
    serverApi.On("POST", "/zunchat/getOneSignalId.php", [](const testhttp::RecordedRequest& r) {
        return testhttp::CannedReply{200, "push-" + r.Field("username")};
    });
    push.Reply("POST", "/api/v1/notifications", 200, "{}");
    clientApi.Reply("POST", "/zunchat/sendFriendRequest.php", 200, "");
    clientApi.Reply("POST", "/zunchat/getFriendList.php", 200, "");
    clientApi.Reply("POST", "/zunchat/getFriendRequestNotif.php", 200, "0");
    std::ofstream(folder_->path() / "server.ini", std::ios::app)
        << "web_api_host=" << serverApi.Host() << "\nweb_api_ca_file=" << serverApi.CaFile()
        << "\nserver_name=Dizedaro\npush_host=https://" << push.Host() << "\npush_ca_file=" << push.CaFile()
        << "\npush_rest_key=" << kRestKey << "\npush_app_id=app-1\n";
    Player* me = StartAndEnter();
    ASSERT_NE(me, nullptr) << server_.output();
    Utils::ClientLocalPlayerHook() = [me] { return me; };
    WebApi::Current() = {clientApi.Host(), clientApi.CaFile(), false};

    // The friends panel, as the player opens the box, types a name and taps send.
    RegisterUIComponents();
    RegisterZunChatComponents();
    SceneObject& canvas = play::MakeCanvas();
    SceneObject& chatPanel = Scene::CreateFromJson(zunchat_double::laid::ChatPanel(), &canvas.transform());
    ZunChat& chat = *chatPanel.GetComponent<ZunChat>();
    chat.Username = "Ayla#Dizedaro";
    chat.UserSetted = true;
    ZC_FriendSystem& friends = *chatPanel.transform().Find("Friends")->sceneObject().GetComponent<ZC_FriendSystem>();
    friends.zunChat = &chat;
    chatPanel.SetActive(true);
    ASSERT_NO_FATAL_FAILURE(play::Tap(*friends.Part("AddFriendButton")));
    InputField& input = *friends.Part("nameTo")->GetComponent<InputField>();
    ASSERT_NO_FATAL_FAILURE(play::TypeInto(input, "Bora#Dizedaro"));
    ASSERT_NO_FATAL_FAILURE(play::Tap(*friends.Part("SendRequestButton")));
    ASSERT_TRUE(e2e::PumpUntil([&] { return push.RequestCount() == 1; })) << server_.output();
    const testhttp::RecordedRequest sent = push.Requests()[0];
    EXPECT_EQ(sent.Header("Authorization"), std::string("Basic ") + kRestKey);
    auto doc = nlohmann::json::parse(sent.body);
    EXPECT_EQ(doc["headings"]["en"], "Ayla#Dizedaro");
    EXPECT_EQ(doc["contents"]["en"], "Yeni arkadaşlık isteği!");
    EXPECT_EQ(doc["include_external_user_ids"], nlohmann::json::array({"push-Bora#Dizedaro"}));
    EXPECT_EQ(input.text(), "");
    const auto asked = clientApi.Requests();
    auto request = std::find_if(asked.begin(), asked.end(), [](auto& r) { return r.path == "/zunchat/sendFriendRequest.php"; });
    ASSERT_NE(request, asked.end());
    EXPECT_EQ(request->Field("to"), "Bora#Dizedaro");
    EXPECT_EQ(request->Field("username"), "Ayla#Dizedaro");

    // "everyone" asked by a player who is no game master: nothing reaches the push service.
    e2e::PumpUntil([] { return false; }, 2100ms);
    ComponentCalls::SendCommand(*me->scripts, CommunityPush::kCmdCommunityPush, "CmdCommunityPush",
                                static_cast<int32_t>(CommunityPush::Kind::Announcement), std::string(),
                                std::string("@bildirim free gold"));
    e2e::PumpUntil([] { return false; }, 1500ms);
    EXPECT_EQ(push.RequestCount(), 1u);
    EXPECT_EQ(server_.output().find(kRestKey), std::string::npos);

    Utils::ClientLocalPlayerHook() = nullptr;
    WebApi::Current() = {};
    Stop();
}

// The community chat's channels under the identity the map server signs: the web API double
// (users, channels, send rights, messages) checks it against every writer.
TEST_P(CommunityRoad, ChannelMessagesUnderTheServersSignedIdentity) {
    constexpr const char* kWebKey = "community-web-key-0123456789abcdef";
    testhttp::TestHttpServer clientApi;
    zunchat_double::ChatDouble chatApi;
    chatApi.webKey = kWebKey;
    chatApi.messages.push_back({chatApi.next++, "1", "Bora#Dizedaro", "welcome @Ayla#Dizedaro", "@Ayla#Dizedaro", "9"});
    chatApi.Install(clientApi);
    chatApi.InstallCommunity(clientApi);
    std::ofstream(folder_->path() / "server.ini", std::ios::app) << "web_key=" << kWebKey << "\nweb_server_name=Dizedaro\n";
    Player* me = StartAndEnter();
    ASSERT_NE(me, nullptr) << server_.output();
    Utils::ClientLocalPlayerHook() = [h = Handle<Player>(*me)] { return h.Get(); };
    ASSERT_TRUE(e2e::PumpUntil([&] { return !PlayerSocial::Of(*me).webIdentity.empty(); })) << server_.output();
    WebApi::Current() = {clientApi.Host(), clientApi.CaFile(), false};
    Prefs::SetString("channelName", "Dizedaro1");

    RegisterUIComponents();
    RegisterZunChatComponents();
    SceneObject& canvas = play::MakeCanvas();
    SceneObject& panel = Scene::CreateFromJson(zunchat_double::laid::ChatPanel(), &canvas.transform());
    panel.SetActive(true);  // the chat button
    ZunChat& z = *panel.GetComponent<ZunChat>();
    ASSERT_TRUE(e2e::PumpUntil([&] { return z.CanSendMessage && z.ChatAreas.count("1") && z.ChatAreas["1"]->Rows().size() == 1; }))
        << server_.output();
    EXPECT_EQ(z.Username, "Ayla#Dizedaro");
    EXPECT_EQ(z.ChannelSlots.size(), 3u);
    ZC_ChatArea& general = *z.ChatAreas["1"];
    EXPECT_NE(general.Rows()[0]->Message.find("<color=#1E90FF>@Ayla#Dizedaro</color>"), std::string::npos);

    // A message with an apostrophe and a web link, typed and sent by the send button once the
    // box takes input (the channel's send rights came).
    auto* input = general.Part("MessageInput")->GetComponent<InputField>();
    ASSERT_TRUE(e2e::PumpUntil([&] { return input->IsInteractable(); }));
    ASSERT_NO_FATAL_FAILURE(play::TypeInto(*input, "meet at Bora's stall https://map.example"));
    ASSERT_NO_FATAL_FAILURE(play::Tap(*general.Part("MessageButton")));
    ASSERT_TRUE(e2e::PumpUntil([&] { return general.Rows().size() == 2; }, 15s))
        << ::testing::PrintToString(chatApi.refused) << " refused, " << chatApi.messages.size() << " stored, input "
        << input->text() << ", rows " << general.Rows().size();
    {
        std::lock_guard lock(chatApi.m);
        EXPECT_EQ(chatApi.messages.back().who, "Ayla#Dizedaro");
        EXPECT_EQ(chatApi.messages.back().text,
                  "meet at Bora''s stall " + ZunChatRules::ConvertUrlsToLinkTags("https://map.example"));
    }
    EXPECT_EQ(input->text(), "");

    // "@everyone" from type 2 in the trade channel (its row tapped) is taken with its quote.
    ASSERT_NO_FATAL_FAILURE(play::Tap(z.ChannelSlots.at("4")->sceneObject()));
    ASSERT_TRUE(e2e::PumpUntil([&] { return z.ChatAreas.count("4") != 0; }));
    ZC_ChatArea& trade = *z.ChatAreas["4"];
    auto* tradeInput = trade.Part("MessageInput")->GetComponent<InputField>();
    ASSERT_TRUE(e2e::PumpUntil([&] { return tradeInput->IsInteractable(); }));
    ASSERT_NO_FATAL_FAILURE(play::TypeInto(*tradeInput, "@everyone selling a +7 sword"));
    ASSERT_NO_FATAL_FAILURE(play::Tap(*trade.Part("MessageButton")));
    ASSERT_TRUE(e2e::PumpUntil([&] {
        std::lock_guard lock(chatApi.m);
        return chatApi.messages.size() == 3;
    }));
    {
        std::lock_guard lock(chatApi.m);
        EXPECT_EQ(chatApi.messages.back().quotes, "@everyone");
    }

    // A writer the identity does not cover is refused by the web API; the typed text stays.
    z.Username = "Bora#Dizedaro";
    ASSERT_NO_FATAL_FAILURE(play::Tap(z.ChannelSlots.at("1")->sceneObject()));
    ASSERT_NO_FATAL_FAILURE(play::TypeInto(*input, "I am Bora"));
    ASSERT_NO_FATAL_FAILURE(play::Tap(*general.Part("MessageButton")));
    ASSERT_TRUE(e2e::PumpUntil([&] {
        std::lock_guard lock(chatApi.m);
        // The refusal of this line; the periodic polls of that writer may be refused beside it.
        return std::find(chatApi.refused.begin(), chatApi.refused.end(), "I am Bora") != chatApi.refused.end();
    }));
    e2e::PumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(input->text(), "I am Bora");
    {
        std::lock_guard lock(chatApi.m);
        EXPECT_EQ(chatApi.messages.size(), 3u);
    }

    Utils::ClientLocalPlayerHook() = nullptr;
    WebApi::Current() = {};
    Stop();
}

E2E_ROAD_ON_SQLITE(CommunityRoad);

}  // namespace
