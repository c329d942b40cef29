/*
 * Ties the dungeon areas to the rest of the program: component names, player commands, client
 * calls, event codes, combat and event hooks, GM words and event places. RegisterDungeonsFeature
 * is the single entry point and calls BindHooks and RegisterGmWords last. The bound functions look
 * their area up in the current scene when they are called, not when they are bound, so registering
 * needs no loaded dungeon map. Hooks and client bodies quietly do nothing when the area is absent,
 * while GM words that go through Area throw instead.
 */
#include <stdexcept>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_combat.h"
#include "entities/player_scripts.h"
#include "events/event_places.h"
#include "events/dungeons/dungeon_common.h"
#include "events/dungeons/dungeons.h"
#include "events/dungeons/fellowship.h"
#include "events/dungeons/frozen_palace.h"
#include "events/dungeons/monster_stone.h"
#include "events/dungeons/path_of_truth.h"
#include "events/event_settings.h"
#include "foundation/dil.h"
#include "moderation/gm_commands.h"
#include "platform/engine/scene.h"
#include "world/monster_behaviour.h"

namespace {

// Skips a name that is already registered, so a repeated registration keeps the first binding.
template <class T>
void Reg(const char* name) {
    if (!Scene::IsRegistered(name)) Scene::RegisterComponent<T>(name);
}

// Lookup for GM words: it throws rather than returning null, so callers can use the reference
// without a check.
template <class T>
T& Area() {
    T* t = Scene::FindComponent<T>();
    if (!t) throw std::runtime_error("this map has no dungeon area of that kind");
    return *t;
}

// --- client bodies ---

void TargetMonsterStoneTimeSync(Player& p, std::int32_t remainTime, bool finished) {
    // The same guard opens each client body: a call that arrives for a player other than this
    // client's own changes nothing here.
    if (!p.isLocalPlayer()) return;
    if (MonsterStone* s = MonsterStone::Find()) s->ShowRemain(remainTime, finished);
}

void TargetDoFStage1Completed(Player& p) {
    if (!p.isLocalPlayer()) return;
    if (auto* d = Scene::FindComponent<DungeonOfFellowship>()) d->OpenDoor(0);
}

void TargetDoFStage2Completed(Player& p) {
    if (!p.isLocalPlayer()) return;
    auto* d = Scene::FindComponent<DungeonOfFellowship>();
    if (!d) return;
    d->OpenDoor(1);
    // An empty scrool name skips the scene search, and a name that finds no object is ignored too.
    // The door above is opened in either case.
    if (SceneObject* s = d->scrool.empty() ? nullptr : Scene::Find(d->scrool)) s->SetActive(true);
}

void TargetOpenFrozenPalaceDoor(Player& p, std::int32_t nation) {
    if (!p.isLocalPlayer()) return;
    if (FrozenPalace* f = FrozenPalace::Find()) f->OpenDoorLocal(nation);
}

// Overwrites both totals instead of adding to them, so a repeated call does no harm and the next
// one makes up for a lost one.
void TargetSyncFrozenPalaceScores(Player& p, std::int32_t elf, std::int32_t ork) {
    if (!p.isLocalPlayer()) return;
    if (FrozenPalace* f = FrozenPalace::Find()) {
        f->scoreElf = elf;
        f->scoreOrk = ork;
    }
}

void TargetSyncFrozenPalaceRemainTime(Player& p, float seconds) {
    if (!p.isLocalPlayer()) return;
    if (FrozenPalace* f = FrozenPalace::Find()) {
        f->scoreboardTime = seconds;
        f->scoreboardHeader = Dil::Get("frozen_palace");
    }
}

void TargetMakeCollisionNotTrigger(Player& p) {
    if (!p.isLocalPlayer()) return;
    // A player without a Collider puts a null in this one-element list, which the check below
    // skips.
    for (Collider* c : std::vector<Collider*>{p.GetComponent<Collider>()})
        if (c) c->SetIsTrigger(false);
}

// The third argument is unnamed because nothing here reads it, but it has to stay in the signature
// to match what is sent. Without a SetMapPvp hook the flag is dropped.
void TargetUpdatePvPStatus(Player& p, bool isPvP, std::int32_t) {
    if (!p.isLocalPlayer()) return;
    if (auto& set = Dungeon::Hooks::Current().SetMapPvp) set(isPvP);
}

// Each assignment replaces whatever handler the slot held before, so binding again leaves one
// handler per hook, not two.
void BindHooks() {
    CombatHooks& c = CombatHooks::Current();
    c.PlayerKilledAMonster = [](Player& p, Monster&) {
        if (MonsterStone* s = MonsterStone::Find()) s->PlayerKilledAMonster(p);
    };
    // Until a side's ice ladies fall its door is shut: its players cannot reach the juggernaut.
    c.MayDamageMonster = [](Player& p, Monster& m) {
        auto* mb = dynamic_cast<MonsterBehaviour*>(&m);
        // Only the monster with this id is guarded. Any other id, or a Monster that is not a
        // MonsterBehaviour, may be damaged at once.
        if (!mb || mb->MonsterID != "990034") return true;
        FrozenPalace* f = FrozenPalace::Find();
        // On a map without a palace the hit is allowed; otherwise the attacker's own side decides.
        return !f || f->SideOpen(p);
    };
    EventHooks& e = EventHooks::Current();
    e.FrozenPalaceKill = [](EventSettings&, Player& killer) {
        if (FrozenPalace* f = FrozenPalace::Find()) f->AddKill(killer);
    };
    e.JuggernautKilled = [](EventSettings&, Player& killer, MonsterBehaviour&) {
        if (FrozenPalace* f = FrozenPalace::Find()) f->JuggernautKilled(killer);
    };
    e.IsInDungeon = [](Player& p) {
        if (DungeonsManager* d = DungeonsManager::Find()) d->IsInDungeon(p);
    };
}

void RegisterGmWords() {
    using Ctx = GmContext;
    const CommandLine GM = CommandLine::GM;
    GmCommands::Add(GM, "addPlayerToLobby", [](Ctx& c) { Area<DungeonsManager>().AddPlayerToLobby(c.gm); });
    GmCommands::Add(GM, "enterClanDungeon", [](Ctx& c) { FellowshipCalls::TeleportClanDungeon(c.gm); });
    GmCommands::Add(GM, "addMeToEvent", [](Ctx& c) {
        // Has(1) must come before Word(1), as the word may be missing. Any other event name is
        // ignored without a message, and the GM is always added with 1 as the second argument.
        if (c.Has(1) && c.Word(1) == "frozenPalace") Area<FrozenPalace>().AddPlayerToEvent(c.gm, 1);
    });
    // Only sets the finish time to zero; the ending itself is left to the code that reads this
    // field.
    GmCommands::Add(GM, "finishFrozenPalace", [](Ctx&) { Area<FrozenPalace>().EventFinishTime = 0; });
    // The three places answer nullopt when their area is not in the scene, where Area would throw.
    // The position is read at each call, so a changed spawn point is picked up.
    EventPlaces::Add("cursed", []() -> std::optional<Vector3> {
        if (auto* a = Scene::FindComponent<MonsterStone>()) return a->spawnloc;
        return std::nullopt;
    });
    EventPlaces::Add("pot", []() -> std::optional<Vector3> {
        if (auto* a = Scene::FindComponent<PathOfTruth>()) return a->startPosition;
        return std::nullopt;
    });
    EventPlaces::Add("dof", []() -> std::optional<Vector3> {
        if (auto* a = Scene::FindComponent<DungeonOfFellowship>()) return a->startPosition;
        return std::nullopt;
    });
}

}  // namespace

