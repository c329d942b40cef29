/*
 * Sends popups and log lines to one client.
 */
#include "trade/trade_notices.h"

#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "items/item_services.h"

namespace TradeNotices {

void Popup(Player& to, const std::string& key) {
    // The key is part of the recorded text, so tests can count one particular popup, such as
    // TargetShowPopupMessage(already_sold).
    CallTrace::Record(to.entityName(), [&] { return "TargetShowPopupMessage(" + key + ")"; });
    PlayerCalls::Send(to, PlayerComp::PlayerScripts, "TargetShowPopupMessage", key);
}

void LogLine(Player& to, const std::string& text) { ChatLogOnly(to, text); }

}  // namespace TradeNotices
