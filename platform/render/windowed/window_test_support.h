/*
 * A test names a widget, its screen rectangle gives a point, the point becomes window coordinates,
 * and an SDL event is queued and then taken up by stepping the frame loop. Mouse only queues its
 * event, while Tap, Type and Key also step frames of 0.02 s, so a test can check the effect on
 * return. The fixture has to open the window first, because the coordinates and the event's window
 * id come from SDL's current OpenGL window.
 */
#pragma once
// Drives the windowed client as a person does: SDL events at a widget's place on the window,
// typed text, then frames; and reads the drawn frame inside named rectangles.
#include <SDL.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/nav/navmesh.h"
#include "platform/physics/physics.h"
#include "platform/presentation/presentation.h"
#include "platform/render/window.h"
#include "platform/ui/event_system.h"
#include "platform/ui/widgets.h"

namespace WindowTest {

struct Rgb {
    int r, g, b;
};

// Nothing is checked here, so x and y must lie inside the image. In an image 540 high, y = 0 reads
// row 539 and y = 539 reads row 0.
inline Rgb PixelAt(const RgbaImage& img, int x, int y) {
    // Screen points have their origin at the lower left; the image's first row is the top.
    int row = img.height - 1 - y;
    const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(row) * img.width + static_cast<std::size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
}

// The share of the pixels inside the rectangle that pass the test.
inline double Share(const RgbaImage& img, ScreenRect r, const std::function<bool(Rgb)>& test) {
    // Clipping to the image keeps PixelAt in range when the rectangle is partly off the screen.
    int x0 = std::max(0, static_cast<int>(r.x)), y0 = std::max(0, static_cast<int>(r.y));
    int x1 = std::min(img.width, static_cast<int>(r.x + r.width)), y1 = std::min(img.height, static_cast<int>(r.y + r.height));
    int hits = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            ++all;
            hits += test(PixelAt(img, x, y)) ? 1 : 0;
        }
    // A rectangle with no pixel inside the image gives 0 instead of a division by zero.
    return all ? static_cast<double>(hits) / all : 0.0;
}

inline ScreenRect Inset(ScreenRect r, float by) { return {r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by}; }

inline ScreenRect RectOf(const std::string& name) {
    SceneObject* o = Scene::Find(name);
    // Throwing with the name makes a misspelt widget fail the test readably instead of through a
    // null pointer.
    if (!o) throw std::runtime_error("no object " + name);
    return o->GetComponent<RectTransform>()->screenRect();
}

// Window coordinates of a screen point (the window has its origin at the upper left).
inline SDL_Point ToWindow(Vector2 p) {
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    int ww = 1, wh = 1;
    SDL_GetWindowSize(w, &ww, &wh);
    // Scales and flips: with a 1920 x 1080 screen in a 960 x 540 window, (200, 1080) becomes (100,
    // 0).
    return {static_cast<int>(p.x * static_cast<float>(ww) / static_cast<float>(Screen::width())),
            static_cast<int>(static_cast<float>(wh) - p.y * static_cast<float>(wh) / static_cast<float>(Screen::height()))};
}
inline void Mouse(Uint32 type, Vector2 at, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Point w = ToWindow(at);
    SDL_Event e{};
    e.type = type;
    // SDL_Event is a union whose motion and button forms keep windowID in the same place, so this
    // serves both kinds.
    e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = w.x;
        e.motion.y = w.y;
    } else {
        e.button.button = button;
        e.button.x = w.x;
        e.button.y = w.y;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    SDL_PushEvent(&e);
}
inline void Tap(Vector2 at) {
    Mouse(SDL_MOUSEMOTION, at);
    Mouse(SDL_MOUSEBUTTONDOWN, at);
    // The press gets a frame of its own, so press and release are not handled in the same one.
    FrameLoop::Step(0.02);
    Mouse(SDL_MOUSEBUTTONUP, at);
    FrameLoop::Step(0.02);
}
inline void TapWidget(const std::string& name) {
    ScreenRect r = RectOf(name);
    Tap({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
}
inline void Type(const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event's text buffer has a fixed size; longer text is cut, so it needs several calls.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
    SDL_PushEvent(&e);
    FrameLoop::Step(0.02);
}
inline void Key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
    FrameLoop::Step(0.02);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    FrameLoop::Step(0.02);
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        Input::ResetForTests();
        Screen::ResetForTests();
        EventSystem::ResetForTests();
        QualitySettings::ResetForTests();
        AudioListener::ResetForTests();
        RegisterUIComponents();
        RegisterPresentationComponents();
        Physics::RegisterComponents();
        NavMesh::RegisterComponents();
        // Runs after the resets and before the window exists, so a derived fixture can still
        // change options_ here.
        BeforeOpen();
        if (!Window::Open(WindowMode::Windowed, options_)) GTEST_SKIP() << "no OpenGL window here: " << Window::lastError();
        Scene::LoadSceneNow("windowtest");
        FrameLoop::StepFrames(2, 0.02);
    }
    void TearDown() override { Window::Close(); }
    virtual void BeforeOpen() {}

    RgbaImage Frame() {
        // Without this step the capture would miss whatever changed since the last frame.
        FrameLoop::Step(0.02);
        return Window::Capture();
    }

    WindowOptions options_{960, 540, "window test", false};
};

}  // namespace WindowTest
