#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/broadphase.h"

struct PhysicsWorld {
    struct Slot {
        Collider* collider = nullptr;
        std::uint64_t instance = 0;
        WorldShape shape;
        Bounds bounds;
        bool dirty = false;         // moved or new since the last contact pass
        std::vector<int> partners;  // slots it touches, sorted
    };
    struct Event {
        bool enter;
        bool trigger;
        Handle<Collider> a, b;
    };

    std::vector<Slot> slots;
    std::vector<int> freeSlots;
    int count = 0;
    UniformGrid grid{8.0f};
    FrameLoop::HookId earlyHook = 0, fixedHook = 0;
    bool hitTriggers = true;
    std::vector<int> scratch;

    static PhysicsWorld& Get() {
        // Never destroyed: colliders may unregister from their destructors at exit.
        static PhysicsWorld* world = new PhysicsWorld();
        return *world;
    }

    void InstallHooks() {
        if (earlyHook) FrameLoop::RemoveHook(earlyHook);
        if (fixedHook) FrameLoop::RemoveHook(fixedHook);
        earlyHook = FrameLoop::AddHook(FramePhase::EarlyUpdate, [] { Physics::SyncTransforms(); }, 1000);
        fixedHook = FrameLoop::AddHook(FramePhase::FixedUpdate, [] { Physics::Simulate(); }, 0);
    }

    void Register(Collider& c) {
        if (c.slot_ >= 0) return;
        int id;
        if (!freeSlots.empty()) {
            id = freeSlots.back();
            freeSlots.pop_back();
        } else {
            id = static_cast<int>(slots.size());
            slots.emplace_back();
        }
        Slot& s = slots[id];
        s.collider = &c;
        s.instance = c.GetInstanceID();
        s.shape = c.worldShape();
        s.bounds = s.shape.bounds();
        s.dirty = true;
        s.partners.clear();
        c.slot_ = id;
        grid.Insert(id, s.bounds);
        if (++count == 1) InstallHooks();
    }

    void Unregister(Collider& c) {
        int id = c.slot_;
        if (id < 0) return;
        c.slot_ = -1;
        Slot& s = slots[id];
        for (int p : s.partners) {
            auto& v = slots[p].partners;
            v.erase(std::remove(v.begin(), v.end(), id), v.end());
        }
        s.partners.clear();
        s.collider = nullptr;
        grid.Remove(id);
        freeSlots.push_back(id);
        --count;
    }

    void Refresh(int id) {
        Slot& s = slots[id];
        s.shape = s.collider->worldShape();
        Bounds b = s.shape.bounds();
        if (!ExactlyEqual(b.center, s.bounds.center) || !ExactlyEqual(b.extents, s.bounds.extents)) {
            s.bounds = b;
            grid.Update(id, b);
        }
        s.dirty = true;
    }

    void Sync() {
        for (int id = 0; id < static_cast<int>(slots.size()); ++id) {
            Slot& s = slots[id];
            if (!s.collider) continue;
            s.shape = s.collider->worldShape();
            Bounds b = s.shape.bounds();
            if (!ExactlyEqual(b.center, s.bounds.center) || !ExactlyEqual(b.extents, s.bounds.extents)) {
                s.bounds = b;
                grid.Update(id, b);
                s.dirty = true;
            }
        }
    }

    bool Passes(const Slot& s, int layerMask, QueryTriggerInteraction q) const {
        int layer = s.collider->layer();
        if (layer < 0 || layer > 31 || ((static_cast<unsigned>(layerMask) >> layer) & 1u) == 0) return false;
        if (s.collider->isTrigger()) {
            bool hit = q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && hitTriggers);
            if (!hit) return false;
        }
        return true;
    }

    void Contacts(std::vector<Event>& events) {
        std::vector<int> now;
        for (int a = 0; a < static_cast<int>(slots.size()); ++a) {
            Slot& sa = slots[a];
            if (!sa.collider || !sa.dirty) continue;
            sa.dirty = false;
            scratch.clear();
            grid.Query(sa.bounds, scratch);
            now.clear();
            const SceneObject* oa = &sa.collider->sceneObject();
            for (int b : scratch) {
                if (b == a || !slots[b].collider) continue;
                if (&slots[b].collider->sceneObject() == oa) continue;
                if (OverlapShapes(sa.shape, slots[b].shape)) now.push_back(b);
            }
            std::sort(now.begin(), now.end());
            std::vector<int> before = sa.partners;
            for (int b : now)
                if (!std::binary_search(before.begin(), before.end(), b)) {
                    Link(a, b);
                    events.push_back(MakeEvent(true, a, b));
                }
            for (int b : before)
                if (!std::binary_search(now.begin(), now.end(), b)) {
                    events.push_back(MakeEvent(false, a, b));
                    Unlink(a, b);
                }
        }
    }

    Event MakeEvent(bool enter, int a, int b) {
        Collider* ca = slots[a].collider;
        Collider* cb = slots[b].collider;
        // Report the pair in creation order so that messages come in a stable order.
        if (cb->GetInstanceID() < ca->GetInstanceID()) std::swap(ca, cb);
        return {enter, ca->isTrigger() || cb->isTrigger(), Handle<Collider>(ca), Handle<Collider>(cb)};
    }

    void Link(int a, int b) {
        auto add = [](std::vector<int>& v, int x) { v.insert(std::lower_bound(v.begin(), v.end(), x), x); };
        add(slots[a].partners, b);
        add(slots[b].partners, a);
    }

    void Unlink(int a, int b) {
        auto drop = [](std::vector<int>& v, int x) { v.erase(std::remove(v.begin(), v.end(), x), v.end()); };
        drop(slots[a].partners, b);
        drop(slots[b].partners, a);
    }

    static void Deliver(const Event& e, Collider& self, Collider& other) {
        for (Component* comp : self.sceneObject().components()) {
            auto* m = dynamic_cast<PhysicsMessages*>(comp);
            if (!m || comp->IsDestroyRequested() || !comp->isActiveAndEnabled()) continue;
            try {
                if (e.trigger) {
                    if (e.enter) m->OnTriggerEnter(other);
                    else m->OnTriggerExit(other);
                } else {
                    if (e.enter) m->OnCollisionEnter(other);
                    else m->OnCollisionExit(other);
                }
            } catch (const std::exception& ex) {
                Log::Error(std::string("physics message failed: ") + ex.what());
            }
        }
    }
};

