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
#include "chat/community/zun_chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/utils.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/http/test_server.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/widgets.h"
#include "social/web_identity.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kRestKey = "rest-key-that-stays-on-the-server-0123456789abc";

class CommunityRoad : public play::DriverTest {};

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
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_, "rizador");
    ASSERT_NE(port, 0) << server.output();
    ASSERT_EQ(e2e::CreateAccount(*folder_, "ayla", "pw ayla"), 0);
    auto conn = play::Connect("ayla", "pw ayla", port);
    play::LoadMapScene(*conn, "rizador");
    Player* me = play::EnterWorld(*conn, "Ayla", 0, 1);
    ASSERT_NE(me, nullptr) << server.output();
    Utils::ClientLocalPlayerHook() = [me] { return me; };
    WebApi::Current() = {clientApi.Host(), clientApi.CaFile(), false};

    // The friends panel, as the player types a name and presses send.
    SceneObject& chatPanel = SceneObject::Create("ZunChat");
    ZunChat& chat = chatPanel.AddComponent<ZunChat>();
    chat.Username = "Ayla#Dizedaro";
    chat.UserSetted = true;
    SceneObject& friendsObject = SceneObject::Create("Friends", &chatPanel.transform());
    SceneObject& nameTo = SceneObject::Create("nameTo", &friendsObject.transform());
    InputField& input = nameTo.AddComponent<InputField>();
    ZC_FriendSystem& friends = friendsObject.AddComponent<ZC_FriendSystem>();
    friends.zunChat = &chat;
    input.SetText("Bora#Dizedaro");
    friends.SendRequest();
    ASSERT_TRUE(e2e::PumpUntil([&] { return push.RequestCount() == 1; })) << server.output();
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
    EXPECT_EQ(server.output().find(kRestKey), std::string::npos);

    Utils::ClientLocalPlayerHook() = nullptr;
    WebApi::Current() = {};
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), 0) << server.output();
}

INSTANTIATE_TEST_SUITE_P(Drivers, CommunityRoad, ::testing::Values(e2e::Driver::SQLite, e2e::Driver::PostgreSQL),
                         [](const auto& i) { return e2e::DriverName(i.param); });

}  // namespace
