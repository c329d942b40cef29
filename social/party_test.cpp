/*
 * Checks the party record's own rules and then the PartyOps commands on players in a test scene.
 * The fixture's Join runs a whole invitation and acceptance, and the later tests build their
 * parties with it. Time moves only through FrameLoop::Step, which is how the tests pass the
 * invitation wait and reach the periodic leader check. Chat lines are compared through hooks_ and
 * whispers through rows_, while membership is read from each player's own copy to show that
 * broadcasts arrived.
 */
#include <gtest/gtest.h>

#include "social/social_test_fixture.h"
#include "entities/player_states.h"
#include "items/item_services.h"
#include "social/party.h"
#include "social/player_social.h"
#include "social/social_feature.h"
#include "social/whispers.h"

namespace {

using Names = std::vector<std::string>;

class PartyTest : public SocialScene {
protected:
    // Everyone starts at level 10 unless told otherwise, so a test that sets one level knows the
    // gap: 26 means 16 apart.
    Player& P(const std::string& name, int32_t level = 10) {
        Player& p = MakePlayer(name, "Warrior", level);
        return p;
    }
    static Names Members(const Player& p) { return p.PartyMembers(); }
    // Invites and accepts; the throttle is waited out first.
    void Join(Player& inviter, Player& invitee) {
        // Slightly more than the default wait of 3 s, so the same inviter can call Join several
        // times in a row.
        FrameLoop::Step(3.1);
        PartyOps::CmdPartyInvite(inviter, invitee.entityName());
        // A failed ASSERT leaves only Join, not the calling test, so the acceptance is skipped but
        // the test goes on.
        ASSERT_EQ(invitee.partyInviteFrom.Get(), inviter.entityName());
        PartyOps::CmdPartyInviteAccept(invitee);
    }
};

TEST(PartyRecord, OperationsFollowTheRecordRules) {
    Party p;
    // An empty record finds nobody, has room, and lets any name invite.
    EXPECT_EQ(p.GetMemberIndex("A"), -1);
    EXPECT_TRUE(p.CanInvite("anyone"));
    EXPECT_TRUE(p.IsNotFullOrNull());
    EXPECT_FALSE(p.IsFull());
    // Nine names with B twice: AddMember accepts duplicates, and H takes the eighth and last
    // place.
    for (const char* n : {"A", "B", "C", "B", "E", "F", "G", "H", "I"}) p.AddMember(n);
    EXPECT_EQ(p.Count(), 8u) << "the ninth is not added";
    EXPECT_TRUE(p.IsFull());
    EXPECT_FALSE(p.CanInvite("A")) << "full";
    // B stands at 1 and 3; the first place is reported.
    EXPECT_EQ(p.GetMemberIndex("B"), 1);
    // Both B entries go, so eight become six and the party has room again.
    p.RemoveMember("B");
    EXPECT_EQ(*p.members, (Names{"A", "C", "E", "F", "G", "H"})) << "every entry goes, the order stays";
    EXPECT_TRUE(p.CanInvite("A"));
    EXPECT_FALSE(p.CanInvite("C")) << "not the leader";
    // Only the two places trade: E comes to the front, A drops to index 2, and C stays at 1.
    p.SwapLeader(2);
    EXPECT_EQ(*p.members, (Names{"E", "C", "A", "F", "G", "H"}));
}

// Each row prepares a fresh A and B, lets A invite B one way, and names the one expected outcome.
// Rows that differ in a single condition pin the limits, such as 15 against 16 levels, or a shared
// guild that helps by name but not by server.
TEST_F(PartyTest, InvitationRulesByNameAndByServer) {
    enum Way { ByName, ByServer };
    // Nothing means a silent refusal; Log7 and Log8 are refusals that also send the inviter that
    // chat line.
    enum Result { Invited, Nothing, Log7, Log8 };
    struct Case {
        const char* what;
        Way way;
        std::function<void(Player& a, Player& b)> setup;
        Result expect;
    };
    const std::vector<Case> cases = {
        {"plain", ByName, [](Player&, Player&) {}, Invited},
        {"jail", ByName, [](Player& a, Player&) { a.scripts->isInJail = true; }, Nothing},
        {"forgotten temple", ByName, [](Player&, Player& b) { b.inForgottenTemple = true; }, Nothing},
        {"not allowed", ByName, [](Player&, Player& b) { PlayerSocial::Of(b).allowParty = false; }, Log8},
        {"invitee in a party", ByName, [](Player&, Player& b) { b.party.members = Names{"X", "B"}; }, Nothing},
        {"not the leader", ByName, [](Player& a, Player&) { a.party.members = Names{"X", "A"}; }, Nothing},
        {"level 15 apart", ByName, [](Player& a, Player&) { a.level = 25; }, Invited},
        {"level 16 apart", ByName, [](Player& a, Player&) { a.level = 26; }, Log7},
        {"16 apart, same guild", ByName, [](Player& a, Player& b) { a.level = 26; a.guildName = "G"; b.guildName = "G"; }, Invited},
        {"16 apart, both guildless", ByName, [](Player& a, Player&) { a.level = 26; }, Log7},
        {"16 apart, BDW", ByName, [](Player& a, Player&) { a.level = 26; a.inBDW = true; }, Invited},
        {"server: plain", ByServer, [](Player&, Player&) {}, Invited},
        {"server: temple does not matter", ByServer, [](Player&, Player& b) { b.inForgottenTemple = true; }, Invited},
        {"server: other zone", ByServer, [](Player&, Player& b) { b.GetComponent<NetworkIdentity>()->observerZone = 2; }, Nothing},
        {"server: nation pvp, other nation", ByServer,
         [](Player& a, Player& b) { a.scripts->PvpType = PVPTYPE::NATION; a.nation = 1; b.nation = 2; }, Nothing},
        {"server: nation pvp, same nation", ByServer,
         [](Player& a, Player& b) { a.scripts->PvpType = PVPTYPE::NATION; a.nation = 1; b.nation = 1; }, Invited},
        {"server: clan pvp, other clan", ByServer,
         [](Player& a, Player& b) { a.scripts->PvpType = PVPTYPE::CLAN; a.guildName = "G"; }, Nothing},
        {"server: everyone pvp", ByServer, [](Player& a, Player&) { a.scripts->PvpType = PVPTYPE::EVERYONE; }, Nothing},
        {"server: 16 apart, same guild", ByServer,
         [](Player& a, Player& b) { a.level = 26; a.guildName = "G"; b.guildName = "G"; }, Log7},
        {"server: not allowed", ByServer, [](Player&, Player& b) { PlayerSocial::Of(b).allowParty = false; }, Log8},
    };
    for (const Case& c : cases) {
        // Every case reuses the names A and B, so the engine, both online registries and the
        // recorded hooks are emptied first. Otherwise players and chat lines from the previous
        // case would carry over.
        Engine::ResetForTests();
        Player::onlinePlayers().clear();
        Player::onlinePlayersList().clear();
        hooks_.clear();
        Player& a = P("A");
        Player& b = P("B");
        c.setup(a, b);
        FrameLoop::Step(0.1);
        if (c.way == ByName) PartyOps::CmdPartyInvite(a, "B");
        else PartyOps::ServerPartyInvite(a, "B");
        const bool invited = b.partyInviteFrom.Get() == "A";
        EXPECT_EQ(invited, c.expect == Invited) << c.what;
        std::vector<std::string> want;
        // The space at the end is part of the recorded line, because the chat text passed is
        // empty.
        if (c.expect == Log7) want = {"A log7 "};
        if (c.expect == Log8) want = {"A log8 "};
        // Comparing the whole list also proves that accepted invitations and silent refusals log
        // nothing.
        EXPECT_EQ(hooks_, want) << c.what;
    }
}

TEST_F(PartyTest, SelfUnknownNamesAndTheThrottleAreRefused) {
    Player& a = P("A");
    Player& b = P("B");
    Player& c = P("C");
    FrameLoop::Step(0.1);
    // Neither refusal starts the wait: the invitation to B below succeeds without any time
    // passing.
    PartyOps::CmdPartyInvite(a, "A");
    PartyOps::CmdPartyInvite(a, "Nobody");
    EXPECT_EQ(a.partyInviteFrom.Get(), "");
    PartyOps::CmdPartyInvite(a, "B");
    EXPECT_EQ(b.partyInviteFrom.Get(), "A");
    PartyOps::CmdPartyInvite(a, "C");
    EXPECT_EQ(c.partyInviteFrom.Get(), "") << "within 3 s of the first";
    // Exactly the wait, not more: the limit itself already allows the next invitation.
    FrameLoop::Step(3.0);
    PartyOps::CmdPartyInvite(a, "C");
    EXPECT_EQ(c.partyInviteFrom.Get(), "A");
    // A newer invitation replaces the pending one; decline clears it.
    FrameLoop::Step(3.1);
    PartyOps::CmdPartyInvite(b, "C");
    EXPECT_EQ(c.partyInviteFrom.Get(), "B");
    PartyOps::CmdPartyInviteDecline(c);
    EXPECT_EQ(c.partyInviteFrom.Get(), "");
}

TEST_F(PartyTest, AcceptFoundsJoinsAndRefusesAsTheRulesSay) {
    Player& a = P("A");
    Player& b = P("B");
    // Set on the inviter, to show that an acceptance stops the mining of both sides and not just
    // the invitee's.
    a.isMining = true;
    Join(a, b);
    EXPECT_EQ(Members(a), (Names{"A", "B"}));
    EXPECT_EQ(Members(b), (Names{"A", "B"}));
    EXPECT_EQ(b.partyInviteFrom.Get(), "");
    EXPECT_FALSE(a.isMining.Get());
    // No frame runs after Join accepts, so the clock still shows the moment of entry.
    EXPECT_FLOAT_EQ(b.lastPartyEnterTime, Time::time());
    ASSERT_GE(a.partyCode, 10000);
    ASSERT_LT(a.partyCode, 99999);
    const std::string code = std::to_string(a.partyCode);
    // Only the founder A is whispered to, first the code and then its description.
    EXPECT_EQ(rows_, (std::vector<std::string>{"PM [Party]>A party_code_is " + code + " [.]",
                                               "PM [Party]>A party_code_desc [.]"}));
    EXPECT_EQ(hooks_, (std::vector<std::string>{"A only party_code_is " + code}));

    // Up to 8; the ninth clears its invitation and joins nobody.
    std::vector<Player*> more;
    for (const char* n : {"C", "D", "E", "F", "G", "H", "I"}) more.push_back(&P(n));
    for (size_t i = 0; i + 1 < more.size(); ++i) Join(a, *more[i]);
    EXPECT_EQ(a.party.Count(), 8u);
    // Index 5 is H, the last to join.
    EXPECT_EQ(Members(*more[5]), Members(a)) << "every copy is the same";
    Player& ninth = *more.back();
    // Set by hand because a full party can't invite; this way the acceptance itself has to refuse.
    ninth.partyInviteFrom = std::string("A");
    PartyOps::CmdPartyInviteAccept(ninth);
    EXPECT_FALSE(ninth.InParty());
    EXPECT_EQ(ninth.partyInviteFrom.Get(), "");
    EXPECT_EQ(a.party.Count(), 8u);

    // An inviter who meanwhile joined someone else's party as a member: nobody joins.
    Player& x = P("X");
    Player& y = P("Y");
    Player& z = P("Z");
    FrameLoop::Step(3.1);
    // X invites Z while alone and then becomes a member of Y's party. Z's acceptance still finds
    // X, but X may no longer invite.
    PartyOps::CmdPartyInvite(x, "Z");
    Join(y, x);
    PartyOps::CmdPartyInviteAccept(z);
    EXPECT_FALSE(z.InParty());
    EXPECT_EQ(Members(y), (Names{"Y", "X"}));
}

TEST_F(PartyTest, KickAndLeadChangeCheckTheIndexAndTheLeader) {
    Player& a = P("A");
    Player& b = P("B");
    Player& c = P("C");
    Join(a, b);
    Join(a, c);
    const int32_t code = a.partyCode;
    // With three members the valid indexes are 1 and 2: 0 is the leader, and 3 is just past the
    // end.
    for (int32_t bad : {0, -1, 3, 1000}) {
        PartyOps::CmdPartyKick(a, bad);
        PartyOps::CmdMakePartyLeader(a, bad);
    }
    // Index 2 is valid, so only the leader check can refuse this.
    PartyOps::CmdPartyKick(b, 2);  // not the leader
    EXPECT_EQ(Members(a), (Names{"A", "B", "C"}));
    EXPECT_EQ(a.partyCode, code);

    // Lead change to C: a fresh code for C, the loot memory carried over.
    EXPECT_EQ(PartyLootTurn::LootSirasi(a.party), "A");
    EXPECT_EQ(PartyLootTurn::LootSirasi(a.party), "B");
    hooks_.clear();
    // C trades places with A, so the order becomes C, B, A, and A is at index 2 for the kick
    // below.
    PartyOps::CmdMakePartyLeader(a, 2);
    EXPECT_EQ(Members(b), (Names{"C", "B", "A"}));
    EXPECT_GE(c.partyCode, 10000);
    EXPECT_EQ(hooks_, (std::vector<std::string>{"C only party_code_is " + std::to_string(c.partyCode)}));
    EXPECT_EQ(PartyLootTurn::LootSirasi(c.party), "C") << "C is the one not served in this cycle";
    EXPECT_EQ(PartyLootTurn::LootSirasi(c.party), "C") << "all marked: a new cycle begins with the leader";
    EXPECT_EQ(PartyLootTurn::LootSirasi(c.party), "B");
    EXPECT_EQ(PartyLootTurn::LootSirasi(c.party), "A");

    // Kick of A by the new leader, then of B: no party of one remains.
    PartyOps::CmdPartyKick(c, 2);
    EXPECT_FALSE(a.InParty());
    EXPECT_EQ(Members(b), (Names{"C", "B"}));
    // Only C would remain, so C's copy is cleared as well as B's.
    PartyOps::CmdPartyKick(c, 1);
    EXPECT_FALSE(b.InParty());
    EXPECT_FALSE(c.InParty());
}

TEST_F(PartyTest, LeavingDismissingAndTheDestroyStep) {
    Player& a = P("A");
    Player& b = P("B");
    Player& c = P("C");
    Player& d = P("D");
    Join(a, b);
    Join(a, c);
    Join(a, d);
    // Taken before the leader goes, to show that moving up in the list gives B no new code.
    const int32_t bCode = b.partyCode;
    // The leader's dismiss is a leave: index 1 leads, without a new code.
    PartyOps::CmdPartyDismiss(a);
    EXPECT_FALSE(a.InParty());
    EXPECT_EQ(Members(b), (Names{"B", "C", "D"}));
    EXPECT_EQ(Members(d), (Names{"B", "C", "D"}));
    EXPECT_EQ(b.partyCode, bCode);
    // The 2 s check marks the leader.
    FrameLoop::Step(2.1);
    EXPECT_TRUE(b.isPartyLeader.Get());
    EXPECT_FALSE(c.isPartyLeader.Get());
    // A member whose object goes (disconnect, map change) leaves the copies.
    d.OnStopServer();
    // D is gone from both remaining copies, and two members are still a party.
    EXPECT_EQ(Members(b), (Names{"B", "C"}));
    EXPECT_EQ(Members(c), (Names{"B", "C"}));
    // Leaving a party of two clears both.
    SocialHooks::Current().PartyLeave(c);
    EXPECT_FALSE(b.InParty());
    EXPECT_FALSE(c.InParty());
    // B's party is already empty, but its leader flag falls only at the next check.
    FrameLoop::Step(2.1);
    EXPECT_FALSE(b.isPartyLeader.Get());
}

TEST_F(PartyTest, ShareSwitchesAreCarriedByTheLeaderOnly) {
    Player& a = P("A");
    Player& b = P("B");
    Join(a, b);
    PartyOps::CmdPartySetGoldShare(b, true);
    // A refused switch must leave the leader's record untouched.
    EXPECT_FALSE(a.party.shareGold);
    PartyOps::CmdPartySetGoldShare(a, true);
    PartyOps::CmdPartySetExperienceShare(a, true);
    // Read from B's copy, so this proves the broadcast and not just the leader's own change.
    EXPECT_TRUE(b.party.shareGold);
    EXPECT_TRUE(b.party.shareExperience);
    // Seeking belongs to the player alone, so B may set it without leading.
    PartyOps::CmdChangeSeeking(b, true);
    EXPECT_TRUE(b.isSeekingParty.Get());
}

}  // namespace
