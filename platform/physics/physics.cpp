#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <typeinfo>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "platform/engine/frame_loop.h"
#include "platform/engine/job_pool.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/broadphase.h"
#include "platform/physics/flat_index.h"

struct PhysicsWorld {
    // A collider kept in another's list of neighbours, with the answer of their last pair test
    // and how long that answer holds: while the two have moved less than until in all (their
    // travelled counts summed), the test would answer the same.
    struct Near {
        int other;
        bool touching;
        double until;
    };
    struct Slot {
        Collider* collider = nullptr;
        const Transform* transform = nullptr;  // its object's, for the moved-object look-up
        ColliderPose pose;  // the pose the shape was made from
        bool poseKnown = false;
        int group = -1;
        int layer = 0;
        int contactLayers = -1;
        int nextOnObject = -1;      // the next collider of the same object
        int nestedAt = -1;          // index in nested while its object has a parent
        std::uint32_t readIn = 0;   // the sync that last read it
    };
    // What the contact pass reads and changes of a collider, and of the others a pair enters or
    // leaves, in one cache line by slot: in a crowd these are rarely in the cache.
    struct alignas(64) Pairs {
        std::vector<int> partners;  // slots it touches, sorted
        // Every collider it may pair with whose box was within kReach of its own when the list
        // was made, sorted by slot; a pair is in both lists or in neither. Nothing outside can
        // touch it before one of the two has moved its box kRenewAfter and made its list again.
        std::vector<Near> near;
        double boxMoved = 0.0;   // how far the faces of its box moved since the list was made
        bool dirty = false;      // moved or new since the last contact pass (never while unregistered)
        bool listStale = true;   // new, or put in another group: the list is made again
    };
    struct Event {
        bool enter;
        bool trigger;
        Handle<Collider> a, b;
    };
    // The colliders of one layer with one contact mask share a grid: a moving collider looks
    // only into the grids of the groups it can touch, so a crowd of triggers that only
    // notice players is never tested against each other.
    struct Group {
        int layer = 0;
        int contactLayers = -1;
        int members = 0;
        UniformGrid grid{4.0f};
    };

    // What the contact pass reads of every candidate, apart from the rest of the slot and in
    // one cache line for a sphere or a capsule: a crowd's candidates are rarely in the cache.
    struct alignas(64) Body {
        std::uint64_t instance = 0;  // its object's id
        WorldShape shape;
        Bounds bounds;  // of the shape, as the grid holds it
        float magnitude = 0.0f;  // ShapeMagnitude of the shape
        void Set(const WorldShape& s) {
            shape = s;
            magnitude = ShapeMagnitude(s);
        }
    };
    static_assert(sizeof(Body) == 128);

    std::vector<Slot> slots;
    std::vector<Pairs> pairs;  // beside slots, by the same index
    std::vector<Body> bodies;  // likewise
    // By slot: a bound on how far the collider's shape has moved in all, read for every kept
    // pair of a moving collider, so kept apart from the rest and small.
    std::vector<double> travelled;
    // Neighbour lists: the box grown by this much each way, made again once its faces moved
    // this far in all, which leaves room for the float rounding of the boxes.
    static constexpr float kReach = 1.0f;
    static constexpr double kRenewAfter = 0.45 * kReach;
    bool keptPairs = true;
    std::vector<Near> nearScratch;
    // By slot, for a list made again: whether the collider is in the old list, and was found.
    std::vector<std::uint32_t> mark;
    std::uint32_t markNow = 0;
    std::vector<int> fresh, gone;
    // By position in the dirty list, from the pool's pass: 0 not dirty, 1 its touching
    // neighbours differ from its partners, 2 they were the same.
    std::vector<std::uint8_t> changed;
    // By slot: the contact pass in which its partners last changed.
    std::vector<std::uint32_t> partnersChangedIn;
    std::uint32_t contactPass = 0;
    static constexpr std::size_t kContactPiece = 64;
    std::vector<int> freeSlots;
    std::vector<int> toRead;  // by the sync
    int count = 0;
    std::vector<Group> groups;
    FrameLoop::HookId earlyHook = 0, fixedHook = 0;
    bool hitTriggers = true;
    std::vector<int> scratch, now, began, ended;
    // Slots marked dirty (maybe since freed), one bit each: read out in slot order without a sort.
    std::vector<std::uint64_t> dirtyBits;
    std::vector<int> dirtyList;
    std::vector<Event> events;
    // The first collider of every object that has one, by its transform's address, and the
    // transforms that changed since the last sync: a sync reads the colliders of those, and
    // the colliders below a parent that changed. A moved transform is only ever compared,
    // never followed: it may be gone by the sync. An address reused by a new object costs
    // at most one needless read.
    FlatIndex firstOnObject;
    std::vector<const Transform*> moved, movedNow;
    // The colliders whose objects have a parent: only these can move with another object.
    struct Nested {
        int slot;
        const Transform* transform;
    };
    std::vector<Nested> nested;
    FlatIndex movedSet;
    std::uint32_t syncs = 0;

