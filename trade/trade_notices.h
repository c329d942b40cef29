#pragma once
// Answers of the trade and stall commands to one client.
#include <string>

class Player;

namespace TradeNotices {
// PlayerScripts.TargetShowPopupMessage with a language key (also kept in the call trace).
void Popup(Player& to, const std::string& key);
// Chat.TargetAddLogOnlyMessage: one plain line in the client's log.
void LogLine(Player& to, const std::string& text);
}  // namespace TradeNotices
