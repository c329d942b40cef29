#include <gtest/gtest.h>

#include "chat/halvex/chat_signing.h"

using namespace Halvex;

namespace {
constexpr std::int64_t kNow = 1'800'000'000;
}

TEST(ChatSigning, TokenCarriesItsFieldsAndOnlyThisKeyOpensIt) {
    ChatToken t{"Ann", "Wolves", 2, kNow + kChatTokenLifetimeSeconds};
    std::string text = MakeChatToken("key-1", t);
    auto back = VerifyChatToken("key-1", text, kNow);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->characterName, "Ann");
    EXPECT_EQ(back->clan, "Wolves");
    EXPECT_EQ(back->nation, 2);

    std::string flipped = text;
    flipped[3] = flipped[3] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::string key, text;
        std::int64_t now;
    } refused[] = {
        {"another key", "key-2", text, kNow},
        {"changed byte", "key-1", flipped, kNow},
        {"expired past the skew", "key-1", text, kNow + kChatTokenLifetimeSeconds + kChatClockSkewSeconds + 1},
        {"no key", "", text, kNow},
        {"not hex", "key-1", "zz", kNow},
        {"a permit is no token", "key-1", MakeChatPermit("key-1", PermitKind::Global, "Ann", 2, kNow), kNow},
    };
    for (auto& c : refused) EXPECT_FALSE(VerifyChatToken(c.key, c.text, c.now)) << c.what;
    EXPECT_TRUE(VerifyChatToken("key-1", text, kNow + kChatTokenLifetimeSeconds + kChatClockSkewSeconds));
    // Fields cannot be shifted into each other: "An"+"nWolves" signs differently from "Ann"+"Wolves".
    EXPECT_NE(MakeChatToken("k", {"An", "nWolves", 2, kNow}), MakeChatToken("k", {"Ann", "Wolves", 2, kNow}));
    // A token cannot claim a longer life than a map server gives.
    EXPECT_FALSE(VerifyChatToken("k", MakeChatToken("k", {"Ann", "", 1, kNow + 86400}), kNow));
}

TEST(ChatSigning, PermitsAreFreshEachTimeAndLiveAMinute) {
    std::string a = MakeChatPermit("k", PermitKind::King, "Ann", 1, kNow);
    std::string b = MakeChatPermit("k", PermitKind::King, "Ann", 1, kNow);
    auto pa = VerifyChatPermit("k", a, kNow), pb = VerifyChatPermit("k", b, kNow);
    ASSERT_TRUE(pa && pb);
    EXPECT_NE(pa->nonce, pb->nonce);
    EXPECT_EQ(pa->kind, PermitKind::King);
    EXPECT_EQ(pa->nation, 1);
    EXPECT_EQ(pa->expiry, kNow + 60);
    EXPECT_TRUE(VerifyChatPermit("k", a, kNow + 120));
    EXPECT_FALSE(VerifyChatPermit("k", a, kNow + 121));
    EXPECT_FALSE(VerifyChatPermit("other", a, kNow));
}
