#pragma once
#include <chrono>
#include <memory>

// The clocks of the frame loop. The loop reads one Clock at the start of every
// frame; tests install a ManualClock and move it by hand, so every timer and
// routine runs deterministically.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds since an arbitrary start.
    virtual double Seconds() = 0;
    // Wall-clock instant (UTC).
    virtual std::chrono::system_clock::time_point WallNow() = 0;
};

class RealClock : public Clock {
public:
    double Seconds() override;
    std::chrono::system_clock::time_point WallNow() override;
};

// Moves only when told. Its wall clock starts at a fixed instant
// (2024-01-01 00:00:00 UTC unless SetWall is called) and moves with Advance.
class ManualClock : public Clock {
public:
    double Seconds() override { return seconds_; }
    std::chrono::system_clock::time_point WallNow() override;
    void Set(double seconds) { seconds_ = seconds; }
    void Advance(double seconds) { seconds_ += seconds; }
    void SetWall(std::chrono::system_clock::time_point wallAtZero) { wallAtZero_ = wallAtZero; }

private:
    double seconds_ = 0.0;
    std::chrono::system_clock::time_point wallAtZero_ = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
};

namespace engine_detail {
// The frame's clocks, set by the frame loop. Per-object code asks for them many times a frame,
// so the getters below read them inline.
struct FrameClocks {
    double gameTime = 0.0;
    double unscaledTime = 0.0;
    double fixedTime = 0.0;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    int frameCount = 0;
    bool inFixed = false;
};
inline constinit FrameClocks frameClocks;
}  // namespace engine_detail

// Game time of the current frame. All values are fixed for the whole frame (read at
// its start); inside FixedUpdate, time() and deltaTime() give the fixed-step values.
class Time {
public:
    // game time (scaled) at the start of this frame
    static float time() { return static_cast<float>(timeAsDouble()); }
    static double timeAsDouble() { return C().inFixed ? C().fixedTime : C().gameTime; }
    // scaled seconds since the previous frame
    static float deltaTime() { return C().inFixed ? C().fixedDeltaTime : C().deltaTime; }
    // unscaled seconds since start-up, at frame start
    static float unscaledTime() { return static_cast<float>(C().unscaledTime); }
    static double unscaledTimeAsDouble() { return C().unscaledTime; }
    static float unscaledDeltaTime() { return C().unscaledDeltaTime; }
    static float fixedDeltaTime() { return C().fixedDeltaTime; }  // the fixed simulation step, default 0.02 s
    static void SetFixedDeltaTime(float seconds);  // throws std::invalid_argument unless > 0
    static float fixedTime() { return static_cast<float>(C().fixedTime); }  // game time of the latest fixed step
    static float timeScale() { return C().timeScale; }  // default 1
    static void SetTimeScale(float scale);
    static int frameCount() { return C().frameCount; }  // frames started so far; 1 during the first frame
    static float realtimeSinceStartup(); // live reading of the clock, not fixed per frame
    static double realtimeSinceStartupAsDouble();
    static std::chrono::system_clock::time_point UtcNow();  // from the current clock
    static bool inFixedTimeStep() { return C().inFixed; }

    // The clock the loop reads. The real clock is the default.
    static Clock& clock();
    // Installs a fresh manual clock at 0 and restarts the game clocks at 0.
    static ManualClock& UseManualClock();
    static void UseRealClock();

private:
    static engine_detail::FrameClocks& C() { return engine_detail::frameClocks; }
};
