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

// Game time of the current frame. All values are fixed for the whole frame (read at
// its start); inside FixedUpdate, time() and deltaTime() give the fixed-step values.
class Time {
public:
    static float time();                 // game time (scaled) at the start of this frame
    static double timeAsDouble();
    static float deltaTime();            // scaled seconds since the previous frame
    static float unscaledTime();         // unscaled seconds since start-up, at frame start
    static double unscaledTimeAsDouble();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();       // the fixed simulation step, default 0.02 s
    static void SetFixedDeltaTime(float seconds);  // throws std::invalid_argument unless > 0
    static float fixedTime();            // game time of the latest fixed step
    static float timeScale();            // default 1
    static void SetTimeScale(float scale);
    static int frameCount();             // frames started so far; 1 during the first frame
    static float realtimeSinceStartup(); // live reading of the clock, not fixed per frame
    static double realtimeSinceStartupAsDouble();
    static std::chrono::system_clock::time_point UtcNow();  // from the current clock
    static bool inFixedTimeStep();

    // The clock the loop reads. The real clock is the default.
    static Clock& clock();
    // Installs a fresh manual clock at 0 and restarts the game clocks at 0.
    static ManualClock& UseManualClock();
    static void UseRealClock();
};
