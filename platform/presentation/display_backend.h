#pragma once
// Where the client draws, reads input and plays sound: the null backend (no window: "-nographics",
// tests, bots) or a window backend that registers itself. The client's start-up asks for one here
// and nowhere else, so the scenes never know which one runs.
#include <functional>
#include <memory>
#include <string>

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    // Opens the window (or nothing); false with the reason logged when it cannot.
    virtual bool Open(int width, int height, const std::string& title) = 0;
    // Once per frame before the game's update: feeds the platform input (events, pointer, keys).
    virtual void PollInput() = 0;
    // Once per frame after the game's update: draws the widget tree and the world.
    virtual void Present() = 0;
    virtual void Close() = 0;
    virtual const char* name() const = 0;
};

// Draws nothing and reads no device: the frame loop runs as it would with a window.
class NullDisplayBackend : public DisplayBackend {
public:
    bool Open(int, int, const std::string&) override { return true; }
    void PollInput() override {}
    void Present() override {}
    void Close() override {}
    const char* name() const override { return "none"; }
};

namespace DisplayBackends {
using Factory = std::function<std::unique_ptr<DisplayBackend>()>;
// A window backend makes itself known here (before the client starts).
void RegisterWindowFactory(Factory factory);
// The window backend when one is registered and graphics are wanted, else the null backend.
std::unique_ptr<DisplayBackend> Make(bool nographics);
void ResetForTests();
}  // namespace DisplayBackends
