/*
 * Keeps one process-wide window state and drives the client's frames against it. Start empties
 * that state through Close and fills it with a backend, an atlas and a sound output, while Open
 * also hooks polling and presenting into the frame loop. At the end of a frame, sound is updated,
 * the scene is gathered into the draw list, and the backend shows it. With no backend, input and
 * drawing do nothing, but sound still advances.
 */
#include "platform/render/window.h"

#include <chrono>
#include <cstdlib>

#include "platform/engine/application.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/render/ui_atlas.h"

namespace {
struct WindowState {
    WindowMode kind = WindowMode::Headless;
    std::unique_ptr<RenderBackend> backend;
    std::unique_ptr<UiAtlas> atlas;
    std::unique_ptr<SoundOutput> sound;
    DrawList list;
    FrameStats stats;
    std::string error;
    std::vector<FrameLoop::HookId> hooks;
    std::string capturePath;
    int captureFrame = -1;
};
// Built on first use, so the getters also work before Start has run.
WindowState& W() {
    static WindowState w;
    return w;
}
double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

void Window::Present() {
    WindowState& w = W();
    if (w.sound) w.sound->Update();
    if (!w.backend) return;
    Window::RenderNow();
    // The test is >= so that a frame number already passed is still taken: asked for 5 at count 9,
    // the next Present writes it. The request is dropped even when writing fails, so an error is
    // logged once.
    if (w.captureFrame >= 0 && Time::frameCount() >= w.captureFrame) {
        try {
            WritePng(w.capturePath, w.backend->ReadFrame());
            Log::Info("screenshot written to " + w.capturePath);
        } catch (const std::exception& e) {
            Log::Error(std::string("screenshot failed: ") + e.what());
        }
        w.captureFrame = -1;
    }
}

void Window::PollInput() {
    if (W().backend) W().backend->PumpEvents();
}

bool Window::Open(WindowMode kind, const WindowOptions& options) {
    // Start must run before the hooks are added, because its Close removes those already in the
    // list. They are added even after a failed start, so sound keeps advancing headless.
    bool ok = Start(kind, options);
    WindowState& w = W();
    // Events before Input reads the frame (order -1000); drawing after everything else.
    w.hooks.push_back(FrameLoop::AddHook(FramePhase::EarlyUpdate, [] { Window::PollInput(); }, -2000));
    w.hooks.push_back(FrameLoop::AddHook(FramePhase::FrameEnd, [] { Window::Present(); }, 1000));
    return ok;
}

bool Window::Start(WindowMode kind, const WindowOptions& options) {
    Close();
    WindowState& w = W();
    w.error.clear();
    bool ok = true;
    if (kind == WindowMode::Windowed) {
        w.backend = MakeSdlGlBackend(options, w.error);
        if (!w.backend) {
            Log::Warning("no window: " + w.error + "; running without graphics");
            ok = false;
        }
    }
    // The mode follows the backend actually obtained, not the one asked for.
    w.kind = w.backend ? WindowMode::Windowed : WindowMode::Headless;
    if (w.backend) {
        w.atlas = std::make_unique<UiAtlas>();
    }
    if (options.sound && w.backend) {
        std::string err;
        w.sound = MakeMixerSoundOutput(err);
        if (!w.sound) Log::Warning("no sound: " + err);
    }
    if (!w.sound) w.sound = MakeRecordingSoundOutput();
    // Input's own frame hook must exist before ours first runs, or the first frame's events
    // would be read a frame late; typing nothing installs it.
    Input::TypeText("");
    return ok;
}

void Window::Close() {
    WindowState& w = W();
    for (auto id : w.hooks) FrameLoop::RemoveHook(id);
    w.hooks.clear();
    w.sound.reset();
    w.backend.reset();
    w.atlas.reset();
    w.list.Clear();
    w.kind = WindowMode::Headless;
    w.captureFrame = -1;
}

WindowMode Window::mode() { return W().kind; }
const std::string& Window::lastError() { return W().error; }

void Window::ApplyScreenshotSwitches() {
    auto path = Application::ArgValue("-screenshot");
    if (!path) return;
    int frame = 1;
    // Text that is no number gives 0 and negatives are raised to 0, since -1 means that no capture
    // is pending.
    if (auto f = Application::ArgValue("-screenshotFrame")) frame = std::max(0, std::atoi(f->c_str()));
    CaptureAtFrame(*path, frame);
}

void Window::RenderNow() {
    WindowState& w = W();
    if (!w.backend) return;
    auto t0 = std::chrono::steady_clock::now();
    BuildDrawList(w.list, *w.atlas);
    auto t1 = std::chrono::steady_clock::now();
    FrameStats s;
    w.backend->Present(w.list, *w.atlas, s);
    s.gatherMs = Ms(t1 - t0);
    s.drawCalls = w.list.DrawCalls();
    s.worldObjects = w.list.WorldObjectCount();
    s.uiVertices = static_cast<int>(w.list.ui.size());
    w.stats = s;
}

RgbaImage Window::Capture() { return W().backend ? W().backend->ReadFrame() : RgbaImage{}; }

void Window::CaptureAtFrame(std::string path, int frame) {
    W().capturePath = std::move(path);
    W().captureFrame = frame;
}

const DrawList& Window::lastDrawList() { return W().list; }
FrameStats Window::lastStats() { return W().stats; }

UiAtlas& Window::atlas() {
    // Headless runs get their atlas here on demand; Close destroys it, so a reference must not be
    // kept across Close or Start.
    if (!W().atlas) W().atlas = std::make_unique<UiAtlas>();
    return *W().atlas;
}

SoundOutput& Window::sound() {
    if (!W().sound) W().sound = MakeRecordingSoundOutput();
    return *W().sound;
}
