#pragma once
// Fair play on the map server and the client: the speed check, the item-add trap, the
// self-ban request of an expired captcha, the jail flag and the release from jail.
#include <cstdint>
#include <string>

#include "platform/engine/routine.h"
#include "platform/engine/scene_object.h"

class Player;

namespace FairPlay {

// Seconds between two speed reports of an honest client, and the mean below which a window
// counts as fast.
constexpr float kReportPeriod = 5.0f;
constexpr float kFastMean = 4.6f;
constexpr int32_t kFlagsBeforeNotice = 4;

// Server bodies.
void CmdControlTime(Player& p);
void CmdItemAdd(Player& p);
void CmdBanPlayer(Player& p, const std::string& days);
void CmdExitFromJail(Player& p);
// The waiting part of the release: cancels the jail quests one after the other, then sends
// the character to town and deletes its jail rows.
Routine ExitFromJail(Player& p);

}  // namespace FairPlay

// The client's speed report: on the local player only, every 5 s (first after 5 s), and the
// frame-time sum the server's time test compares with.
class TimeTest : public Component {
public:
    float zaman = 0;
    void Update() override;
};

class FairPlayClient : public Component {
public:
    void Start() override;
    // One report unless a market stall is open.
    void ControlTime();
    int32_t reportsSent = 0;
};

void RegisterFairPlay();
