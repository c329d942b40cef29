// The physics of one frame on a crowded map, without the rest of the server: the sync at the
// start of the frame and one physics step. Monsters have an upright body and a trigger sphere
// (radius 6) as a child that notices only players; players have a body on the layer "Player".
// A frame walks a share of the monsters and players a little; everyone else is set to the
// position it already has, as the movement code does for a character that stands.
// Arguments: players, monsters, per cent of them walking.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

namespace {

constexpr float kMin = 45, kMax = 195;  // the walkable ground of the crowd benchmarks

class Listener : public Component, public PhysicsMessages {
public:
    int heard = 0;
    void OnTriggerEnter(Collider&) override { ++heard; }
    void OnTriggerExit(Collider&) override { ++heard; }
};

struct Walker {
    Transform* t;
    Vector3 goal;
    bool walks;
};

struct Crowd {
    std::vector<Walker> walkers;
    std::mt19937 rng{2024};
    std::uniform_real_distribution<float> ground{kMin, kMax}, near{-8.0f, 8.0f};

    Crowd(int players, int monsters, int walkingPercent) {
        Engine::ResetForTests();
        Physics::ResetForTests();
        const int player = LayerMask::NameToLayer("Player");
        for (int i = 0; i < monsters; ++i) {
            SceneObject& m = SceneObject::Create("monster" + std::to_string(i));
            m.transform().SetPosition({ground(rng), 0, ground(rng)});
            auto& body = m.AddComponent<CapsuleCollider>();
            body.SetCenter({0, 1, 0});
            SceneObject& area = SceneObject::Create("area" + std::to_string(i));
            area.transform().SetParent(&m.transform(), false);
            auto& trigger = area.AddComponent<SphereCollider>();
            trigger.SetIsTrigger(true);
            trigger.SetRadius(6.0f);
            trigger.SetContactLayers(1 << player);
            area.AddComponent<Listener>();
            Add(m.transform(), i, walkingPercent);
        }
        for (int i = 0; i < players; ++i) {
            SceneObject& p = SceneObject::Create("player" + std::to_string(i));
            p.SetLayer(player);
            p.transform().SetPosition({ground(rng), 0, ground(rng)});
            p.AddComponent<CapsuleCollider>().SetCenter({0, 1, 0});
            Add(p.transform(), i, walkingPercent);
        }
        Frame();
    }

    void Add(Transform& t, int i, int walkingPercent) {
        walkers.push_back({&t, t.position(), (i * 37) % 100 < walkingPercent});
    }

    void Frame() {
        for (Walker& w : walkers) {
            Vector3 here = w.t->position();
            if (!w.walks) {
                w.t->SetPosition(here);
                continue;
            }
            Vector3 d = w.goal - here;
            float len = d.magnitude();
            const float step = 3.5f * 0.02f;
            if (len <= step) {
                w.t->SetPosition(w.goal);
                w.goal = {std::clamp(here.x + near(rng), kMin, kMax), 0, std::clamp(here.z + near(rng), kMin, kMax)};
            } else {
                w.t->SetPosition(here + d / len * step);
            }
        }
        Physics::SyncTransforms();
        Physics::Simulate();
    }
};

void BM_PhysicsFrame(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    for (auto _ : state) crowd.Frame();
    state.counters["colliders"] = Physics::colliderCount();
    Engine::ResetForTests();
}

// Adds the share of a 20 ms fixed step that the physics of one frame takes.
class ShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> copy = runs;
        for (auto& r : copy) r.counters["step_share"] = benchmark::Counter(r.GetAdjustedRealTime() / 20000.0);  // microseconds
        ConsoleReporter::ReportRuns(copy);
    }
};

BENCHMARK(BM_PhysicsFrame)
    ->ArgNames({"players", "monsters", "walking_pct"})
    ->Args({500, 0, 0})
    ->Args({500, 5000, 40})
    ->Args({2000, 5000, 40})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
