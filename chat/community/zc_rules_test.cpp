// The community chat's message rules and its unread markers against a web API double.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "chat/community/community_feature.h"
#include "chat/community/community_push.h"
#include "chat/community/zc_is_there_notification.h"
#include "chat/community/zc_messages.h"
#include "entities/entity_test_fixture.h"
#include "foundation/utils.h"
#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/graphics.h"
#include "social/web_identity.h"

namespace {

using namespace ZunChatRules;
using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(ZunChatRules, MessageRecordsInShowingOrderWithOddOnesSkipped) {
    EXPECT_TRUE(ParseMessages("1{,}a").empty()) << "5 characters hold no message";
    auto m = ParseMessages("7{,}Bora#Dize{,}hi{,}{,}01.02.2026 10:00{,}2{|}x{,}bad{,}id{,}{,}d{,}1{|}ab{|}"
                           "6{,}Ayla#Dize{,}yo{,}@Bora#Dize{,}01.02.2026 09:00{,}9{|}5{,}short");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].id, 6) << "the reply's first record is shown last";
    EXPECT_EQ(m[0].quotes, "@Bora#Dize");
    EXPECT_EQ(m[1].text, "hi");
    EXPECT_EQ(ParseRecords("General,1,,9|Trade,4,,2,9||").size(), 2u);
}

TEST(ZunChatRules, LinksTagsAndWhatMayOpen) {
    EXPECT_EQ(ConvertUrlsToLinkTags("see https://a.b/c now"),
              "see <link=\"https://a.b/c\"><color=#1E90FF>https://a.b/c</color></link> now");
    EXPECT_EQ(RemoveRichTextTags("<b>bold</b> <color=#fff>x</color>"), "bold x");
    // Received: the chat's own link and colour forms stay; any other tag shows as text.
    const std::string own = ConvertUrlsToLinkTags("https://a.b");
    EXPECT_EQ(SafeReceivedText(own), own);
    const std::string evil = SafeReceivedText("<link=\"javascript:alert(1)\">x</link><size=90>big");
    EXPECT_EQ(UIText::StripRichText(evil).find("<\u200Blink=\"javascript"), 0u) << evil;
    EXPECT_NE(UIText::StripRichText(evil).find("<\u200Bsize=90>"), std::string::npos);
    for (auto [id, ok] : {std::pair{"https://a.b", true}, {"http://a.b", true}, {"javascript:alert(1)", false},
                          {"file:///etc/passwd", false}, {"zun://zunchat", false}})
        EXPECT_EQ(MayOpen(id), ok) << id;
}

TEST(ZunChatRules, SendRulesQuotesAndPushes) {
    using K = CommunityPush::Kind;
    // Apostrophes doubled; https turns http links into links too.
    Send s = BuildSend("it's http://x.y and https://z.w", "1", "1", false);
    EXPECT_EQ(s.fields, (Fields{{"message", "it''s " + ConvertUrlsToLinkTags("http://x.y and https://z.w")}}));
    EXPECT_TRUE(s.pushes.empty());
    EXPECT_EQ(BuildSend("only http://x.y", "1", "1", false).fields, (Fields{{"message", "only http://x.y"}}));
    // Type 9 "@everyone": removed and quoted, no reply push.
    s = BuildSend("@everyone hello", "9", "1", false);
    EXPECT_EQ(s.fields, (Fields{{"quotes", "@everyone"}, {"message", " hello"}}));
    EXPECT_TRUE(s.pushes.empty());
    // Type 2 in channel 4: kept, quoted twice, and a reply push to "everyone".
    s = BuildSend("@everyone hello", "2", "4", false);
    EXPECT_EQ(s.fields, (Fields{{"quotes", "@everyone"}, {"message", "@everyone hello"}, {"quotes", "@everyone"}}));
    ASSERT_EQ(s.pushes.size(), 1u);
    EXPECT_EQ(s.pushes[0].kind, static_cast<int32_t>(K::Reply));
    EXPECT_EQ(s.pushes[0].recipient, "everyone");
    // In a conversation: the reply push for "@", else the conversation push to the partner.
    s = BuildSend("@Bora#Dize hi", "1", "Bora#Dize", true);
    ASSERT_EQ(s.pushes.size(), 1u);
    EXPECT_EQ(s.pushes[0].kind, static_cast<int32_t>(K::Reply));
    s = BuildSend(std::string(120, 'a'), "1", "Bora#Dize", true);
    ASSERT_EQ(s.pushes.size(), 1u);
    EXPECT_EQ(s.pushes[0].kind, static_cast<int32_t>(K::Direct));
    EXPECT_EQ(s.pushes[0].body, std::string(100, 'a'));
    // "@bildirim" from type 9: an announcement push, the sent text keeps it.
    s = BuildSend("@bildirim servers restart", "9", "1", false);
    EXPECT_EQ(s.pushes.back().kind, static_cast<int32_t>(K::Announcement));
    EXPECT_EQ(s.fields.back(), (std::pair<std::string, std::string>{"message", "@bildirim servers restart"}));
}

class MarkerTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        WebRequests::ResetForTests();
        RegisterCommunityChat();
        WebApi::Current() = {web.Host(), web.CaFile(), false};
        Prefs::SetString("channelName", "Dizedaro1");
        for (const char* k : {"lastEveryone_1", "lastEveryone_Bora#Dizedaro"}) Prefs::DeleteKey(k);
        NetSide::serverActive = false;
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        WebApi::Current() = {};
        WebRequests::ResetForTests();
        for (const char* k : {"lastEveryone_1", "lastEveryone_Bora#Dizedaro"}) Prefs::DeleteKey(k);
        EntityScene::TearDown();
    }
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 0.05f) {
            FrameLoop::Step(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Settle(std::size_t requests) {
        for (int i = 0; i < 3000 && !(web.RequestCount() >= requests && WebRequests::Instance().InFlight() == 0); ++i) {
            FrameLoop::Step(0.001);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FrameLoop::Step(0.001);
        FrameLoop::Step(0.001);
    }
    testhttp::TestHttpServer web;
};

TEST_F(MarkerTest, MarkersLightForNewsAndClearOnceSeen) {
    web.Reply("POST", "/zunchat/lastEveryones.php", 200, "1,m7|Bora#Dizedaro,m3|");
    web.Reply("POST", "/zunchat/getFriendRequestNotif.php", 200, "1 ");
    web.Reply("POST", "/friendSystem/getFriendRequestNotif.php", 200, "0");
    SceneObject& hud = Scene::CreateFromJson({{"name", "HUD"},
                                              {"components", {{{"type", "ZC_IsThereNotification"}}}},
                                              {"children",
                                               {{{"name", "MainNotificationIcon"}, {"active", false}},
                                                {{"name", "InNotificationIcon"}, {"active", false}},
                                                {{"name", "FriendsNotificaitonIcon"}, {"active", false}}}}});
    auto& z = *hud.GetComponent<ZC_IsThereNotification>();
    Run(2);
    EXPECT_TRUE(web.Requests().empty()) << "nothing before a character is in the game";
    Player& me = MakePlayer("Ayla");
    Utils::ClientLocalPlayerHook() = [&me] { return &me; };
    Run(1.2);
    Settle(2);
    EXPECT_EQ(z.Username, "Ayla#Dizedaro");
    EXPECT_TRUE(z.MainNotificationIcon.Get()->activeSelf());
    EXPECT_TRUE(z.Unread("1"));
    EXPECT_TRUE(z.Unread("Bora#Dizedaro"));
    EXPECT_FALSE(z.FriendsNotificaitonIcon.Get()->activeSelf());
    const auto asked = web.Requests();
    EXPECT_EQ(asked.back().path, "/friendSystem/getFriendRequestNotif.php");
    EXPECT_EQ(asked.back().Field("username"), "Ayla");
    EXPECT_EQ(asked.back().Field("server"), "Dizedaro");

    // Both read: the next check (a minute on) clears the HUD markers; "1 " is not exactly "1".
    z.MarkSeen("1");
    z.MarkSeen("Bora#Dizedaro");
    EXPECT_FALSE(z.Unread("1"));
    Run(61);
    Settle(5);
    EXPECT_FALSE(z.MainNotificationIcon.Get()->activeSelf());
    EXPECT_FALSE(z.InNotificationIcon.Get()->activeSelf());
    EXPECT_FALSE(z.ZCNotification);
}

}  // namespace
