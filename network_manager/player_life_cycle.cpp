#include "network_manager/player_life_cycle.h"

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_skill_use.h"
#include "items/inventory.h"
#include "items/item_mall.h"
#include "events/event_settings.h"
#include "network_manager/network_manager_mmo.h"
#include "net/network_connection.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "server/db/database.h"

Player* PlayerServerLife::player() const { return GetComponent<Player>(); }

void PlayerServerLife::Start() { After(kSetupDelay, [this] { SetupServer(); }, "SetupClientAndServer"); }

void PlayerServerLife::SetupServer() {
    NetworkManagerMMO* m = NetworkManagerMMO::singleton();
    Player* p = player();
    if (p && m) p->channel = m->channel;
    if (p) p->SetAbility();
    // A player arriving on the event map is admitted to its event or sent away.
    if (p && Scene::activeSceneName() == "event")
        if (EventSettings* events = EventSettings::Find()) events->IsPlayerInEvent(*p);
    if (p && Scene::activeSceneName() == "dungeons" && EventHooks::Current().IsInDungeon) EventHooks::Current().IsInDungeon(*p);
    After(3.0f, [this] { LoadPlayerToClient(); }, "LoadPlayerToClient");
    // Abilities once more when the late parts of the character (buffs, clan) have arrived.
    After(kAbilityDelay, [this] {
        if (Player* q = player()) q->SetAbility();
    }, "SetAbility");
    Repeat(kDuperPeriod, kDuperPeriod, [this] { ControlDuper(); }, "ControlDuper");
    if (p) Inventory::ArmItemDurations(*p);
    Repeat(kSavePeriod, kSavePeriod, [this] { SaveMe(); }, "SaveMe");
}

void PlayerServerLife::LoadPlayerToClient() {
    Player* p = player();
    if (!p || !p->isServer()) return;
    try {
        using C = PlayerComp;
        PlayerCalls::Send(*p, C::Player, "TargetSyncTime", Time::time());
        PlayerSkillUse::TargetSyncSkillTreeToClient(*p);
        p->SetAbility();
        PlayerCalls::Send(*p, C::Player, "TargetKummandSetKummandKalan", p->kummandLeft);
        PlayerCalls::Send(*p, C::Player, "TargetSetPremium", p->PremiumType, p->PremiumExpire);
        ItemMall::OnPlayerLoaded(*p);
        PlayerCalls::Send(*p, C::Player, "TargetPrepareClient");
        if (EventSettings* events = EventSettings::Find())
            if (auto& loaded = EventHooks::Current().LoadPlayerToClient) loaded(*events, *p);
    } catch (...) {
        Fault::Report(p->sceneObject().name(), Scene::activeSceneName(), std::current_exception());
    }
}

void PlayerServerLife::SaveMe() {
    NetworkManagerMMO* m = NetworkManagerMMO::singleton();
    Player* p = player();
    if (!m || !p || !m->serverActive()) {
        Log::Warning("[Server] function 'System.Void Player::SaveMe()' called when server was not active");
        return;
    }
    m->SaveOnlinePlayer(*p);
}

void PlayerServerLife::ControlDuper() {
    NetworkManagerMMO* m = NetworkManagerMMO::singleton();
    Player* p = player();
    // Without a lease this server is sending its players away; it judges nobody.
    if (!m || !p || p->dontSaveMe || !m->AdmitsPlayers() || Database::ClaimInstance().empty()) return;
    if (NetworkConnectionToClient* c = p->connectionToClient(); c && c->disconnecting()) return;
    try {
        // The account's claim names the server instance it plays on: any other (or none) means
        // this copy is not the one in play.
        std::optional<std::string> holder = Database::AccountClaimHolder(p->account);
        if (holder && *holder == Database::ClaimInstance()) return;
        Log::Warning("DUPE TRY: " + p->sceneObject().name() + " is online elsewhere (" +
                     (holder ? "instance " + *holder : std::string("no server holds the account")) + ")");
        Database::BanPlayer(p->account);
        // The markers of a copy that another server holds stay: they are that server's.
        if (!holder) Database::AccountSetOffline(p->account);
        Database::InsertLog(p->sceneObject().name(), "", "DUPE TRY", "", "", 0);
        if (NetworkConnectionToClient* c = p->connectionToClient()) c->Disconnect();
    } catch (const std::exception& e) {
        Log::Error("duplicate check of " + p->sceneObject().name() + ": " + e.what());
    }
}
