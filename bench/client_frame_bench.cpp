// One frame of the headless client (null display backend) in the shipped rizador scene with 300
// monsters and NPCs in view, as the client's spawn handlers build them, as a share of a frame at
// 60 frames a second. The network receive of their states is measured by net_states_bench.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "client/entry/character_screen.h"
#include "client/entry/client_start.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/presentation/display_backend.h"
#include "world/feature/world_feature.h"

namespace {

void BM_ClientFrame(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("client-frame-" + std::to_string(::getpid()));
    Engine::ResetForTests();
    Log::SetSink([](LogLevel l, const std::string& t) {
        if (l == LogLevel::Error) std::fprintf(stderr, "%s\n", t.c_str());
    });
    ClientOptions o;
    o.nographics = true;
    o.dataFolder = folder.string();
    o.firstScene = "rizador";
    std::unique_ptr<DisplayBackend> backend = ClientStart::Prepare(o);
    // No map server here: the scene's game connection stays unstarted.
    if (ClientNetwork* n = ClientNetwork::Instance()) {
        n->Cancel();
        n->SetEnabled(false);
    }
    const auto& templates = WorldSpawnTemplates();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count && !templates.empty(); ++i) {
        const std::string& name = templates[static_cast<std::size_t>(i) % templates.size()].second;
        Vector3 at{110.0f + static_cast<float>(i % 20), 0, 70.0f + static_cast<float>(i / 20)};
        Scene::Instantiate(name, at, Quaternion::identity).SetActive(true);
    }
    if (Scene::FindComponents<NetworkIdentity>().size() < static_cast<std::size_t>(count)) {
        state.SkipWithError("the monster and NPC templates were not made");
        return;
    }
    const double step = 1.0 / 60.0;
    for (int i = 0; i < 120; ++i) FrameLoop::Step(step);
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        FrameLoop::Step(step);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["share_of_60fps_frame"] = total / static_cast<double>(state.iterations()) / step;
    Scene::LoadEmptyScene("");
    Engine::ResetForTests();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ClientFrame)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
