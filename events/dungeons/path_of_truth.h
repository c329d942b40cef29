#pragma once
// Path of Truth: six stages of gates with one right gate each, drawn per walker; a wrong gate
// sends the walker back to the start, the final gate trades ten seals for a lottery ticket.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"
#include "platform/physics/collider.h"

class Player;

class PathOfTruth : public Component {
public:
    PathOfTruth() = default;
    explicit PathOfTruth(const nlohmann::json& settings);
    static constexpr std::int32_t kFinalStage = 6;
    static constexpr std::array<std::int32_t, 6> kGates{2, 3, 4, 4, 3, 3};
    Vector3 startPosition;
    std::map<std::string, std::array<std::int32_t, 6>> StagesForPlayers;
    // The stage each walker has to pass next (the server's own count: a gate of any other
    // stage is a wrong gate, and the final gate pays only after stage 5).
    std::map<std::string, std::int32_t> NextStage;
    std::vector<Handle<Player>> RemovingPlayers;

    void Start() override;
    void AddPlayerToEvent(Player& player);
    void EnteredGate(Player& player, std::int32_t Stage, std::int32_t Gate);
    void ControlPlayers();
};

class POT_Gate : public Component, public PhysicsMessages {
public:
    POT_Gate() = default;
    explicit POT_Gate(const nlohmann::json& settings);
    std::int32_t stage = 0, Gate = 0;
    PathOfTruth* pot = nullptr;
    void OnTriggerEnter(Collider& other) override;
};

namespace PathOfTruthCalls {
void CmdTeleportPathOfTruth(Player& p);
}

// The player whose object (or an object under it) holds the collider, nullptr when none.
Player* PlayerOfCollider(Collider& other);
