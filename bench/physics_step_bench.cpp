// The physics of one frame on a crowded map, without the rest of the server: the sync at the
// start of the frame and one physics step. Monsters have an upright body and a trigger sphere
// (radius 6) as a child that notices only players; players have a body on the layer "Player".
// A frame walks a share of the monsters and players a little; everyone else is set to the
// position it already has, as the movement code does for a character that stands.
// Arguments: players, monsters, per cent of them walking.
//
// BM_PhysicsFightFrame is the fight instead, at the frame length of a busy server (44 ms, about
// two fixed steps): each monster chases the player nearest to where it stood at 3.5 m/s and
// stops 1.5 m short; each player walks to a point near it at 4 m/s, stands a while, and its
// server copy follows the position reports, ten a second, a whole report in one move.
// BM_PhysicsFightFrameCold is the same with the caches filled by other data before the sync and
// before each step (not timed), as the rest of the server's frame leaves them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/job_pool.h"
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

// Moves toward the goal by at most step; true once there.
bool StepToward(Transform& t, Vector3 goal, float step) {
    Vector3 here = t.position();
    Vector3 d = goal - here;
    float len = d.magnitude();
    if (len <= step) {
        t.SetPosition(goal);
        return true;
    }
    t.SetPosition(here + d / len * step);
    return false;
}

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
            if (StepToward(*w.t, w.goal, 3.5f * 0.02f))
                w.goal = {std::clamp(here.x + near(rng), kMin, kMax), 0, std::clamp(here.z + near(rng), kMin, kMax)};
        }
        Physics::SyncTransforms();
        Physics::Simulate();
    }
};

struct Fight : Crowd {
    static constexpr float kFrame = 0.044f;
    struct Player {
        Vector3 reported;  // where the client is
        float standUntil = 0, nextReport = 0;
    };
    std::vector<Player> players;
    std::vector<int> targets;  // of each monster: its player's index in walkers, or -1
    int monsters;
    float now = 0;
    std::uniform_real_distribution<float> wait{0.5f, 3.0f}, phase{0.0f, 0.1f};

    Fight(int players_, int monsters_) : Crowd(players_, monsters_, 100), monsters(monsters_) {
        for (int i = monsters; i < static_cast<int>(walkers.size()); ++i) {
            Walker& w = walkers[static_cast<std::size_t>(i)];
            players.push_back({w.t->position(), wait(rng), phase(rng)});
            w.goal = w.t->position();
        }
        for (int m = 0; m < monsters; ++m) {
            const Vector3 at = walkers[static_cast<std::size_t>(m)].t->position();
            int best = -1;
            float bestSqr = 6.0f * 6.0f;
            for (int i = monsters; i < static_cast<int>(walkers.size()); ++i) {
                const float d = (walkers[static_cast<std::size_t>(i)].t->position() - at).SqrMagnitude();
                if (d < bestSqr) {
                    bestSqr = d;
                    best = i;
                }
            }
            targets.push_back(best);
        }
    }

    // Between the phases, the caller may run something else (cold, given as between).
    template <typename F> void Frame(F&& between) {
        now += kFrame;
        for (std::size_t k = 0; k < players.size(); ++k) {
            Player& p = players[k];
            Walker& w = walkers[static_cast<std::size_t>(monsters) + k];
            if (now < p.standUntil) continue;
            // The client walks on; the server copy moves when a report comes, and at the goal.
            const Vector3 d = w.goal - p.reported;
            const float len = d.magnitude(), step = 4.0f * kFrame;
            if (len <= step) {
                p.reported = w.goal;
                w.t->SetPosition(w.goal);
                p.standUntil = now + wait(rng);
                p.nextReport = p.standUntil + phase(rng);
                const float x = std::clamp(w.goal.x + 1.25f * near(rng), kMin, kMax);
                w.goal = {x, 0, std::clamp(w.goal.z + 1.25f * near(rng), kMin, kMax)};
                continue;
            }
            p.reported = p.reported + d / len * step;
            if (now >= p.nextReport) {
                p.nextReport = now + 0.1f;
                w.t->SetPosition(p.reported);
            }
        }
        for (int m = 0; m < monsters; ++m) {
            Walker& w = walkers[static_cast<std::size_t>(m)];
            const int target = targets[static_cast<std::size_t>(m)];
            if (target < 0) continue;
            const Vector3 to = walkers[static_cast<std::size_t>(target)].t->position(), here = w.t->position();
            const Vector3 d = to - here;
            const float len = d.magnitude();
            if (len > 1.5f) StepToward(*w.t, here + d / len * (len - 1.5f), 3.5f * kFrame);
        }
        between();
        Physics::SyncTransforms();
        between();
        Physics::Simulate();
        between();
        Physics::Simulate();
    }
    void Frame() {
        Frame([] {});
    }
};

void BM_PhysicsFrame(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    for (auto _ : state) crowd.Frame();
    state.counters["colliders"] = Physics::colliderCount();
    Engine::ResetForTests();
}

// The third argument: the job pool's threads (the frame thread among them).
void BM_PhysicsFightFrame(benchmark::State& state) {
    JobPool::SetSharedThreads(static_cast<int>(state.range(2)));
    Fight fight(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) fight.Frame();
    state.counters["colliders"] = Physics::colliderCount();
    Engine::ResetForTests();
    JobPool::SetSharedThreads(0);
}

void BM_PhysicsFightFrameCold(benchmark::State& state) {
    JobPool::SetSharedThreads(static_cast<int>(state.range(2)));
    Fight fight(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Twice the last-level cache of the machines measured on (32 MiB).
    std::vector<std::uint64_t> other(std::size_t{64} << 20 >> 3, 1);
    std::uint64_t sum = 0;
    auto evict = [&] {
        state.PauseTiming();
        for (std::size_t i = 0; i < other.size(); i += 8) sum += other[i]++;
        state.ResumeTiming();
    };
    for (auto _ : state) fight.Frame(evict);
    benchmark::DoNotOptimize(sum);
    state.counters["colliders"] = Physics::colliderCount();
    Engine::ResetForTests();
    JobPool::SetSharedThreads(0);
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
BENCHMARK(BM_PhysicsFightFrame)
    ->ArgNames({"players", "monsters", "threads"})
    ->Args({2000, 5000, 1})
    ->Args({2000, 5000, 4})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsFightFrameCold)
    ->ArgNames({"players", "monsters", "threads"})
    ->Args({2000, 5000, 1})
    ->Args({2000, 5000, 4})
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
