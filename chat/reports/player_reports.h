#pragma once
// Player reports posted by the map server: the reporter is the calling character, a report
// follows the fee's ask (Player.CmdReportAPM), the fee is taken only once the web API took the
// report, and one report per player is in flight.
#include <cstdint>
#include <string>

#include "social/whispers.h"

class Player;

namespace PlayerReports {

inline constexpr int64_t kFee = Whispers::kReportFee;
// The longest conversation text a report carries, in UTF-16 units.
inline constexpr std::size_t kMaxConversation = 8000;
inline constexpr std::size_t kMaxField = 64;

void CmdSendPlayerReport(Player& p, bool reportPlayer, std::string reported, std::string message,
                         std::string serverName, std::string mapName, std::string location);

void Register();
void ResetForTests();

}  // namespace PlayerReports
