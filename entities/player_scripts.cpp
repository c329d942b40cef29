/*
 * Runs the server side of the player's companion component and sends its calls to clients. Start
 * links the companion and the Player to each other, and the senders depend on that link: without a
 * player they neither record nor send anything. A sender first traces the call as text and then
 * hands it to SendCall, which passes it through the player. The mage flash is a small protocol
 * across several methods: an offer stores a point and a deadline, a sync may adjust the point, and
 * TakeMageFlash uses the offer up.
 */
#include "entities/player_scripts.h"

#include "entities/call_trace.h"
#include "entities/player_calls.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "net/network_identity.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "platform/engine/time.h"

PlayerScripts::PlayerScripts() { SyncFields({&PvpType}); }

// Copies only the listed fields; the rest, including player, take their defaults from the class,
// so a copy is unlinked until its own Start runs.
PlayerScripts::PlayerScripts(const PlayerScripts& other)
    : NetworkBehaviour(other),
      CooldownCoef(other.CooldownCoef),
      ManaUsageCoef(other.ManaUsageCoef),
      PvpType(other.PvpType),
      CustomEffects(other.CustomEffects) {
    // Registered again because the list takes the address of this object's own PvpType, not that
    // of the source.
    SyncFields({&PvpType});
}

// The argument types are deduced from the caller, so a bare literal would arrive as a char array;
// callers therefore build std::string or int32_t values explicitly.
template <class... A> void PlayerScripts::SendCall(const char* name, const A&... args) {
    if (player) PlayerCalls::Send(*player, PlayerComp::PlayerScripts, name, args...);
}

void PlayerScripts::Start() {
    player = GetComponent<Player>();
    if (player) player->scripts = this;
    // Cleared first so that a second Start does not double the list. The loops give 25 offsets,
    // from (-2, -2) to (2, 2), the player's own cell included.
    neighbourOffsets.clear();
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y) neighbourOffsets.emplace_back(x, y);
    if (NetSide::serverActive && player) {
        TargetSyncLevelExps(connectionToClient(), EntitySettings::Current().ExpForLevel);
        const ItemStatSource& stats = ItemStatSource::Current();
        // Checks worn items against the current stats, where a stat equal to the requirement
        // passes. The loop goes on after a failure, so two unmet items send two calls.
        for (const ItemSlot& s : player->equipment) {
            if (s.amount == 0) continue;
            const std::string& id = s.item.data().ItemID;
            bool ok = player->strStat() >= stats.GetItemReqSTR(id) && player->mpStat() >= stats.GetItemReqMP(id) &&
                      player->dexStat() >= stats.GetItemReqDEX(id) && player->inttStat() >= stats.GetItemReqINT(id);
            if (ok) continue;
            // On this map an unmet requirement sends the player away instead of showing the popup.
            if (NetSide::sceneName == "cz") {
                Trace("TargetTeleportTo(0)");
                PlayerCalls::Send(*player, PlayerComp::Player, "TargetTeleportTo", int32_t{0});
            }
            else TargetShowPopupMessage(connectionToClient(), "not_meet_equipment_req");
        }
    }
}

void PlayerScripts::OnStartServerControls() {
    // The client gets its start settings four seconds later rather than during the start itself.
    After(4.0f, [this] { GameStartControls(); });
}

