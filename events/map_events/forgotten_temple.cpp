// The Forgotten Temple: 80 s of open door, 700 s of monster waves around the centre, then a
// ranking by kills, the gift rows by place and everyone back to town.
#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_combat.h"
#include "events/event_gifts.h"
#include "events/event_settings.h"
#include "events/map_events/map_events.h"
#include "events/map_events/map_events_common.h"
#include "events/rankings.h"
#include "foundation/item.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "server/db/database.h"
#include "trade/goods_transfer.h"
#include "world/monster_behaviour.h"
#include "world/npcs/npc_behaviour.h"
#include "world/spawning/spawning.h"
#include "world/travel/travel.h"

using namespace MapEventsDetail;

// Level and radius keep their defaults when the settings lack them. Waves stay in the order
// listed; they are not sorted by step or time.
ForgottenTemple::ForgottenTemple(const nlohmann::json& j) {
    forgottenTempleMinLevel = Json::GetInt(j, "forgottenTempleMinLevel", forgottenTempleMinLevel);
    forgottenTempleStartPos = ReadPoint(j, "forgottenTempleStartPos");
    ForgottenTempleCenter = ReadPoint(j, "ForgottenTempleCenter");
    ForgottenTempleSpawnRadius = Json::GetFloat(j, "ForgottenTempleSpawnRadius", ForgottenTempleSpawnRadius);
    for (const auto* s : Json::GetObjects(j, "ForgottenTempleSteps")) {
        FTSteps w;
        w.step = Json::GetInt(*s, "step");
        w.StepMonster = Json::GetString(*s, "StepMonster");
        w.MonsterCount = Json::GetInt(*s, "MonsterCount");
        w.TimeCount = Json::GetInt(*s, "TimeCount");
        ForgottenTempleSteps.push_back(w);
    }
}

ForgottenTemple* ForgottenTemple::Find() {
    auto all = Scene::FindComponents<ForgottenTemple>(false);
    return all.empty() ? nullptr : all.front();
}

// Also resets a run that is still going: both timers are cancelled first, then entrants, kills and
// the stepped marks are cleared so that each wave can come again.
void ForgottenTemple::OpenForgottenTemple() {
    Cancel("ftTick");
    Cancel("ftDoor");
    IsForgottenTempleActive = true;
    InPlayersFT.clear();
    for (FTSteps& w : ForgottenTempleSteps) w.stepped = false;
    ForgottenTempleDoor = true;
    ForgottenTempleCount = kRunSeconds;
    ForgottenTemplePlayerCount = 0;
    FTKillCount.clear();
    Repeat(1.0f, 1.0f, [this] { DecraseFTCount(); }, "ftTick");
    After(kDoorSeconds, [this] { CloseForgottenTempleDoorImmediately(); }, "ftDoor");
    if (!Player::onlinePlayersList().empty()) NoticeOnServer("forgotten_event_started");
}

// Serves both the door timer and a direct call; cancelling the timer keeps it from firing after an
// early close.
void ForgottenTemple::CloseForgottenTempleDoorImmediately() {
    Cancel("ftDoor");
    ForgottenTempleDoor = false;
}

