// Quests on the shipped definitions: accepting at an NPC and without, the kill count, the
// completion with its rewards and refusals, and the one-second decline.
#include "platform/engine/log.h"
#include "world/quests/quests_test_fixture.h"

namespace {

TEST_F(QuestTest, AcceptRulesLimitHeldPredecessorAndLevel) {
    // A limit of 2 is small enough for the third open quest to be the one refused.
    PlayerQuestState::Of(*p_).activeQuestLimit = 2;
    Accept("quest_wolf_pack");  // predecessor not held
    EXPECT_EQ(Quests().size(), 0u);
    Accept("quest_wolf_hunt");
    Accept("quest_wolf_hunt");  // already held
    EXPECT_EQ(Quests().size(), 1u);
    Accept("quest_wolf_pack");  // predecessor only active
    EXPECT_EQ(Quests().size(), 1u);
    Accept("quest_goblin_blade");
    Accept("quest_pelt_trade");  // third open quest over the limit of 2
    EXPECT_EQ(Quests().size(), 2u);

    // Ten kills meet the hunt's target, so its completion can free a place and unlock the pack
    // quest.
    Kills("1002", 10);
    Complete("quest_wolf_hunt", 0);
    ASSERT_TRUE(PlayerQuests::HasCompletedQuest(*p_, "quest_wolf_hunt"));
    Accept("quest_wolf_hunt");  // completed quests cannot be taken again
    Accept("quest_wolf_pack");  // the completed one frees a place and meets the predecessor
    // The completed hunt stays in the list, so three records are held while only two count against
    // the limit.
    EXPECT_EQ(Quests().size(), 3u);
    EXPECT_EQ(PlayerQuests::ActiveQuestCount(*p_), 2);

    // Level: the pelts need level 5.
    PlayerQuestState::Of(*p_).activeQuestLimit = 10;
    // One level below the requirement and then exactly on it, with the limit raised beforehand so
    // that it cannot be the cause of the refusal.
    p_->level = 4;
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_wolf_pelts");
    EXPECT_FALSE(PlayerQuests::HasQuest(*p_, "quest_wolf_pelts"));
    p_->level = 5;
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_wolf_pelts");
    EXPECT_TRUE(PlayerQuests::HasActiveQuest(*p_, "quest_wolf_pelts"));
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "no_such_quest");
    // Three records from before plus the pelts; the unknown name added nothing.
    EXPECT_EQ(Quests().size(), 4u);
}

TEST_F(QuestTest, NpcGateReachStateHealthAndIndex) {
    struct Case {
        const char* what;
        float x;
        bool moving;
        bool deadNpc;
        int32_t index;
        bool accepted;
    };
    // Each refused case spoils one condition of an otherwise good request. The reach is inclusive:
    // 4.0 passes and 4.01 does not. The last index is far past the list but still fits an int32_t.
    const Case cases[] = {
        {"exactly at reach", 4.0f, false, false, 0, true},
        {"beyond reach", 4.01f, false, false, 0, false},
        {"moving", 1.0f, true, false, 0, false},
        {"npc at health 0", 1.0f, false, true, 0, false},
        {"negative index", 1.0f, false, false, -1, false},
        {"huge index", 1.0f, false, false, 1 << 30, false},
    };
    for (const Case& c : cases) {
        // Without the clearing, a quest accepted by an earlier case would be refused as already
        // held and hide what this case tests.
        p_->onlyOwnerSync->quests.Clear();
        p_->transform().SetPosition({c.x, 0, 0});
        p_->GetComponent<FastSync>()->state = static_cast<int32_t>(c.moving ? StateEnum::MOVING : StateEnum::IDLE);
        // Health is set in every round, so the case with the dead NPC does not spoil the ones
        // after it.
        npc_->SetHealth(c.deadNpc ? 0 : npc_->healthMax.Get());
        PlayerQuests::CmdAcceptQuest(*p_, c.index);
        EXPECT_EQ(Quests().size(), c.accepted ? 1u : 0u) << c.what;
        // The accepted case goes on to hand the quest in at the same spot, which takes the
        // completion through the same NPC gate.
        if (c.accepted) {
            Kills("1002", 10);
            PlayerQuests::CmdCompleteQuest(*p_, c.index, 0);
            EXPECT_TRUE(PlayerQuests::HasCompletedQuest(*p_, "quest_wolf_hunt")) << c.what;
        }
    }
}

