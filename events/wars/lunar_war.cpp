/*
 * Runs the Lunar war on both sides, which talk only through keys on the shared bus. On the event
 * map StartLunarWar resets the state, sets the timers and raises one open key for each nation map.
 * There CallLunarThings reads the key and starts LunarAl, which sends players over in batches
 * until the close key arrives. The winner is decided once, by a fallen keeper or later by score,
 * with IsLunarWarEnded barring a second decision. Players stay on the event map after that until
 * CloseLunarWar sends them home.
 */
#include <algorithm>

#include "chat/chat.h"
#include "entities/player_states.h"
#include "events/wars/wars.h"
#include "events/wars/wars_internal.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/navmesh.h"
#include "server/db/shared_bus.h"
#include "world/npcs/npc_behaviour.h"
#include "world/travel/travel.h"

using namespace wars;

namespace {

// The war hook takes precedence over the chat hook. With neither set the result is 0, which passes
// both send limits in LunarAl.
std::int32_t MapNation() {
    if (auto& n = WarHooks::Current().MapNation) return n();
    if (auto& n = ChatHooks::Current().MapNation) return n();
    return 0;
}

// Copies the flag as it stands, so callers set IsLunarWarEnded first. Players who arrive later get
// it in AddPlayerToLunarWar.
void MarkEnded(const LunarState& lunar) {
    for (const std::string& name : lunar.inLunarWarPlayers)
        if (Player* p = Player::FindOnline(name)) p->IsLunarWarEnded = lunar.IsLunarWarEnded;
}

// DoorsClose has to find the gates that DoorsOpen made inactive, so this search must cover
// inactive objects too.
std::vector<SceneObject*> Gates() {
    std::vector<SceneObject*> out;
    for (NavMeshObstacle* o : Scene::FindComponents<NavMeshObstacle>(true))
        if (o && o->sceneObject().tag() == "LunarDoor") out.push_back(&o->sceneObject());
    return out;
}

}  // namespace

// The six slots are fixed: 0 and 1 are the keepers of nations 1 and 2, 2 and 3 the warders of
// nation 1, 4 and 5 those of nation 2. A slot with no NPC stays null, so callers test each one.
std::vector<NpcBehaviour*> Wars::LunarKeepers() const {
    std::vector<NpcBehaviour*> k(6, nullptr);
    std::int32_t warders[3] = {0, 0, 0};
    for (NpcBehaviour* n : Scene::FindComponents<NpcBehaviour>(true)) {
        // The nation is used as an index below, so any value but 1 and 2 has to be dropped here.
        if (!n || (n->nation != 1 && n->nation != 2)) continue;
        if (n->IsKeeper && !k[n->nation - 1]) k[n->nation - 1] = n;
        // The second warder of nation 2 goes to 4 + 1 = 5. The limit of two keeps a third one of
        // nation 1 out of the slots of nation 2.
        if (n->IsWarder && warders[n->nation] < 2) k[(n->nation == 1 ? 2 : 4) + warders[n->nation]++] = n;
    }
    return k;
}

// --- event map ---

void Wars::StartLunarWar() {
    SharedBus& bus = SharedBus::Current();
    lunar.IsLunarWarOpen = true;
    manager().lunar.IsLunarEntryOpen = true;
    lunar.IsLunarWarEnded = false;
    lunar.LunarWinnerNation = 0;
    Log::Info("Lunar War has started.");
    bus.Write("humanCommander", "");
    bus.Write("vazezCommander", "");
    lunar.LunarHumanScore = lunar.LunarVazezScore = 0;
    lunar.lunarHumanCommander.clear();
    lunar.lunarVazezCommander.clear();
    lunar.inLunarWarPlayers.clear();
    // Keys of an earlier run go before the nation maps start sending into this one.
    bus.DeletePrefix("lunar-");
    // Each nation map has its own key because CallLunarThings sets it back to 0 after reading;
    // with a shared key the first reader would hide the start from the other. The map zerararo
    // reads the one ending in Lufer.
    bus.WriteInt("isLunarOpenLufer", 1);
    bus.WriteInt("isLunarOpenemc", 1);
    // Timers are known by name, and one left from an earlier start would close or decide this war
    // too soon.
    Cancel("CloseLunarWarNow");
    Cancel("CloseLunarWarIfNotKeepersKilled");
    After(LunarState::kCloseAfter, [this] { Guarded("CloseLunarWarNow", [this] { CloseLunarWar(); }); }, "CloseLunarWarNow");
    After(LunarState::kScoreDecisionAfter, [this] {
        Guarded("CloseLunarWarIfNotKeepersKilled", [this] { CloseLunarWarIfNotKeepersKilled(); });
    }, "CloseLunarWarIfNotKeepersKilled");
    Cancel("LunarScoreSync");
    Repeat(LunarState::kScoreSyncEvery, LunarState::kScoreSyncEvery,
           [this] { Guarded("LunarScoreSync", [this] { LunarScoreSync(); }); }, "LunarScoreSync");
    Cancel("HideKeepers");
    // The reset below runs at once and the hiding ten seconds later, so the keepers are hidden
    // after they have been reset.
    After(10, [this] { Guarded("HideKeepers", [this] { HideKeepers(); }); }, "HideKeepers");
    for (NpcBehaviour* n : LunarKeepers())
        if (n) n->ResetNpc();
}

