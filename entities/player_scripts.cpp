#include "entities/player_scripts.h"

#include "entities/call_trace.h"
#include "entities/player_calls.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "platform/engine/time.h"

PlayerScripts::PlayerScripts() { SyncFields({&PvpType}); }

PlayerScripts::PlayerScripts(const PlayerScripts& other)
    : NetworkBehaviour(other),
      CooldownCoef(other.CooldownCoef),
      ManaUsageCoef(other.ManaUsageCoef),
      PvpType(other.PvpType),
      CustomEffects(other.CustomEffects) {
    SyncFields({&PvpType});
}

void PlayerScripts::Send(const std::string& text) {
    CallTrace::Record(player ? player->entityName() : sceneObject().name(), text);
}

void PlayerScripts::Start() {
    player = GetComponent<Player>();
    if (player) player->scripts = this;
    neighbourOffsets.clear();
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y) neighbourOffsets.emplace_back(x, y);
    if (NetSide::serverActive && player) {
        TargetSyncLevelExps(connectionToClient(), EntitySettings::Current().ExpForLevel);
        const ItemStatSource& stats = ItemStatSource::Current();
        for (const ItemSlot& s : player->equipment) {
            if (s.amount == 0) continue;
            const std::string& id = s.item.data().ItemID;
            bool ok = player->strStat() >= stats.GetItemReqSTR(id) && player->mpStat() >= stats.GetItemReqMP(id) &&
                      player->dexStat() >= stats.GetItemReqDEX(id) && player->inttStat() >= stats.GetItemReqINT(id);
            if (ok) continue;
            if (NetSide::sceneName == "cz") Send("TargetTeleportTo(0)");
            else TargetShowPopupMessage(connectionToClient(), "not_meet_equipment_req");
        }
    }
}

void PlayerScripts::OnStartServerControls() {
    After(4.0f, [this] { GameStartControls(); });
}

void PlayerScripts::GameStartControls() {
    const auto& hooks = EntityHooks::Current();
    if (hooks.GetEventIsActive && hooks.GetEventIsActive("GLORY_ARENA") == 1) {
        if (NetSide::sceneName != "cz") Send("TargetSetEventActivePanel(GLORY_ARENA, a, true)");
        else Send("TargetSetIsInGloryArena()");
    }
    const auto& s = EntitySettings::Current();
    Send("TargetSetAutoclickDetector(" + std::to_string(s.IsAutoClickVerificationActive) + ")");
    if (s.realmCount > 1) Send("TargetSetRealmCount(" + std::to_string(s.realmCount) + ")");
    Send(std::string("TargetSyncGlobalChatActive(") + (s.GlobalChatActive == 1 ? "true" : "false") + ")");
}

void PlayerScripts::LastDamageCounter() {
    float now = Time::time();
    dealDamageLastTime = now;
    if (now > ComboDamageLastTime + 15.0f) {
        ComboDamageLastTime = now;
        lastDamageCount = 1;
        return;
    }
    ++lastDamageCount;
    if (lastDamageCount >= 3 && player && player->kummand.Get()) {
        Send("TargetKummandClose()");
        TargetShowPopupMessage(connectionToClient(), "kummand_stopped_because_deal_damage");
    }
}

float PlayerScripts::SinceLastDamage() const { return Time::time() - dealDamageLastTime; }

void PlayerScripts::ClanChanged() {
    clanChanged = true;
    if (player) {
        player->clanBank.clear();
        player->clanBankMoney = 0;
    }
}

bool PlayerScripts::CanInventoryAddItem(int32_t amount) const {
    return player && player->InventoryCanAdd(Item(ScriptableItem::GetItem(std::string("silah_shard"))), amount);
}

bool PlayerScripts::isInSameParty(const Player& other) const {
    return player && !player->PartyMembers().empty() && !other.PartyMembers().empty() &&
           player->PartyMembers().front() == other.PartyMembers().front();
}

std::string PlayerScripts::AddLogGUIText(const std::string& text, int32_t colour) {
    switch (colour) {
        case 0: return text;
        case 1: return "<color=#ff0000>" + text + "</color>";
        case 2: return "<color=#6ed308>" + text + "</color>";
        default: return "";
    }
}

std::string PlayerScripts::GetEffectFromName(const std::string& name) const {
    for (const CustomEffect& e : CustomEffects)
        if (e.EffectName == name) return e.Effect;
    return "";
}

Item PlayerScripts::GiveItemWithName(const std::string& name, int32_t amount, int32_t level) {
    const ScriptableItem& def = ScriptableItem::GetItem(name);
    Item item(def);
    if (def.IsUpgradable) {
        item.arti = level;
        amount = 1;
    }
    item.IdentifyID = Utils::RandomIdenfier(7);
    // The "item received" line only when the item arrived.
    if (player && player->InventoryAdd(item, amount) && EntityHooks::Current().ChatTargetAddLog)
        EntityHooks::Current().ChatTargetAddLog(*player, 0, name, "");
    return item;
}

void PlayerScripts::CmdChangeExpEarnStatus(bool earn) {
    if (!player) return;
    if (player->PremiumType > 0) {
        DontEarnExp = !earn;
        TargetShowPopupMessage(connectionToClient(), earn ? "you_will_earn_exp" : "you_will_not_earn_exp");
    } else {
        TargetShowPopupMessage(connectionToClient(), "only_premium_owners");
    }
}

void PlayerScripts::CmdShowEmote(int32_t index) { RpcShowEmoteClient(index + 1); }
void PlayerScripts::CmdSyncLevelExpsRequest() {
    TargetSyncLevelExps(connectionToClient(), EntitySettings::Current().ExpForLevel);
}
void PlayerScripts::CmdSyncRotation(Vector3 euler) { transform().SetEulerAngles(euler); }

void PlayerScripts::TargetShowPopupMessage(NetworkConnection*, const std::string& key) {
    Send("TargetShowPopupMessage(" + key + ")");
    if (player) PlayerCalls::Send(*player, PlayerComp::PlayerScripts, "TargetShowPopupMessage", key);
}
void PlayerScripts::TargetSyncLevelExps(NetworkConnection*, const std::vector<int64_t>& exps) {
    Send("TargetSyncLevelExps(" + std::to_string(exps.size()) + ")");
}
void PlayerScripts::TargetBlindSkill(NetworkConnection*, bool isBlind) {
    Send(std::string("TargetBlindSkill(") + (isBlind ? "true" : "false") + ")");
}
void PlayerScripts::RpcShowEmoteClient(int32_t index) { Send("RpcShowEmoteClient(" + std::to_string(index) + ")"); }
void PlayerScripts::TargetMarkThePlayer(NetworkConnection*) { Send("TargetMarkThePlayer()"); }
void PlayerScripts::TargetMarkThePlayerSelection(NetworkConnection*) { Send("TargetMarkThePlayerSelection()"); }
void PlayerScripts::TargetConfuseSkills(NetworkConnection*) { Send("TargetConfuseSkills()"); }
void PlayerScripts::TargetCanTeleportTo(NetworkConnection*, Vector3 p) {
    MageFlashTempLocation = p;
    Send("TargetCanTeleportTo()");
}
void PlayerScripts::RpcShowCustomEffect(const std::string& effectId, Vector3, Vector3, float,
                                        const std::vector<std::string>&) {
    Send("RpcShowCustomEffect(" + effectId + ")");
}
void PlayerScripts::CmdMTFSync(Vector3 point) {
    if (Vector3::Distance(point, MageFlashTempLocation) <= 30.0f) MageFlashTempLocation = point;
}
