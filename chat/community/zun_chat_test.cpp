// The community chat panel against a web API double that keeps users, channels and messages,
// checks the signed web identity against the writer and the channels' send rights.
#include "chat/community/zun_chat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "chat/community/community_feature.h"
#include "chat/community/zc_friend_system.h"
#include "chat/community/zc_messages.h"
#include "chat/community/zun_chat_test_double.h"
#include "entities/entity_test_fixture.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "platform/prefs/prefs.h"
#include "platform/services/services.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/player_social.h"
#include "social/web_identity.h"

namespace {

constexpr const char* kWebKey = "zunchat web key";
using zunchat_double::ChatDouble;
using zunchat_double::Node;
using zunchat_double::Panel;
using zunchat_double::T;

class ZunChatTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        WebRequests::ResetForTests();
        Services::ResetForTests();
        RegisterUIComponents();
        RegisterCommunityChat();
        chat.webKey = kWebKey;
        chat.Install(web);
        WebApi::Current() = {web.Host(), web.CaFile(), false};
        Prefs::SetString("channelName", "Dizedaro1");
        NetSide::serverActive = false;
        me = &MakePlayer("Ayla");
        PlayerSocial::Of(*me).webIdentity =
            WebIdentity::Sign({"acc", "Ayla", "Dizedaro", std::time(nullptr) + 600}, kWebKey);
        Utils::ClientLocalPlayerHook() = [this] { return me; };
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        WebApi::Current() = {};
        WebRequests::ResetForTests();
        EntityScene::TearDown();
    }
    // Game time moves by `seconds`, in lockstep with the web calls: a step waits for the calls
    // under way (a loaded machine answers slower than the game's clock runs here).
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 0.05f) {
            FrameLoop::Step(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (WebRequests::Instance().InFlight() > 0 && std::chrono::steady_clock::now() < until) {
                FrameLoop::Step(0.0001);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    std::vector<std::string> Shown(ZC_ChatArea& a) {
        std::vector<std::string> out;
        for (ZC_MessageSlot* s : a.Rows()) out.push_back(s->Message);
        return out;
    }
    testhttp::TestHttpServer web;
    ChatDouble chat;
    Player* me = nullptr;
};

TEST_F(ZunChatTest, ChannelsSendingQuotesAndLinks) {
    chat.messages.push_back({chat.next++, "1", "Bora#Dizedaro", "hi @Ayla#Dizedaro", "@Ayla#Dizedaro", "9"});
    chat.messages.push_back({chat.next++, "1", "Bora#Dizedaro",
                             "<link=\"javascript:alert(1)\">click</link> and " + ZunChatRules::ConvertUrlsToLinkTags("https://safe.example"),
                             "", "9"});
    SceneObject& panel = Scene::CreateFromJson(Panel());
    ZunChat& z = *panel.GetComponent<ZunChat>();
    Run(2.5);
    ASSERT_TRUE(z.CanSendMessage);
    EXPECT_EQ(z.UserType, "2");
    EXPECT_EQ(z.Username, "Ayla#Dizedaro");
    ASSERT_EQ(z.ChannelSlots.size(), 3u);
    ASSERT_TRUE(z.ChatAreas.count("1"));
    ZC_ChatArea& general = *z.ChatAreas["1"];
    ASSERT_EQ(general.Rows().size(), 2u);
    // The quote of this user colours its row; the quoted name is coloured for every reader.
    ZC_MessageSlot* quoted = general.Rows()[0];
    EXPECT_NE(quoted->Message.find("<color=#1E90FF>@Ayla#Dizedaro</color>"), std::string::npos);
    // Received tags other than the chat's own show as text; only web links open.
    ZC_MessageSlot* links = general.Rows()[1];
    EXPECT_EQ(links->Message.find("<link=\"javascript"), std::string::npos);
    links->OnPointerClick("javascript:alert(1)");
    links->OnPointerClick("https://safe.example");
    EXPECT_EQ(Services::LocalDeviceService()->openedUrls, std::vector<std::string>{"https://safe.example"});

    // Sending: apostrophes doubled, https links made, shown after the next poll.
    auto* input = general.Part("MessageInput")->GetComponent<InputField>();
    EXPECT_TRUE(input->IsInteractable());
    input->SetText("it's at https://a.example");
    general.SendMessageVoid();
    Run(1);
    EXPECT_EQ(input->text(), "");
    ASSERT_EQ(chat.messages.size(), 3u);
    EXPECT_EQ(chat.messages[2].text, "it''s at " + ZunChatRules::ConvertUrlsToLinkTags("https://a.example"));
    EXPECT_EQ(general.Rows().size(), 3u);

    // "@everyone" from type 2 in channel 4 is taken with its quote.
    z.SelectChannel("4");
    Run(1.2);
    ZC_ChatArea& trade = *z.ChatAreas["4"];
    trade.Part("MessageInput")->GetComponent<InputField>()->SetText("@everyone sale");
    trade.SendMessageVoid();
    Run(1);
    ASSERT_EQ(chat.messages.size(), 4u);
    EXPECT_EQ(chat.messages[3].quotes, "@everyone");

    // Channel 5 is not for type 2: the input is off and nothing goes out.
    z.SelectChannel("5");
    Run(3.5);
    ZC_ChatArea& help = *z.ChatAreas["5"];
    auto* helpInput = help.Part("MessageInput")->GetComponent<InputField>();
    EXPECT_FALSE(helpInput->IsInteractable());
    helpInput->SetText("let me in");
    help.SendMessageVoid();
    Run(0.5);
    EXPECT_EQ(chat.messages.size(), 4u);
    EXPECT_EQ(helpInput->text(), "let me in");

    // A forged writer: the identity of another character is refused by the web API, the text stays.
    z.Username = "Bora#Dizedaro";
    z.SelectChannel("1");
    Run(0.2);
    input->SetText("I am Bora");
    general.SendMessageVoid();
    Run(1);
    EXPECT_EQ(chat.refused, std::vector<std::string>{"I am Bora"});
    EXPECT_EQ(input->text(), "I am Bora");
}

TEST_F(ZunChatTest, WithoutAUserThePanelOnlyReads) {
    Utils::ClientLocalPlayerHook() = nullptr;
    SceneObject& panel = Scene::CreateFromJson(Panel());
    ZunChat& z = *panel.GetComponent<ZunChat>();
    Run(2.5);
    EXPECT_FALSE(z.CanSendMessage);
    ASSERT_TRUE(z.ChatAreas.count("1"));
    auto* input = z.ChatAreas["1"]->Part("MessageInput")->GetComponent<InputField>();
    EXPECT_FALSE(input->IsInteractable());
    EXPECT_EQ(input->placeholder, Dil::Get("please_log_in_for_send_message"));
}

TEST_F(ZunChatTest, ConversationsFriendsAndThePushRegistration) {
    web.Reply("POST", "/zunchat/getDMList.php", 200, "Ayla#Dizedaro,Bora#Dizedaro|Cem#Dizedaro,Ayla#Dizedaro|");
    web.Reply("POST", "/zunchat/getDMMessages.php", 200, "");
    web.Reply("POST", "/zunchat/deleteDmMessage.php", 200, "");
    web.Reply("POST", "/zunchat/getFriendList.php", 200,
              "Ayla#Dizedaro,Bora#Dizedaro,1,k1|Cem#Dizedaro,Ayla#Dizedaro,0,k2|Ayla#Dizedaro,Dora#Dizedaro,0,k3|"
              "Eda#Dizedaro,Ayla#Dizedaro,7,k4|");
    web.Reply("POST", "/zunchat/getFriendRequestNotif.php", 200, "x1");
    web.Reply("POST", "/zunchat/UpdateOneSignalId.php", 200, "");
    nlohmann::json p = Panel();
    p["components"].push_back({{"type", "ZC_Notifications"}, {"appId", "app-1"}});
    auto slot = Node("DMListSlot", T("ZC_UIChannelSlot"), {Node("ChannelName", T("Text")), Node("everyoneNotification")});
    p["children"].push_back(Node("DMListParent", {}, {slot}));
    auto friendRow = Node("FriendListGO", T("ZC_FriendSlot"),
                          {Node("friendNameTxt", T("Text")), Node("accept"), Node("decline"), Node("sendMessage"),
                           Node("StatusIMG"), Node("channel"), Node("sent")});
    p["children"].push_back(Node("Friends", T("ZC_FriendSystem"),
                                 {Node("FriendListParent", {}, {friendRow}), Node("FriendRequestsParent"),
                                  Node("FriendsPanel"), Node("RequestsPanel"), Node("newRequestNotif")}));
    p["children"].back()["children"][4]["active"] = false;
    SceneObject& panel = Scene::CreateFromJson(p);
    ZunChat& z = *panel.GetComponent<ZunChat>();
    Run(2.5);
    ASSERT_TRUE(z.CanSendMessage);

    // The push id goes to the web API under the user name; the device logs in under it.
    const auto posts = web.Requests();
    auto reg = std::find_if(posts.begin(), posts.end(), [](auto& r) { return r.path == "/zunchat/UpdateOneSignalId.php"; });
    ASSERT_NE(reg, posts.end());
    EXPECT_EQ(reg->Field("username"), "Ayla#Dizedaro");
    EXPECT_EQ(reg->Field("oneSignalID"), "local-push-device");
    EXPECT_EQ(Services::LocalPush()->appId(), "app-1");

    // Conversations: the partner is the other participant.
    z.SelectGeneral(false);
    Run(0.5);
    ASSERT_EQ(z.DirectMessageSlots.size(), 2u);
    EXPECT_TRUE(z.DirectMessageSlots.count("Bora#Dizedaro") && z.DirectMessageSlots.count("Cem#Dizedaro"));
    z.SelectDM("Bora#Dizedaro");
    ZC_ChatArea& dm = *z.ChatAreas["Bora#Dizedaro"];
    EXPECT_TRUE(dm.isDMChannel);
    dm.DeleteDM();
    Run(0.5);
    EXPECT_FALSE(z.ChatAreas.count("Bora#Dizedaro"));
    EXPECT_FALSE(z.DirectMessageSlots.count("Bora#Dizedaro"));

    // Friends: one friend, a request to answer, a sent request with only its mark, no row for status 7.
    ZC_FriendSystem& friends = *panel.transform().Find("Friends")->sceneObject().GetComponent<ZC_FriendSystem>();
    friends.zunChat = &z;
    friends.sceneObject().SetActive(false);
    friends.sceneObject().SetActive(true);
    Run(1);
    EXPECT_EQ(friends.FriendSlots.size(), 1u);
    EXPECT_TRUE(friends.FriendSlots.count("Bora#Dizedaro"));
    auto requests = friends.Part("FriendRequestsParent")->transform().children();
    ASSERT_EQ(requests.size(), 2u);
    auto shown = [](Transform* row, const char* part) { return row->Find(part)->sceneObject().activeSelf(); };
    EXPECT_TRUE(shown(requests[0], "accept"));
    EXPECT_FALSE(shown(requests[1], "accept"));
    EXPECT_FALSE(shown(requests[1], "decline"));
    EXPECT_TRUE(shown(requests[1], "sent"));
    EXPECT_TRUE(friends.Part("newRequestNotif")->activeSelf()) << "any reply holding a 1 lights it";
}

}  // namespace
