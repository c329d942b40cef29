// The Path of Truth, the clan dungeon and the Frozen Palace on the manual clock.
#include "events/dungeons/dungeons_test_fixture.h"
#include "items/inventory.h"
#include "social/guild.h"
#include "world/travel/travel.h"

namespace {

// --- Path of Truth ---

using PathWalk = DungeonScene;

// Follows one walker from refusal to a single payment. The seals are counted at entry but taken
// only at the final gate, so the bag must still show 10 after entering, after every wrong gate and
// after the full-bag refusal.
TEST_F(PathWalk, TenSealsEnterAndOnlyTheWholeWalkPaysOnce) {
    NetSide::sceneName = "rizador";
    Player& p = Online("Walker");
    // Nine seals is one below the price, so the first command must leave no entry row. The single
    // seal added later makes exactly 10, and the same command then passes.
    Give(p, "gorev_lotteryTicketSeal", 9);
    PathOfTruthCalls::CmdTeleportPathOfTruth(p);
    EXPECT_EQ(Sent("Walker", "TargetShowPopupMessage(need_lottery_ticket_seal)"), 1);
    EXPECT_TRUE(Rows("Walker").empty());
    Give(p, "gorev_lotteryTicketSeal", 1);
    PathOfTruthCalls::CmdTeleportPathOfTruth(p);
    EXPECT_EQ(Rows("Walker"), std::vector<std::string>{Dungeon::kPathOfTruth});
    EXPECT_EQ(Count(p, "gorev_lotteryTicketSeal"), 10) << "no seal is taken at the entry";
    // From here the test plays the dungeon map's side: IsInDungeon reads the row the command wrote
    // and hands the walker to the area.
    NetSide::sceneName = "dungeons";

    dm->IsInDungeon(p);
    ASSERT_TRUE(pot->StagesForPlayers.count("Walker"));
    EXPECT_TRUE(p.inPathOfTruth);
    // A copy, not a reference, so that the later comparison can show a wrong gate left the stored
    // route as it was.
    const auto right = pot->StagesForPlayers["Walker"];
    // The next gate, wrapped round so that it stays a valid index: were there three gates and the
    // right one 2, this gives (2 + 1) % 3 = 0. It is wrong only while the stage has at least two
    // gates.
    const auto wrong = [&](int s) { return (right[s] + 1) % PathOfTruth::kGates[s]; };
    const Vector3 start{150, 0, 10};
    // Moves the walker off the start point before each wrong gate. Without it the second and third
    // position checks would pass even if nobody was sent back.
    auto away = [&] { p.transform().SetPosition({140, 0, 50}); };

    // Right gates of stages 0 to 2, then a wrong one of stage 3: back to the start.
    for (int s = 0; s < 3; ++s) pot->EnteredGate(p, s, right[s]);
    away();
    pot->EnteredGate(p, 3, wrong(3));
    EXPECT_EQ(p.position(), start);
    EXPECT_EQ(pot->StagesForPlayers["Walker"], right) << "the right gates stay";
    // A later stage's right gate before the earlier ones counts as wrong, and so does the final
    // gate before stage 5.
    away();
    pot->EnteredGate(p, 4, right[4]);
    EXPECT_EQ(p.position(), start);
    away();
    pot->EnteredGate(p, PathOfTruth::kFinalStage, 0);
    EXPECT_EQ(p.position(), start);
    EXPECT_EQ(Count(p, "gorev_lotteryTicket"), 0);

    // Walks stages 0 to 5 again in order, so the final gate has all earlier stages behind it
    // whatever the returns did to the progress.
    for (int s = 0; s < 6; ++s) pot->EnteredGate(p, s, right[s]);
    // A full bag keeps its seals and the finished walk; with room made, the final gate pays.
    FillBag(p);
    pot->EnteredGate(p, PathOfTruth::kFinalStage, 0);
    EXPECT_EQ(Sent("Walker", "TargetShowPopupMessage(dont_have_space_inventory)"), 1);
    EXPECT_EQ(Count(p, "gorev_lotteryTicketSeal"), 10);
    // Frees one slot for the ticket. This is an ASSERT because the payment checks below mean
    // nothing if the bag is still full.
    ASSERT_TRUE(Inventory::InventoryDecrease(p, "sword_warrior", 1));
    pot->EnteredGate(p, PathOfTruth::kFinalStage, 0);
    // The repeat comes after the payment; a second one would show below as two tickets, two
    // messages or two teleports.
    pot->EnteredGate(p, PathOfTruth::kFinalStage, 0);
    EXPECT_EQ(Count(p, "gorev_lotteryTicket"), 1);
    EXPECT_EQ(Count(p, "gorev_lotteryTicketSeal"), 0);
    EXPECT_EQ(Sent("Walker", "TargetShowPopupMessage(you_earned_lottery_ticket)"), 1);
    // The way home is delayed. The clock runs half a second past ten seconds so that the teleport
    // has surely fired.
    Seconds(10.5);
    EXPECT_EQ(Sent("Walker", "TargetTeleportTo(0)"), 1);
}

// Adds the player to the area directly, which skips the command's ten-seal check and lets someone
// with 5 seals reach the final gate. The refusal there must keep the 5 seals but drop the route.
TEST_F(PathWalk, AFinisherShortOfSealsLosesItsWalkAndGetsNothing) {
    Player& p = Online("Short");
    Give(p, "gorev_lotteryTicketSeal", 5);
    pot->AddPlayerToEvent(p);
    const auto right = pot->StagesForPlayers["Short"];
    for (int s = 0; s < 6; ++s) pot->EnteredGate(p, s, right[s]);
    pot->EnteredGate(p, PathOfTruth::kFinalStage, 0);
    EXPECT_FALSE(pot->StagesForPlayers.count("Short"));
    EXPECT_FALSE(p.inPathOfTruth) << "its skills work again";
    EXPECT_EQ(Count(p, "gorev_lotteryTicketSeal"), 5);
    EXPECT_EQ(Count(p, "gorev_lotteryTicket"), 0);
    // The same wait after which a paid finisher was sent home, so a teleport queued by mistake
    // would be seen.
    Seconds(10.5);
    EXPECT_EQ(Sent("Short", "TargetTeleportTo"), 0);
}

// --- the clan dungeon ---

class Fellowship : public DungeonScene {
protected:
    // Puts only the player itself into its own guild record, which carries the rank. What ties
    // several members together in these tests is the shared clan name, which is also the key of
    // the room.
    Player& Member(const std::string& name, const std::string& clan, GuildRank rank = GuildRank::Member) {
        Player& p = Told(Online(name));
        p.guildName = clan;
        GuildRules::AddMember(p.guild, name, rank);
        return p;
    }
    // Uses at, which throws when the clan has no room; operator[] would quietly create an empty
    // one and upset the later check that the room is gone.
    ClanRoom& Room() { return dof->Rooms.at("Wolves"); }
    // Collects what is still standing: handles of destroyed monsters give null and are skipped.
    // Treasure chests sit in the same list, so callers that count fighters must leave them out.
    std::vector<MonsterBehaviour*> Wave() {
        std::vector<MonsterBehaviour*> out;
        for (const auto& h : dof->Stage1MonstersList["Wolves"])
            if (h.Get()) out.push_back(h.Get());
        return out;
    }
    // Goes through the copy that Wave returns, so removing monsters cannot disturb the loop. Given
    // a name, it spares the others, which lets a test end a wave and keep its chests.
    void Clear(const std::string& onlyName = "") {
        for (MonsterBehaviour* m : Wave())
            if (onlyName.empty() || m->sceneObject().name() == onlyName) Forget(*m);
    }
};

// Gives each player a different reason to go in or stay out: Master and Rich can pay, Poor has no
// symbols, Again has used its day, and Other belongs to another clan. One command from the master
// settles all of them.
TEST_F(Fellowship, TheMasterStartsOncePerDayAndEachPayingMemberGoesIn) {
    NetSide::sceneName = "rizador";
    Scene::LoadEmptyScene("rizador");
    Player& master = Member("Master", "Wolves", GuildRank::Master);
    Player& rich = Member("Rich", "Wolves");
    Player& poor = Member("Poor", "Wolves");
    Player& again = Member("Again", "Wolves");
    Player& other = Member("Other", "Bears");
    for (Player* p : {&master, &rich, &again, &other}) Give(*p, "gorev_AverdGahSymbol", 50);
    master.scripts->GiveItemWithName("gorev_AverdGahSymbol", 0, 0);
    // Marks the day as used for Again's account before the start, so its 50 symbols must still be
    // there afterwards.
    Database::SetDailyDungeon("Again_acc", "", Dungeon::kFellowship);

    FellowshipCalls::CmdTeleportClanDungeon(rich);
    EXPECT_EQ(Sent("Rich", "TargetShowPopupMessage(you_re_not_leader)"), 1);
    // Leaves the master with 49, one short of the price, while Rich could pay. The refusal must
    // stop the whole start, not just the master's own entry.
    Inventory::InventoryDecrease(master, "gorev_AverdGahSymbol", 1);
    FellowshipCalls::CmdTeleportClanDungeon(master);
    EXPECT_EQ(Sent("Master", "TargetShowPopupMessage(dont_have_enough_averdgah_symbol)"), 1);
    EXPECT_TRUE(Rows("Rich").empty()) << "no member is asked before the master can pay";
    Give(master, "gorev_AverdGahSymbol", 1);

    FellowshipCalls::CmdTeleportClanDungeon(master);
    // Each had exactly 50 symbols, so a correct charge leaves 0. The 7 in the teleport is
    // Dungeon::kZone.
    for (Player* p : {&master, &rich}) {
        EXPECT_EQ(Count(*p, "gorev_AverdGahSymbol"), 0) << p->entityName();
        EXPECT_EQ(Rows(p->entityName()), std::vector<std::string>{Dungeon::kFellowship});
        EXPECT_EQ(Sent(p->entityName(), "TargetTeleportTo(7)"), 1);
    }
    EXPECT_EQ(Sent("Poor", "TargetShowPopupMessage(dont_have_enough_averdgah_symbol)"), 1);
    EXPECT_EQ(Sent("Again", "TargetShowPopupMessage(player_already_entered_today)"), 1);
    EXPECT_EQ(Count(again, "gorev_AverdGahSymbol"), 50);
    EXPECT_TRUE(Rows("Other").empty());
    // Refills the master so that the second refusal can only come from the clan's used day, not
    // from a lack of symbols.
    Give(master, "gorev_AverdGahSymbol", 50);
    FellowshipCalls::CmdTeleportClanDungeon(master);
    EXPECT_EQ(Sent("Master", "TargetShowPopupMessage(clan_already_entered_today)"), 1);
    EXPECT_EQ(Count(master, "gorev_AverdGahSymbol"), 50);
    // The day another server's entry already won.
    EXPECT_FALSE(FellowshipCalls::ClaimClanDay("Wolves"));
    // The day is claimed per clan. Bears had a member online during the start but never started a
    // run, so their claim is still free.
    EXPECT_TRUE(FellowshipCalls::ClaimClanDay("Bears"));
    (void)poor;
}

// Neither player is given a clan, so a plain comparison of clan names would take the loner for the
// GM's clanmate and send it along.
TEST_F(Fellowship, TheClanlessGmWordSendsNobody) {
    NetSide::sceneName = "rizador";
    Player& gm = Online("Gm");
    Online("Loner");
    FellowshipCalls::TeleportClanDungeon(gm);
    EXPECT_TRUE(Rows("Loner").empty());
    EXPECT_EQ(Sent("Loner", "TargetTeleportTo"), 0);
}

// Takes one room through its whole life: countdown, six waves with chests between them, the key
// gate and the paid exit. B joins during the countdown and must get the later notices as well.
TEST_F(Fellowship, WavesNoticesChestsKeyGateAndOnePaidExit) {
    Player& a = Member("A", "Wolves");
    Player& b = Member("B", "Wolves");
    dof->AddPlayerToEvent(a);
    // The observer zone comes from the clan's name, so members who arrive at different times meet
    // in the same one.
    EXPECT_EQ(ZoneOf(a), Extensions::GetStableHashCode("Wolves"));
    Seconds(29.0, 0.3);  // frames off the room's second, as on a server
    EXPECT_EQ(Sent("A", "TargetMsgInfo(next_wave_in_30_sec)"), 1);
    EXPECT_EQ(Sent("A", "TargetMsgInfo(next_wave_in_10_sec)"), 0);
    // Brings the clock to about 29 + 22.5 = 51.5 s. Less than ten seconds of the 60 remain, so the
    // ten-second notice is out but the wave is not.
    Seconds(22.5, 0.3);
    EXPECT_EQ(Sent("A", "TargetMsgInfo(next_wave_in_10_sec)"), 1);
    EXPECT_EQ(Sent("A", "TargetMsgInfo(next_wave_spawned)"), 0) << "the first wave comes 60 s after the room";
    dof->AddPlayerToEvent(b);
    Seconds(10.5, 0.3);
    EXPECT_EQ(Sent("B", "TargetMsgInfo(next_wave_spawned)"), 1);

    struct W {
        std::int32_t monsters;
    };
    // Expected fighters per wave, chests left out. The row index is also the wave number the room
    // must report.
    const std::vector<W> table{{24}, {24}, {16}, {24}, {8}, {36}};
    for (std::size_t w = 0; w < table.size(); ++w) {
        SCOPED_TRACE(w);
        ASSERT_EQ(Room().Stage1Wave, static_cast<std::int32_t>(w));
        const std::int32_t steps = DungeonOfFellowship::Waves()[w].steps;
        // Lets the wave spawn step by step. The limit of 200 passes makes a stalled wave fail the
        // count below instead of hanging the test.
        for (int i = 0; i < 200 && Room().Stage1InWave < steps; ++i) Seconds(1.0, 0.25);
        std::int32_t count = 0;
        // Chests are left out because those of wave 0 are still standing during wave 1: counting
        // everything would give 24 + 4 = 28 there.
        for (MonsterBehaviour* m : Wave()) count += m->sceneObject().name() != "Treasure";
        EXPECT_EQ(count, table[w].monsters);
        Clear("Wave0");
        Clear("Wave1");
        Clear("Wave2");
        if (w == 1) {
            // The chests after wave 0 still stand: wave 1 does not end.
            Seconds(12.0, 0.25);
            EXPECT_EQ(Room().Stage1Wave, 1);
            Clear();
        }
        Seconds(6.0, 0.25);
        if (w < 5) {
            EXPECT_EQ(Wave().size(), 4u) << "four treasure chests";
            // The chests of wave 0 stay on purpose, for the check in the next pass that they hold
            // up wave 1. Later ones are removed at once so the next wave can end.
            if (w != 0) Clear();
        }
    }
    // Six waves have five gaps between them, and each gap announces the next wave once.
    EXPECT_EQ(Sent("A", "TargetMsgInfo(next_wave_in_60_sec)"), 5);

    // The walk to the exit and the key gate in stage 1 do nothing.
    Give(a, "gorev_PutridKey", 1);
    dof->EnteredGate(a);
    dof->FinishDungeon(a);
    EXPECT_EQ(Count(a, "gorev_PutridKey"), 1);
    EXPECT_EQ(Count(a, "crack_redchest"), 0);
    EXPECT_TRUE(dof->Rooms.count("Wolves"));

    Seconds(2.0, 0.25);
    ASSERT_EQ(Room().stage, 2);
    EXPECT_TRUE(Room().Stage1DoorOpened);
    EXPECT_EQ(Sent("B", "TargetMsgInfo(next_stage)"), 1);
    int keys = 0;
    // Adds up the keys over all chests of the room, so a total of 1 means one key in one chest.
    // The key A carries came from the test and is not in this sum.
    for (const auto& h : dof->Stage2MonstersList["Wolves"])
        for (const ItemSlot& s : h.Get()->onlyOwnerSync->inventory) keys += s.item.name() == "gorev_PutridKey" ? s.amount : 0;
    EXPECT_EQ(dof->Stage2MonstersList["Wolves"].size(), 3u);
    EXPECT_EQ(keys, 1) << "one chest holds the key";

    dof->FinishDungeon(b);
    EXPECT_EQ(Count(b, "crack_redchest"), 0) << "the exit waits for the key gate";
    dof->EnteredGate(a);
    EXPECT_EQ(Room().stage, 3);
    EXPECT_EQ(Count(a, "gorev_PutridKey"), 0);
    EXPECT_EQ(Sent("B", "TargetMsgInfo(event_completed_goto_exit)"), 1);
    // A malformed rank skips its row only.
    Database::ExecuteNonQuery("INSERT INTO EVENT_GIFTS (event, gift, amount, rank, onlyWinners) VALUES "
                              "('DUNGEON_OF_FELLOWSHIP', 'crack_blueChest', 1, 'many', 1), "
                              "('DUNGEON_OF_FELLOWSHIP', 'crack_blueChest', 3, '0', 0)");
    // Only B walks to the exit, and does so twice. A must be paid without going there, and the
    // second call must find nothing left to pay.
    dof->FinishDungeon(b);
    dof->FinishDungeon(b);
    for (Player* p : {&a, &b}) {
        EXPECT_EQ(Count(*p, "crack_redchest"), 2) << p->entityName() << ": paid once";
        // The unreadable row offers 1 chest and the row of rank 0 offers 3, so a total of 3, not
        // 4, shows that just the bad row was dropped.
        EXPECT_EQ(Count(*p, "crack_blueChest"), 3) << p->entityName();
        EXPECT_EQ(Sent(p->entityName(), "TargetTeleportTo(0)"), 1);
    }
    EXPECT_FALSE(dof->Rooms.count("Wolves"));
}

// --- the Frozen Palace ---

class Palace : public DungeonScene {
protected:
    // Levels run 75 to 79 and repeat every five players, so a group of 20 holds four of each level
    // in mixed order. That gives the strongest-first split something to sort.
    std::vector<Player*> Lobby(const std::string& prefix, std::int32_t nation, int n) {
        std::vector<Player*> out;
        for (int i = 0; i < n; ++i) {
            Player& p = Told(Online(prefix + std::to_string(i), nation, 75 + i % 5));
            palace->AddPlayerToLobby(p);
            out.push_back(&p);
        }
        return out;
    }
    static void KillAll(const FrozenPalace::Monsters& ms) {
        for (const auto& h : ms)
            if (h.Get()) Kill(*h.Get());
    }
};

// Twenty elves fill rooms of 8, 8 and 4, while the five orcs all fit into the first, so rooms
// 10001 and 10002 have no opponent. The test then decides room 10000 by the juggernaut and the
// rest by the clock.
TEST_F(Palace, TwentyAndFiveSplitStrongestFirstAndTheClockGivesEmptyRoomsToNationTwo) {
    auto elves = Lobby("Elf", 1, 20);
    auto orcs = Lobby("Orc", 2, 5);
    palace->StartEvent();
    EXPECT_EQ(palace->ElfTeams[10000].size(), 8u);
    EXPECT_EQ(palace->ElfTeams[10001].size(), 8u);
    EXPECT_EQ(palace->ElfTeams[10002].size(), 4u);
    EXPECT_EQ(palace->OrkTeams[10000].size(), 5u);
    EXPECT_TRUE(palace->OrkTeams[10001].empty());
    // The eight strongest of the twenty are the four of level 79 and the four of level 78, hence
    // the bound of 78.
    for (const auto& h : palace->ElfTeams[10000]) EXPECT_GE(h.Get()->level.Get(), 78);
    Player* leader = palace->ElfTeams[10000].front().Get();
    ASSERT_TRUE(leader->party.members);
    EXPECT_EQ(leader->party.members->size(), 8u);
    EXPECT_EQ(leader->party.members->front(), leader->entityName());
    EXPECT_EQ(ZoneOf(*orcs[0]), 10000);
    EXPECT_TRUE(orcs[0]->scripts->DontLossExp);

    // Elves of room 10000 clear their ladies first: the juggernaut comes out once.
    Seconds(8.0);
    KillAll(palace->ElfIceLadys[10000]);
    Seconds(5.0);
    EXPECT_EQ(palace->StageElf[10000], 1);
    EXPECT_EQ(Sent(orcs[0]->entityName(), "TargetMsgInfo(elves_pass_second_stage_juggernaut_spawned)"), 1);
    ASSERT_TRUE(palace->Juggernauts[10000].Get());
    // Kept to compare later: the orcs' own breakthrough must find this same monster, not a new
    // one.
    MonsterBehaviour* jugg = palace->Juggernauts[10000].Get();
    EXPECT_FALSE(CombatHooks::Current().MayDamageMonster(*orcs[0], *jugg)) << "the orcs' door is still shut";
    EXPECT_TRUE(CombatHooks::Current().MayDamageMonster(*leader, *jugg));
    KillAll(palace->OrkIceLadys[10000]);
    Seconds(5.0);
    EXPECT_EQ(Sent(orcs[0]->entityName(), "TargetMsgInfo(orks_pass_second_stage)"), 1);
    EXPECT_EQ(palace->Juggernauts[10000].Get(), jugg) << "no second juggernaut";

    // An orc kills the juggernaut: room 10000 goes to nation 2 at once, whatever the points;
    // the clock then ends the run within those 10 s and decides only the other rooms.
    Database::SetEventEntering("Late", Dungeon::kFrozenPalace, 1, "");
    // Gives the elves the lead on points, so an orc victory here can only come from the
    // juggernaut.
    palace->PointElf[10000] = 5;
    palace->JuggernautKilled(*orcs[1]);
    palace->EventFinishTime = 0;
    Seconds(5.5);
    EXPECT_EQ(Sent(orcs[0]->entityName(), "TargetMsgInfo(frozen_palace_event_end_winner_orks)"), 1);
    EXPECT_EQ(Sent(orcs[0]->entityName(), "TargetMsgInfo(frozen_palace_event_end_winner_elves)"), 0);
    // This elf has level 75 + 19 % 5 = 79, which puts it among the eight of room 10000. The losing
    // side must hear the result too.
    EXPECT_EQ(Sent(elves[19]->entityName(), "TargetMsgInfo(frozen_palace_event_end_winner_orks)"), 1);
    EXPECT_EQ(orcs[0]->scripts->pvpType(), PVPTYPE::NOPVP);
    Seconds(12.0);
    // Gifts: the winners' row to the orcs of room 10000, the shared row to both sides.
    EXPECT_EQ(Count(*orcs[0], "crack_blueChest"), 1);
    EXPECT_EQ(Count(*leader, "crack_blueChest"), 0);
    EXPECT_EQ(Count(*leader, "crack_redchest"), 1);
    EXPECT_EQ(Count(*orcs[0], "crack_redchest"), 1) << "one decision, one payment";
    // Room 10002 held four elves and no orc, yet its elves get no winners' chest.
    EXPECT_EQ(Count(*palace->ElfTeams[10002].front().Get(), "crack_blueChest"), 0) << "won by nation 2 at the clock";
    EXPECT_EQ(Sent(orcs[0]->entityName(), "TargetTeleportTo"), 1);

    Seconds(30.0);
    EXPECT_TRUE(Rows("Late").empty()) << "the reset deleted the event's rows";
    EXPECT_FALSE(palace->isEventActive);
    EXPECT_TRUE(palace->ElfTeams.empty());
    EXPECT_TRUE(palace->InLobbyPlayer.empty());
}

// Nation 1 asks three times and nation 2 twice, so two pairs form, E1 with O1 and E2 with O2, and
// E3 is left without a partner.
TEST_F(Palace, TheSelectionPairsTheNationsRequestsInOrder) {
    for (auto [name, nation] : {std::pair{"E1", 1}, {"O1", 2}, {"E2", 1}, {"X", 9}, {"E3", 1}, {"O2", 2}})
        Database::SetEventEntering(name, Dungeon::kFrozenPalace, nation, "");
    FrozenPalaceEvents::FrozenPalaceEnteringSelectWhoEnters();
    // The selection marks chosen rows with 9 in the nation's column. X was stored with 9 from the
    // start, so the query has to leave it out by name.
    const auto nines = Database::ExecuteReader(
        "SELECT player FROM EVENT_ENTERING WHERE extraData1=9 AND player <> 'X' ORDER BY id");
    std::vector<std::string> names;
    for (const auto& r : nines) names.push_back(r.at(0).AsText());
    EXPECT_EQ(names, (std::vector<std::string>{"E1", "O1", "E2", "O2"}));
}

}  // namespace
