#pragma once
// The arena areas: invisible trigger volumes of a map scene whose kind decides what standing
// in them means. The server keeps, per player, which kinds it stands in, and sets from them
// what other rules read (inArena, SafeArea, the national-point bonus, the quiz answer side,
// the Lunar War entry). The local player's client only shows buttons and answers locally.
#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/physics/collider.h"

class Player;

// Kinds of area, as the scenes number them.
enum class ArenaKind : std::int32_t {
    FightingArena = 0,  // free fight regardless of nation
    MiningButton = 1,
    Safe = 2,
    OxTrue = 3,
    OxFalse = 4,
    LunarEntry = 5,
    VsSpectator = 6,
    NpBonus = 7,
    TeleportSafe = 8,
};
constexpr std::int32_t kArenaKindCount = 9;

// One area volume. Settings: "area" (kind), "mineButton" and "VSSpectatorButton" (names of
// the HUD buttons that kinds 1 and 6 show on the client).
class ArenaEnter : public Component, public PhysicsMessages {
public:
    ArenaEnter() = default;
    explicit ArenaEnter(const nlohmann::json& settings);
    std::int32_t area = 0;
    std::string mineButton = "mineButton";
    std::string VSSpectatorButton = "VSSpectatorButton";

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

// What a player's standing in the areas has set on the server (a component of the player's
// object, made on first use).
class ArenaAreaState : public Component {
public:
    static ArenaAreaState& Of(Player& p);
    static const ArenaAreaState* Find(const Player& p);
    // Volumes of each kind the player overlaps now (volumes may overlap each other).
    std::array<std::int32_t, kArenaKindCount> inside{};
    // The quiz floor's side the player last stepped on: 1 true, 0 false, -1 none yet.
    std::int32_t OXCevap = -1;
    bool isEnterLunarWar = false;

    // A collider switched off inside a volume leaves it without an exit message: once a second
    // the server lets go of the kinds whose volumes the player no longer stands in.
    void Update() override;

private:
    float sinceCheck_ = 0;
};

// The query the events of other maps bind to (the quizzes, the Lunar War).
namespace ArenaAreas {

// Whether the player stands in an area of that kind now (server side).
bool StandsIn(const Player& p, ArenaKind kind);
// The lowest kind of area the player stands in, -1 when in none.
std::int32_t KindAt(const Player& p);
std::int32_t OXCevap(const Player& p);
bool IsEnterLunarWar(const Player& p);
// The quiz sets a new question: nobody has answered it yet.
void ResetOXCevap(Player& p);

// The server's side of entering and leaving one volume (what the trigger calls).
void Entered(Player& p, ArenaKind kind);
void Left(Player& p, ArenaKind kind);
// The local player's client (kinds 0, 1, 2 and 6).
void EnteredLocal(Player& p, const ArenaEnter& area);
void LeftLocal(Player& p, const ArenaEnter& area);

// Player.CmdArenaGirdi: the client's claim is not trusted; the server sets inArena from its
// own volumes. Kept registered so that clients that send it are not cut off.
void CmdArenaGirdi(Player& p, bool girdi);

void Register();

}  // namespace ArenaAreas
