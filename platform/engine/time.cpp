/*
 * Supplies the clock readings and the clock switching behind Time. The installed clock and its
 * start reading live in EngineWorld, while the per-frame values live in
 * engine_detail::frameClocks. Live readings go straight to the clock, and installing another one
 * restarts the frame values.
 */
#include "platform/engine/time.h"

#include <stdexcept>

#include "platform/engine/engine_world.h"

double RealClock::Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point RealClock::WallNow() { return std::chrono::system_clock::now(); }

std::chrono::system_clock::time_point ManualClock::WallNow() {
    // The cast is explicit because fractional seconds become whole system-clock ticks, dropping
    // any remainder.
    return wallAtZero_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::duration<double>(seconds_));
}

namespace {
EngineWorld& W() { return EngineWorld::Get(); }
}  // namespace

void Time::SetFixedDeltaTime(float seconds) {
    // Written as a negated comparison so that NaN is rejected too.
    if (!(seconds > 0.0f)) throw std::invalid_argument("fixedDeltaTime must be greater than 0");
    engine_detail::frameClocks.fixedDeltaTime = seconds;
}
void Time::SetTimeScale(float scale) {
    // Zero is accepted; NaN is not.
    if (!(scale >= 0.0f)) throw std::invalid_argument("timeScale must not be negative");
    engine_detail::frameClocks.timeScale = scale;
}
float Time::realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
double Time::realtimeSinceStartupAsDouble() { return W().clock->Seconds() - W().startSeconds; }
std::chrono::system_clock::time_point Time::UtcNow() { return W().clock->WallNow(); }
Clock& Time::clock() { return *W().clock; }

namespace {
// Reads w.clock, so the new clock must already be installed. fixedDeltaTime and timeScale are
// settings and keep their values.
void RestartClocks(EngineWorld& w) {
    w.startSeconds = w.clock->Seconds();
    w.lastFrameStart = w.startSeconds;
    auto& t = engine_detail::frameClocks;
    t.gameTime = 0.0;
    t.unscaledTime = 0.0;
    t.deltaTime = 0.0f;
    t.unscaledDeltaTime = 0.0f;
    t.fixedTime = 0.0;
    t.frameCount = 0;
    t.inFixed = false;
}
}  // namespace

ManualClock& Time::UseManualClock() {
    auto clock = std::make_unique<ManualClock>();
    // Taken before the move, which empties the local pointer but leaves the clock object in place.
    // Don't use the reference after another clock is installed.
    ManualClock& ref = *clock;
    W().clock = std::move(clock);
    RestartClocks(W());
    return ref;
}

void Time::UseRealClock() {
    W().clock = std::make_unique<RealClock>();
    RestartClocks(W());
}