TEST_F(QuestTest, KillsCountForEveryOpenQuestOfThatKindUpToTheTarget) {
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_wolf_hunt");
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_goblin_blade");
    // Two kills more than the target of 10; the count has to stop at 10, as the check below shows.
    Kills("1002", 12);
    Kills("1001", 2);
    Kills("Wolf", 1);  // the template name is not the id
    EXPECT_EQ(Quests()[0].killed, 10);
    EXPECT_EQ(Quests()[1].killed, 2);
    // Ten of ten kills gives 2, ready to hand in; two goblin kills are too few and give 3.
    EXPECT_EQ(PlayerQuests::QuestType(*p_, "quest_wolf_hunt"), 2);
    EXPECT_EQ(PlayerQuests::QuestType(*p_, "quest_goblin_blade"), 3);
    Complete("quest_wolf_hunt", 0);
    EXPECT_EQ(PlayerQuests::QuestType(*p_, "quest_wolf_hunt"), 1);
    // The chained hunt counts from its own accept on; the completed one no longer counts.
    Accept("quest_wolf_pack");
    // Three more wolves move only the new record, from 0 to 3, while the completed hunt keeps its
    // 10.
    Kills("1002", 3);
    EXPECT_EQ(Quests()[0].killed, 10);
    EXPECT_EQ(Quests()[2].killed, 3);

    NetSide::serverActive = false;
    Kills("1002", 1);
    EXPECT_EQ(Quests()[2].killed, 3) << "counting is the server's";
}

TEST_F(QuestTest, KillQuestPaysTheChosenRewardOnce) {
    Accept("quest_wolf_hunt");
    // Nine of ten, the last count at which the hand-in must still be refused.
    Kills("1002", 9);
    Complete("quest_wolf_hunt", 0);
    EXPECT_TRUE(PlayerQuests::HasActiveQuest(*p_, "quest_wolf_hunt")) << "one kill short";
    Kills("1002", 1);
    const auto before = Snapshot();
    // The row has a single reward, so index 1 is the first one past its end; -1 and the huge value
    // cover both far sides.
    for (int32_t bad : {-1, 1, 1 << 30}) Complete("quest_wolf_hunt", bad);
    EXPECT_EQ(Snapshot(), before) << "a reward index outside the row pays nothing";
    Complete("quest_wolf_hunt", 0);
    EXPECT_EQ(HeroGold(), 1000);
    EXPECT_EQ(p_->experience(), 500);
    EXPECT_EQ(p_->InventoryCountWithName("potion_health"), 5);
    EXPECT_TRUE(PlayerQuests::HasCompletedQuest(*p_, "quest_wolf_hunt"));
    // The record is already completed, so a second hand-in must leave the gold at 1000.
    Complete("quest_wolf_hunt", 0);
    EXPECT_EQ(HeroGold(), 1000);
}

TEST_F(QuestTest, ARewardThatDoesNotFitRefusesTheWholeCompletion) {
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_wolf_hunt");
    Accept("quest_wolf_hunt");
    Kills("1002", 10);
    Complete("quest_wolf_hunt", 0);
    Accept("quest_wolf_pack");
    Kills("1002", 15);
    // Room for the first reward (a potion stack) but not for the second (a new slot).
    FillBag();
    Give("potion_health_big", 1, 0);
    // Holds because the predicate tests room for the first reward only; the refusal of the second
    // must come from the completion itself.
    ASSERT_TRUE(PlayerQuests::CanCompleteQuest(*p_, "quest_wolf_pack"));
    const auto before = Snapshot();
    Complete("quest_wolf_pack", 1);
    EXPECT_EQ(Popups("dont_have_space_inventory"), 1);
    EXPECT_EQ(Snapshot(), before);
    Complete("quest_wolf_pack", 0);
    // One potion given above plus five from the reward, joined in the existing stack.
    EXPECT_EQ(p_->InventoryCountWithName("potion_health_big"), 6);
    EXPECT_TRUE(PlayerQuests::HasCompletedQuest(*p_, "quest_wolf_pack"));
}