void ForgottenTemple::EnterForgottenTemple(Player& p) {
    const std::string name = p.entityName();
    // One who is already inside is only put back at the start point.
    if (IsForgottenTempleActive && p.inForgottenTemple &&
        std::find(InPlayersFT.begin(), InPlayersFT.end(), name) != InPlayersFT.end()) {
        // This needs both the player's flag and a name in this run's list, because the list is
        // emptied at opening while a flag may be left from before. It comes ahead of the door
        // check, so it works after the door has closed and uses up no entry.
        Travel::TeleportPlayer(p, forgottenTempleStartPos);
        return;
    }
    if (p.level.Get() < forgottenTempleMinLevel || !ForgottenTempleDoor || ForgottenTemplePlayerCount >= kMaxEntries) {
        CallTrace::Record(p.entityName(), "TargetNotEnterFt()");
        PlayerCalls::Send(p, PlayerComp::Player, "TargetNotEnterFt");
        return;
    }
    // The gold is only a threshold; nothing is taken from the player here.
    if (Gold(p) < kMinGold) {
        LogLine(p, "you_must_have_500_k_for_ft");
        return;
    }
    if (p.InParty()) {
        LogLine(p, "cannot_ft_when_in_party");
        return;
    }
    // Counts entries since the opening, not players present: nothing in the run lowers it.
    ++ForgottenTemplePlayerCount;
    p.inForgottenTemple = true;
    InPlayersFT.push_back(name);
    CallTrace::Record(p.entityName(), "TargetEnterFT()");
    PlayerCalls::Send(p, PlayerComp::Player, "TargetEnterFT");
    Travel::TeleportPlayer(p, forgottenTempleStartPos);
    auto it = std::find_if(FTKillCount.begin(), FTKillCount.end(), [&](const auto& e) { return e.first == name; });
    // A player who enters again keeps the kills made so far, and one row per name keeps KilledBy
    // from counting twice.
    if (it == FTKillCount.end()) FTKillCount.emplace_back(name, 0);
}

void ForgottenTemple::KilledBy(Player& killer) {
    for (auto& [name, kills] : FTKillCount)
        if (name == killer.entityName()) ++kills;
}

void ForgottenTemple::ClearWave() {
    // Monsters already gone give a null handle and are skipped.
    for (Handle<SceneObject>& h : FTMonsterBeforeSpawn)
        if (SceneObject* o = h.Get()) DestroyNetworked(*o);
    FTMonsterBeforeSpawn.clear();
}

// One tick of the run, once a second. An exception while a wave is set up ends the run through
// FinishForgottenTemple, so the entrants still get their ranking and exit.
void ForgottenTemple::DecraseFTCount() {
    try {
        // Tested before the count goes down, so the tick that reaches 0 still handles waves and
        // the next one finishes the run.
        if (ForgottenTempleCount <= 0) {
            Cancel("ftTick");
            FinishForgottenTemple();
            return;
        }
        ForgottenTempleCount -= 1;
        for (FTSteps& w : ForgottenTempleSteps) {
            // TimeCount is measured on the falling count: a wave with 600 starts on the tick that
            // takes the count from 600 to 599.
            if (w.stepped || static_cast<float>(w.TimeCount) <= ForgottenTempleCount) continue;
            // Marked before anything can fail, so a wave without a template is reported once and
            // not on each tick.
            w.stepped = true;
            // What is left of the wave before goes first, even if the new one turns out to have no
            // template. Of two waves due on the same tick, only the later one's monsters remain.
            ClearWave();
            if (!Scene::TemplateExists(w.StepMonster)) {
                Log::Error("temple wave " + std::to_string(w.step) + " has no monster template \"" + w.StepMonster + "\"");
                continue;
            }
            for (std::int32_t i = 0; i < w.MonsterCount; ++i) {
                // The flat circle's y becomes the map's z, at the height of the centre: centre
                // (100, 5, 200) with an offset of (3, -4) gives (103, 5, 196).
                Vector2 r = Random::insideUnitCircle() * ForgottenTempleSpawnRadius;
                const Vector3 c = ForgottenTempleCenter;
                SceneObject& o = Scene::Instantiate(w.StepMonster, Vector3{c.x + r.x, c.y, c.z + r.y}, Quaternion::identity);
                o.SetName(w.StepMonster);
                // The temple marks are set before SpawnNetworked, so the monster carries them from
                // the moment it is spawned on the network.
                if (auto* m = o.GetComponent<MonsterBehaviour>()) {
                    m->YakindanVurulsun = true;
                    m->FTMonster = true;
                }
                if (auto* r2 = o.GetComponent<MonsterReward>()) r2->FTMonster = true;
                SpawnNetworked(o);
                FTMonsterBeforeSpawn.emplace_back(o);
            }
        }
    } catch (const std::exception& e) {
        Log::Error(std::string("temple tick: ") + e.what());
        Cancel("ftTick");
        FinishForgottenTemple();
    }
}