const std::vector<std::pair<std::uint32_t, std::string>>& DungeonSpawnTemplates() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The numbered valley templates run in step with their ids: CursedValley07 is
    // 3201 + 7 = 3208.
    static const std::vector<std::pair<std::uint32_t, std::string>> templates = {
        {3201, "CursedValley00"}, {3202, "CursedValley01"}, {3203, "CursedValley02"}, {3204, "CursedValley03"}, {3205, "CursedValley04"}, {3206, "CursedValley05"}, {3207, "CursedValley06"}, {3208, "CursedValley07"}, {3209, "CursedValley08"}, {3210, "CursedValley09"}, {3211, "CursedValley10"}, {3212, "CursedValley11"}, {3213, "CursedValley12"}, {3214, "CursedValley13"}, {3215, "CursedValley14"}, {3216, "CursedValley15"}, {3217, "CursedValley16"}, {3218, "CursedValley17"}, {3219, "CursedValley18"}, {3220, "CursedValley19"}, {3221, "CursedValley20"}, {3222, "CursedValleyBoss"}, {3230, "JailMonster"}, {3240, "FellowshipWave0"}, {3241, "FellowshipWave1"}, {3242, "FellowshipWave2"}, {3243, "FellowshipTreasureChest"}, {3244, "FellowshipKeyChest"}, {3250, "FrozenIceLady"}, {3251, "FrozenIceCrap"}, {3252, "FrozenJuggernaut"}};
    return templates;
}

