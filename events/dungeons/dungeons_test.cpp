// The dungeon map's router and jail, and Cursed Valley, on the manual clock.
#include "events/dungeons/dungeons_test_fixture.h"
#include "items/inventory.h"
#include "world/travel/travel.h"

namespace {

using Router = DungeonScene;

TEST_F(Router, RoutesByTheOldestDungeonRowAndLeavesOtherRowsAlone) {
    // One arrival at the router. The name is both the player's name and the trace label, before
    // prepares the player and the database, and rowsAfter lists the entry rows that must be left
    // once IsInDungeon has run.
    struct Case {
        const char* name;
        std::function<void(Player&)> before;
        std::vector<std::string> rowsAfter;
        std::function<void(Router&, Player&)> check;
    };
    const auto hash = [](const std::string& s) { return Extensions::GetStableHashCode(s); };
    const std::vector<Case> cases = {
        {"Jailed", [](Player& p) {
             // Jail comes before any entry row: the Path of Truth row is neither used nor deleted,
             // so it is still there afterwards.
             Database::AddPlayerToJail(p.entityName());
             Database::SetEventEntering(p.entityName(), Dungeon::kPathOfTruth, 0, "");
         }, {Dungeon::kPathOfTruth}, [](Router&, Player& p) {
             EXPECT_EQ(ZoneOf(p), Dungeon::kJailZone);
             EXPECT_EQ(p.zone, 7);
             EXPECT_TRUE(p.scripts->KummandDeactivated);
             EXPECT_FALSE(p.inPathOfTruth) << "a prisoner is only jailed";
             EXPECT_EQ(StartPointOf(p), (Vector3{180, 0, 140}));
         }},
        {"TwoRows", [](Player& p) {
             // The Cursed Valley row is written first and is therefore the older one. It alone is
             // used up; the Path of Truth row stays in the table and has no effect on this
             // arrival.
             Database::SetEventEntering(p.entityName(), Dungeon::kCursedValley, 0, "");
             Database::SetEventEntering(p.entityName(), Dungeon::kPathOfTruth, 0, "");
         }, {Dungeon::kPathOfTruth}, [](Router& t, Player& p) {
             EXPECT_TRUE(t.valley->HasRoom(p.entityName()));
             EXPECT_FALSE(p.inPathOfTruth);
             EXPECT_EQ(Sent(p.entityName(), "TargetChangeWeather(0)"), 1);
             EXPECT_EQ(Sent(p.entityName(), "TargetUpdatePvPStatus(false, 0)"), 1);
         }},
        {"ForeignRow", [](Player& p) { Database::SetEventEntering(p.entityName(), "GLORY_ARENA", 1, ""); },
         {"GLORY_ARENA"}, [](Router&, Player& p) { EXPECT_EQ(Sent(p.entityName(), "TargetTeleportTo(0)"), 1); }},
        {"ForeignThenDungeon", [](Player& p) {
             // The older row belongs to another event. The router must pass over it without
             // deleting it, still find the dungeon row behind it, and not send the player away.
             Database::SetEventEntering(p.entityName(), "GLORY_ARENA", 1, "");
             Database::SetEventEntering(p.entityName(), Dungeon::kPathOfTruth, 0, "");
         }, {"GLORY_ARENA"}, [](Router&, Player& p) {
             EXPECT_TRUE(p.inPathOfTruth);
             EXPECT_EQ(Sent(p.entityName(), "TargetTeleportTo"), 0);
         }},
        {"GmWithoutRow", [](Player& p) { p.GM = 2; }, {}, [](Router&, Player& p) {
             // A GM may stand on the map without a row; the next case shows an ordinary player in
             // the same state being sent to zone 0.
             EXPECT_EQ(Sent(p.entityName(), "TargetTeleportTo"), 0);
         }},
        {"NobodyWithoutRow", [](Player&) {}, {}, [](Router&, Player& p) {
             EXPECT_EQ(Sent(p.entityName(), "TargetTeleportTo(0)"), 1);
         }},
        {"PalaceEntrant", [](Player& p) { Database::SetEventEntering(p.entityName(), Dungeon::kFrozenPalace, 1, ""); },
         {Dungeon::kFrozenPalace}, [hash](Router& t, Player& p) {
             // The observer zone is the hash of the entrant's own name, so entrants waiting in the
             // lobby do not share a zone. Unlike the other dungeon rows here, the palace row
             // survives the arrival.
             EXPECT_EQ(ZoneOf(p), hash(p.entityName()));
             EXPECT_EQ(StartPointOf(p), (Vector3{60, 0, 20}));
             EXPECT_EQ(Sent(p.entityName(), "TargetUpdatePvPStatus(true, 1)"), 1);
             EXPECT_EQ(t.palace->InLobbyPlayer.size(), 1u);
         }},
        {"ClanRoomRunning", [](Player& p) {
             p.guildName = std::string("Wolves");
         }, {}, [hash](Router& t, Player& p) {
             // No row is needed to join a clan room that is already running. The zone comes from
             // the guild name, which puts both members in the same one.
             EXPECT_EQ(ZoneOf(p), hash("Wolves"));
             EXPECT_EQ(t.dof->RoomPlayers["Wolves"].size(), 2u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the recorded calls so that the counts in each check cover this arrival only.
        CallTrace::Clear();
        // The clan case needs a room opened by another member first, and that must happen before
        // the tested player arrives.
        if (std::string(c.name) == "ClanRoomRunning") {
            Database::SetEventEntering("Other", Dungeon::kFellowship, 0, "");
            Player& first = Online("Other");
            first.guildName = std::string("Wolves");
            dm->IsInDungeon(first);
        }
        Player& p = Online(c.name);
        c.before(p);
        dm->IsInDungeon(p);
        EXPECT_EQ(Rows(c.name), c.rowsAfter);
        c.check(*this, p);
    }
}

TEST_F(Router, ARejoinKeepsTheRoomReturnsTheNewKeyAndMovesOneSecondLater) {
    Player& p = Online("Ayla");
    Database::SetEventEntering("Ayla", Dungeon::kCursedValley, 0, "");
    dm->IsInDungeon(p);
    ASSERT_TRUE(valley->HasRoom("Ayla"));
    const std::int32_t zone = valley->MonsterStoneRooms["Ayla"].ObservingZone;
    // Baseline taken while the first room is running; an equal count after the second entry shows
    // that no monsters were spawned again.
    const std::size_t monsters = Scene::FindComponents<MonsterBehaviour>().size();
    // The move into the room is delayed by a second, so the position is only checked after 1.5.
    Seconds(1.5);
    EXPECT_EQ(p.position(), (Vector3{60, 0, 140}));

    // Entered again on another map while the room runs: that key was taken there.
    Database::SetEventEntering("Ayla", Dungeon::kCursedValley, 0, "");
    // Puts the player away from the room so that both halves can be seen: still at this spot right
    // after the call, and in the room 1.5 seconds later.
    p.transform().SetPosition({5, 0, 5});
    dm->IsInDungeon(p);
    EXPECT_EQ(Count(p, "gorev_CursedValleyKey"), 1) << "the key comes back with its row";
    EXPECT_TRUE(Rows("Ayla").empty());
    EXPECT_EQ(valley->MonsterStoneRooms.size(), 1u);
    EXPECT_EQ(valley->MonsterStoneRooms["Ayla"].ObservingZone, zone);
    EXPECT_EQ(ZoneOf(p), zone);
    EXPECT_EQ(Scene::FindComponents<MonsterBehaviour>().size(), monsters) << "no new room";
    EXPECT_EQ(p.position(), (Vector3{5, 0, 5}));
    Seconds(1.5);
    EXPECT_EQ(p.position(), (Vector3{60, 0, 140}));

    // Back after a disconnect without a row: the room is rejoined where the player stands.
    Database::DeleteEventEntering(0);
    // Clears the zone and the flag as a reconnect would leave them, so the checks below pass only
    // if the router restores both from the running room.
    Travel::ChangeObserverZone(p, 0);
    p.isInMonsterStone = false;
    dm->IsInDungeon(p);
    EXPECT_TRUE(p.isInMonsterStone);
    EXPECT_EQ(ZoneOf(p), zone);
}

TEST_F(Router, JailMonstersAreHarmlessCopiesInTheJailZone) {
    // The jail fills some time after the start, so the clock has to pass ten seconds before the
    // copies are counted.
    Seconds(10.5);
    auto& jail = *Scene::FindComponent<JailManager>();
    // Ten copies are made of each template, so ten in total means one template is configured here.
    ASSERT_EQ(jail.spawned.size(), 10u);
    for (const auto& h : jail.spawned) {
        MonsterBehaviour* m = h.Get();
        ASSERT_TRUE(m);
        EXPECT_EQ(ZoneOf(*m), Dungeon::kJailZone);
        EXPECT_TRUE(m->DontAttackToPlayers && m->YakindanVurulsun && m->isDungeonMonster);
        EXPECT_EQ(m->MobMaxHP, 200);
        EXPECT_EQ(m->YakindanVurulsunDamage, 10);
        // The extra hundredth allows for float rounding on the 45 radius.
        EXPECT_LE(Vector3::Distance(m->position(), jail.center), 45.01f);
    }
}

TEST_F(Router, TheDungeonPanelSendsOnlyItsThreeCommands) {
    DungeonManagerUI ui;
    // The panel knows indexes 0 to 2; the values on either side must be ignored without throwing.
    for (int i : {-1, 3}) EXPECT_NO_THROW(ui.StartDungeon(i));
    std::vector<SceneObject*> tabs, seps;
    for (int i = 0; i < 3; ++i) {
        tabs.push_back(&SceneObject::Create("Tab" + std::to_string(i)));
        seps.push_back(&SceneObject::Create("Sep" + std::to_string(i)));
    }
    ui.Tabs = tabs;
    ui.seperators = seps;
    // Selecting a tab also has to switch the other two off, so all three states are checked.
    ui.SelectTab(1);
    EXPECT_FALSE(tabs[0]->activeSelf());
    EXPECT_TRUE(tabs[1]->activeSelf());
    EXPECT_FALSE(tabs[2]->activeSelf());
}

// --- Cursed Valley ---

using CursedValleyRoom = DungeonScene;

TEST_F(CursedValleyRoom, LevelBandsAndExperience) {
    struct Band {
        std::int32_t level, first, last;
    };
    // The upper bound is exclusive: 0 to 3 means templates 0, 1 and 2. Levels 9 and 10 lie on
    // either side of a band edge, 60 and 80 share the top band, and 85 drops to template 0 alone.
    for (Band b : {Band{1, 0, 3}, {9, 0, 3}, {10, 3, 6}, {39, 9, 12}, {59, 15, 18}, {60, 18, 21}, {80, 18, 21}, {85, 0, 1}})
        EXPECT_EQ(MonsterStone::TemplateBand(b.level), std::make_pair(b.first, b.last)) << b.level;
    const std::vector<std::int64_t> t = EntitySettings::Current().ExpForLevel;
    struct Exp {
        std::int32_t level;
        std::int64_t monster, boss;
    };
    // Expected values are the level's table entry under integer division: level 41 gives 41000 / 8
    // = 5125 per monster and 41000 / 80 = 512 for the boss. Above level 65 the base stays at 65000
    // while the monster divisor grows to 60.
    for (Exp e : {Exp{40, 40000 / 5, 40000 / 50}, {41, 41000 / 8, 41000 / 80}, {60, 60000 / 15, 60000 / 150},
                  {65, 65000 / 33, 65000 / 333}, {66, 65000 / 60, 65000 / 333}, {85, 65000 / 60, 65000 / 333}}) {
        EXPECT_EQ(MonsterStone::MonsterExperience(e.level, t), e.monster) << e.level;
        EXPECT_EQ(MonsterStone::BossExperience(e.level, t), e.boss) << e.level;
    }
    EXPECT_EQ(MonsterStone::MonsterExperience(30, {0, 1}), 0) << "a short table reads as 0";
    EXPECT_EQ(MonsterStone::MonsterExperience(70, {0, 1}), 0);
}

TEST_F(CursedValleyRoom, KeyEntryRefusalsCostNothingAndTheEntryTakesOneKey) {
    // Entry starts from another map, so the command cannot place the player directly; it has to
    // leave a row and send a teleport to zone 7.
    NetSide::sceneName = "rizador";
    Scene::LoadEmptyScene("rizador");
    Player& p = Online("Key");
    // The two refusals come in a fixed order: the closed valley is reported first, and the missing
    // key only once the valley is active.
    ItemServices::Settings().CursedValleyActive = 0;
    CursedValley::CmdTeleportCursedValley(p);
    ItemServices::Settings().CursedValleyActive = 1;
    CursedValley::CmdTeleportCursedValley(p);
    EXPECT_EQ(SentTexts("Key", "TargetShowPopupMessage"),
              (std::vector<std::string>{"TargetShowPopupMessage(not_active_atm)", "TargetShowPopupMessage(need_cursed_seal)"}));
    // Two keys are given so that the count afterwards tells one key taken from all keys taken.
    Give(p, "gorev_CursedValleyKey", 2);
    CursedValley::CmdTeleportCursedValley(p);
    EXPECT_EQ(Count(p, "gorev_CursedValleyKey"), 1);
    EXPECT_EQ(Rows("Key"), std::vector<std::string>{Dungeon::kCursedValley});
    EXPECT_EQ(Sent("Key", "TargetTeleportTo(7)"), 1);
}

TEST_F(CursedValleyRoom, AHighLevelRoomUsesTemplateZeroAndTheCappedExperience) {
    Player& p = Online("Old", 1, 85);
    valley->AddPlayerToDungeon(p, 0);
    const auto& room = valley->MonsterStoneRooms.at("Old");
    ASSERT_EQ(room.Monsters.size(), 3u);
    for (const auto& h : room.Monsters) {
        EXPECT_EQ(h.Get()->sceneObject().name(), "Valley0");
        // Integer division gives 1083 here, the capped base of 65000 over the highest divisor.
        EXPECT_EQ(h.Get()->rewardExperience, 65000 / 60);
        EXPECT_EQ(ZoneOf(*h.Get()), room.ObservingZone);
        // A monster that respawned would keep the room from ever being cleared, so the boss stage
        // could not be reached.
        EXPECT_FALSE(h.Get()->respawn);
    }
    EXPECT_GE(room.ObservingZone, 100000);
    // The draw is from 100000 up to but not including 999999, which makes 999998 the highest
    // possible zone.
    EXPECT_LE(room.ObservingZone, 999998);
}

TEST_F(CursedValleyRoom, ARoomZoneIsNeverOneInUse) {
    // Seeding with the same number twice makes FreeZone draw the occupied zone first, so the test
    // passes only if it notices the clash and draws again. This relies on the range here matching
    // the one FreeZone uses.
    Random::Seed(7);
    const std::int32_t first = Random::Range(100000, 999999);
    MonsterStoneTemplate taken;
    taken.ObservingZone = first;
    valley->MonsterStoneRooms["Busy"] = taken;
    Random::Seed(7);
    EXPECT_NE(valley->FreeZone(), first);
}

TEST_F(CursedValleyRoom, KillsBringOneBossThenThirtySecondsAndHome) {
    Player& p = Online("Hunter", 1, 45);
    p.SetAbility();
    // Monster health is a multiple of the owner's damage; with zero damage the health checks below
    // would prove nothing.
    ASSERT_GT(p.damage(), 0);
    valley->AddPlayerToDungeon(p, 0);
    Seconds(3.5);  // the monsters scale to their owner
    auto& room = valley->MonsterStoneRooms.at("Hunter");
    const std::int32_t dmg8 = static_cast<std::int32_t>(p.damage() * 8);
    for (const auto& h : room.Monsters) EXPECT_EQ(h.Get()->healthMax.Get(), dmg8);
    std::vector<MonsterBehaviour*> mobs;
    for (const auto& h : room.Monsters) mobs.push_back(h.Get());
    Kill(*mobs[0]);
    valley->PlayerKilledAMonster(p);
    // The stage follows the monsters still alive: with one of three dead it stays at 0, and it
    // moves to 1 once the other two are dead as well.
    EXPECT_EQ(room.Stage, 0) << "two monsters still live";
    Kill(*mobs[1]);
    Kill(*mobs[2]);
    valley->PlayerKilledAMonster(p);
    ASSERT_EQ(room.Stage, 1);
    MonsterBehaviour* boss = room.boss.Get();
    ASSERT_TRUE(boss);
    // The boss has 40 times the owner's damage, five times the health of an ordinary room monster.
    // Its reward is 45000 / 80 = 562.
    EXPECT_EQ(boss->healthMax.Get(), static_cast<std::int32_t>(p.damage() * 40));
    EXPECT_EQ(boss->rewardExperience, 45000 / 80);
    // Counted with the boss already spawned and before it is killed, so a second boss would show
    // up as one more.
    const std::size_t monsters = Scene::FindComponents<MonsterBehaviour>().size();
    CallTrace::Clear();
    Kill(*boss);
    valley->PlayerKilledAMonster(p);
    EXPECT_EQ(Scene::FindComponents<MonsterBehaviour>().size(), monsters) << "no second boss";
    EXPECT_EQ(SentTexts("Hunter", "TargetMonsterStoneTimeSync"), std::vector<std::string>{"TargetMonsterStoneTimeSync(30, true)"});
    EXPECT_TRUE(room.Finished);
    // The first tick after the kill sends the countdown again, this time with the finished flag
    // off.
    Seconds(1.0, 1.0);
    EXPECT_EQ(SentTexts("Hunter", "TargetMonsterStoneTimeSync").back(), "TargetMonsterStoneTimeSync(30, false)");
    // This makes 29 seconds since the kill, just short of the 30. The two seconds after it cross
    // the limit, and then the teleport goes out and the room is removed.
    Seconds(28.0, 1.0);
    EXPECT_EQ(Sent("Hunter", "TargetTeleportTo"), 0);
    Seconds(2.0, 1.0);
    EXPECT_EQ(Sent("Hunter", "TargetTeleportTo(3)"), 1) << "home: level 45 of nation 1";
    EXPECT_FALSE(valley->HasRoom("Hunter"));
}

TEST_F(CursedValleyRoom, TheClockSyncsFromSecond1840AndRunsOutIntoTenSeconds) {
    Player& p = Online("Slow");
    valley->AddPlayerToDungeon(p, 0);
    CallTrace::Clear();
    // The room runs for 1850 seconds and syncs at ten-second steps, so eleven seconds hold exactly
    // one sync, at 1850 - 10 = 1840.
    Seconds(11.0, 1.0);
    const auto syncs = SentTexts("Slow", "TargetMonsterStoneTimeSync");
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0], "TargetMonsterStoneTimeSync(1840, false)");
    // Brings the total to exactly 1850 seconds. Running out of time opens a ten-second finish,
    // where killing the boss gives thirty.
    Seconds(1850.0 - 11.0, 1.0);
    EXPECT_EQ(SentTexts("Slow", "TargetMonsterStoneTimeSync").back(), "TargetMonsterStoneTimeSync(10, true)");
    // A monster counts as gone if its handle is already empty or if its removal has been requested
    // but not yet carried out.
    for (const auto& h : valley->MonsterStoneRooms.at("Slow").Monsters) EXPECT_TRUE(!h.Get() || h.Get()->IsDestroyRequested());
    Seconds(11.0, 1.0);
    EXPECT_EQ(Sent("Slow", "TargetTeleportTo(0)"), 1);
    EXPECT_FALSE(valley->HasRoom("Slow"));
}

TEST_F(CursedValleyRoom, AnOfflineOwnersRoomClosesAfterItsTimeWithoutMovingAnyone) {
    Player& p = Online("Gone");
    valley->AddPlayerToDungeon(p, 0);
    // Online players are kept in two containers, and both have to be emptied for the owner to
    // count as offline.
    Player::onlinePlayers().clear();
    Player::onlinePlayersList().clear();
    // One second short of the 1850 limit the room must still exist. At 1851 it is gone, so an
    // absent owner gets no ten-second finish.
    Seconds(1849.0, 1.0);
    EXPECT_TRUE(valley->HasRoom("Gone"));
    Seconds(2.0, 1.0);
    EXPECT_FALSE(valley->HasRoom("Gone"));
    EXPECT_EQ(Sent("Gone", "TargetTeleportTo"), 0);
}

TEST_F(CursedValleyRoom, AKillWithoutARoomIsLoggedAndFiveStonesMakeAnOrangeChest) {
    Player& p = Online("Stray");
    valley->PlayerKilledAMonster(p);
    // A kill by a player without a room must not throw; it leaves exactly one row in the log
    // table.
    EXPECT_EQ(Database::ExecuteScalar("SELECT COUNT(*) FROM logs WHERE yol='MONSTER STONE' AND esyaIsim='ODA YOK'")->AsInt64(), 1);
    // One stone short of the price of five: the refusal must leave all four in the bag.
    Give(p, "gorev_CursedStone", 4);
    CursedValley::CmdGiveOrangeChestIfThereIsEnoughtStone(p);
    EXPECT_EQ(Sent("Stray", "TargetShowPopupMessage(not_enought)"), 1);
    EXPECT_EQ(Count(p, "gorev_CursedStone"), 4);
    Give(p, "gorev_CursedStone", 1);
    // A full bag cannot take the chest: the stones stay.
    FillBag(p);
    CursedValley::CmdGiveOrangeChestIfThereIsEnoughtStone(p);
    EXPECT_EQ(Sent("Stray", "TargetShowPopupMessage(dont_have_space_inventory)"), 1);
    EXPECT_EQ(Count(p, "gorev_CursedStone"), 5);
    // Frees space in the full bag, and the assert makes sure something was really removed. The
    // same five stones then buy exactly one chest.
    ASSERT_TRUE(Inventory::InventoryDecrease(p, "sword_warrior", 1));
    CursedValley::CmdGiveOrangeChestIfThereIsEnoughtStone(p);
    EXPECT_EQ(Count(p, "gorev_CursedStone"), 0);
    EXPECT_EQ(Count(p, "crack_orange_taki"), 1);
}

}  // namespace
