#pragma once
// The clan steps of the end-to-end tests, taken as players take them on "rizador": the master
// walks to the clan manager and founds the clan with gold the operator gives, a player stands
// by the master and accepts its invitation. No row is written by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "entities/player.h"
#include "platform/nav/navmesh.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/play_client.h"
#include "world/npcs/npc_behaviour.h"

namespace play {

// The clan manager placed in "rizador".
constexpr uint64_t kClanManagerSceneId = 20032;

inline void SendPlayerCall(Player& me, const char* name, const auto&... args) {
    me.SendCommand(PlayerCall(name), name, args...);
}

// Where the player stands and what it has, for a failure's message.
inline std::string Describe(const Player& p) {
    const Vector3 at = p.transform().position();
    return p.entityName() + " at " + std::to_string(at.x) + "," + std::to_string(at.z) + " gold " +
           std::to_string(Gold(p)) + " clan '" + p.guildName.Get() + "' health " + std::to_string(p.health()) + "\n";
}

// The server follows a player's walk from its arrival on; a few frames let the first state of
// the world the spawn brought settle on this client.
inline void SetUp(Player& me) {
    ASSERT_TRUE(me.isLocalPlayer()) << me.entityName();
    Frames(5);
}

// The nation envoy placed in "rizador", who also sells national points.
constexpr uint64_t kNationEnvoySceneId = 20045;

// Walks to the goal along the mesh as the player's own agent would, round the walls: leg by leg
// to the next corner of the path from where it stands, planned afresh after each leg (the map
// may move a character meanwhile). False when it is not within `near` by the limit.
inline bool WalkAlongMesh(Player& me, const std::function<Vector3()>& goal, float near,
                          std::chrono::milliseconds limit = std::chrono::seconds(90)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (FlatDistance(me.transform().position(), goal()) > near) {
        if (std::chrono::steady_clock::now() >= until) return false;
        Vector3 next = goal();
        NavMeshHit from;
        NavMeshPath path;
        if (NavMesh::SamplePosition(me.transform().position(), from, 5.0f, NavMesh::AllAreas) &&
            NavMesh::CalculatePath(from.position, next, NavMesh::AllAreas, path))
            for (const Vector3& corner : path.corners)
                if (FlatDistance(corner, from.position) > 1.0f) {
                    next = corner;
                    break;
                }
        const bool last = FlatDistance(next, goal()) <= near;
        WalkTo(me, [&] { return last ? goal() : next; }, 5.0f, last ? near : 0.5f, std::chrono::seconds(8));
    }
    return true;
}

// Walks up to the NPC placed in the map and targets it; from afar (a new character starts at
// the tutorial point) toward where the map places it until it comes into view. False when it
// did not get there or the target did not take.
inline bool ReachAndTarget(ClientConnection& c, Player& me, uint64_t sceneId) {
    NetworkIdentity* id = nullptr;
    auto seen = [&] { return (id = SceneObjectOnClient(c, sceneId)) != nullptr; };
    std::optional<Vector3> placed;
    for (NetworkIdentity* o : Scene::FindComponents<NetworkIdentity>(true))
        if (o->sceneId == sceneId) placed = o->transform().position();
    if (!placed && !seen()) return false;
    auto at = [&] { return (seen() ? id->transform().position() : *placed) + Vector3{-1.5f, 0, 0}; };
    // A player who starts beside the NPC arrives at once; the server shows a newcomer what is
    // around it with its next interest pass, a few frames later.
    if (!WalkAlongMesh(me, at, 0.5f) || !e2e::PumpUntil(seen)) return false;
    auto* npc = id->GetComponent<NpcBehaviour>();
    if (!npc) return false;
    SendPlayerCall(me, "CmdSetTarget", id);
    return e2e::PumpUntil([&] { return me.target() == npc; });
}

inline void AtNpc(ClientConnection& c, Player& me, uint64_t sceneId, e2e::GameProcess& server) {
    ASSERT_NO_FATAL_FAILURE(SetUp(me));
    ASSERT_TRUE(ReachAndTarget(c, me, sceneId))
        << "NPC " << sceneId << "; at " << me.transform().position().x << "," << me.transform().position().z
        << server.output();
}

// Walks to the clan manager and targets it.
inline void AtClanManager(ClientConnection& c, Player& me, e2e::GameProcess& server) {
    AtNpc(c, me, kClanManagerSceneId, server);
}

// Targets the other player as this client has it.
inline void TargetPlayer(ClientConnection& c, Player& me, Player& other) {
    const uint32_t netId = other.GetComponent<NetworkIdentity>()->netId();
    NetworkIdentity* seen = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] {
        auto it = c.client().spawned().find(netId);
        seen = it == c.client().spawned().end() ? nullptr : it->second;
        return seen != nullptr;
    }));
    SendPlayerCall(me, "CmdSetTarget", seen);
    ASSERT_TRUE(e2e::PumpUntil([&] { return me.target() && me.target()->GetComponent<NetworkIdentity>() == seen; }));
}

// The game master gives the 100 gold a clan costs; the master founds it beside the clan manager.
inline void FoundClan(GameMaster& gm, ClientConnection& c, Player& master, const std::string& clan,
                      e2e::GameProcess& server) {
    const int64_t before = Gold(master);
    gm.Gm("givemoney " + master.entityName() + " 100");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Gold(master) >= before + 100; })) << server.output();
    ASSERT_NO_FATAL_FAILURE(AtClanManager(c, master, server));
    ASSERT_TRUE(AskUntil([&] { SendPlayerCall(master, "CmdCreateGuild", clan); },
                         [&] { return master.guildName.Get() == clan; }))
        << Describe(master) << server.output();
}

// The member walks to the master, who targets and invites it; the member accepts.
inline void JoinClan(ClientConnection& masterConn, Player& master, Player& member, e2e::GameProcess& server) {
    ASSERT_NO_FATAL_FAILURE(SetUp(member));
    ASSERT_TRUE(WalkTo(member, master.transform().position() + Vector3{1.5f, 0, 0}, 4.0f)) << server.output();
    ASSERT_NO_FATAL_FAILURE(TargetPlayer(masterConn, master, member));
    ASSERT_TRUE(AskUntil([&] { SendPlayerCall(master, "CmdGuildInviteTarget"); },
                         [&] { return member.guildInviteFrom.Get() == master.entityName(); }))
        << Describe(master) << Describe(member) << server.output();
    SendPlayerCall(member, "CmdGuildInviteAccept");
    ASSERT_TRUE(e2e::PumpUntil([&] { return member.guildName.Get() == master.guildName.Get(); })) << server.output();
}

// The stored online markers are cleared (the logouts are saved): every character's, or the named one's.
inline bool LoggedOut(const e2e::WorkFolder& folder, const std::string& name = "") {
    return e2e::PumpUntil(
        [&] {
            folder.OpenDatabase();
            const int64_t n = Database::ExecuteScalar(
                                  "SELECT count(*) FROM characters_new WHERE online != '' AND (name = @n OR @n = '')",
                                  {{"@n", name}})
                                  ->AsInt64();
            Database::Reset();
            return n == 0;
        },
        std::chrono::seconds(20));
}

}  // namespace play
