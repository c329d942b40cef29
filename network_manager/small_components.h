#pragma once
// Small components that adapt scene objects and templates to the process role or synchronize
// one simple value.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "net/network_behaviour.h"
#include "platform/math/quaternion.h"

// Base of networked components that read their object's name often: the name is cached.
class NetworkBehaviourNonAlloc : public NetworkBehaviour {
public:
    const std::string& cachedObjectName();
    void SetCachedObjectName(const std::string& name);

private:
    std::string cachedName;
};

// The object's name, from the server to the observers.
class NetworkName : public NetworkBehaviour {
public:
    void Start() override;
    void OnSerialize(NetworkWriter& w, bool initialState) override;
    void OnDeserialize(NetworkReader& r, bool initialState) override;
};

class SyncRotation : public NetworkBehaviour {
public:
    SyncRotation() { SyncFields({&rotation}); }
    SyncRotation(const SyncRotation& other) : NetworkBehaviour(other), rotation(other.rotation) { SyncFields({&rotation}); }
    SyncVar<Quaternion> rotation;
    void Start() override;
};

// Removes objects (named in the scene settings) by process role.
class HideIfServer : public Component {
public:
    explicit HideIfServer(const nlohmann::json& settings);
    std::vector<std::string> destroyObject, destroyObjectOnClient;
    void Start() override;
};

// Creates templates 1 s after start, on the server when SERVER is set, on a client once when
// CLIENT is set and SERVER is not.
class SpawnGOIfServerOrClient : public Component {
public:
    explicit SpawnGOIfServerOrClient(const nlohmann::json& settings);
    bool SERVER = false, CLIENT = false;
    std::vector<std::string> templates;
    void Start() override;
    int created = 0;
};

// Reports the number of online players to the web API every 10 s (servers only).
class OnlineCount : public Component {
public:
    void Start() override;
    void Report();
    // The path last requested (tests).
    std::string lastPath;
};

class NavMeshPathfindingIterationsPerFrame : public Component {
public:
    explicit NavMeshPathfindingIterationsPerFrame(const nlohmann::json& settings);
    int32_t iterations = 100;
    void Awake() override;
};

void RegisterSmallNetworkComponents();