void RegisterDungeonsFeature(std::function<CharacterRecord(const Player&)> recordOf, std::function<void(bool)> setMapPvp) {
    Dungeon::Hooks& h = Dungeon::Hooks::Current();
    // An empty function leaves the earlier hook in place, so calling with the default arguments
    // does not wipe hooks set before.
    if (recordOf) h.RecordOf = std::move(recordOf);
    if (setMapPvp) h.SetMapPvp = std::move(setMapPvp);
    Reg<DungeonsManager>("DungeonsManager");
    Reg<JailManager>("JailManager");
    Reg<MonsterStone>("MonsterStone");
    Reg<PathOfTruth>("PathOfTruth");
    Reg<POT_Gate>("POT_Gate");
    Reg<DungeonOfFellowship>("DungeonOfFellowship");
    Reg<DoFStage2Gate>("DoFStage2Gate");
    Reg<DoFBlades>("DoFBlades");
    Reg<FrozenPalace>("FrozenPalace");
    Reg<DungeonManagerUI>("DungeonManagerUI");

    using C = PlayerComp;
    PlayerCalls::Command(C::Player, "CmdTeleportCursedValley", &CursedValley::CmdTeleportCursedValley);
    PlayerCalls::Command(C::Player, "CmdGiveOrangeChestIfThereIsEnoughtStone",
                         &CursedValley::CmdGiveOrangeChestIfThereIsEnoughtStone);
    PlayerCalls::Command(C::Player, "CmdTeleportPathOfTruth", &PathOfTruthCalls::CmdTeleportPathOfTruth);
    PlayerCalls::Command(C::Player, "CmdTeleportClanDungeon", &FellowshipCalls::CmdTeleportClanDungeon);
    // Bound under Player, while the seven client calls after it are bound under PlayerScripts.
    PlayerCalls::Client(C::Player, "TargetMonsterStoneTimeSync", &TargetMonsterStoneTimeSync);
    PlayerCalls::Client(C::PlayerScripts, "TargetDoFStage1Completed", &TargetDoFStage1Completed);
    PlayerCalls::Client(C::PlayerScripts, "TargetDoFStage2Completed", &TargetDoFStage2Completed);
    PlayerCalls::Client(C::PlayerScripts, "TargetOpenFrozenPalaceDoor", &TargetOpenFrozenPalaceDoor);
    PlayerCalls::Client(C::PlayerScripts, "TargetSyncFrozenPalaceScores", &TargetSyncFrozenPalaceScores);
    PlayerCalls::Client(C::PlayerScripts, "TargetSyncFrozenPalaceRemainTime", &TargetSyncFrozenPalaceRemainTime);
    PlayerCalls::Client(C::PlayerScripts, "TargetMakeCollisionNotTrigger", &TargetMakeCollisionNotTrigger);
    PlayerCalls::Client(C::PlayerScripts, "TargetUpdatePvPStatus", &TargetUpdatePvPStatus);

    // The palace takes two codes: this one opens entering, and the next starts the event and does
    // nothing if the current scene has no palace.
    EventCodes::Register("FrozenPalace", [](EventSettings&) { FrozenPalaceEvents::FrozenPalaceStartEntering(); });
    EventCodes::Register("FrozenPalaceStart", [](EventSettings&) {
        if (FrozenPalace* f = FrozenPalace::Find()) f->StartEvent();
    });
    BindHooks();
    RegisterGmWords();
}
