/*
 * Runs the border defence war on two sides that talk through the shared bus. The entry map
 * collects names while the door is open, pairs the two nations and sends the players over in
 * batches, leaving a key for each; when the last is gone it sets a start signal. The event map
 * puts arriving players into numbered zones, starts the clock after that signal, counts points at
 * the monument and at the end gives the gifts, sends everybody home and clears the state. The last
 * part kills players who stay in an area closed to their nation.
 */
#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "entities/entity_services.h"
#include "entities/player_death.h"
#include "foundation/item.h"
#include "entities/player_states.h"
#include "events/event_gifts.h"
#include "events/wars/wars.h"
#include "events/wars/wars_internal.h"
#include "foundation/scriptable_item.h"
#include "platform/engine/fault.h"
#include "platform/engine/scene.h"
#include "server/db/database.h"
#include "server/db/shared_bus.h"
#include "world/travel/travel.h"

using namespace wars;

namespace {

constexpr const char* kGiftEvent = "DMW";

// Each gift is guarded by itself, so a bad row costs only that gift and the player still gets the
// others.
void GiveGift(Player& p, const EventGift& row) {
    Guarded("DMW gift", [&] {
        Item item(ScriptableItem::GetItem(row.gift));
        EventGifts::Give(p, item, row.amount, "Defence The Monument");
    });
}

Vector3 BaseOf(std::int32_t nation) { return WarPoint(nation == 1 ? "BDWHumanStart" : "BDWVazezStart"); }

// Marks the player as part of the war, which StartBdwForPlayers looks for, and makes the nation's
// base the start point. The observer zone changes before the move, so the player arrives in the
// right zone.
void PutIntoZone(Player& p, std::int32_t zone) {
    const Vector3 base = BaseOf(p.nation.Get());
    p.inBDW = true;
    PlayerStates& s = PlayerStates::Of(p);
    s.start = base;
    s.startSet = true;
    Travel::ChangeObserverZone(p, zone);
    Travel::TeleportPlayer(p, base);
}

}  // namespace

// --- entry map ---

void Wars::OpenBDW() {
    bdw.DoorRemainTime = BorderDefenceState::kWindowSeconds;
    bdw.BDWDoorOpen = true;
    bdw.PlayersWhoEnterBDW.clear();
    // Keys left by an earlier run must not admit anybody into this one.
    SharedBus::Current().DeletePrefix("bdw-");
    // Loops over a copy of the list, so a player who leaves during the loop cannot upset it. The
    // same is done wherever all online players are told something.
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList()))
        if (p) Guarded("TargetBDWDoorOpen", [&] { Tell(*p, "TargetBDWDoorOpen", bdw.DoorRemainTime); });
    // A door clock from an earlier opening is stopped first; two of them would count the time down
    // twice as fast.
    Cancel("DecraseBDWDoorTime");
    Repeat(1, 1, [this] { Guarded("DecraseBDWDoorTime", [this] { DecraseBDWDoorTime(); }); }, "DecraseBDWDoorTime");
    NoticeOnServer("dwm_has_starting");
}

// Requests are stored by name and not by pointer, because a player may leave before the door
// closes. A closed door, a repeated request, a low level or too few national points are ignored
// without a message.
void Wars::EnterBDWRequest(Player& p) {
    const std::string name = p.entityName();
    if (!bdw.BDWDoorOpen || Listed(bdw.PlayersWhoEnterBDW, name)) return;
    if (p.level.Get() < BorderDefenceState::kMinLevel || p.nationalPoint < BorderDefenceState::kMinNationalPoints) return;
    bdw.PlayersWhoEnterBDW.push_back(name);
}

void Wars::CancelBDWRequest(Player& p) {
    if (bdw.BDWDoorOpen) Erase(bdw.PlayersWhoEnterBDW, p.entityName());
}

