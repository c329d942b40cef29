/*
 * Binds the player's remote calls for leaving the server, changing realm and saving from the bank
 * panel to plain functions. RegisterLoginRoadFeature enters them in PlayerCalls by component and
 * name. CmdChangeRealm and CmdSaveMe run for a client's request and apply their own limits first;
 * a realm change is answered with TargetSetRealmCount, which reaches the client's scene through
 * the hook that LoginRoadClientHooks holds.
 */
#include "network_manager/login_road_calls.h"

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "entities/player_scripts_client.h"
#include "items/bank.h"
#include "net/network_identity.h"
#include "network_manager/network_manager_mmo.h"
#include "network_manager/player_life_cycle.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "world/travel/travel.h"

std::function<void(const std::string&)>& LoginRoadClientHooks::ShowPopup() {
    return PlayerClientHooks::Current().ShowPopup;
}

// The static is made on first use, so a scene may set the hook whatever the order of static
// initialisation. Until it is set it is empty, which is why TargetSetRealmCount tests it.
std::function<void(int32_t, int32_t)>& LoginRoadClientHooks::SetRealms() {
    static std::function<void(int32_t, int32_t)> f;
    return f;
}


namespace {

constexpr double kRealmChangeInterval = 10.0;

void CmdDisconnectFromServer(Player&, NetworkConnectionToClient* sender) {
    if (sender) sender->Disconnect();
}

// One change per 10 s (the client's buttons keep the same limit); an unknown realm is ignored.
void CmdChangeRealm(Player& p, int32_t realm) {
    NetworkManagerMMO* m = NetworkManagerMMO::singleton();
    if (!m || !p.scripts || realm < 0 || realm >= m->realmCount) return;
    double now = Time::timeAsDouble();
    // A refused try does not move the stamp: after a change at 100.0, tries at 105.0 and 109.9 are
    // dropped and one at 110.0 passes.
    if (now - p.scripts->lastRealmChangeTime < kRealmChangeInterval) return;
    p.scripts->lastRealmChangeTime = now;
    Travel::ChangeObserverZone(p, m->RealmZone(realm, p.nation.Get()));
    Travel::TownNoCmd(p);
    Log::Info(p.entityName() + " changed to realm " + std::to_string(realm));
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetSetRealmCount", m->realmCount, realm);
}

void TargetSetRealmCount(Player&, int32_t count, int32_t realm) {
    if (auto& f = LoginRoadClientHooks::SetRealms()) f(count, realm);
}

// The bank panel's save: the same save as the periodic one, at most once every few seconds
// (each save is a synchronous write).
void CmdSaveMe(Player& p) {
    if (!Bank::SaveMeAllowed(p)) return;
    if (auto* life = p.GetComponent<PlayerServerLife>()) life->SaveMe();
}

}  // namespace

void RegisterLoginRoadFeature() {
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdDisconnectFromServer", &CmdDisconnectFromServer);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdChangeRealm", &CmdChangeRealm);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetSetRealmCount", &TargetSetRealmCount);
    PlayerCalls::Command(PlayerComp::Player, "CmdSaveMe", &CmdSaveMe);
}
