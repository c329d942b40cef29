/*
 * Drives the hunting switch, its countdown and the purchase of national points through the same
 * commands a client would call. Time passes only through FrameLoop::Step, so the number of steps
 * decides how far the countdown gets, and the results are read from the player's fields and from
 * the recorded client calls.
 */
#include <gtest/gtest.h>

#include "social/nation/nation_test_fixture.h"
#include "world/npcs/npc_behaviour.h"

namespace {

using namespace Nation;

using Hunting = NationScene;

// The countdown reports of a player, in order ("20" for TargetKummandSetKummandKalan(20), "close").
std::vector<std::string> Reports(const Player& p) {
    std::vector<std::string> out;
    const std::string set = "TargetKummandSetKummandKalan(";
    for (const SentCall& c : CallTrace::Calls()) {
        if (c.sender != p.entityName()) continue;
        // Keeps what stands between the opening bracket and the closing one; the extra 1 taken off
        // the length is that last bracket.
        if (c.text.rfind(set, 0) == 0) out.push_back(c.text.substr(set.size(), c.text.size() - set.size() - 1));
        if (c.text == "TargetKummandClose()") out.push_back("close");
    }
    return out;
}

TEST_P(Hunting, CountdownReportsEveryTenSecondsAndEnds) {
    struct Case {
        int32_t left;
        bool temple;
        std::vector<std::string> reports;
        int32_t leftAfter;
    };
    // Each row gives the seconds at the start, the temple flag, the expected reports and the
    // seconds left. With 12, two steps reach 10, ten more reach 0, and the step after that closes.
    const std::vector<Case> cases = {
        {25, false, {"20", "10", "0", "close"}, 0},
        {1, false, {"0", "close"}, 0},
        {12, false, {"10", "0", "close"}, 0},
        {5, true, {"close"}, 4},  // the temple ends it and still takes that second
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left));
        Player& p = Stored("Hunter" + std::to_string(n++));
        p.kummandLeft = c.left;
        CallTrace::Clear();
        CmdKummandSet(p, true);
        ASSERT_TRUE(p.kummand.Get());
        EXPECT_EQ(Calls(p, "TargetKummandOpen()"), 1);
        // Set after the switch, which does not look at the temple; only the countdown does.
        p.inForgottenTemple = c.temple;
        // The five extra frames leave room for the closing step and show that nothing is reported
        // after it.
        for (int s = 0; s < c.left + 5; ++s) FrameLoop::Step(1.01);  // one countdown step a frame
        EXPECT_EQ(Reports(p), c.reports);
        EXPECT_FALSE(p.kummand.Get());
        EXPECT_EQ(p.kummandLeft, c.leftAfter);
    }
}

// Both blocks are active at first, so the single popup shows which check wins; they are then
// lifted one by one until only the missing time refuses.
TEST_P(Hunting, SwitchRefusalsInTheirOrder) {
    Player& p = Stored("Hunter");
    ServerSettings& s = ItemServices::Settings();
    p.scripts->KummandDeactivated = true;
    s.IsKummandWorking = false;
    CmdKummandSet(p, true);
    EXPECT_EQ(PopupsOf(p), std::vector<std::string>{"kummand_not_working_this_channel"}) << "the channel comes first";
    s.IsKummandWorking = true;
    CallTrace::Clear();
    CmdKummandSet(p, true);
    EXPECT_EQ(PopupsOf(p), std::vector<std::string>{"kummand_not_working_atm"});
    p.scripts->KummandDeactivated = false;
    CallTrace::Clear();
    CmdKummandSet(p, false);  // off while off: no answer
    CmdKummandSet(p, true);   // no time left
    EXPECT_EQ(PopupsOf(p), std::vector<std::string>{"must_drink_kummand_potion"});
    EXPECT_FALSE(p.kummand.Get());
    p.kummandLeft = 100;
    CmdKummandSet(p, true);
    // One step takes 100 to 99. The five steps after switching off must not take any more.
    FrameLoop::Step(1.01);
    CmdKummandSet(p, false);
    for (int i = 0; i < 5; ++i) FrameLoop::Step(1.01);
    EXPECT_EQ(p.kummandLeft, 99) << "switched off, the time stays";
}

TEST_P(Hunting, NationalPointsAreBoughtUpTo599) {
    Player& p = Stored("Patriot", 1, 300000);
    p.nationalPoint = 499;
    p.nationalPointMounthly = 7;
    // Only at the seller: away from it, or at another NPC, nothing is bought.
    auto npc = [](const char* name, Vector3 at, nlohmann::json settings) {
        SceneObject& n = SceneObject::Create(name);
        n.transform().SetPosition(at);
        n.AddComponent<NetworkIdentity>();
        n.AddComponent<FastSync>();
        auto* b = &n.AddComponent<NpcBehaviour>(settings);
        b->OnStartServer();
        return b;
    };
    NpcBehaviour* seller = npc("[Nation] Seller", {1, 0, 0}, {{"isNpSeller", true}});
    NpcBehaviour* farSeller = npc("[Nation] Far seller", {40, 0, 0}, {{"isNpSeller", true}});
    NpcBehaviour* banker = npc("[Bank] Banker", {1, 0, 1}, {{"bank", true}});
    FrameLoop::Step(0.02);
    // No target, a seller out of reach, and an NPC in reach that sells no points: each must leave
    // points and gold alone.
    for (NpcBehaviour* wrong : {static_cast<NpcBehaviour*>(nullptr), farSeller, banker}) {
        p.SetTarget(wrong);
        CmdBuyNationalPoints(p);
        EXPECT_EQ(p.nationalPoint, 499);
        EXPECT_EQ(Gold(p), 300000);
    }
    p.SetTarget(seller);
    CmdBuyNationalPoints(p);
    EXPECT_EQ(p.nationalPoint, 599);
    CmdBuyNationalPoints(p);
    EXPECT_EQ(p.nationalPoint, 599) << "500 or more: no purchase";
    EXPECT_EQ(Gold(p), 200000);
    p.nationalPoint = 0;
    // Exactly the price is enough: the purchase leaves 0 gold, and the second request is refused
    // with the points still at 100.
    p.GetComponent<OnlyOwnerSync>()->gold = 100000;
    CmdBuyNationalPoints(p);
    EXPECT_EQ(Gold(p), 0);
    CmdBuyNationalPoints(p);
    EXPECT_EQ(p.nationalPoint, 100);
    // Purchases raise only the current total, not the monthly one.
    EXPECT_EQ(p.nationalPointMounthly, 7);
    CmdSyncNationalPoints(p);
    EXPECT_EQ(Calls(p, "TargetSyncNationalPoints(100, 7)"), 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Hunting, ::testing::Values(sql::Dialect::SQLite), DialectName);

}  // namespace
