/*
 * Sends a player back to character selection. The server calls SendNationChanged; on the client
 * the bound body waits kDelaySeconds and then runs girisAc, which disconnects and loads the
 * selection scene. RegisterCalls must have run on the client for the call to find its body.
 */
#include "social/character_return.h"

#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "net/network_client.h"
#include "net/network_identity.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "world/travel/travel.h"

namespace CharacterReturn {

void SendNationChanged(Player& p) {
    CallTrace::Record(p.entityName(), "TargetNationChanged");
    PlayerCalls::Send(p, PlayerComp::Player, "TargetNationChanged");
}

void girisAc(Player& local) {
    Log::Info("back to character selection");
    if (auto* id = local.GetComponent<NetworkIdentity>())
        if (NetworkClient* c = id->client()) c->Disconnect();
    // A LoadScene hook, when set, replaces the direct scene load.
    if (auto& load = TravelHooks::Current().LoadScene) load(kSelectionScene);
    else Scene::LoadScene(kSelectionScene);
}

namespace {
void TargetNationChangedClient(Player& p) {
    // The player may be gone when the delay ends, so the handle is asked again.
    Handle<Player> h(p);
    p.After(kDelaySeconds, [h] {
        if (Player* x = h.Get()) girisAc(*x);
    }, "girisAc");
}
}  // namespace

void RegisterCalls() { PlayerCalls::Client(PlayerComp::Player, "TargetNationChanged", &TargetNationChangedClient); }

}  // namespace CharacterReturn
