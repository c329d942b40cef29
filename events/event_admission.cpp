/*
 * Decides where a player goes on arrival and whether a request to enter the Frozen Palace is
 * granted. Arrival tries the one-time bus keys first, then a return to a running event, then the
 * default teleport. The palace path shows a panel, and a later request is checked again from
 * server state before the ticket and the teleport.
 */
#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "events/event_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "server/db/database.h"
#include "server/db/shared_bus.h"

void EventSettings::IsPlayerInEvent(Player& player) {
    SharedBus& bus = SharedBus::Current();
    EventHooks& h = EventHooks::Current();
    const std::string name = player.entityName();
    // Each admission key is taken whatever it holds: a stale key never admits later.
    if (bus.Take("bdw-" + name) == "1" && bdw.BDWOpen && h.PlaceInBDW) {
        h.PlaceInBDW(*this, player);
        return;
    }
    if (bus.Take("ox-" + name) == "1" && ox.OXEtkinligiAktif && h.AddPlayerToOx) {
        h.AddPlayerToOx(*this, player);
        return;
    }
    if (bus.Take("lunar-" + name) == "1" && lunar.IsLunarEntryOpen && h.AddPlayerToLunarWar) {
        h.AddPlayerToLunarWar(*this, player);
        return;
    }
    if (h.ReturnToEvent && h.ReturnToEvent(*this, player)) return;
    if (player.GM.Get() == 2) return;
    if (h.TeleportTo) h.TeleportTo(player, 0);
}

void FrozenPalaceEntry::ShowPanel(Player& player) {
    CallTrace::Record(player.entityName(), "TargetShowEventEnteringPanel(FROZEN_PALACE)");
    // The argument order must match the client's TargetShowEventEnteringPanel: event, money,
    // points, level, text key, seconds. The points sent here only steer the button; the request
    // tests kMinMonthlyNationalPoints.
    PlayerCalls::Send(player, PlayerComp::PlayerScripts, "TargetShowEventEnteringPanel", std::string(kEvent), std::int64_t{0},
                      kShownNationalPoints, std::int64_t{kMinLevel}, std::string("frozen_palace"), kWindowSeconds);
}

bool EventSettings::RequestPlayerEnterAnEvent(Player& player, const std::string& EventName2) {
    // LastEventEntering is a deadline in Time::time() seconds: a request at exactly that moment
    // still passes, a later one is refused.
    if (Time::time() > entering.LastEventEntering) return false;
    if (EventName2 != FrozenPalaceEntry::kEvent || entering.LastEnteringEvent != EventName2) return false;
    if (player.nationalPointMounthly < FrozenPalaceEntry::kMinMonthlyNationalPoints) return false;
    if (player.level.Get() < FrozenPalaceEntry::kMinLevel) return false;
    const std::string name = player.entityName();
    // A repeated press sends the player again but writes no second ticket.
    if (Database::GetEventEntering(name, EventName2).empty())
        Database::SetEventEntering(name, EventName2, player.nation.Get(), "");
    if (auto& t = EventHooks::Current().TeleportTo) t(player, FrozenPalaceEntry::kDungeonZone);
    return true;
}
