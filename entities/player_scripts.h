#pragma once
// The player's companion component: its core fields and the small operations
// many features call. The feature commands of this component live with their
// features.
#include <cstdint>
#include <string>
#include <vector>

#include "entities/call_trace.h"
#include "entities/entity_types.h"
#include "entities/player.h"
#include "foundation/item.h"
#include "net/network_behaviour.h"
#include "platform/math/vector.h"

class Player;
class NetworkConnection;

struct CustomEffect {
    std::string EffectName;
    std::string Effect;  // effect template name
};

class PlayerScripts : public NetworkBehaviour {
public:
    PlayerScripts();
    PlayerScripts(const PlayerScripts& other);

    Player* player = nullptr;
    float CooldownCoef = 1;
    float ManaUsageCoef = 1;
    bool DontLossExp = false;
    bool DontEarnExp = false;
    bool isInJail = false, KummandDeactivated = false, CantUpgrade = false, CantCrackItems = false;
    // Client: the GM effect object a game master's player carries (its template, the one made).
    std::string GMEFFECT = "GMEffect";
    Handle<SceneObject> GMEffectSpawned;
    SyncVar<PVPTYPE> PvpType{PVPTYPE::NOPVP};
    bool isMacroDetectorActive = false;
    bool isNewGlobalChatActive = false;
    Vector3 MageFlashTempLocation;
    std::vector<SkillbarEntry> tempSkillbar;  // client: the bar kept during a confusion
    int32_t SpinType = -1, SpinGelecekSayi = -1;
    float dealDamageLastTime = 0;
    float ComboDamageLastTime = 0;
    int32_t lastDamageCount = 0;
    bool clanChanged = false;
    bool isInFrozenPalace = false;
    int32_t FrozenPalaceTeamID = 0;
    bool isInDesertClanWar = false;
    bool EmoteNow = false;
    std::vector<std::pair<int32_t, int32_t>> neighbourOffsets;
    int32_t BenchmarktestCount = 0;
    std::vector<CustomEffect> CustomEffects;

    PVPTYPE pvpType() const { return PvpType.Get(); }

    void Start() override;
    void OnStartServerControls();
    void GameStartControls();
    void LastDamageCounter();
    float SinceLastDamage() const;
    bool CanClanMakeChanges() const { return !clanChanged; }
    void ClanChanged();
    bool CanInventoryAddItem(int32_t amount) const;
    bool isInSameParty(const Player& other) const;
    // The line for the chat log panel, "" when the colour shows nothing.
    static std::string AddLogGUIText(const std::string& text, int32_t colour);
    std::string GetEffectFromName(const std::string& name) const;
    // Builds the item and adds it; nullopt-like empty hash when the add failed.
    Item GiveItemWithName(const std::string& name, int32_t amount, int32_t level);

    // Commands (server bodies).
    void CmdChangeExpEarnStatus(bool earn);
    void CmdShowEmote(int32_t index);
    void CmdSyncLevelExpsRequest();
    void CmdSyncRotation(Vector3 euler);

    // Calls to the owner / observers (senders).
    void TargetShowPopupMessage(NetworkConnection* conn, const std::string& key);
    void TargetSyncLevelExps(NetworkConnection* conn, const std::vector<int64_t>& exps);
    void TargetBlindSkill(NetworkConnection* conn, bool isBlind);
    void RpcShowEmoteClient(int32_t index);
    void TargetMarkThePlayer(NetworkConnection* conn);
    void TargetMarkThePlayerSelection(NetworkConnection* conn);
    void TargetConfuseSkills(NetworkConnection* conn);
    void TargetCanTeleportTo(NetworkConnection* conn, Vector3 point);
    void RpcShowCustomEffect(const std::string& effectId, Vector3 start, Vector3 target, float speed,
                             const std::vector<std::string>& extra);
    void TargetChangeWeather(NetworkConnection* conn, int32_t weather);
    // Server body of CmdMTFSync: only a point near the stored flash point is taken.
    void CmdMTFSync(Vector3 point);
    // True once for a flash that TargetCanTeleportTo offered within the window.
    bool TakeMageFlash();
    static constexpr float kMageFlashWindow = 10.0f;
    float mageFlashUntil = -1;
    // Server: game time of the last realm change (one per 10 s).
    double lastRealmChangeTime = -1e9;
    // The realm the player's observer zone belongs to.
    int32_t CurrentRealm() const;

private:
    // A record of the call for the tests' call trace, a fixed text or a builder that runs only
    // while tracing; SendCall is what goes out. The calls go out through the player, so without
    // one nothing is recorded.
    template <class Text> void Trace(const Text& text) {
        if (player) CallTrace::Record([this]() -> const std::string& { return player->entityName(); }, text);
    }
    // The call over the wire, to the owner or the observers as the table says.
    template <class... A> void SendCall(const char* name, const A&... args);
};
