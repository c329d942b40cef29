// The client's frame in a window with 300 objects in view and the HUD open (the window test
// scene and its canvas): the game update, the scene walk that builds the world's instances and
// lays out the HUD into vertices, and the uploads and draw calls. The software rasteriser's own
// time (waiting for llvmpipe to finish) is reported apart as raster_ms, and the draw calls of a
// frame as draw_calls (hud_draws of them for the HUD). Runs under SDL's offscreen video driver
// where no display is; skipped when no OpenGL context can be made.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/nav/navmesh.h"
#include "platform/physics/physics.h"
#include "platform/presentation/presentation.h"
#include "platform/render/window.h"
#include "platform/ui/event_system.h"
#include "platform/ui/widgets.h"

namespace {

void BM_WindowFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Engine::ResetForTests();
    Input::ResetForTests();
    EventSystem::ResetForTests();
    RegisterUIComponents();
    RegisterPresentationComponents();
    Physics::RegisterComponents();
    NavMesh::RegisterComponents();
    if (!Window::Start(WindowMode::Windowed, {1280, 720, "bench", false})) {
        state.SkipWithError(("no OpenGL window: " + Window::lastError()).c_str());
        return;
    }
    Scene::LoadSceneNow("windowtest");
    const char* meshes[] = {"Capsule", "Cube", "Sphere"};
    for (int i = 0; i < 300; ++i) {
        float x = static_cast<float>(i % 20) * 1.6f - 16.0f, z = static_cast<float>(i / 20) * 1.6f + 2.0f;
        Scene::CreateFromJson({{"name", "Mob" + std::to_string(i)},
                               {"transform", {{"position", {x, 0.6f, z}}, {"scale", {0.6f, 0.6f, 0.6f}}}},
                               {"components", {{{"type", "Renderer"}, {"mesh", meshes[i % 3]}, {"materials", {{{"color", {0.2f + 0.002f * static_cast<float>(i), 0.4f, 0.6f, 1.0f}}}}}}}}});
    }
    FrameLoop::StepFrames(3, 0.016);
    double update = 0, gather = 0, submit = 0, raster = 0;
    int draws = 0, hudDraws = 0, objects = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        FrameLoop::Step(0.016);
        auto t1 = std::chrono::steady_clock::now();
        Window::RenderNow();
        FrameStats s = Window::lastStats();
        update += std::chrono::duration<double, std::milli>(t1 - t0).count();
        gather += s.gatherMs;
        submit += s.submitMs;
        raster += s.rasterMs;
        draws = s.drawCalls;
        objects = s.worldObjects;
        hudDraws = static_cast<int>(Window::lastDrawList().uiBatches.size());
    }
    double n = static_cast<double>(state.iterations());
    state.counters["update_ms"] = update / n;
    state.counters["gather_ms"] = gather / n;
    state.counters["submit_ms"] = submit / n;
    state.counters["cpu_ms"] = (update + gather + submit) / n;
    state.counters["raster_ms"] = raster / n;
    state.counters["draw_calls"] = draws;
    state.counters["hud_draws"] = hudDraws;
    state.counters["world_objects"] = objects;
    Window::Close();
}
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
