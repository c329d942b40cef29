/*
 * Adapts the static Window calls to the client's display interface and registers a factory that
 * yields null when no video driver is available.
 */
#include "platform/render/window_display.h"

#include "platform/presentation/display_backend.h"
#include "platform/render/window.h"

namespace {
class WindowDisplay : public DisplayBackend {
public:
    bool Open(int width, int height, const std::string& title) override {
        bool ok = Window::Start(WindowMode::Windowed, {width, height, title, true});
        // Only after Start, whose Close would cancel a capture requested earlier.
        if (ok) Window::ApplyScreenshotSwitches();
        return ok;
    }
    void PollInput() override { Window::PollInput(); }
    void Present() override { Window::Present(); }
    void Close() override { Window::Close(); }
    const char* name() const override { return "window"; }
};
}  // namespace

void RegisterWindowDisplay() {
    DisplayBackends::RegisterWindowFactory([]() -> std::unique_ptr<DisplayBackend> {
        if (!SdlVideoAvailable()) return nullptr;
        return std::make_unique<WindowDisplay>();
    });
}
