// Overlap-sphere queries on a map of 10,000 colliders: through the grid broad phase and
// by testing every collider, in the same run, with the ratio printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

namespace {

constexpr int kColliders = 10000;
constexpr float kMapHalf = 500.0f;  // a 1000 x 1000 map

struct Map {
    std::vector<Vector3> centers;
    Map() {
        Engine::ResetForTests();
        // The fixed seed gives every run of the same build the same map and centers.
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> pos(-kMapHalf, kMapHalf), size(0.3f, 3.0f), ang(0.0f, 360.0f);
        for (int i = 0; i < kColliders; ++i) {
            SceneObject& o = SceneObject::Create("c" + std::to_string(i));
            o.transform().SetPosition({pos(rng), size(rng), pos(rng)});
            o.transform().SetRotation(Quaternion::Euler(0.0f, ang(rng), 0.0f));
            // Layers repeat every 4 and shapes every 3, so each shape occurs on both layers: 0 is
            // a sphere, 4 a capsule and 8 a box, all on layer 8.
            o.SetLayer(i % 4 == 0 ? 8 : 0);
            switch (i % 3) {
                case 0: o.AddComponent<SphereCollider>().SetRadius(size(rng)); break;
                case 1: o.AddComponent<CapsuleCollider>().SetRadius(size(rng) * 0.5f); break;
                default: o.AddComponent<BoxCollider>().SetSize({size(rng), size(rng), size(rng)}); break;
            }
        }
        Physics::SyncTransforms();
        for (int i = 0; i < 1024; ++i) centers.push_back({pos(rng), 1.0f, pos(rng)});
    }
};

// Built on the first call, which comes before the timed loop, then shared by both variants and all
// radii, so they search the same colliders.
Map& TheMap() {
    static Map m;
    return m;
}

template <bool Grid> void BM_OverlapSphere(benchmark::State& state) {
    Map& m = TheMap();
    const float radius = static_cast<float>(state.range(0));
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        // The mask wraps the index, so query 1024 uses center 0 again; it must stay one less than
        // the number of centers, a power of two.
        Vector3 c = m.centers[i++ & 1023];
        auto hits = Grid ? Physics::OverlapSphere(c, radius) : Physics::OverlapSphereBruteForce(c, radius);
        found += hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits_per_query"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}

BENCHMARK_TEMPLATE(BM_OverlapSphere, true)->Name("OverlapSphere/grid")->Arg(2)->Arg(10)->Arg(30);
BENCHMARK_TEMPLATE(BM_OverlapSphere, false)->Name("OverlapSphere/every_collider")->Arg(2)->Arg(10)->Arg(30);

// Prints, per radius, how many times faster the grid is than testing every collider.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Files each time under the text after the last slash: "OverlapSphere/grid/10" goes to
    // grid_["10"], and a name without "/grid/" goes to every_. Renaming the benchmarks can
    // therefore break the pairing.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            std::string name = r.benchmark_name();
            auto slash = name.rfind('/');
            std::string arg = slash == std::string::npos ? "" : name.substr(slash + 1);
            (name.find("/grid/") != std::string::npos ? grid_ : every_)[arg] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Runs after all benchmarks, when both maps are filled. A radius measured in just one variant,
    // as under a filter, prints no ratio. Times of 2 and 50 give 25.0.
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [arg, g] : grid_) {
            auto it = every_.find(arg);
            if (it != every_.end() && g > 0.0)
                std::printf("radius %s: grid is %.1f times faster than testing every collider\n", arg.c_str(), it->second / g);
        }
    }

private:
    // Keys are strings, so radius 10 is printed before 2.
    std::map<std::string, double> grid_, every_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Must come before the benchmarks run, since the first of them builds the map and adds
    // colliders.
    Physics::RegisterComponents();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