void Wars::CloseLunarWar() {
    SharedBus& bus = SharedBus::Current();
    lunar.IsLunarWarOpen = false;
    manager().lunar.IsLunarEntryOpen = false;
    lunar.IsLunarWarEnded = true;
    Cancel("CloseLunarWarNow");
    Cancel("CloseLunarWarIfNotKeepersKilled");
    // As with the open keys, each nation map gets a close key of its own to clear.
    bus.WriteInt("lunarKapiKapatemc", 1);
    bus.WriteInt("lunarKapiKapatzerararo", 1);
    bus.Write("humanCommander", "");
    bus.Write("vazezCommander", "");
    lunar.lunarHumanCommander.clear();
    lunar.lunarVazezCommander.clear();
    // Walks a copy, so the list may change while players are being sent away.
    for (const std::string& name : std::vector<std::string>(lunar.inLunarWarPlayers))
        if (Player* p = Player::FindOnline(name)) Guarded("Lunar home", [p] { Travel::TeleportHomeMap(*p); });
    bus.DeletePrefix("lunar-");
    Log::Info("Lunar War Kapatıldı, tüm oyuncular ışınlandı");
}

void Wars::AddPlayerToLunarWar(Player& p) {
    const std::int32_t nation = p.nation.Get();
    std::int32_t same = 0;
    for (Player* o : Player::onlinePlayersList())
        if (o && o->nation.Get() == nation) ++same;
    // The count covers everyone of this nation online on the map, not just the listed war players.
    // If the newcomer is already in the online list, it counts itself as well.
    if (same >= LunarState::kAdmitLimit) {
        Travel::TeleportHomeMap(p);
        return;
    }
    p.inLunarWar = true;
    p.IsLunarWarEnded = lunar.IsLunarWarEnded;
    // A player who comes back is still listed by name and must not be entered twice, or each
    // message sent through the list would reach it twice.
    if (!Listed(lunar.inLunarWarPlayers, p.entityName())) lunar.inLunarWarPlayers.push_back(p.entityName());
    const Vector3 base = WarPoint(nation == 1 ? "LunarHumanStart" : "LunarVazezStart");
    PlayerStates& s = PlayerStates::Of(p);
    s.start = base;
    s.startSet = true;
    Travel::TeleportPlayer(p, base);
}

// Only slots 0 and 1 are touched, so the warders stay in sight. WarderKesildi shows a keeper again
// once its warders are gone.
void Wars::HideKeepers() {
    auto k = LunarKeepers();
    for (int i : {0, 1})
        if (k[i]) k[i]->Hide();
}

// Opening and closing schedule each other, so one call keeps the gates cycling. Calling this again
// while the gates are open restarts their 20 seconds, because the pending close is cancelled
// first.
void Wars::DoorsOpen() {
    for (SceneObject* g : Gates()) g->SetActive(false);
    lunar.doorsClosed = false;
    for (const std::string& name : lunar.inLunarWarPlayers)
        if (Player* p = Player::FindOnline(name)) Tell(*p, "TargetChangeLunarDoorStatus", false);
    if (auto& changed = WarHooks::Current().GatesChanged) changed();
    Cancel("DoorsClose");
    After(20, [this] { Guarded("DoorsClose", [this] { DoorsClose(); }); }, "DoorsClose");
}