// Called once a second. The call that finds zero closes the door, keeps those still online and
// pairs them.
void Wars::DecraseBDWDoorTime() {
    if (bdw.DoorRemainTime > 0) {
        --bdw.DoorRemainTime;
        return;
    }
    bdw.BDWDoorOpen = false;
    // An event map started before this signal reads it; one started after it cancels it.
    SharedBus::Current().Delete(kBdwWarGone);
    SharedBus::Current().WriteInt("isBDWOpen", 1);
    std::vector<std::string> vazez, human;
    for (const std::string& name : bdw.PlayersWhoEnterBDW)
        if (Player* p = Player::FindOnline(name)) (p->nation.Get() == 2 ? vazez : human).push_back(name);
    std::vector<std::string> order;
    // Equal numbers go in, alternating between the nations: with 5 and 3 players the list holds 6
    // names, and the last two of the larger side stay behind in the order of their requests.
    // Alternating also keeps the batches mixed.
    for (std::size_t i = 0; i < std::min(vazez.size(), human.size()); ++i) {
        order.push_back(vazez[i]);
        order.push_back(human[i]);
    }
    bdw.BDWEnteringPlayers = std::move(order);
    bdw.BDWEnterIndex = 0;
    Cancel("EnterBdwTape");
    Repeat(1, 1, [this] { Guarded("EnterBdwTape", [this] { EnterBdwTape(); }); }, "EnterBdwTape");
    Cancel("DecraseBDWDoorTime");
}

// Sends one batch per second. The index counts batches, not players, so it has to rise only after
// a full batch.
void Wars::EnterBdwTape() {
    SharedBus& bus = SharedBus::Current();
    if (bus.TakeIf(kBdwWarGone, "1")) {
        // The event map started again: its war is gone, and nobody more is sent into it.
        Log::Info("the event map started again: BDW sending stopped");
        Cancel("EnterBdwTape");
        return;
    }
    const std::size_t from = static_cast<std::size_t>(bdw.BDWEnterIndex) * BorderDefenceState::kBatch;
    for (std::size_t i = from; i < from + BorderDefenceState::kBatch; ++i) {
        // Reaching the end of the list is what sets the start signal. An empty list sets it on the
        // first call, and a list that fills its last batch exactly sets it one second later.
        if (i >= bdw.BDWEnteringPlayers.size()) {
            bus.WriteInt("bdwCanStart", 1);
            Log::Info("Tüm playerler gönderildi, bdw şimdi başlayabilir!");
            Cancel("EnterBdwTape");
            return;
        }
        const std::string& name = bdw.BDWEnteringPlayers[i];
        if (Player* p = Player::FindOnline(name)) {
            // The key must be on the bus before the player leaves for the gate, since it is what
            // admits him on the other side. Players who went offline are passed over without a
            // key.
            bus.WriteInt("bdw-" + name, 1);
            Log::Info("BDW girdi: bdw-" + name);
            SendToGate(*p, 6);
        }
    }
    ++bdw.BDWEnterIndex;
}

// --- event map ---

void Wars::StartBDWServer() {
    Log::Info("BDW Started!");
    bdw.IsBdwStarted = false;
    bdw.BDWremainTimeInt = BorderDefenceState::kWarSeconds;
    // Keeps a running clock if the map is started twice; the remaining time is reset either way.
    if (!IsInvoking("DecraseBDWTimeServer"))
        Repeat(1, 1, [this] { Guarded("DecraseBDWTimeServer", [this] { DecraseBDWTimeServer(); }); },
               "DecraseBDWTimeServer");
}

// Fills the zones one after another, with separate counters for each nation, so zone 1 of both
// sides holds the first arrivals. The roster remembers the zone of each name for the rest of the
// war.
void Wars::PlaceInBDW(Player& p) {
    const std::string name = p.entityName();
    if (auto it = bdw.roster.find(name); it != bdw.roster.end()) {
        PutIntoZone(p, it->second);  // a second key of the same run: the zone it has
        return;
    }
    const bool human = p.nation.Get() == 1;
    std::int32_t& count = human ? bdw.BDWhumanCount : bdw.BDWkarusCount;
    std::int32_t& index = human ? bdw.BDWnowHumanIndex : bdw.BDWnowVazezIndex;
    if (count < BorderDefenceState::kZoneSize) {
        ++count;
    } else {
        // The zone is full: this player is the first of the next one, so the count starts at 1 and
        // not at 0.
        count = 1;
        ++index;
    }
    const std::int32_t zone = index;
    Log::Info("Player: " + name + " entered the BDW Zone: " + std::to_string(zone));
    auto& zones = human ? bdw.BDWHumans : bdw.BDWKaruses;
    auto& points = human ? bdw.BDWHumanPoints : bdw.BDWVazezPoints;
    // The points entry is created together with the zone, because AddPointToTeam adds only to
    // zones that already have one.
    if (!zones.count(zone)) {
        zones[zone] = {};
        points[zone] = 0;
    }
    zones[zone].push_back(name);
    bdw.roster[name] = zone;
    PutIntoZone(p, zone);
}

