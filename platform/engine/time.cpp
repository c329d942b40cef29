#include "platform/engine/time.h"

#include <stdexcept>

#include "platform/engine/engine_world.h"

double RealClock::Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point RealClock::WallNow() { return std::chrono::system_clock::now(); }

std::chrono::system_clock::time_point ManualClock::WallNow() {
    return wallAtZero_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::duration<double>(seconds_));
}

namespace {
EngineWorld& W() { return EngineWorld::Get(); }
}  // namespace

float Time::time() { return static_cast<float>(timeAsDouble()); }
double Time::timeAsDouble() { return W().inFixed ? W().fixedTime : W().gameTime; }
float Time::deltaTime() { return W().inFixed ? W().fixedDeltaTime : W().deltaTime; }
float Time::unscaledTime() { return static_cast<float>(W().unscaledTime); }
double Time::unscaledTimeAsDouble() { return W().unscaledTime; }
float Time::unscaledDeltaTime() { return W().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return W().fixedDeltaTime; }
void Time::SetFixedDeltaTime(float seconds) {
    if (!(seconds > 0.0f)) throw std::invalid_argument("fixedDeltaTime must be greater than 0");
    W().fixedDeltaTime = seconds;
}
float Time::fixedTime() { return static_cast<float>(W().fixedTime); }
float Time::timeScale() { return W().timeScale; }
void Time::SetTimeScale(float scale) {
    if (!(scale >= 0.0f)) throw std::invalid_argument("timeScale must not be negative");
    W().timeScale = scale;
}
int Time::frameCount() { return W().frameCount; }
float Time::realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
double Time::realtimeSinceStartupAsDouble() { return W().clock->Seconds() - W().startSeconds; }
std::chrono::system_clock::time_point Time::UtcNow() { return W().clock->WallNow(); }
bool Time::inFixedTimeStep() { return W().inFixed; }
Clock& Time::clock() { return *W().clock; }

namespace {
void RestartClocks(EngineWorld& w) {
    w.startSeconds = w.clock->Seconds();
    w.lastFrameStart = w.startSeconds;
    w.gameTime = 0.0;
    w.unscaledTime = 0.0;
    w.deltaTime = 0.0f;
    w.unscaledDeltaTime = 0.0f;
    w.fixedTime = 0.0;
    w.frameCount = 0;
    w.inFixed = false;
}
}  // namespace

ManualClock& Time::UseManualClock() {
    auto clock = std::make_unique<ManualClock>();
    ManualClock& ref = *clock;
    W().clock = std::move(clock);
    RestartClocks(W());
    return ref;
}

void Time::UseRealClock() {
    W().clock = std::make_unique<RealClock>();
    RestartClocks(W());
}