void Wars::DoorsClose() {
    for (SceneObject* g : Gates()) g->SetActive(true);
    lunar.doorsClosed = true;
    for (const std::string& name : lunar.inLunarWarPlayers)
        if (Player* p = Player::FindOnline(name)) Tell(*p, "TargetChangeLunarDoorStatus", true);
    if (auto& changed = WarHooks::Current().GatesChanged) changed();
    Cancel("DoorsOpen");
    // LunarDoorOpenTime is how long the gates stay shut before the next opening, not how long they
    // stay open.
    After(static_cast<float>(lunar.LunarDoorOpenTime), [this] { Guarded("DoorsOpen", [this] { DoorsOpen(); }); },
          "DoorsOpen");
}

void Wars::LunarScoreSync() {
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList()))
        if (p) Tell(*p, "TargetLunarScore", lunar.LunarHumanScore, lunar.LunarVazezScore);
    // Checked after sending, so the final score still goes out once when the war has been decided.
    if (lunar.IsLunarWarEnded) Cancel("LunarScoreSync");
}

// The fallback when no keeper has fallen in time. It decides the winner but leaves the war open,
// so players remain until CloseLunarWar.
void Wars::CloseLunarWarIfNotKeepersKilled() {
    if (!lunar.IsLunarWarOpen || lunar.IsLunarWarEnded) return;
    lunar.IsLunarWarEnded = true;
    // A tie goes to nation 2: 10 to 9 gives 1, 10 to 10 gives 2.
    lunar.LunarWinnerNation = lunar.LunarHumanScore > lunar.LunarVazezScore ? 1 : 2;
    MarkEnded(lunar);
    NoticeOnlyChat("both_nations_not_killed_keeper_score_finish");
    Chat::NoticeAllMaps(lunar.LunarWinnerNation == 1 ? "lunar_winner_elfs" : "lunar_winner_orks");
    HideKeepers();
}

// The nation is that of the fallen warder, whose health must already be 0 at the call, or it would
// count as alive and its keeper would stay hidden.
void Wars::WarderKesildi(std::int32_t nation, Player* kesen) {
    auto k = LunarKeepers();
    // An empty slot counts as dead, so a nation with a single warder loses its keeper's cover when
    // that one falls.
    auto alive = [&](int i) { return k[i] && k[i]->health() > 0; };
    std::string text;
    if (nation == 2) {
        if (alive(4) || alive(5)) {
            text = " has_killed_ork_warder";
        } else {
            text = " has_killed_ork_warder all_ork_warders_died";
            if (k[1]) k[1]->Show();
        }
    } else if (alive(2) || alive(3)) {
        text = " has_killed_elf_warder";
    } else {
        text = " has_killed_elf_warder all_elf_warders_died";
        if (k[0]) k[0]->Show();
    }
    NoticeOnlyChat((kesen ? kesen->entityName() : std::string()) + text);
}

// The nation is that of the fallen keeper, so the other one wins: when the keeper of 1 falls, 2 is
// the winner.
void Wars::KeeperKesildi(std::int32_t nation, Player* kesen) {
    // A keeper that falls outside a running war, or after it was decided, decides nothing.
    if (!lunar.IsLunarWarOpen || lunar.IsLunarWarEnded) return;
    lunar.IsLunarWarEnded = true;
    lunar.LunarWinnerNation = nation == 1 ? 2 : 1;
    MarkEnded(lunar);
    NoticeOnlyChat((kesen ? kesen->entityName() : std::string()) + " has_killed_keeper");
    Chat::NoticeAllMaps(nation == 1 ? "lunar_winner_orks" : "lunar_winner_elfs");
}

// Callers must pass 1 or 2, since any value other than 1 is counted for nation 2.
void Wars::LunarAddPointToTeam(std::int32_t nation) {
    if (nation == 1) ++lunar.LunarHumanScore;
    else ++lunar.LunarVazezScore;
}