// Brings back a player who lost the connection during the war, into the zone he had. False means
// that no war is open or that he was not in it, and the caller has to place him elsewhere.
bool Wars::ReturnToBDW(Player& p) {
    if (!manager().bdw.BDWOpen) return false;
    auto it = bdw.roster.find(p.entityName());
    if (it == bdw.roster.end()) return false;
    Log::Info("Player: " + p.entityName() + " returned to the BDW Zone: " + std::to_string(it->second));
    PutIntoZone(p, it->second);
    return true;
}

void Wars::DecraseBDWTimeServer() {
    SharedBus& bus = SharedBus::Current();
    // The signal must be taken, not just read, or the next second would plan the start again.
    if (bus.ReadInt("bdwCanStart") == 1 && bus.TakeIf("bdwCanStart", "1"))
        After(20, [this] { Guarded("StartBdwForPlayers", [this] { StartBdwForPlayers(); }); }, "StartBdwForPlayers");
    // Until the start the clock stands still, so the players have the full war time however long
    // the sending took.
    if (!bdw.IsBdwStarted) return;
    // Points are given before the end is checked, so the tick at 0 seconds still counts.
    if (bdw.BDWremainTimeInt % 5 == 0) MonumentTick();
    if (bdw.BDWremainTimeInt <= 0) {
        Cancel("DecraseBDWTimeServer");
        FinishBDW();
        return;
    }
    --bdw.BDWremainTimeInt;
}

void Wars::MonumentTick() {
    const Vector3 center = WarPoint("BDWCenter");
    const float r2 = BorderDefenceState::kMonumentRadius * BorderDefenceState::kMonumentRadius;
    // One point per living player at the monument, however its body is built.
    for (auto* zones : {&bdw.BDWHumans, &bdw.BDWKaruses})
        for (auto& [zone, names] : *zones)
            for (const std::string& name : std::vector<std::string>(names)) {
                Player* p = Player::FindOnline(name);
                if (!p || p->health() <= 0) continue;
                const Vector3 d = p->transform().position() - center;
                // Compares squared distances, which saves the root; a player exactly on the edge
                // counts. The height counts too, as it is a sphere and not a circle.
                if (d.x * d.x + d.y * d.y + d.z * d.z <= r2) AddPointToTeam(zone, p->nation.Get(), 1);
            }
}

void Wars::StartBdwForPlayers() {
    bdw.IsBdwStarted = true;
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList()))
        if (p && p->inBDW) Guarded("TargetBdwHasStarted", [&] { Tell(*p, "TargetBdwHasStarted", bdw.BDWremainTimeInt); });
}

// Points before the start are ignored. The score goes out to the zone after every change, so three
// players at the monument cause three messages.
void Wars::AddPointToTeam(std::int32_t zone, std::int32_t nation, std::int32_t miktar) {
    if (!bdw.IsBdwStarted) return;
    auto& points = nation == 1 ? bdw.BDWHumanPoints : bdw.BDWVazezPoints;
    if (auto it = points.find(zone); it != points.end()) it->second += miktar;
    BrodcastPoints(zone);
}

void Wars::BrodcastPoints(std::int32_t zone) {
    auto pointsOf = [zone](const std::map<std::int32_t, std::int32_t>& m) {
        auto it = m.find(zone);
        // A zone that only one nation has reached shows 0 for the other.
        return it == m.end() ? 0 : it->second;
    };
    const std::int32_t h = pointsOf(bdw.BDWHumanPoints), k = pointsOf(bdw.BDWVazezPoints);
    try {
        for (auto* zones : {&bdw.BDWHumans, &bdw.BDWKaruses}) {
            auto it = zones->find(zone);
            if (it == zones->end()) continue;
            for (const std::string& name : it->second)
                if (Player* p = Player::FindOnline(name)) Tell(*p, "TargetBrodcastBDWScore", h, k);
        }
    } catch (const std::exception& e) {
        Log::Warning(std::string("BDW score broadcast: ") + e.what());
    }
}

