#pragma once
#include <limits>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/shapes.h"

struct RaycastHit {
    Collider* collider = nullptr;
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;
    Transform* transform() const { return collider ? &collider->transform() : nullptr; }
};

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

// The physics queries and step over every registered collider of the process.
//
// The world sees collider poses as of its last sync: at the start of every frame, before
// every fixed step, and whenever SyncTransforms is called (a test that moves an object
// and queries in the same frame calls it).
class Physics {
public:
    static constexpr int AllLayers = -1;
    static constexpr int DefaultRaycastLayers = ~(1 << 2);  // all but "Ignore Raycast"
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    // Nearest hit along the ray within maxDistance on the layers of the mask.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every hit, nearest first (ties in creation order of the colliders).
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Infinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every collider touching or inside the sphere, in creation order.
    static std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask = AllLayers,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The same by testing every registered collider (no broad phase): the reference the
    // benchmark and tests compare with.
    static std::vector<Collider*> OverlapSphereBruteForce(Vector3 center, float radius, int layerMask = AllLayers,
                                                          QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(Vector3 center, float radius, int layerMask = AllLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Whether queries report triggers under UseGlobal (default true).
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool on);

    // Reads every collider's pose into the world.
    static void SyncTransforms();
    // One physics step: sync, then find pairs that began or ended touching and deliver
    // their messages. The frame loop runs it in every fixed step.
    static void Simulate();

    // Registers "SphereCollider", "CapsuleCollider" and "BoxCollider" with the scene
    // loader. The program calls it once at start-up, before the first scene loads.
    static void RegisterComponents();

    static int colliderCount();
    // Tests compare the contact pass with one that finds and tests every pair again each step.
    // Switched only while no collider is registered.
    static void SetContactsFromScratchForTests(bool on);
    // Layer names and query switches back to defaults; with no collider registered, the
    // world's tables are emptied too.
    static void ResetForTests();
};