// The post is given out on the event map only. Other maps just look up whether the bus names this
// player and set the mark.
void Wars::ChooseCommander(Player& p) {
    const std::string name = p.entityName();
    if (Scene::activeSceneName() != "event") {
        SharedBus& bus = SharedBus::Current();
        auto shared = bus.ReadMany({"humanCommander", "vazezCommander"});
        for (const char* key : {"humanCommander", "vazezCommander"})
            if (auto it = shared.find(key); it != shared.end() && !it->second.empty() && it->second == name)
                p.isLunarCommander = true;
        return;
    }
    if (!lunar.IsLunarWarOpen || p.inBDW || !p.isGuildLeader.Get()) return;
    const std::int32_t nation = p.nation.Get();
    if (nation != 1 && nation != 2) return;
    std::string& commander = nation == 1 ? lunar.lunarHumanCommander : lunar.lunarVazezCommander;
    // The first guild leader of a nation keeps the post for this war. The same name may pass
    // again, so a commander who returns gets the mark back.
    if (!commander.empty() && commander != name) return;
    commander = name;
    SharedBus::Current().Write(nation == 1 ? "humanCommander" : "vazezCommander", name);
    p.isLunarCommander = true;
}

// --- nation maps ---

void Wars::CallLunarThings() {
    const std::string scene = Scene::activeSceneName();
    if (scene != "zerararo" && scene != "emc") return;
    SharedBus& bus = SharedBus::Current();
    const std::string K = "lunarKapiKapat" + scene;
    const std::string O = scene == "zerararo" ? "isLunarOpenLufer" : "isLunarOpenemc";
    auto flags = bus.ReadMany({K, O});
    auto is1 = [&](const std::string& k) { return flags.count(k) && flags[k] == "1"; };
    // The close key is handled before the open key, so if both are up the old entry is shut first
    // and the new one is left open.
    if (is1(K)) {
        bus.WriteInt(K, 0);
        // The event map closes the entries also when it starts again; an entry that is
        // not open has nothing to close.
        if (lunar.IsLunarWarOpen) {
            lunar.IsLunarWarOpen = false;
            manager().lunar.IsLunarEntryOpen = false;
            Cancel("LunarAl");
            After(3, [this] { Guarded("LunarAt", [this] { LunarAt(); }); }, "LunarAt");
            NoticeOnServer("lunar_war_has_ended");
        }
    }
    if (is1(O)) {
        Log::Info("Lunar War has started.");
        lunar.IsLunarWarOpen = true;
        manager().lunar.IsLunarEntryOpen = true;
        // Send times of an earlier run would otherwise hold players back from this one until
        // kResendAfter had passed.
        lunarSent.clear();
        Cancel("LunarAl");
        Repeat(3, 3, [this] { Guarded("LunarAl", [this] { LunarAl(); }); }, "LunarAl");
        bus.WriteInt(O, 0);
        NoticeOnServer("lunar_valley_entry_started");
    }
}

void Wars::LunarAl() {
    SharedBus& bus = SharedBus::Current();
    const std::int32_t nation = MapNation();
    // The limit is checked once before the batch, not for each player, so a batch begun at exactly
    // kSendLimit is still sent in full.
    if (nation == 1 && bus.ReadInt("lunarHuman") > LunarState::kSendLimit) return;
    if (nation == 2 && bus.ReadInt("lunarVazez") > LunarState::kSendLimit) return;
    auto& inArea = WarHooks::Current().isEnterLunarWar;
    if (!inArea) return;
    const float now = Time::time();
    std::int32_t sent = 0;
    // The batch is the first 14 of the map's own nation: enemies in the area take no place.
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList())) {
        if (sent >= LunarState::kBatch) break;
        if (!p || p->nation.Get() != nation || !inArea(*p)) continue;
        const std::string name = p->entityName();
        // Still on its way (the map change takes a few seconds): not sent twice.
        if (auto it = lunarSent.find(name); it != lunarSent.end() && now - it->second < kResendAfter) continue;
        // The key is written before the player is sent, so that it is already on the bus on
        // arrival.
        bus.WriteInt("lunar-" + name, 1);
        lunarSent[name] = now;
        SendToGate(*p, 6);
        ++sent;
    }
}

// Runs three seconds after the entry closes and clears the map of players who are not of its own
// nation.
void Wars::LunarAt() {
    const std::int32_t nation = MapNation();
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList()))
        if (p && p->nation.Get() != nation) Guarded("LunarAt", [p] { Travel::TeleportHomeMap(*p); });
}