void Wars::FinishBDW() {
    std::vector<EventGift> rows;
    try {
        rows = Database::GetEventGifts(kGiftEvent);
    } catch (const std::exception& e) {
        // Without the rows nobody gets a gift, but the players must still be sent home and the
        // state cleared, so the work goes on.
        Log::Error(std::string("DMW gift rows: ") + e.what());
    }
    // Closed before anybody is moved, so ReturnToBDW no longer puts a player back into a war that
    // is ending.
    manager().bdw.BDWOpen = false;
    std::int32_t last = 0;
    // The maps are sorted by zone, so the last key is the highest zone; the nations may have
    // different numbers of zones.
    for (auto* zones : {&bdw.BDWHumans, &bdw.BDWKaruses})
        if (!zones->empty()) last = std::max(last, zones->rbegin()->first);
    auto give = [&rows](const std::vector<std::string>& names, std::int32_t onlyWinners, bool home) {
        for (const std::string& name : names) {
            Player* p = Player::FindOnline(name);
            if (!p) continue;
            for (const EventGift& row : rows)
                if (row.onlyWinners == onlyWinners) GiveGift(*p, row);
            if (home) Guarded("BDW home", [p] { Travel::TeleportHomeMap(*p); });
        }
    };
    // The list functions return references, so an empty zone needs a list that outlives the call.
    static const std::vector<std::string> none;
    for (std::int32_t zone = 1; zone <= last; ++zone) {
        auto listOf = [zone](const std::map<std::int32_t, std::vector<std::string>>& m) -> const std::vector<std::string>& {
            auto it = m.find(zone);
            return it == m.end() ? none : it->second;
        };
        auto pointsOf = [zone](const std::map<std::int32_t, std::int32_t>& m) {
            auto it = m.find(zone);
            return it == m.end() ? 0 : it->second;
        };
        const auto& humans = listOf(bdw.BDWHumans);
        const auto& karuses = listOf(bdw.BDWKaruses);
        const std::int32_t h = pointsOf(bdw.BDWHumanPoints), k = pointsOf(bdw.BDWVazezPoints);
        Log::Info("BDW zone " + std::to_string(zone) + ": " + std::to_string(h) + " - " + std::to_string(k));
        // Nation 1 needs more points than the other side and at least 15; nation 2 needs 21 and
        // wins a tie. So 15 to 14 goes to the humans, 21 to 21 to the other side, and 14 to 10 to
        // nobody.
        if (h > k && h >= 15) give(humans, 1, false);
        else if (k >= 21) give(karuses, 1, false);
        // Everyone gets the common gifts after the winners' gifts, and only this second round
        // sends them home, so no gift is given to a player already on the way.
        give(humans, 0, true);
        give(karuses, 0, true);
    }
    bdw.BDWHumans.clear();
    bdw.BDWKaruses.clear();
    bdw.BDWHumanPoints.clear();
    bdw.BDWVazezPoints.clear();
    // Zones count from 1 again; FinishBDW starts its loop there too.
    bdw.BDWnowHumanIndex = bdw.BDWnowVazezIndex = 1;
    bdw.BDWhumanCount = bdw.BDWkarusCount = 0;
    bdw.roster.clear();
    SharedBus::Current().DeletePrefix("bdw-");
}

// --- blocking areas ---

BDWBlocks::BDWBlocks(const nlohmann::json& j) {
    if (auto it = j.find("vazezBlock"); it != j.end() && it->is_boolean()) vazezBlock = it->get<bool>();
}

// One flag serves both kinds of area: set, it shuts out nation 2; not set, everyone except nation
// 2.
bool BDWBlocks::Forbidden(const Player& p) const { return vazezBlock ? p.nation.Get() == 2 : p.nation.Get() != 2; }

void BDWBlocks::OnTriggerEnter(Collider& other) {
    if (!NetSide::serverActive) return;
    if (Player* p = other.GetComponentInParent<Player>()) Entered(*p);
}

void BDWBlocks::OnTriggerExit(Collider& other) {
    if (!NetSide::serverActive) return;
    if (Player* p = other.GetComponentInParent<Player>()) Left(*p);
}

// The player is warned and has three seconds to leave; Left stops the timer.
void BDWBlocks::Entered(Player& p) {
    if (!Forbidden(p)) return;
    if (auto& log = EntityHooks::Current().ChatTargetAddLogOnlyMessage) log(p, "exit_area_in_3_sec_bdw");
    const std::string name = p.entityName();
    // The timer carries the player's name, so each player has his own. Stopping the old one first
    // means that coming in again gives three full seconds.
    Cancel("KillMyself " + name);
    // Holds the name and looks the player up again, because he may be gone when the time is over.
    After(3, [name] {
        if (Player* q = Player::FindOnline(name)) Guarded("KillMyself", [q] { PlayerDeath::KillMyself(*q); });
    }, "KillMyself " + name);
}

void BDWBlocks::Left(Player& p) { Cancel("KillMyself " + p.entityName()); }
