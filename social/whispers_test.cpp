/*
 * Drives the whisper commands as a client would and reads the outcome from audit rows, player
 * fields and the call trace. Parties come from real invite and accept commands where the party
 * code matters, and from member lists written straight into both players where only the shared
 * leader counts. The letters need no scene, since ParseLetters works on plain text and a vector.
 */
#include <gtest/gtest.h>

#include "social/social_test_fixture.h"
#include "items/item_services.h"
#include "social/party.h"
#include "social/player_social.h"
#include "social/social_feature.h"
#include "social/whispers.h"

namespace {

class WhisperTest : public SocialScene {
protected:
    void SetUp() override {
        SocialScene::SetUp();
        // In "cz" the summon returns early, so a test that wants one must change the scene first.
        NetSide::sceneName = "cz";
    }
};

TEST_F(WhisperTest, AWhisperIsLoggedWithTheCallersNameAndBoundedInLength) {
    Player& a = MakePlayer("Ayla");
    MakePlayer("Bora");
    Whispers::CmdSendWhisper(a, "hello", "Somebody Else", "Bora");
    EXPECT_EQ(rows_, (std::vector<std::string>{"PM Ayla>Bora hello [.]"})) << "the sender is the caller";
    // 700 UTF-16 units pass, 701 do not; an unknown receiver is dropped.
    std::string longest;
    // 350 two-byte letters and 350 plain ones make 700 units but 1050 bytes, so a limit counted in
    // bytes would wrongly refuse this text.
    for (int i = 0; i < 350; ++i) longest += "\xC3\xA7";  // two bytes, one unit each
    longest += std::string(350, 'x');
    Whispers::CmdSendWhisper(a, longest, "Ayla", "Bora");
    Whispers::CmdSendWhisper(a, longest + "y", "Ayla", "Bora");
    Whispers::CmdSendWhisper(a, "lost", "Ayla", "Nobody");
    ASSERT_EQ(rows_.size(), 2u);
    EXPECT_EQ(rows_[1], "PM Ayla>Bora " + longest + " [.]");
    // Muted: no whisper.
    a.Muted = 1;
    Whispers::CmdSendWhisper(a, "quiet", "Ayla", "Bora");
    EXPECT_EQ(rows_.size(), 2u);
}

TEST_F(WhisperTest, WhispersOffStopsPlayersButNotTheServer) {
    Player& a = MakePlayer("Ayla");
    Player& b = MakePlayer("Bora");
    Player& c = MakePlayer("Cem");
    FrameLoop::Step(0.1);
    // Bora needs a real party code here. Without one the party whisper below would do nothing
    // anyway, and the test would not show that the switch stopped it.
    PartyOps::CmdPartyInvite(b, "Cem");
    PartyOps::CmdPartyInviteAccept(c);
    ASSERT_NE(b.partyCode, 0);
    rows_.clear();
    Whispers::CmdChangeWhisperAllow(b, false);
    FrameLoop::Step(3.1);
    Whispers::CmdSendWhisper(a, "party " + std::to_string(b.partyCode), "Ayla", "Bora");
    EXPECT_TRUE(rows_.empty());
    EXPECT_EQ(a.partyInviteFrom.Get(), "") << "not acted on either";
    // No online player has this name, so the whisper counts as the server's own and passes the
    // switch.
    Whispers::SendWhisperFromServer(b, "notice_text", "[Kaldrith]");
    EXPECT_EQ(rows_, (std::vector<std::string>{"PM [Kaldrith]>Bora notice_text [.]"}));
}

TEST_F(WhisperTest, ThePartyCodeInvitesOutsideRizadorWhileThereIsRoom) {
    Player& leader = MakePlayer("Lead");
    Player& mate = MakePlayer("Mate");
    Player& asker = MakePlayer("Ask");
    FrameLoop::Step(0.1);
    PartyOps::CmdPartyInvite(leader, "Mate");
    PartyOps::CmdPartyInviteAccept(mate);
    const std::string code = std::to_string(leader.partyCode);
    FrameLoop::Step(3.1);
    struct Case {
        const char* scene;
        std::string text;
        bool invited;
    };
    // The second case is off by one and fails the comparison; the third loses both words and
    // leaves the bare code. The asker never accepts, so the party stays at two members throughout.
    for (const Case& c : std::vector<Case>{{"rizador", "party " + code, false},
                                           {"cz", "party " + std::to_string(leader.partyCode + 1), false},
                                           {"cz", "party party " + code, true},
                                           {"cz", "party " + code, true}}) {
        NetSide::sceneName = c.scene;
        // Clears the invitation of the round before, which would otherwise make a refused case
        // look invited.
        asker.partyInviteFrom = std::string();
        FrameLoop::Step(3.1);
        Whispers::CmdSendWhisper(asker, c.text, "Ask", "Lead");
        EXPECT_EQ(asker.partyInviteFrom.Get() == "Lead", c.invited) << c.scene << " " << c.text;
    }
    // A member's code is 0: nothing.
    asker.partyInviteFrom = std::string();
    FrameLoop::Step(3.1);
    // Mate is in the party but holds code 0, and the text left over is also "0". Only the check
    // for a nonzero code prevents a match.
    Whispers::CmdSendWhisper(asker, "party 0", "Ask", "Mate");
    EXPECT_EQ(asker.partyInviteFrom.Get(), "");
}

TEST_F(WhisperTest, TheSummonNeedsAPartyMageOfLevel27) {
    EntitySettings::Current().SkillsTable["m_Topla"] = SkillProperty{30, 0, 0, 12.0f, 0, 0, 0, 0};
    Player& mage = MakePlayer("Mage", "Mage", 26);
    Player& mate = MakePlayer("Mate");
    mage.className = "Mage";
    mage.setClassNumber();
    if (!mage.isMage() && !mage.isMageInt()) GTEST_SKIP() << "no mage class number for this template";
    // Both lists begin with "Mage", which is all SameLeader compares; no invitation or party code
    // is needed.
    mage.party.members = mate.party.members = std::vector<std::string>{"Mage", "Mate"};
    mage.SetMana(20);
    NetSide::sceneName = "rizador";  // no summons in "cz"
    Whispers::CmdSendWhisper(mate, "teleport", "Mate", "Mage");
    EXPECT_EQ(mage.target(), nullptr) << "level 26";
    mage.level = 27;
    // Drops what was recorded so far, so the last check sees only the second whisper.
    hooks_.clear();
    Whispers::CmdSendWhisper(mate, "teleport", "Mate", "Mage");
    EXPECT_EQ(mage.target(), &mate);
    EXPECT_EQ(mage.mana(), 0) << "pays even below the cost, not below 0";
    // The log line carries the full cost of 30, not the 20 mana that was really there to take.
    EXPECT_EQ(hooks_, (std::vector<std::string>{"Mage log2 30"}));
}

// The fee's ask: exactly 100,000 is refused, more is answered; the gold goes only with the
// report's post that follows.
TEST_F(WhisperTest, TheFeeIsAskedFirstAndTakenOnlyWithTheReport) {
    Player& p = MakePlayer("Ayla");
    p.onlyOwnerSync->gold = 100000;
    Whispers::CmdReportAPM(p);
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetShowPopupMessage(dont_have_enought_coins)"), 1);
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetReportaPM"), 0);
    EXPECT_FALSE(PlayerSocial::Of(p).reportFeeCleared);
    // One coin above the limit is enough, and the gold must still be 100001 after the answer.
    p.onlyOwnerSync->gold = 100001;
    Whispers::CmdReportAPM(p);
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetReportaPM"), 1);
    EXPECT_TRUE(PlayerSocial::Of(p).reportFeeCleared);
    EXPECT_EQ(p.onlyOwnerSync->gold.Get(), 100001);
}

TEST(Letters, TheDatabaseOrderParsesAndABadRecordKeepsTheEarlierOnes) {
    std::vector<LetterClass> got;
    ParseLetters("", got);
    EXPECT_TRUE(got.empty());
    // Fields are split by commas and records by "/". The id comes last in the text but first in
    // LetterClass.
    ParseLetters("sword_warrior,2,Bora,01.02.2026 10:00,7/x/", got);
    ASSERT_EQ(got.size(), 1u) << "records of 5 characters or fewer are skipped";
    EXPECT_EQ(got[0], (LetterClass{7, "sword_warrior", 2, "Bora", "01.02.2026 10:00"}));
    // The bow is stored before "one" fails as a number, so a caller that catches the error can be
    // left with a partly read list.
    EXPECT_THROW(ParseLetters("bow,1,Cem,today,8/axe,one,Cem,today,9/", got), std::invalid_argument);
    EXPECT_EQ(got.size(), 2u);
    // Too few fields raise the same exception type as a bad number, so one handler covers both.
    EXPECT_THROW(ParseLetters("bow,1,Cem/", got), std::invalid_argument);
}

}  // namespace
