/*
 * Runs both target commands against a local server whose interest manager hides objects by name.
 * One visible and one hidden monster are spawned, so the same call can be seen to refuse one and
 * accept the other. Clearing is checked last, while a target is still held.
 */
#include "entities/player_targeting.h"

#include "entities/entity_test_fixture.h"
#include "net/interest_manager.h"
#include "net/network_client.h"
#include "net/network_server.h"

namespace {

// Objects named "hidden" are seen by nobody but their owner.
class HideNamed : public InterestManager {
public:
    bool OnCheckObserver(NetworkIdentity& identity, NetworkConnectionToClient&) override {
        return identity.sceneObject().name() != "hidden";
    }
    void OnRebuildObservers(NetworkIdentity& identity, ObserverSet& out) override {
        // Returning early adds no connection, so the hidden monster ends up with none of the
        // observers CmdSetTarget looks for.
        if (identity.sceneObject().name() == "hidden") return;
        for (NetworkConnectionToClient& c : identity.server()->connections()) out.Add(&c);
    }
};

using PlayerTargetingObserved = EntityScene;

// A target is taken only among the objects the player's connection observes.
TEST_F(PlayerTargetingObserved, OnlyAnObservedObjectBecomesTheTarget) {
    NetworkServer server;
    HideNamed interest;
    server.SetInterestManager(&interest);
    server.StartWithoutTransport();
    NetworkClient client;
    NetworkConnectionToClient& conn = server.AcceptLocal(client);
    server.SetClientReady(conn);
    Player& p = MakePlayer("Ayla");
    Monster& seen = MakeMonster("wolf");
    Monster& hidden = MakeMonster("hidden");
    server.AddPlayerForConnection(conn, p.sceneObject());
    server.Spawn(seen.sceneObject());
    server.Spawn(hidden.sceneObject());

    // The hidden one goes first, while the target is still null; after the wolf, a refused pick
    // would leave the wolf in place.
    PlayerTargeting::CmdSetTarget(p, hidden.GetComponent<NetworkIdentity>());
    EXPECT_EQ(p.target(), nullptr) << "an object the player does not observe";
    PlayerTargeting::CmdSetTarget(p, seen.GetComponent<NetworkIdentity>());
    EXPECT_EQ(p.target(), &seen);
    PlayerTargeting::CmdClearTarget(p);
    EXPECT_EQ(p.target(), nullptr);
    server.Shutdown();
}

}  // namespace
