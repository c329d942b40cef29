#pragma once
// The client's window: the one entry point through which start-up chooses how the game is
// shown. The windowed backend opens an SDL2 window with an OpenGL 3.3 core context, turns its
// events into Input and Screen, draws each frame from the scene (the world from the
// presentation state, the HUD from the widget tree) and plays the scene's sounds through
// SDL2_mixer. The null backend ("-nographics", tests, bots) draws nothing and records the
// sounds; the frame loop is the same for both. Game code never sees SDL or OpenGL.
#include <memory>
#include <string>

#include "platform/render/draw_list.h"
#include "platform/render/png_file.h"
#include "platform/render/sound_output.h"

enum class WindowMode { Headless, Windowed };

struct WindowOptions {
    int width = 1280, height = 720;
    std::string title = "game";
    bool sound = true;  // open the audio device (else sounds are only recorded)
};

struct FrameStats {
    int drawCalls = 0;
    int worldObjects = 0;
    int uiVertices = 0;
    double gatherMs = 0;  // scene walk: world instances, HUD layout into vertices
    double submitMs = 0;  // uploads and draw calls
    double rasterMs = 0;  // waiting for the rasteriser to finish (software GL: its own time)
};

// What a windowed backend does; the SDL/OpenGL one lives in sdl_window.cpp.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    // Reads window events into Input and Screen; before the frame reads input.
    virtual void PumpEvents() = 0;
    // Draws the list and shows it.
    virtual void Present(const DrawList& list, UiAtlas& atlas, FrameStats& stats) = 0;
    // The frame last drawn, at the render size (Screen's pixels), top row first.
    virtual RgbaImage ReadFrame() = 0;
};

class Window {
public:
    // Starts the backend. A window that cannot be made leaves it headless, logs why and
    // returns false. Starting again closes the previous one first.
    static bool Start(WindowMode mode, const WindowOptions& options = {});
    // Start, and hook it into the frame loop: events first in the frame, drawing and sound at
    // its end (tests and tools; the client's start-up calls PollInput and Present itself).
    static bool Open(WindowMode mode, const WindowOptions& options = {});
    static void Close();
    static WindowMode mode();
    static bool windowed() { return mode() == WindowMode::Windowed; }
    static const std::string& lastError();
    // Window events into Input and Screen; before Input reads the frame.
    static void PollInput();
    // Sound, then the frame drawn and shown, then a due screenshot.
    static void Present();
    // Reads the switches "-screenshot FILE" and "-screenshotFrame N" (default 1).
    static void ApplyScreenshotSwitches();

    // Draws the scene as it stands now, outside the frame loop (tests, tools).
    static void RenderNow();
    static RgbaImage Capture();
    // Writes the frame drawn at the end of frame number `frame` (Time::frameCount) to a PNG.
    static void CaptureAtFrame(std::string path, int frame);
    static const DrawList& lastDrawList();
    static FrameStats lastStats();
    static UiAtlas& atlas();
    static SoundOutput& sound();
};

// Made by sdl_window.cpp; nullptr with the reason when no window or GL context opens.
std::unique_ptr<RenderBackend> MakeSdlGlBackend(const WindowOptions& options, std::string& error);
bool SdlVideoAvailable();
