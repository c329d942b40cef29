/*
 * Leads each player through a maze of gates in which one gate per stage is right, drawn afresh on
 * entry. Gate triggers on the server report to EnteredGate, which compares them with the player's
 * stored route and progress, both kept by name. A wrong gate sends the player back to the start,
 * while the final gate trades ten seals for a ticket and queues the player for the periodic trip
 * home.
 */
#include "events/dungeons/path_of_truth.h"

#include <nlohmann/json.hpp>

#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "events/dungeons/dungeon_common.h"
#include "events/dungeons/dungeons.h"
#include "events/dungeons/scene_points.h"
#include "foundation/definition_json.h"
#include "items/inventory.h"
#include "items/item_services.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "world/travel/travel.h"

namespace {
constexpr const char* kSeal = "gorev_lotteryTicketSeal";
constexpr const char* kTicket = "gorev_lotteryTicket";
}  // namespace

// The collider may sit on a child object, so the player is looked up on the root; the result is
// null for anything else.
Player* PlayerOfCollider(Collider& other) {
    return other.sceneObject().transform().root().sceneObject().GetComponent<Player>();
}

PathOfTruth::PathOfTruth(const nlohmann::json& j) { startPosition = Points::Read(j, "startPosition"); }

void PathOfTruth::Start() { Repeat(10.0f, 10.0f, [this] { ControlPlayers(); }, "ControlPlayers"); }

// Entering again draws a new route and resets progress. The loop needs kGates to hold at least six
// entries, one per stage of the route.
void PathOfTruth::AddPlayerToEvent(Player& p) {
    StartPointOf(p) = startPosition;
    Travel::TeleportPlayer(p, startPosition);
    Dungeon::SetPvp(p, PVPTYPE::NOPVP);
    p.inPathOfTruth = true;
    std::array<std::int32_t, 6> right{};
    for (std::size_t s = 0; s < right.size(); ++s) right[s] = Random::Range(0, kGates[s]);
    StagesForPlayers[p.entityName()] = right;
    NextStage[p.entityName()] = 0;
    Dungeon::Popup(p, "welcome_to_pot");
}

void PathOfTruth::EnteredGate(Player& p, std::int32_t Stage, std::int32_t Gate) {
    const std::string name = p.entityName();
    auto it = StagesForPlayers.find(name);
    if (Stage == kFinalStage) {
        if (it == StagesForPlayers.end()) return;
        if (NextStage[name] != kFinalStage) {
            // Reached without passing every stage: a wrong way like any other.
            NextStage[name] = 0;
            Travel::TeleportPlayer(p, startPosition);
            return;
        }
        // A full bag keeps its seals and the finished path: with room made, the final gate pays.
        if (Inventory::InventoryCount(p, kSeal) >= 10 && !Dungeon::RoomForOne(p, kTicket)) return;
        // The path is erased before the payout, so touching the final gate again finds no route
        // and pays nothing.
        StagesForPlayers.erase(it);
        NextStage.erase(name);
        p.inPathOfTruth = false;
        if (Inventory::InventoryCount(p, kSeal) < 10) return;
        if (!Inventory::InventoryDecrease(p, kSeal, 10)) return;
        if (p.scripts) p.scripts->GiveItemWithName(kTicket, 1, 0);
        if (auto& log = EntityHooks::Current().ChatTargetAddLog) log(p, 0, kTicket, "");
        // The trip home is left to ControlPlayers, which runs every ten seconds.
        RemovingPlayers.emplace_back(p);
        Dungeon::Popup(p, "you_earned_lottery_ticket");
        return;
    }
    if (it == StagesForPlayers.end() || Stage < 0 || Stage >= kFinalStage) return;
    std::int32_t& next = NextStage[name];
    // With stage 2 next and its right gate 1, gate 1 moves progress to 3. Any other gate, even one
    // already passed, resets it to 0.
    if (Stage == next && Gate == it->second[Stage]) {
        ++next;
        return;
    }
    // Only progress is reset; the route stays, so a player can learn it by trial.
    next = 0;
    Travel::TeleportPlayer(p, startPosition);
}

void PathOfTruth::ControlPlayers() {
    // Taking the list over first means players queued during the teleports wait for the next run
    // instead of disturbing this loop.
    auto removing = std::move(RemovingPlayers);
    RemovingPlayers.clear();
    for (const auto& h : removing)
        if (Player* p = h.Get()) Travel::TeleportHomeMap(*p);
}

POT_Gate::POT_Gate(const nlohmann::json& j) {
    ReadField(j, "stage", stage);
    ReadField(j, "Gate", Gate);
}

void POT_Gate::OnTriggerEnter(Collider& other) {
    // Routes and progress are kept by the server, so triggers on a client are ignored.
    if (!NetSide::serverActive) return;
    Player* p = PlayerOfCollider(other);
    if (!p) return;
    // Looked up on the first player contact and then kept; while none is found, each contact tries
    // again.
    if (!pot) pot = Scene::FindComponent<PathOfTruth>();
    if (pot) pot->EnteredGate(*p, stage, Gate);
}

namespace PathOfTruthCalls {

void CmdTeleportPathOfTruth(Player& p) {
    if (ItemServices::Settings().PathOfTruthActive != 1) return Dungeon::Popup(p, "not_active_atm");
    // At least ten seals are required here, the number the final gate takes, and that gate counts
    // them again.
    if (Inventory::InventoryCount(p, kSeal) <= 9) return Dungeon::Popup(p, "need_lottery_ticket_seal");
    if (!Dungeon::EnterWithItem(p, kSeal, 0, Dungeon::kPathOfTruth)) return;
    Travel::TargetTeleportTo(p, Dungeon::kZone);
}

}  // namespace PathOfTruthCalls
