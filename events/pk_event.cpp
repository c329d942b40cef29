// The PK event (bosses in the arena, chests by each nation's national-point ranking) and the
// PK-kill event (gifts at kill steps).
#include <exception>
#include <stdexcept>

#include "entities/player.h"
#include "events/event_gifts.h"
#include "events/event_settings.h"
#include "foundation/item.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "server/db/shared_bus.h"
#include "world/spawning/spawning.h"

namespace {

// Each map name is joined with "_notice" to make the bus key it is told under, such as
// "cz_notice".
constexpr const char* kNoticeMaps[] = {"rizador", "cz", "emc", "zerararo"};
constexpr float kFirstBossAfter = 10.0f, kBossEvery = 240.0f;

void WriteNotices(const std::string& key) {
    for (const char* map : kNoticeMaps) SharedBus::Current().Write(std::string(map) + "_notice", key);
}

std::string RankLine(std::size_t place, const std::string& name, std::int32_t points) {
    return "\n " + std::to_string(place) + "-) " + name + "\t-\t" + std::to_string(points);
}

void GiveChest(Player& p, const char* chest, std::int32_t amount) {
    Item item(ScriptableItem::GetItem(std::string(chest)));
    EventGifts::Give(p, item, amount, "PK event");
}

}  // namespace

// Starting twice is harmless to the boss timer: the old one is cancelled by name before the new
// one is set, so bosses don't come at double rate.
void EventSettings::StartPKEvent() {
    pk.IsPKEventActive = true;
    CloseMobs();
    WriteNotices("pk_event_has_started");
    Cancel("SpawnPkBoss");
    Repeat(kFirstBossAfter, kBossEvery, [this] { SpawnPkBoss(); }, "SpawnPkBoss");
    ResetPlayerCounts();
}

// Ends the event and hands out the chests. The ranking has to be read before ResetPlayerCounts at
// the end.
void EventSettings::StopPKEvent() {
    pk.IsPKEventActive = false;
    OpenMobs();
    Cancel("SpawnPkBoss");
    SharedBus::Current().Write("cz_notice", "pk_event_has_ended");

    const std::vector<OrderedCounter::Entry> ranking = kills.PKPlayerNPCount.Ranked();
    std::vector<Player*> human, vazez;  // online players only, in ranking order
    // Nation 1 goes to one list and all other nations to the second. Offline players are skipped,
    // so the places move up: if a nation's best is offline, its next online player takes index 0.
    for (const auto& [name, points] : ranking)
        if (Player* p = Player::FindOnline(name)) (p->nation.Get() == 1 ? human : vazez).push_back(p);
    for (const std::vector<Player*>* list : {&human, &vazez})
        for (std::size_t i = 0; i < list->size() && i < 50; ++i) {
            Player& p = *(*list)[i];
            // Caught per player, so one failed hand-out is logged and the rest still get their
            // chests.
            try {
                if (i == 0) GiveChest(p, "crack_greenChest", 1);
                if (i >= 1 && i <= 10) GiveChest(p, "crack_blueChest", 1);
                GiveChest(p, "crack_redchest", 5);
            } catch (const std::exception& e) {
                Log::Error("PK event chests of " + p.entityName() + ": " + e.what());
            }
        }

    std::string text;
    for (std::size_t i = 1; i <= 10 && i < ranking.size(); ++i)
        if (Player::FindOnline(ranking[i].first)) text += RankLine(i, ranking[i].first, ranking[i].second);
    if (!Player::onlinePlayersList().empty()) {
        if (auto& chat = EventHooks::Current().NoticeOnlyChat) chat(text);
    }
    std::string all;
    for (std::size_t i = 0; i < ranking.size(); ++i) all += RankLine(i, ranking[i].first, ranking[i].second);
    Log::Info("PK event ranking:" + all);
    ResetPlayerCounts();
}

// Returns nullptr after logging when the name is empty or has no template, so callers must check
// the result before using it.
SceneObject* EventSettings::Spawn(const std::string& spawnMonster, Vector3 spawnPos) {
    if (spawnMonster.empty() || !Scene::TemplateExists(spawnMonster)) {
        Log::Error("no monster template \"" + spawnMonster + "\" to spawn");
        return nullptr;
    }
    SceneObject& o = Scene::Instantiate(spawnMonster, spawnPos, Quaternion::identity);
    o.SetName(spawnMonster);
    SpawnNetworked(o);
    return &o;
}

SceneObject* EventSettings::SpawnPkBoss() {
    // Scatters the boss over a flat disc around the centre, with the circle's y used as z and the
    // centre's height kept. For a radius of 20, the point (0.5, -0.25) puts it 10 along x and -5
    // along z.
    Vector2 r = Random::insideUnitCircle() * static_cast<float>(pk.PKSpawnRadius);
    const Vector3 c = pk.PKBowlCenter;
    return Spawn(pk.PKSpawnBoss, {c.x + r.x, c.y, c.z + r.y});
}

