/*
 * Makes each kind of signed chat text with one key, then reads it back through the matching Verify
 * function at chosen times. Fields must survive the round trip, while other keys, altered text,
 * wrong kinds and late clocks must be refused. No clock is read: every call gets its time as an
 * argument, so the last accepted and first refused second can be tested exactly.
 */
#include <gtest/gtest.h>

#include "chat/halvex/chat_signing.h"

using namespace Halvex;

namespace {
// In whole seconds; the millisecond fields below use kNow * 1000, so mixing the two units would
// shift a time by a factor of 1000.
constexpr std::int64_t kNow = 1'800'000'000;
}

TEST(ChatSigning, TokenCarriesItsFieldsAndOnlyThisKeyOpensIt) {
    ChatToken t{"Ann", "Wolves", 2, kNow + kChatTokenLifetimeSeconds, "ann_acc", kNow * 1000 + 5, true};
    std::string text = MakeChatToken("key-1", t);
    auto back = VerifyChatToken("key-1", text, kNow);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->characterName, "Ann");
    EXPECT_EQ(back->clan, "Wolves");
    EXPECT_EQ(back->nation, 2);
    EXPECT_EQ(back->account, "ann_acc");
    EXPECT_EQ(back->issuedMs, kNow * 1000 + 5);
    EXPECT_TRUE(back->muted);

    std::string flipped = text;
    // Whatever the digit was, it changes and stays a hex digit, so the refusal cannot come from
    // the hex parsing that the "zz" row covers.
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
        {"a permit is no token", "key-1", MakeChatPermit("key-1", PermitKind::Global, "Ann", 2, "hi", kNow), kNow},
    };
    for (auto& c : refused) EXPECT_FALSE(VerifyChatToken(c.key, c.text, c.now)) << c.what;
    // The last accepted second is 1800 + 60 = 1860 after kNow; the expired row above uses 1861.
    EXPECT_TRUE(VerifyChatToken("key-1", text, kNow + kChatTokenLifetimeSeconds + kChatClockSkewSeconds));
    // Fields cannot be shifted into each other: "An"+"nWolves" signs differently from "Ann"+"Wolves".
    EXPECT_NE(MakeChatToken("k", {"An", "nWolves", 2, kNow}), MakeChatToken("k", {"Ann", "Wolves", 2, kNow}));
    // A token cannot claim a longer life than a map server gives.
    EXPECT_FALSE(VerifyChatToken("k", MakeChatToken("k", {"Ann", "", 1, kNow + 86400}), kNow));
}

TEST(ChatSigning, PermitsAreFreshEachTimeAndLiveAMinute) {
    std::string a = MakeChatPermit("k", PermitKind::King, "Ann", 1, "hail", kNow);
    std::string b = MakeChatPermit("k", PermitKind::King, "Ann", 1, "hail", kNow);
    auto pa = VerifyChatPermit("k", a, kNow), pb = VerifyChatPermit("k", b, kNow);
    ASSERT_TRUE(pa && pb);
    // Both calls had identical arguments, so only the random nonce can tell the permits apart.
    EXPECT_NE(pa->nonce, pb->nonce);
    EXPECT_EQ(pa->kind, PermitKind::King);
    EXPECT_EQ(pa->nation, 1);
    EXPECT_EQ(pa->expiry, kNow + 60);
    // Bound to its text: the digest is signed, and readable without the key.
    EXPECT_EQ(pa->digest, TextDigest("hail"));
    EXPECT_EQ(PermitDigest(a), TextDigest("hail"));
    EXPECT_NE(TextDigest("hail"), TextDigest("hail!"));
    // Expiry is kNow + 60 and the skew adds 60 more, so 120 still passes and 121 does not.
    EXPECT_TRUE(VerifyChatPermit("k", a, kNow + 120));
    EXPECT_FALSE(VerifyChatPermit("k", a, kNow + 121));
    EXPECT_FALSE(VerifyChatPermit("other", a, kNow));
}

TEST(ChatSigning, RevocationsCarryTheirKindAndLiveAsLongAsTheTokensTheyVoid) {
    const ChatRevocation r{RevocationKind::Clan, "Ann", "Wolves", kNow * 1000};
    std::string text = MakeChatRevocation("k", r);
    auto back = VerifyChatRevocation("k", text, kNow);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, RevocationKind::Clan);
    EXPECT_EQ(back->subject, "Ann");
    EXPECT_EQ(back->detail, "Wolves");
    EXPECT_EQ(back->atMs, kNow * 1000);
    EXPECT_FALSE(VerifyChatRevocation("other", text, kNow));
    EXPECT_TRUE(VerifyChatRevocation("k", text, kNow + kChatTokenLifetimeSeconds + kChatClockSkewSeconds));
    EXPECT_FALSE(VerifyChatRevocation("k", text, kNow + kChatTokenLifetimeSeconds + kChatClockSkewSeconds + 1));
    // The skew also bounds the other direction: an atMs 61 seconds ahead of the verifier's clock
    // is refused.
    EXPECT_FALSE(VerifyChatRevocation("k", text, kNow - kChatClockSkewSeconds - 1));  // from the future
    // Other signed texts of the same key are no revocations.
    EXPECT_FALSE(VerifyChatRevocation("k", MakeChatPermit("k", PermitKind::King, "Ann", 1, "x", kNow), kNow));
}