void PlayerScripts::GameStartControls() {
    const auto& hooks = EntityHooks::Current();
    if (hooks.GetEventIsActive && hooks.GetEventIsActive("GLORY_ARENA") == 1) {
        if (NetSide::sceneName != "cz") {
            Trace("TargetSetEventActivePanel(GLORY_ARENA, a, true)");
            SendCall("TargetSetEventActivePanel", std::string("GLORY_ARENA"), std::string("a"), true);
        } else {
            Trace("TargetSetIsInGloryArena()");
            SendCall("TargetSetIsInGloryArena");
        }
    }
    const auto& s = EntitySettings::Current();
    // Any nonzero value turns this one on, while the global chat setting below counts as on only
    // when it is exactly 1.
    bool autoclick = s.IsAutoClickVerificationActive != 0;
    Trace([&] { return std::string("TargetSetAutoclickDetector(") + (autoclick ? "true" : "false") + ")"; });
    SendCall("TargetSetAutoclickDetector", autoclick);
    // With a single realm the client is told nothing about realms.
    if (s.realmCount > 1) {
        int32_t realm = CurrentRealm();
        Trace([&] { return "TargetSetRealmCount(" + std::to_string(s.realmCount) + ", " + std::to_string(realm) + ")"; });
        SendCall("TargetSetRealmCount", s.realmCount, realm);
    }
    bool globalChat = s.GlobalChatActive == 1;
    Trace([&] { return std::string("TargetSyncGlobalChatActive(") + (globalChat ? "true" : "false") + ")"; });
    SendCall("TargetSyncGlobalChatActive", globalChat);
    if (hooks.GameStartEventPanels)
        if (Player* p = GetComponent<Player>()) hooks.GameStartEventPanels(*p);
}

// Counts hits in a window that opens with its first hit and is not extended by later ones. Opened
// at 20 s, hits at 25 and 30 make the count 3 and the kummand is told to close; a hit at 35 still
// counts, and one at 36 opens a new window at 1.
void PlayerScripts::LastDamageCounter() {
    float now = Time::time();
    dealDamageLastTime = now;
    if (now > ComboDamageLastTime + 15.0f) {
        ComboDamageLastTime = now;
        lastDamageCount = 1;
        return;
    }
    ++lastDamageCount;
    // Tests for three or more, so further hits in the window send the close again for as long as
    // kummand stays set.
    if (lastDamageCount >= 3 && player && player->kummand.Get()) {
        Trace("TargetKummandClose()");
        PlayerCalls::Send(*player, PlayerComp::Player, "TargetKummandClose");
        TargetShowPopupMessage(connectionToClient(), "kummand_stopped_because_deal_damage");
    }
}

// Before the first hit the stored time is 0, so the result is the whole game time so far.
float PlayerScripts::SinceLastDamage() const { return Time::time() - dealDamageLastTime; }

// From here on CanClanMakeChanges answers false. The bank contents held on the player belong to
// the former clan state, so they are emptied too.
void PlayerScripts::ClanChanged() {
    clanChanged = true;
    if (player) {
        player->clanBank.clear();
        player->clanBankMoney = 0;
    }
}

// Room is tested with silah_shard as the sample item, so the answer is for that many shards and
// not for whatever the caller means to add.
bool PlayerScripts::CanInventoryAddItem(int32_t amount) const {
    return player && player->InventoryCanAdd(Item(ScriptableItem::GetItem(std::string("silah_shard"))), amount);
}

// Two players match when their lists start with the same name, so the first entry serves as the
// party's identity. Two empty lists do not match, otherwise players without a party would count as
// one.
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

// The first entry with the name wins; an unknown name gives an empty string.
std::string PlayerScripts::GetEffectFromName(const std::string& name) const {
    for (const CustomEffect& e : CustomEffects)
        if (e.EffectName == name) return e.Effect;
    return "";
}

// An upgradable item takes the level and is limited to one piece; for other items the level is
// ignored. The built item is returned whatever InventoryAdd answered, so the return value does not
// show whether it arrived.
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
        // The flag is stored inverted. A player without premium only gets the popup and keeps the
        // earlier setting.
        DontEarnExp = !earn;
        TargetShowPopupMessage(connectionToClient(), earn ? "you_will_earn_exp" : "you_will_not_earn_exp");
    } else {
        TargetShowPopupMessage(connectionToClient(), "only_premium_owners");
    }
}

// Shifted by one because 0 is the animator's resting value: emote 0 goes out as 1.
void PlayerScripts::CmdShowEmote(int32_t index) { RpcShowEmoteClient(index + 1); }
void PlayerScripts::CmdSyncLevelExpsRequest() {
    TargetSyncLevelExps(connectionToClient(), EntitySettings::Current().ExpForLevel);
}
void PlayerScripts::CmdSyncRotation(Vector3 euler) { transform().SetEulerAngles(euler); }