    static std::uint64_t Key(const Transform* t) { return reinterpret_cast<std::uintptr_t>(t); }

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

    static bool Touches(int mask, int layer) {
        return layer >= 0 && layer <= 31 && ((static_cast<unsigned>(mask) >> layer) & 1u) != 0;
    }

    int GroupFor(int layer, int contactLayers) {
        for (int g = 0; g < static_cast<int>(groups.size()); ++g)
            if (groups[g].layer == layer && groups[g].contactLayers == contactLayers) return g;
        groups.emplace_back();
        groups.back().layer = layer;
        groups.back().contactLayers = contactLayers;
        return static_cast<int>(groups.size()) - 1;
    }

    void Place(int id) {
        Slot& s = slots[id];
        s.layer = s.collider->layer();
        s.contactLayers = s.collider->contactLayers();
        s.group = GroupFor(s.layer, s.contactLayers);
        ++groups[s.group].members;
        groups[s.group].grid.Insert(id, bodies[id].bounds);
    }

    void Displace(int id) {
        Slot& s = slots[id];
        if (s.group < 0) return;
        groups[s.group].grid.Remove(id);
        --groups[s.group].members;
        s.group = -1;
    }

    void MarkDirty(int id) {
        const std::size_t w = static_cast<std::size_t>(id) >> 6;
        if (w >= dirtyBits.size()) dirtyBits.resize(w + 1, 0);
        dirtyBits[w] |= std::uint64_t{1} << (id & 63);
        pairs[id].dirty = true;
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
            pairs.emplace_back();
            bodies.emplace_back();
            travelled.push_back(0.0);
        }
        Slot& s = slots[id];
        Body& body = bodies[id];
        static const bool listening = [] {
            Transform::SetMoveListener([](Transform& t) {
                if (Get().count > 0) Get().moved.push_back(&t);
            });
            return true;
        }();
        (void)listening;
        // A transform that moved while nothing listened is told again from now on.
        Transform::NextMoveEpoch();
        s.collider = &c;
        body.instance = c.sceneObject().GetInstanceID();
        s.transform = &c.transform();
        s.nextOnObject = firstOnObject.Find(Key(s.transform));
        firstOnObject.Set(Key(s.transform), id);
        s.pose = c.Pose();
        s.poseKnown = true;
        body.Set(c.ShapeAt(s.pose));
        body.bounds = body.shape.bounds();
        s.readIn = 0;
        Pairs& own = pairs[id];
        own.dirty = false;
        own.partners.clear();
        own.near.clear();
        own.listStale = true;
        own.boxMoved = 0.0;
        c.slot_ = id;
        SetNested(id, s.transform->parent() != nullptr);
        Place(id);
        MarkDirty(id);
        if (++count == 1) InstallHooks();
    }

    void Unregister(Collider& c) {
        int id = c.slot_;
        if (id < 0) return;
        c.slot_ = -1;
        Slot& s = slots[id];
        Pairs& own = pairs[id];
        for (int p : own.partners) {
            auto& v = pairs[p].partners;
            v.erase(std::remove(v.begin(), v.end(), id), v.end());
        }
        own.partners.clear();
        for (const Near& e : own.near) DropNear(pairs[e.other].near, id);
        own.near.clear();
        own.dirty = false;
        Displace(id);
        SetNested(id, false);
        int first = firstOnObject.Find(Key(s.transform));
        if (first == id) {
            if (s.nextOnObject < 0) firstOnObject.Erase(Key(s.transform));
            else firstOnObject.Set(Key(s.transform), s.nextOnObject);
        } else {
            for (int k = first; k >= 0; k = slots[k].nextOnObject)
                if (slots[k].nextOnObject == id) {
                    slots[k].nextOnObject = s.nextOnObject;
                    break;
                }
        }
        s.nextOnObject = -1;
        s.transform = nullptr;
        s.collider = nullptr;
        freeSlots.push_back(id);
        --count;
    }

    void SetNested(int id, bool on) {
        Slot& s = slots[id];
        if (on == (s.nestedAt >= 0)) return;
        if (on) {
            s.nestedAt = static_cast<int>(nested.size());
            nested.push_back({id, s.transform});
            return;
        }
        Nested last = nested.back();
        nested[static_cast<std::size_t>(s.nestedAt)] = last;
        slots[last.slot].nestedAt = s.nestedAt;
        nested.pop_back();
        s.nestedAt = -1;
    }

    static bool SamePose(const ColliderPose& a, const ColliderPose& b) {
        // Bit for bit: the shape made from an equal pose is then the same to the last bit.
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    // Reads the collider's pose, layer and mask; true when anything changed. A pose that is
    // the one the shape was made from leaves the shape as it is.
    bool Read(int id) {
        Slot& s = slots[id];
        Collider& c = *s.collider;
        ColliderPose pose = c.PoseFrom(*s.transform);
        bool sameGroup = c.layer() == s.layer && c.contactLayers() == s.contactLayers;
        if (sameGroup && s.poseKnown && SamePose(pose, s.pose)) return false;
        s.pose = pose;
        s.poseKnown = true;
        Body& body = bodies[id];
        const WorldShape shape = c.ShapeAt(pose);
        Travel(id, body.shape, shape);
        body.Set(shape);
        Bounds b = shape.bounds();
        if (!sameGroup) {
            body.bounds = b;
            pairs[id].listStale = true;
            Displace(id);
            Place(id);
            return true;
        }
        if (!ExactlyEqual(b.center, body.bounds.center) || !ExactlyEqual(b.extents, body.bounds.extents)) {
            pairs[id].boxMoved += FacesMoved(body.bounds, b);
            body.bounds = b;
            groups[s.group].grid.Update(id, b);
            return true;
        }
        return false;
    }

    void Travel(int id, const WorldShape& from, const WorldShape& to) {
        const double d = ShapeDrift(from, to);
        double& t = travelled[static_cast<std::size_t>(id)];
        if (d < 1e6 && t < 1e9) {
            t += d;
            return;
        }
        // A jump too far to measure (or a shape that is not finite), or a count so large that
        // its rounding would eat into the margins: the margins of its pairs are dropped instead,
        // and its count starts again.
        t = 0.0;
        for (Near& e : pairs[id].near) {
            e.until = -kInfinity;
            FindNear(pairs[e.other].near, id)->until = -kInfinity;
        }
    }

    static double FacesMoved(const Bounds& from, const Bounds& to) {
        const Vector3 a0 = from.min(), a1 = from.max(), b0 = to.min(), b1 = to.max();
        auto d = [](float x, float y) { return std::fabs(static_cast<double>(y) - x); };
        return std::max({d(a0.x, b0.x), d(a0.y, b0.y), d(a0.z, b0.z), d(a1.x, b1.x), d(a1.y, b1.y), d(a1.z, b1.z)});
    }

    static constexpr double kInfinity = std::numeric_limits<double>::infinity();

    static std::vector<Near>::iterator FindNear(std::vector<Near>& v, int id) {
        return std::lower_bound(v.begin(), v.end(), id, [](const Near& e, int x) { return e.other < x; });
    }
    static void AddNear(std::vector<Near>& v, const Near& e) { v.insert(FindNear(v, e.other), e); }
    static void DropNear(std::vector<Near>& v, int id) { v.erase(FindNear(v, id)); }

    // A size or centre changed: the shape is made again whatever the pose.
    void Refresh(int id) {
        slots[id].poseKnown = false;
        Read(id);
        MarkDirty(id);
    }

    // Read in one pass after both kinds of moved collider are known, so that what the ones a few
    // places ahead read can be fetched early, in the order each address becomes known.
    void ReadMoved(int id) {
        slots[id].readIn = syncs;
        toRead.push_back(id);
    }

    void ReadAll() {
        const std::size_t n = toRead.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + 3 * kAhead < n) {
                const std::size_t far = static_cast<std::size_t>(toRead[i + 3 * kAhead]);
                const char* p = reinterpret_cast<const char*>(&slots[far]);
                __builtin_prefetch(p);
                __builtin_prefetch(p + 64);
                __builtin_prefetch(&pairs[far]);
            }
            if (i + 2 * kAhead < n) {
                const Slot& s = slots[static_cast<std::size_t>(toRead[i + 2 * kAhead])];
                __builtin_prefetch(s.collider);
                __builtin_prefetch(reinterpret_cast<const char*>(s.collider) + 64);
                Prefetch(s.transform);
            }
            if (i + kAhead < n) {
                const std::size_t next = static_cast<std::size_t>(toRead[i + kAhead]);
                __builtin_prefetch(&slots[next].transform->sceneObject());
                const char* p = reinterpret_cast<const char*>(&bodies[next]);
                __builtin_prefetch(p);
                __builtin_prefetch(p + 64);
            }
            const int id = toRead[i];
            if (Read(id)) MarkDirty(id);
        }
        toRead.clear();
    }

    void Sync() {
        movedNow.clear();
        movedNow.swap(moved);
        Transform::NextMoveEpoch();
        if (count == 0 || movedNow.empty()) return;
        toRead.clear();
        if (++syncs == 0) {
            for (Slot& s : slots) s.readIn = 0;
            syncs = 1;
        }
        // The colliders of the moved objects themselves. Whether an object hangs below
        // another can only change with a change of its own transform, so it is read here.
        // The transforms of the objects a few places ahead, and where their colliders are
        // looked up, are fetched early: a crowd's are rarely in the cache. A prefetch never
        // faults, so a gone transform does no harm.
        const std::size_t n = movedNow.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) {
                Prefetch(movedNow[i + kAhead]);
                firstOnObject.Prefetch(Key(movedNow[i + kAhead]));
            }
            for (int id = firstOnObject.Find(Key(movedNow[i])); id >= 0; id = slots[id].nextOnObject) {
                SetNested(id, slots[id].transform->parent() != nullptr);
                ReadMoved(id);
            }
        }
        if (nested.empty()) {
            ReadAll();
            return;
        }
        // The colliders below a moved parent: each looks up its own chain, which is short,
        // instead of every moved object walking all of its children. These transforms are
        // live (their colliders are registered), so the parent of one ahead may be fetched too.
        movedSet.Clear();
        for (const Transform* t : movedNow) movedSet.Set(Key(t), 1);
        const std::size_t m = nested.size();
        for (std::size_t i = 0; i < m; ++i) {
            if (i + 2 * kAhead < m) Prefetch(nested[i + 2 * kAhead].transform);
            if (i + kAhead < m) {
                const Transform* parent = nested[i + kAhead].transform->parent();
                Prefetch(parent);
                movedSet.Prefetch(Key(parent));
            }
            int id = nested[i].slot;
            if (slots[id].readIn == syncs) continue;
            for (const Transform* p = nested[i].transform->parent(); p; p = p->parent())
                if (movedSet.Contains(Key(p))) {
                    ReadMoved(id);
                    break;
                }
        }
        ReadAll();
    }

    static constexpr std::size_t kAhead = 8;
    static void Prefetch(const Transform* t) {
        if (!t) return;
        __builtin_prefetch(t);
        __builtin_prefetch(reinterpret_cast<const char*>(t) + 64);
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

    void Contacts() {
        // In slot order, so that messages come in the same order however the slots got dirty.
        dirtyList.clear();
        for (std::size_t w = 0; w < dirtyBits.size(); ++w) {
            for (std::uint64_t bits = dirtyBits[w]; bits; bits &= bits - 1)
                dirtyList.push_back(static_cast<int>((w << 6) + static_cast<std::size_t>(__builtin_ctzll(bits))));
            dirtyBits[w] = 0;
        }
        // The lists first: one made again may add a pair to a collider that comes earlier.
        if (keptPairs)
            for (int a : dirtyList) {
                const Pairs& p = pairs[a];
                if (p.dirty && (p.listStale || !(p.boxMoved < kRenewAfter))) Renew(a);
            }
        if (keptPairs) {
            KeptContacts();
        } else {
            for (int a : dirtyList) {
                Pairs& sa = pairs[a];
                if (!sa.dirty) continue;
                sa.dirty = false;
                Gather(a, bodies[a].bounds, scratch);
                FetchBodies(scratch);
                now.clear();
                for (int b : scratch)
                    if (bodies[b].instance != bodies[a].instance && Test(a, b)) now.push_back(b);
                std::sort(now.begin(), now.end());
                Settle(a);
            }
        }
        dirtyList.clear();
    }

    // Every collider of the groups the collider may pair with whose box touches the box.
    void Gather(int a, const Bounds& box, std::vector<int>& out) const {
        out.clear();
        const Slot& s = slots[a];
        for (const Group& g : groups)
            if (g.members > 0 && Touches(s.contactLayers, g.layer) && Touches(g.contactLayers, s.layer))
                g.grid.Query(box, out);
    }

    // Every candidate's shape is asked for at once, so that the waits overlap.
    void FetchBodies(const std::vector<int>& ids) const {
        for (int b : ids) {
            const char* p = reinterpret_cast<const char*>(&bodies[static_cast<std::size_t>(b)]);
            __builtin_prefetch(p);
            __builtin_prefetch(p + 64);
        }
    }

    double Margin(int a, int b, bool& touching) const {
        const Body& ba = bodies[static_cast<std::size_t>(a)];
        const Body& bb = bodies[static_cast<std::size_t>(b)];
        return ContactMargin(ba.shape, bb.shape, ba.magnitude, bb.magnitude, touching);
    }

    bool Test(int a, int b) const {
        const Body& ba = bodies[a];
        const Body& bb = bodies[b];
        return ba.bounds.Intersects(bb.bounds) && OverlapShapes(ba.shape, bb.shape);
    }

    // Makes the collider's neighbour list again from the grid. Colliders of one object never
    // pair, so they are left out; the object is compared by the id kept beside the shape,
    // which saves reading every candidate's collider.
    void Renew(int a) {
        Pairs& s = pairs[a];
        Bounds wide = bodies[a].bounds;
        const Vector3 lo = wide.min(), hi = wide.max();
        const float size = std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z), std::fabs(hi.x), std::fabs(hi.y), std::fabs(hi.z)});
        const float grow = kReach + 1e-4f * size;
        wide.extents += Vector3(grow, grow, grow);
        Gather(a, wide, scratch);
        // Most candidates are in the list already: the list is marked, so that only the few
        // new ones are sorted, and the lists of the others the pair enters or leaves are all
        // asked for before any is changed.
        const std::vector<Near>& was = s.near;
        const std::uint32_t listed = NextMark(), seen = listed + 1;
        for (const Near& e : was) mark[static_cast<std::size_t>(e.other)] = listed;
        fresh.clear();
        for (int b : scratch) {
            std::uint32_t& m = mark[static_cast<std::size_t>(b)];
            if (m == listed) {
                m = seen;
                continue;
            }
            fresh.push_back(b);
            const char* p = reinterpret_cast<const char*>(&bodies[static_cast<std::size_t>(b)]);
            __builtin_prefetch(p);
            __builtin_prefetch(p + 64);
            __builtin_prefetch(&pairs[static_cast<std::size_t>(b)]);
        }
        gone.clear();
        for (const Near& e : was)
            if (mark[static_cast<std::size_t>(e.other)] == listed) {
                gone.push_back(e.other);
                __builtin_prefetch(&pairs[static_cast<std::size_t>(e.other)]);
            }
        if (fresh.empty() && gone.empty()) {
            s.boxMoved = 0.0;
            s.listStale = false;
            return;
        }
        const std::uint64_t self = bodies[a].instance;
        fresh.erase(std::remove_if(fresh.begin(), fresh.end(), [&](int b) { return bodies[static_cast<std::size_t>(b)].instance == self; }),
                    fresh.end());
        std::sort(fresh.begin(), fresh.end());
        for (int b : fresh) __builtin_prefetch(pairs[static_cast<std::size_t>(b)].near.data());
        for (int b : gone) __builtin_prefetch(pairs[static_cast<std::size_t>(b)].near.data());
        nearScratch.clear();
        std::size_t i = 0;
        for (const Near& e : was) {
            if (mark[static_cast<std::size_t>(e.other)] == listed) continue;
            for (; i < fresh.size() && fresh[i] < e.other; ++i) nearScratch.push_back(Fresh(a, fresh[i]));
            nearScratch.push_back(e);
        }
        for (; i < fresh.size(); ++i) nearScratch.push_back(Fresh(a, fresh[i]));
        for (int b : gone) DropNear(pairs[static_cast<std::size_t>(b)].near, a);
        s.near.swap(nearScratch);
        s.boxMoved = 0.0;
        s.listStale = false;
    }

    // A pair found when a list is made again: its shape is at hand already, so it starts with
    // its answer where that is certain, in both lists.
    Near Fresh(int a, int b) {
        Near e{b, false, -kInfinity};
        const double margin = Margin(a, b, e.touching);
        if (margin > 0.0) e.until = travelled[static_cast<std::size_t>(a)] + travelled[static_cast<std::size_t>(b)] + margin;
        else e.touching = false;
        AddNear(pairs[static_cast<std::size_t>(b)].near, {a, e.touching, e.until});
        return e;
    }

    std::uint32_t NextMark() {
        if (mark.size() < slots.size()) mark.resize(slots.size(), 0);
        markNow += 2;
        if (markNow < 2) {
            std::fill(mark.begin(), mark.end(), 0);
            markNow = 2;
        }
        return markNow;
    }

    // The kept pairs' tests run on the job pool, a piece of the dirty colliders each: a collider's
    // test touches only its own list's answers and reads shapes that nothing changes meanwhile.
    // The pairs that began and ended are then settled on this thread in slot order, as one
    // collider after the other would, so the messages are the same for any pool size.
    void KeptContacts() {
        const std::size_t nd = dirtyList.size();
        if (changed.size() < nd) changed.resize(nd);
        JobPool::Shared().For(nd, kContactPiece, [this](std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) {
                FetchAhead(k, last);
                const int a = dirtyList[k];
                Pairs& sa = pairs[static_cast<std::size_t>(a)];
                changed[k] = 0;
                if (!sa.dirty) continue;
                sa.dirty = false;
                changed[k] = KeptTouching(a) ? 1 : 2;
            }
        });
        if (++contactPass == 0) {
            std::fill(partnersChangedIn.begin(), partnersChangedIn.end(), 0);
            contactPass = 1;
        }
        if (partnersChangedIn.size() < slots.size()) partnersChangedIn.resize(slots.size(), 0);
        for (std::size_t k = 0; k < nd; ++k) {
            const int a = dirtyList[k];
            // Unchanged, unless a collider settled before it began or ended a pair with it.
            if (changed[k] == 0) continue;
            if (changed[k] == 2 && partnersChangedIn[static_cast<std::size_t>(a)] != contactPass) continue;
            now.clear();
            for (const Near& e : pairs[static_cast<std::size_t>(a)].near)
                if (e.touching) now.push_back(e.other);
            Settle(a);
        }
    }

    // What the colliders a few places ahead in the piece will read is fetched early: a crowd's
    // slots and pair lists are rarely in the cache, and each waits for memory on its own.
    void FetchAhead(std::size_t k, std::size_t last) const {
        if (k + 2 * kAhead < last) __builtin_prefetch(&pairs[static_cast<std::size_t>(dirtyList[k + 2 * kAhead])]);
        if (k + kAhead < last) {
            const std::size_t next = static_cast<std::size_t>(dirtyList[k + kAhead]);
            __builtin_prefetch(pairs[next].partners.data());
            // The whole list, up to a player's in a crowd: a short one is over before the
            // hardware notices the walk along it.
            const char* list = reinterpret_cast<const char*>(pairs[next].near.data());
            const std::size_t bytes = std::min(pairs[next].near.size() * sizeof(Near), std::size_t{1536});
            for (std::size_t o = 0; o < bytes; o += 64) __builtin_prefetch(list + o);
            if (bytes > 0) __builtin_prefetch(list + bytes - 1);
            __builtin_prefetch(&bodies[next]);
        }
    }

    // Brings the answers of the collider's neighbour list up to date; true when the neighbours it
    // touches now differ from its partners. A pair whose answer still holds is not tested again.
    // Writes only the collider's own list.
    bool KeptTouching(int a) {
        std::vector<Near>& list = pairs[static_cast<std::size_t>(a)].near;
        const double ta = travelled[static_cast<std::size_t>(a)];
        // One per thread, kept from step to step.
        thread_local std::vector<std::size_t> pending;
        pending.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Near& e = list[i];
            if (ta + travelled[static_cast<std::size_t>(e.other)] < e.until) continue;
            pending.push_back(i);
            const char* p = reinterpret_cast<const char*>(&bodies[static_cast<std::size_t>(e.other)]);
            __builtin_prefetch(p);
            __builtin_prefetch(p + 64);
        }
        for (std::size_t i : pending) {
            Near& e = list[i];
            const int b = e.other;
            // Far enough from the boundary, the answer is known without the test.
            const double margin = Margin(a, b, e.touching);
            if (margin > 0.0) {
                e.until = ta + travelled[static_cast<std::size_t>(b)] + margin;
            } else {
                e.touching = Test(a, b);
                e.until = -kInfinity;
            }
        }
        // The touching neighbours, in slot order as the partners are, against the partners.
        const std::vector<int>& was = pairs[static_cast<std::size_t>(a)].partners;
        std::size_t j = 0;
        for (const Near& e : list) {
            if (!e.touching) continue;
            if (j == was.size() || was[j] != e.other) return true;
            ++j;
        }
        return j != was.size();
    }

    // The pairs of the collider that began and ended, from its neighbours touching now (in now,
    // sorted), against its partners: linked or unlinked, with their events.
    void Settle(int a) {
        // One walk over both sorted lists finds the pairs that began and ended, when they
        // differ at all: most steps they do not.
        const std::vector<int>& was = pairs[static_cast<std::size_t>(a)].partners;
        if (now == was) return;
        began.clear();
        ended.clear();
        std::size_t i = 0, j = 0;
        while (i < now.size() || j < was.size()) {
            if (j == was.size() || (i < now.size() && now[i] < was[j])) {
                began.push_back(now[i++]);
            } else if (i == now.size() || was[j] < now[i]) {
                ended.push_back(was[j++]);
            } else {
                ++i;
                ++j;
            }
        }
        for (int b : began) {
            Link(a, b);
            events.push_back(MakeEvent(true, a, b));
        }
        for (int b : ended) {
            events.push_back(MakeEvent(false, a, b));
            Unlink(a, b);
        }
    }

    void MarkPartnersChanged(int a, int b) {
        for (int x : {a, b})
            if (static_cast<std::size_t>(x) < partnersChangedIn.size()) partnersChangedIn[static_cast<std::size_t>(x)] = contactPass;
    }

    Event MakeEvent(bool enter, int a, int b) {
        Collider* ca = slots[a].collider;
        Collider* cb = slots[b].collider;
        // Report the pair in creation order so that messages come in a stable order.
        if (cb->GetInstanceID() < ca->GetInstanceID()) std::swap(ca, cb);
        return {enter, ca->isTrigger() || cb->isTrigger(), Handle<Collider>(ca), Handle<Collider>(cb)};
    }

    void Link(int a, int b) {
        MarkPartnersChanged(a, b);
        auto add = [](std::vector<int>& v, int x) { v.insert(std::lower_bound(v.begin(), v.end(), x), x); };
        add(pairs[a].partners, b);
        add(pairs[b].partners, a);
    }

    void Unlink(int a, int b) {
        MarkPartnersChanged(a, b);
        auto drop = [](std::vector<int>& v, int x) { v.erase(std::remove(v.begin(), v.end(), x), v.end()); };
        drop(pairs[a].partners, b);
        drop(pairs[b].partners, a);
    }

    // Whether components of this type take contact messages; a failed cross-cast walks the
    // whole class tree, and a player's object has dozens of components that are not listeners.
    static bool Listens(const Component& c) {
        static std::unordered_map<const std::type_info*, bool> known;
        auto [it, fresh] = known.try_emplace(&typeid(c), false);
        if (fresh) it->second = dynamic_cast<const PhysicsMessages*>(&c) != nullptr;
        return it->second;
    }

    // Kept per collider until its object's component list changes: an event then costs no
    // walk over the object's components and no cross-cast.
    static const std::vector<Collider::Listener>& ListenersOf(Collider& c) {
        const SceneObject& o = c.sceneObject();
        if (c.listenersLayout_ != o.componentLayout()) {
            c.listeners_.clear();
            for (Component* comp : o.components())
                if (Listens(*comp)) c.listeners_.push_back({comp, dynamic_cast<PhysicsMessages*>(comp)});
            c.listenersLayout_ = o.componentLayout();
        }
        return c.listeners_;
    }

    static void FetchColliders(const Event& e) {
        for (const Collider* c : {e.a.Get(), e.b.Get()})
            if (c) {
                __builtin_prefetch(c);
                __builtin_prefetch(&c->listeners_);
            }
    }
    static void FetchListeners(const Event& e) {
        for (const Collider* c : {e.a.Get(), e.b.Get()})
            if (c) {
                __builtin_prefetch(&c->sceneObject());
                __builtin_prefetch(c->listeners_.data());
            }
    }

    static void Deliver(const Event& e, Collider& self, Collider& other) {
        // A copy: a message may add or remove components of the object, which remakes the list.
        constexpr std::size_t kLocal = 8;
        const auto& live = ListenersOf(self);
        const std::size_t n = live.size();
        Collider::Listener local[kLocal];
        std::vector<Collider::Listener> spill;
        const Collider::Listener* list = local;
        if (n <= kLocal) {
            std::copy(live.begin(), live.end(), local);
        } else {
            spill = live;
            list = spill.data();
        }
        for (std::size_t i = 0; i < n; ++i) {
            Component* comp = list[i].component;
            PhysicsMessages* m = list[i].messages;
            if (comp->IsDestroyRequested() || !comp->isActiveAndEnabled()) continue;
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
    for (const auto& g : w.groups)
        if (g.members > 0 && PhysicsWorld::Touches(layerMask, g.layer)) g.grid.QueryRay(ray, maxDistance, cand);
    for (int id : cand) {
        const auto& s = w.slots[id];
        if (!s.collider || !w.Passes(s, layerMask, q)) continue;
        RaycastHit h;
        if (RaycastShape(w.bodies[id].shape, ray, maxDistance, h.distance, h.normal)) {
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
    const Bounds box(center, Vector3(radius, radius, radius) * 2.0f);
    for (const auto& g : w.groups)
        if (g.members > 0 && PhysicsWorld::Touches(layerMask, g.layer)) g.grid.Query(box, cand);
    for (int id : cand) {
        const auto& s = w.slots[id];
        if (s.collider && w.Passes(s, layerMask, q) && OverlapSphereShape(w.bodies[id].shape, center, radius))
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
    for (std::size_t id = 0; id < w.slots.size(); ++id) {
        const auto& s = w.slots[id];
        if (s.collider && w.Passes(s, layerMask, q) && OverlapSphereShape(w.bodies[id].shape, center, radius))
            out.push_back(s.collider);
    }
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
    w.Contacts();
    // Taken out, so that a message that runs a nested step cannot disturb this list.
    std::vector<PhysicsWorld::Event> events;
    events.swap(w.events);
    // Messages go out after the pair state is settled, so a callback that moves or
    // destroys objects cannot disturb this step.
    const std::size_t n = events.size();
    for (std::size_t k = 0; k < n; ++k) {
        // The colliders of the events a few places ahead, then their objects and listeners, are
        // fetched early: each event would otherwise wait for memory a few times on its own.
        if (k + 2 * PhysicsWorld::kAhead < n) PhysicsWorld::FetchColliders(events[k + 2 * PhysicsWorld::kAhead]);
        if (k + PhysicsWorld::kAhead < n) PhysicsWorld::FetchListeners(events[k + PhysicsWorld::kAhead]);
        const auto& e = events[k];
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        if (!a || !b) continue;
        PhysicsWorld::Deliver(e, *a, *b);
        a = e.a.Get();
        b = e.b.Get();
        if (a && b) PhysicsWorld::Deliver(e, *b, *a);
    }
    // Its room is kept for the next step.
    events.clear();
    if (w.events.empty()) w.events.swap(events);
}

int Physics::colliderCount() { return PhysicsWorld::Get().count; }

void Physics::SetContactsFromScratchForTests(bool on) {
    auto& w = PhysicsWorld::Get();
    if (w.count > 0) throw std::logic_error("the contact pass is switched only while no collider is registered");
    w.keptPairs = !on;
}

void Physics::ResetForTests() {
    LayerMask::ResetForTests();
    auto& w = PhysicsWorld::Get();
    w.hitTriggers = true;
    // With nothing registered, slots are handed out from the first again, so that a test run
    // twice sees the same slots (and so messages in the same order).
    if (w.count == 0) {
        w.slots.clear();
        w.pairs.clear();
        w.bodies.clear();
        w.travelled.clear();
        w.freeSlots.clear();
        w.groups.clear();
        w.dirtyBits.clear();
        w.firstOnObject.Clear();
        w.moved.clear();
    }
}

void Physics::RegisterComponents() {
    Scene::RegisterComponent<SphereCollider>("SphereCollider");
    Scene::RegisterComponent<CapsuleCollider>("CapsuleCollider");
    Scene::RegisterComponent<BoxCollider>("BoxCollider");
}