void Collider::ShapeChanged() {
    if (slot_ >= 0) PhysicsWorld::Get().Refresh(slot_);
}

void Collider::OnEnable() { PhysicsWorld::Get().Register(*this); }
void Collider::OnDisable() { PhysicsWorld::Get().Unregister(*this); }
Collider::~Collider() { PhysicsWorld::Get().Unregister(*this); }

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask, QueryTriggerInteraction q) {
    auto all = RaycastAll(ray, maxDistance, layerMask, q);
    if (all.empty()) return false;
    hit = all.front();
    return true;
}

bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask, QueryTriggerInteraction q) {
    RaycastHit hit;
    return Raycast(ray, hit, maxDistance, layerMask, q);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask, QueryTriggerInteraction q) {
    std::vector<RaycastHit> hits;
    if (!(maxDistance >= 0.0f) || ray.direction.SqrMagnitude() < 0.5f) return hits;
    auto& w = PhysicsWorld::Get();
    std::vector<int> cand;
    w.grid.QueryRay(ray, maxDistance, cand);
    for (int id : cand) {
        const auto& s = w.slots[id];
        if (!s.collider || !w.Passes(s, layerMask, q)) continue;
        RaycastHit h;
        if (RaycastShape(s.shape, ray, maxDistance, h.distance, h.normal)) {
            h.collider = s.collider;
            h.point = ray.GetPoint(h.distance);
            hits.push_back(h);
        }
    }
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->GetInstanceID() < b.collider->GetInstanceID();
    });
    return hits;
}

namespace {
void SortByCreation(std::vector<Collider*>& v) {
    std::sort(v.begin(), v.end(), [](Collider* a, Collider* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}
}  // namespace

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, int layerMask, QueryTriggerInteraction q) {
    std::vector<Collider*> out;
    if (!(radius >= 0.0f)) return out;
    auto& w = PhysicsWorld::Get();
    std::vector<int> cand;
    w.grid.Query(Bounds(center, Vector3(radius, radius, radius) * 2.0f), cand);
    for (int id : cand) {
        const auto& s = w.slots[id];
        if (s.collider && w.Passes(s, layerMask, q) && OverlapSphereShape(s.shape, center, radius))
            out.push_back(s.collider);
    }
    SortByCreation(out);
    return out;
}

std::vector<Collider*> Physics::OverlapSphereBruteForce(Vector3 center, float radius, int layerMask,
                                                        QueryTriggerInteraction q) {
    std::vector<Collider*> out;
    if (!(radius >= 0.0f)) return out;
    auto& w = PhysicsWorld::Get();
    for (const auto& s : w.slots)
        if (s.collider && w.Passes(s, layerMask, q) && OverlapSphereShape(s.shape, center, radius))
            out.push_back(s.collider);
    SortByCreation(out);
    return out;
}

bool Physics::CheckSphere(Vector3 center, float radius, int layerMask, QueryTriggerInteraction q) {
    return !OverlapSphere(center, radius, layerMask, q).empty();
}

bool Physics::queriesHitTriggers() { return PhysicsWorld::Get().hitTriggers; }
void Physics::SetQueriesHitTriggers(bool on) { PhysicsWorld::Get().hitTriggers = on; }

void Physics::SyncTransforms() { PhysicsWorld::Get().Sync(); }

void Physics::Simulate() {
    auto& w = PhysicsWorld::Get();
    w.Sync();
    std::vector<PhysicsWorld::Event> events;
    w.Contacts(events);
    // Messages go out after the pair state is settled, so a callback that moves or
    // destroys objects cannot disturb this step.
    for (const auto& e : events) {
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        if (!a || !b) continue;
        PhysicsWorld::Deliver(e, *a, *b);
        a = e.a.Get();
        b = e.b.Get();
        if (a && b) PhysicsWorld::Deliver(e, *b, *a);
    }
}

int Physics::colliderCount() { return PhysicsWorld::Get().count; }

void Physics::ResetForTests() {
    LayerMask::ResetForTests();
    PhysicsWorld::Get().hitTriggers = true;
}

void Physics::RegisterComponents() {
    Scene::RegisterComponent<SphereCollider>("SphereCollider");
    Scene::RegisterComponent<CapsuleCollider>("CapsuleCollider");
    Scene::RegisterComponent<BoxCollider>("BoxCollider");
}