// The connection argument is not used here or in the other Target senders; the call goes through
// the player instead.
void PlayerScripts::TargetShowPopupMessage(NetworkConnection*, const std::string& key) {
    Trace([&] { return "TargetShowPopupMessage(" + key + ")"; });
    SendCall("TargetShowPopupMessage", key);
}
void PlayerScripts::TargetSyncLevelExps(NetworkConnection*, const std::vector<int64_t>& exps) {
    Trace([&] { return "TargetSyncLevelExps(" + std::to_string(exps.size()) + ")"; });
    SendCall("TargetSyncLevelExps", exps);
}
void PlayerScripts::TargetBlindSkill(NetworkConnection*, bool isBlind) {
    Trace([&] { return std::string("TargetBlindSkill(") + (isBlind ? "true" : "false") + ")"; });
    SendCall("TargetBlindSkill", isBlind);
}
void PlayerScripts::RpcShowEmoteClient(int32_t index) {
    Trace([&] { return "RpcShowEmoteClient(" + std::to_string(index) + ")"; });
    SendCall("RpcShowEmoteClient", index);
}
void PlayerScripts::TargetMarkThePlayer(NetworkConnection*) {
    Trace("TargetMarkThePlayer()");
    SendCall("TargetMarkThePlayer");
}
void PlayerScripts::TargetMarkThePlayerSelection(NetworkConnection*) {
    Trace("TargetMarkThePlayerSelection()");
    SendCall("TargetMarkThePlayerSelection");
}
void PlayerScripts::TargetConfuseSkills(NetworkConnection*) {
    Trace("TargetConfuseSkills()");
    SendCall("TargetConfuseSkills");
}
// A new offer replaces the point and deadline of the previous one. Offered at 100 s, it can be
// taken up to and including 110 s.
void PlayerScripts::TargetCanTeleportTo(NetworkConnection*, Vector3 p) {
    MageFlashTempLocation = p;
    // Only a flash the server offered may be taken, once, while it is fresh.
    mageFlashUntil = Time::time() + kMageFlashWindow;
    Trace("TargetCanTeleportTo()");
    SendCall("TargetCanTeleportTo", p);
}
void PlayerScripts::RpcShowCustomEffect(const std::string& effectId, Vector3 start, Vector3 target, float speed,
                                        const std::vector<std::string>& extra) {
    Trace([&] { return "RpcShowCustomEffect(" + effectId + ")"; });
    SendCall("RpcShowCustomEffect", effectId, start, target, speed, extra);
}
void PlayerScripts::TargetChangeWeather(NetworkConnection*, int32_t weather) {
    Trace([&] { return "TargetChangeWeather(" + std::to_string(weather) + ")"; });
    SendCall("TargetChangeWeather", weather);
}
void PlayerScripts::CmdMTFSync(Vector3 point) {
    // A distance of exactly 30 is accepted. A NaN coordinate makes the comparison false, so the
    // stored point stays as it was.
    if (Vector3::Distance(point, MageFlashTempLocation) <= 30.0f) MageFlashTempLocation = point;
}
bool PlayerScripts::TakeMageFlash() {
    if (Time::time() > mageFlashUntil) return false;
    // Puts the deadline before any game time, so a second take is refused until the next offer.
    mageFlashUntil = -1;
    return true;
}
// Without split nations the zone is the realm. With them, odd zones belong to nation 1 and even
// zones to the other: zones 1, 3 and 5 give realms 0, 1 and 2 for nation 1, and zones 2, 4 and 6
// give the same for the other. A missing player counts as nation 1.
int32_t PlayerScripts::CurrentRealm() const {
    NetworkIdentity* id = GetComponent<NetworkIdentity>();
    int32_t zone = id ? id->observerZone : 0;
    if (!EntitySettings::Current().SplitNations) return zone;
    int32_t nation = player ? player->nation.Get() : 1;
    return nation == 1 ? (zone - 1) / 2 : (zone - 2) / 2;
}
