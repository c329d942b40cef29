/*
 * Gives each dungeon test a populated world: it registers components and monster templates, fills
 * in the settings, creates the dungeon objects from JSON and runs one frame. After that frame it
 * keeps pointers to the dungeon components, through which tests reach rooms, lists and timers
 * directly. A test makes players with Online or Told, moves time with Seconds and removes monsters
 * with Kill or Forget. Results are then read from three places: the bag through Count, the entry
 * table through Rows and the recorded calls through Sent and SentTexts.
 */
#pragma once
// The dungeon map on the manual clock: its areas built from small map data, monster templates
// of every area, real SQLite.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "entities/call_trace.h"
#include "entities/player_combat.h"
#include "entities/player_states.h"
#include "events/dungeons/dungeon_common.h"
#include "events/dungeons/dungeons.h"
#include "events/dungeons/fellowship.h"
#include "events/dungeons/frozen_palace.h"
#include "events/dungeons/monster_stone.h"
#include "events/dungeons/path_of_truth.h"
#include "events/events_test_fixture.h"
#include "foundation/extensions.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "platform/engine/frame_loop.h"
#include "world/monster_behaviour.h"

class DungeonScene : public WithDatabase<> {
protected:
    void SetUp() override {
        WithDatabase<>::SetUp();
        // The combat hooks are cleared here and again in TearDown, so that hooks set by one test
        // do not reach the next.
        CombatHooks::ResetForTests();
        // SetUp runs before every test of the process, so a component type is registered only if
        // an earlier test has not done it.
        if (!Scene::IsRegistered("NetworkIdentity")) Scene::RegisterComponent<NetworkIdentity>("NetworkIdentity");
        if (!Scene::IsRegistered("FastSync")) Scene::RegisterComponent<FastSync>("FastSync");
        if (!Scene::IsRegistered("OnlyOwnerSync")) Scene::RegisterComponent<OnlyOwnerSync>("OnlyOwnerSync");
        if (!Scene::IsRegistered("Monster")) RegisterWorldComponents();
        RegisterDungeonsFeature();
        std::vector<std::string> templates{"Boss", "Jailer", "Wave0", "Wave1", "Wave2", "Treasure", "KeyChest",
                                           "IceLady", "IceCrap"};
        // Valley0 to Valley20 must match the names that Build puts into the Monsters list of
        // CursedValley.
        for (int i = 0; i < 21; ++i) templates.push_back("Valley" + std::to_string(i));
        for (const std::string& t : templates) Template(t, "9000");
        Template("Juggernaut", "990034");
        auto& s = EntitySettings::Current();
        s.ExpForLevel.clear();
        // The index is the level, so level 30 needs entry 30, which is 30000; the 81 entries cover
        // levels 0 to 80.
        for (int i = 0; i <= 80; ++i) s.ExpForLevel.push_back(1000LL * i);
        ServerSettings& cfg = ItemServices::Settings();
        // The entry commands look at these switches first; with ClanDungeonActive at anything but
        // 1, CmdTeleportClanDungeon ends in a popup.
        cfg.CursedValleyActive = cfg.PathOfTruthActive = cfg.ClanDungeonActive = 1;
        Manager("dungeons");
        Build();
        FrameLoop::Step(0.02);
        // The lookups have to follow Build, which creates the objects that carry these components.
        dm = DungeonsManager::Find();
        valley = MonsterStone::Find();
        pot = Scene::FindComponent<PathOfTruth>();
        dof = Scene::FindComponent<DungeonOfFellowship>();
        palace = FrozenPalace::Find();
    }
    void TearDown() override {
        CombatHooks::ResetForTests();
        WithDatabase<>::TearDown();
    }

    // Registers a networked monster that does not respawn. The id is passed as text and may be
    // shared: every template here except Juggernaut uses the same one.
    static void Template(const std::string& name, const std::string& id) {
        Scene::RegisterTemplate(name, nlohmann::json{
            {"name", name},
            {"components", {{{"type", "NetworkIdentity"}}, {{"type", "FastSync"}}, {{"type", "OnlyOwnerSync"}},
                            {{"type", "Monster"}, {"MonsterID", id}, {"respawn", false}, {"deathTime", 1},
                             {"skills", {"monster_attack"}}}}}});
    }