namespace {

// The gift goes into the bag and the character's row in one write, so that a crash leaves it
// either given and saved or not given; one that does not fit waits in the auction house.
void GiveTempleGift(Player& p, const EventGift& row) {
    Item item(ScriptableItem::GetItem(row.gift));
    if (item.data().IsUpgradable) item.IdentifyID = Utils::RandomIdenfier(7);
    GoodsTransfer::Side s = GoodsTransfer::Current(p);
    // An amount below 1 skips the bag and goes to EventGifts::Give, as does a gift with no room.
    if (row.amount >= 1 && GoodsTransfer::AddToBag(s.bag, item, row.amount)) {
        const std::string fault = GoodsTransfer::CommitOne(s, p.channel, nullptr);
        if (fault.empty()) {
            Log::Info("Forgotten Temple gift " + row.gift + " x" + std::to_string(row.amount) + " to " + p.entityName());
            return;
        }
        // A failed save ends here and does not go on to EventGifts::Give, so one gift is not
        // handed out by two routes.
        Log::Error("Forgotten Temple gift " + row.gift + " to " + p.entityName() + " not saved: " + fault);
        return;
    }
    EventGifts::Give(p, item, row.amount, "Forgotten Temple");
}

}  // namespace

void ForgottenTemple::FinishForgottenTemple() {
    IsForgottenTempleActive = false;
    std::vector<std::pair<std::string, std::int32_t>> ranked = FTKillCount;
    // The sort is stable, so equal kills keep the order of entry: A 2, B 5, C 2 becomes B, A, C.
    // It works on a copy and leaves FTKillCount as it was.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<EventGift> rows;
    try {
        rows = Database::GetEventGifts(kEventCode);
    } catch (const std::exception& e) {
        // With no rows read the gift loop does nothing, and the players are still let out below.
        Log::Error(std::string("temple gifts not read: ") + e.what());
    }
    for (const EventGift& row : rows) {
        // Turns the row's rank text into indexes into ranked; a rank that cannot be read costs
        // only its own row.
        auto places = Rankings::RankPlaces(row.rank, ranked.size());
        if (!places) {
            Log::Error("gift row \"" + row.gift + "\" has the rank \"" + row.rank + "\"; skipped");
            continue;
        }
        for (std::size_t place : *places) {
            Player* p = Online(ranked[place].first);
            // The place of someone offline is not passed down to the next player; that gift is
            // simply not given.
            if (!p) continue;
            // Caught for each gift, so one that throws does not stop the remaining gifts or the
            // exit.
            try {
                GiveTempleGift(*p, row);
            } catch (const std::exception& e) {
                Log::Error("gift \"" + row.gift + "\" to " + p->entityName() + ": " + e.what());
            }
        }
    }
    for (const std::string& n : InPlayersFT)
        if (Player* p = Online(n)) {
            // Cleared for those online only, which is why EnterForgottenTemple does not rely on
            // this flag alone.
            p->inForgottenTemple = false;
            CallTrace::Record(n, "TargetExitFt()");
            PlayerCalls::Send(*p, PlayerComp::Player, "TargetExitFt");
        }
    ClearWave();
}

namespace TempleCommands {

bool Templar(const NpcBehaviour& n) { return n.isForgottenTemplar; }

void CmdEnterFT(Player& p) {
    ForgottenTemple* t = ForgottenTemple::Find();
    // The request counts only while the player is at a templar NPC; otherwise it is dropped
    // without an answer.
    if (t && AtNpc(p, &Templar)) t->EnterForgottenTemple(p);
}

}  // namespace TempleCommands