// --- the PK-kill event ---

void EventSettings::AddKilltoPkKillEvent(Player& player) {
    if (!pkKill.IsPKKillEventActive) return;
    // A player not yet in the map starts at 0, so the first kill counts as 1.
    const std::int32_t count = ++pkKill.pkKillEventPlayers[player.entityName()];
    if (count % 3 == 0) ChatLogOnly(player, "pk_kill_event > " + std::to_string(count) + " kill_text");
    // A copy: a gift's hand-out may not change the list under the loop.
    const auto gifts = pkKill.pkKillEventGiftsCount;
    // A gift comes at each multiple of its step: step 5 pays at 5, 10 and 15 kills, and at 10 a
    // gift with step 10 comes too. Testing step >= 1 first avoids a division by zero.
    for (const auto& [gift, step] : gifts)
        if (step >= 1 && count % step == 0) GivePKKillEventGiftsToPlayer(player, gift);
}

void EventSettings::GivePKKillEventGiftsToPlayer(Player& player, const std::string& gift) {
    auto it = pkKill.pkKillEventGifts.find(gift);
    // The caller loops over a copy of the steps, so a gift can be gone from the amounts by now; it
    // is then skipped.
    if (it == pkKill.pkKillEventGifts.end()) return;
    const ScriptableItem& def = ScriptableItem::GetItem(gift);
    Item item(def);
    std::int32_t pieces = it->second;
    // The stored number means two things. A 7 gives one piece at upgrade level 7 if the item is
    // upgradable, else 7 pieces.
    if (def.IsUpgradable) {
        item.arti = it->second;
        pieces = 1;
    }
    item.IdentifyID = Utils::RandomIdenfier(7);
    EventGifts::Give(player, item, pieces, "PK-kill event");
    ChatLog(player, 0, def.name);
}

// Registers a gift in two places, its kill step in a list and its amount in a map by name. All
// checks come before either is changed, so a throw leaves both as they were.
void EventSettings::AddGiftOnPKKillEvent(const std::string& gift, std::int32_t killCount, std::int32_t amount) {
    // The map holds one amount per name, so a second entry for the same gift would overwrite the
    // amount of the first.
    for (const auto& [name, step] : pkKill.pkKillEventGiftsCount)
        if (name == gift) throw std::invalid_argument(gift + " is a PK-kill gift already");
    if (amount < 1) throw std::invalid_argument("a PK-kill gift needs an amount of at least 1");
    // The item code holds upgrade levels up to 999.
    if (ScriptableItem::GetItem(gift).IsUpgradable && amount > 999)
        throw std::invalid_argument("upgrade level " + std::to_string(amount) + " is out of range");
    pkKill.pkKillEventGiftsCount.emplace_back(gift, killCount);
    pkKill.pkKillEventGifts[gift] = amount;
}

// Both containers have to lose the gift, or the list would keep a step without an amount. An
// unknown name changes nothing.
void EventSettings::RemoveGiftOnPKKillEvent(const std::string& gift) {
    std::erase_if(pkKill.pkKillEventGiftsCount, [&](const auto& g) { return g.first == gift; });
    pkKill.pkKillEventGifts.erase(gift);
}

void EventSettings::ClearPKKillEventGifts() {
    pkKill.pkKillEventGiftsCount.clear();
    pkKill.pkKillEventGifts.clear();
}

std::string EventSettings::PKKillEventGiftList() const {
    std::string text = "Hediyeler: \n";
    for (const auto& [gift, step] : pkKill.pkKillEventGiftsCount) {
        auto amount = pkKill.pkKillEventGifts.find(gift);
        // A step without an amount is shown as 0; find is used because operator[] would insert and
        // can't be called in a const method.
        text += "Hediye: " + gift + " - Hediye Sayacı: " + std::to_string(step) + " - Hediye Sayısı: " +
                std::to_string(amount == pkKill.pkKillEventGifts.end() ? 0 : amount->second) + "\n";
    }
    return text;
}

// fromGm changes only the notice. Kill counts start again from zero, while the gifts set up
// earlier stay.
void EventSettings::StartPKKillEvent(bool fromGm) {
    WriteNotices(fromGm ? "pk_kill_has_started_averd_gah" : "pk_kill_event_has_started");
    pkKill.IsPKKillEventActive = true;
    ResetPKKillEvent();
}

// The counts and gifts remain after the stop; AddKilltoPkKillEvent ignores kills until the next
// start, which clears the counts.
void EventSettings::StopPKKillEvent() { pkKill.IsPKKillEventActive = false; }

void EventSettings::ResetPKKillEvent() { pkKill.pkKillEventPlayers.clear(); }