    // The sizes are small to keep counts easy to check: four gates make four monsters per wave
    // template, three stage 2 positions make three chests, and each palace team has one ice lady.
    // MonstersPositions is empty, so a palace room gets no IceCrap.
    static void Build() {
        nlohmann::json valleys = nlohmann::json::array();
        for (int i = 0; i < 21; ++i) valleys.push_back("Valley" + std::to_string(i));
        const nlohmann::json objects = nlohmann::json::parse(R"([
          {"name": "Town", "tag": "Town", "transform": {"position": [5, 0, 5]}},
          {"name": "DungeonsManager", "components": [{"type": "DungeonsManager", "LobbyPosition": [60, 0, 20]}]},
          {"name": "Jail", "components": [{"type": "JailManager", "center": [180, 0, 140], "monsters": ["Jailer"]}]},
          {"name": "CursedValley", "components": [{"type": "MonsterStone", "spawnloc": [60, 0, 140],
             "MobLocations": [[64, 0, 144], [68, 0, 144], [64, 0, 148]], "Boss": "Boss", "BossStartup": [66, 0, 146]}]},
          {"name": "PathOfTruth", "components": [{"type": "PathOfTruth", "startPosition": [150, 0, 10]}]},
          {"name": "DungeonOfFellowship", "components": [{"type": "DungeonOfFellowship", "startPosition": [100, 0, 40],
             "monsterZoneCenter": [100, 0, 60], "Stage1Positions": [[90, 0, 60], [110, 0, 60], [100, 0, 50], [100, 0, 70]],
             "Stage1Monsters": ["Wave0", "Wave1", "Wave2"], "Stage1TreasureChest": "Treasure",
             "Stage2Positions": [[94, 0, 80], [100, 0, 82], [106, 0, 80]], "Stage2Chest": "KeyChest"}]},
          {"name": "FrozenPalace", "components": [{"type": "FrozenPalace", "TeamASpawn": [160, 0, 30], "TeamBSpawn": [180, 0, 30],
             "JuggernautSpawn": [170, 0, 50], "TeamAIceLadyPositions": [[158, 0, 40]], "TeamBIceLadyPositions": [[178, 0, 40]],
             "MonstersPositions": [], "Juggernaut": "Juggernaut", "IceLady": "IceLady", "IceCrap": "IceCrap"}]}
        ])");
        // Each object is taken by value because the list is const and CursedValley still needs its
        // monster names filled in.
        for (nlohmann::json o : objects) {
            if (o["name"] == "CursedValley") o["components"][0]["Monsters"] = valleys;
            Scene::CreateFromJson(o);
        }
    }

    // The account name is derived from the player name, so "Master" gets "Master_acc"; daily
    // dungeon rows of a player are looked up by that account.
    Player& Online(const std::string& name, std::int32_t nation = 1, std::int32_t level = 30) {
        Player& p = MakePlayer(name, "Warrior", level);
        p.nation = nation;
        p.account = name + "_acc";
        return p;
    }
    // A player on the server with a chat, so that the dungeon's notices reach it.
    Player& Told(Player& p) {
        p.sceneObject().AddComponent<Chat>();
        Connect(p);
        return p;
    }
    // Adds up the amounts over all slots, so stacks of 30 and 20 count as 50. Empty slots are
    // passed over before their item name is asked for.
    static std::int32_t Count(Player& p, const std::string& item) {
        std::int32_t n = 0;
        for (const ItemSlot& s : p.onlyOwnerSync->inventory)
            if (s.amount > 0 && s.item.name() == item) n += s.amount;
        return n;
    }
    // Swords into every free slot of the bag.
    static void FillBag(Player& p) {
        while (p.InventoryCanAdd(Item(ScriptableItem::GetItem("sword_warrior")), 1)) Give(p, "sword_warrior", 1);
    }
    static void Give(Player& p, const std::string& item, std::int32_t amount) {
        if (amount > 0) p.scripts->GiveItemWithName(item, amount, 0);
    }
    // Ordering by id gives the events in the order their rows were numbered, so a test can compare
    // the whole list.
    static std::vector<std::string> Rows(const std::string& name) {
        std::vector<std::string> out;
        for (const sql::Row& r : Database::ExecuteReader("SELECT event FROM EVENT_ENTERING WHERE player=@p ORDER BY id",
                                                         {{"@p", name}}))
            out.push_back(r.at(0).AsText());
        return out;
    }
    static int Sent(const std::string& who, const std::string& prefix) { return CallTrace::Count(who, prefix); }
    static std::vector<std::string> SentTexts(const std::string& who, const std::string& prefix) {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start of the text, which makes
        // this a prefix test.
        for (const auto& c : CallTrace::Calls())
            if (c.sender == who && c.text.rfind(prefix, 0) == 0) out.push_back(c.text);
        return out;
    }
    static std::int32_t ZoneOf(const Entity& e) { return e.ObserverZone(); }
    // Kills the monster as a hit would and lets the world forget it.
    static void Kill(MonsterBehaviour& m) { m.SetHealth(0); }
    // Removes the object at once. The stage 1 wave check asks whether a monster's handle still
    // yields an object, not whether its health is zero.
    static void Forget(MonsterBehaviour& m) { Scene::DestroyImmediate(m.sceneObject()); }
    static void Seconds(double s, double step = 0.5) {
        // The small tolerance stops rounding from adding a frame: ten steps of 0.1 add up to
        // slightly less than 1.0, and without it Seconds(1, 0.1) would run eleven. A length that
        // is no multiple of the step is rounded up, so 1.2 seconds at 0.5 runs three frames.
        for (double t = 0; t < s - 1e-9; t += step) FrameLoop::Step(step);
    }

public:
    DungeonsManager* dm = nullptr;
    MonsterStone* valley = nullptr;
    PathOfTruth* pot = nullptr;
    DungeonOfFellowship* dof = nullptr;
    FrozenPalace* palace = nullptr;
};