TEST_F(QuestTest, RepeatableGatherQuestTakesExactlyItsItemsFromSeveralStacks) {
    Accept("quest_pelt_trade");
    Give("gorev_wolf_pelt", 1, 3);
    Give("gorev_wolf_pelt", 1, 7);
    // One and one make two pelts, short of the three asked for.
    EXPECT_FALSE(PlayerQuests::CanCompleteQuest(*p_, "quest_pelt_trade"));
    Give("gorev_wolf_pelt", 2, 9);
    Complete("quest_pelt_trade", 5);  // no reward items: any index
    // Two more pelts made four; three were handed over and one is left.
    EXPECT_EQ(p_->InventoryCountWithName("gorev_wolf_pelt"), 1);
    EXPECT_EQ(HeroGold(), 300);
    EXPECT_TRUE(PlayerQuests::HasActiveQuest(*p_, "quest_pelt_trade")) << "completable 0 keeps it open";
    Complete("quest_pelt_trade", -1);
    EXPECT_EQ(HeroGold(), 300) << "the pelts must be gathered again";
    // The pelt left over plus five makes six, enough for one more trade that leaves three.
    Give("gorev_wolf_pelt", 5, 10);
    Complete("quest_pelt_trade", -1);
    EXPECT_EQ(HeroGold(), 600);
    EXPECT_EQ(p_->InventoryCountWithName("gorev_wolf_pelt"), 3);

    // The table's re-test asks for more than the definition: refused with its popup, nothing taken.
    ItemServices::Settings().QuestsTable["quest_pelt_trade"].gatherAmount = 4;
    // The three pelts left meet the definition's three but not the row's four, so only the test
    // against the row can refuse.
    const auto before = Snapshot();
    Complete("quest_pelt_trade", -1);
    EXPECT_EQ(Popups("not_enought_gather_item"), 1);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(QuestTest, RepeatableKillQuestStartsItsCountOver) {
    // With the row's Completable off, the record stays open after payment and its count goes back
    // to 0.
    ItemServices::Settings().QuestsTable["quest_goblin_blade"].Completable = false;
    Accept("quest_goblin_blade");
    Kills("1001", 5);
    Complete("quest_goblin_blade", 0);
    EXPECT_EQ(HeroGold(), 500);
    EXPECT_EQ(Quests()[0].killed, 0);
    Complete("quest_goblin_blade", 0);
    EXPECT_EQ(HeroGold(), 500) << "no second pay without new kills";
}

TEST_F(QuestTest, UpgradableRewardArrivesAsOneBoundItemAtTheRowsLevel) {
    Accept("quest_goblin_blade");
    Kills("1001", 5);
    Complete("quest_goblin_blade", 0);
    int32_t slot = p_->GetInventoryIndexByName("sword_warrior");
    ASSERT_GE(slot, 0);
    const ItemSlot& s = p_->onlyOwnerSync->inventory[static_cast<size_t>(slot)];
    EXPECT_EQ(s.amount, 1);
    // The row's count of 3 becomes the item's level, and the amount stays at 1.
    EXPECT_EQ(s.item.arti, 3);
    EXPECT_EQ(s.item.cantTradable, 1);
    EXPECT_EQ(s.item.IdentifyID.size(), 7u);
}

TEST_F(QuestTest, TableSwitchesInactiveAndMissingRowsChangeNothing) {
    Accept("quest_wolf_hunt");
    Kills("1002", 10);
    auto& t = ItemServices::Settings().QuestsTable;
    t["quest_wolf_hunt"].isActive = false;
    // One snapshot serves both refusals, the inactive row and the missing one.
    const auto before = Snapshot();
    Complete("quest_wolf_hunt", 0);
    EXPECT_EQ(Popups("this_quest_not_active"), 1);
    t.erase("quest_wolf_hunt");
    // Without a row the body faults (the binder reports it) before anything changed.
    EXPECT_THROW(PlayerQuests::CmdCompleteQuestWithoutNpc(*p_, "quest_wolf_hunt", 0), std::runtime_error);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(QuestTest, DeclineWaitsASecondAndKeepsAQuestReadyToHandIn) {
    Accept("quest_wolf_hunt");
    Accept("quest_goblin_blade");
    Kills("1002", 10);
    PlayerQuests::CmdDeclineQuest(*p_, "quest_wolf_hunt");
    PlayerQuests::CmdDeclineQuest(*p_, "quest_goblin_blade");
    // 45 frames of 0.02 s stop just short of the one-second wait; the ten that follow bring it to
    // 1.1 s.
    FrameLoop::StepFrames(45, 0.02);  // 0.9 s
    EXPECT_TRUE(PlayerQuests::HasQuest(*p_, "quest_goblin_blade"));
    FrameLoop::StepFrames(10, 0.02);
    EXPECT_FALSE(PlayerQuests::HasQuest(*p_, "quest_goblin_blade"));
    EXPECT_TRUE(PlayerQuests::HasActiveQuest(*p_, "quest_wolf_hunt")) << "ready to hand in";
    // Forced (the jail release) removes even a completed quest.
    Complete("quest_wolf_hunt", 0);
    // Started directly because the decline command never passes the force flag.
    p_->StartRoutine(PlayerQuests::DeclineQuest(*p_, "quest_wolf_hunt", true));
    FrameLoop::StepFrames(55, 0.02);
    EXPECT_FALSE(PlayerQuests::HasQuest(*p_, "quest_wolf_hunt"));
}

TEST_F(QuestTest, NpcOfferAndMarker) {
    auto names = [&] {
        std::vector<std::string> out;
        for (auto* q : PlayerQuests::QuestsVisibleFor(*p_, npc_->quests)) out.push_back(q->name);
        return out;
    };
    // The offer keeps the NPC's own order. The pack and the pelts are absent until the hunt is
    // completed.
    EXPECT_EQ(names(), (std::vector<std::string>{"quest_wolf_hunt", "quest_pelt_trade", "quest_goblin_blade"}));
    EXPECT_EQ(PlayerQuests::QuestMarker(*p_, npc_->quests), 1);
    Accept("quest_wolf_hunt");
    Kills("1002", 10);
    // Other quests could still be accepted here, but the one ready to hand in decides the marker.
    EXPECT_EQ(PlayerQuests::QuestMarker(*p_, npc_->quests), 2);
    Complete("quest_wolf_hunt", 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"quest_wolf_pack", "quest_wolf_pelts", "quest_pelt_trade",
                                                 "quest_goblin_blade"}));
    // With a limit of 0 nothing can be accepted, and nothing is ready to hand in either, so no
    // marker is left.
    PlayerQuestState::Of(*p_).activeQuestLimit = 0;
    EXPECT_EQ(PlayerQuests::QuestMarker(*p_, npc_->quests), 0);
}

}  // namespace
