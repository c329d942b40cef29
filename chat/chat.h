#pragma once
// The player's chat component: the channel table, the client's submit routing and receivers, and
// the server bodies of the chat commands and notices. It has no synchronized fields: all its
// traffic is commands from the owner and calls to one client, each call made on the Chat of the
// receiving connection's own player object.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "chat/chat_types.h"
#include "net/network_behaviour.h"

class Player;
class UIChat;
class ILogScreen;
class IJoystick;
class BoxCollider;
class NetworkIdentity;
class NetworkConnection;

class Chat : public NetworkBehaviour {
public:
    Chat();
    explicit Chat(const nlohmann::json& settings);

    Player* player = nullptr;
    UIChat* chat = nullptr;
    int32_t SimdikiKanal = 0;  // 0 local, 1 shout, 2 party, 3 clan, 4 paid global
    ChannelInfo whisper, local, local2, party, guild, shout, shout2, globalChat, globalKingChat, info, infoKilled,
        GMTalks, GMAddGame, SherifAddGame, GMCommands, SheriffCommands;
    int32_t maxLength = 700;
    float nextShout = 0;
    bool localSira = false;
    bool shoutSira = false;
    ILogScreen* logManager = nullptr;  // the log screen found for the latest line
    Color lootColor{1.0f, 0.843f, 0.0f, 1.0f};
    Color damageColor{1.0f, 0.5f, 0.0f, 1.0f};
    Color spColor{0.2f, 0.6f, 1.0f, 1.0f};
    Color damageRecievedColor{1.0f, 0.2f, 0.2f, 1.0f};
    Color expColor{0.6f, 1.0f, 0.6f, 1.0f};
    Color spRecoveredColor{49.0f / 255.0f, 4.0f / 255.0f, 104.0f / 255.0f, 1.0f};
    int32_t vibration = -1;
    // Client: the GM's keyboard movement and PC camera ("+gmmoving"), with the terrain colliders it added.
    bool GMSelectionMode = false;
    std::vector<Handle<BoxCollider>> terrainColliders;

    // Flood budget (server): commands counted in the current one-second window.
    float budgetWindowStart = -1;
    int32_t budgetUsed = 0;

    void Awake() override;
    void Start() override;
    void OnStartLocalPlayer() override;

    // --- utilities ---
    static std::string ParseGeneral(const std::string& command, const std::string& msg);
    static std::vector<std::string> ParsePM(const std::string& command, const std::string& pm);
    static std::string RandomString(int32_t length);
    static const std::string& RandomAlphabet();
    void AddItemOneTime(const std::string& itemName);
    void AddItemOneTimeArtiBir(const std::string& itemName);
    void AddItemOneTime10(const std::string& itemName);
    std::string GetHexFromColor(int32_t type) const;
    static std::string HexOf(Color c);

    // --- client: submit routing; the text to leave in the input field ---
    std::string OnSubmit(const std::string& text);
    // The routing once connected (OnSubmit after its connection test).
    std::string Route(const std::string& text);

    // --- client receivers ---
    void TargetMsgLocal(const std::string& sender, const std::string& message, NetworkIdentity* obj);
    void TargetMsgLocalFromGM(const std::string& sender, const std::string& message, NetworkIdentity* obj);
    void TargetMsgParty(const std::string& sender, const std::string& message);
    void TargetMsgGuild(const std::string& sender, const std::string& message);
    void MsgGuild(const std::string& sender, const std::string& message);
    void TargetMsgWhisperFrom(const std::string& sender, const std::string& message);
    void TargetMsgWhisperTo(const std::string& receiver, const std::string& message);
    void TargetMsgShout(const std::string& sender, const std::string& message);
    void TargetMsgCommander(const std::string& message);
    void MsgGlobal(const std::string& sender, const std::string& message);
    void MsgGlobalKingMessage(const std::string& sender, const std::string& message);
    void TargetMsgInfo(const std::string& message);
    void TargetMsgInfoNotNotice(const std::string& message, bool isKiller, int32_t mapx, int32_t mapy);
    void TargetMsgUpgradeSuccess(const std::string& name, const std::string& itemID, int32_t kaca);
    void TargetMsgUpgradeFailed(const std::string& name, const std::string& itemID, int32_t kaca);
    void TargetMsgUniqueItemEarn(const std::string& name, const std::string& itemID);
    void TargetAddLog(int32_t type, const std::string& message, const std::string& targetName);
    void TargetAddLogOnlyMessage(const std::string& message);
    void AddLogLocal(int32_t type, const std::string& message, const std::string& targetName);
    void AddLogOnlyMessage(const std::string& message);
    // The start notice's reply (empty when the request failed: no line).
    void ShowStartNotice(bool succeeded, const std::string& reply);
    void PlayerBanLocal(const std::string& banType);

    // --- server bodies of the commands ---
    void CmdMsgLocal(const std::string& message, bool gm);
    void CmdMsgParty(const std::string& message);
    void CmdMsgGuild(const std::string& message);
    void CmdMsgWhisper(const std::string& playerName, const std::string& message);
    void CmdShout(const std::string& text);
    void CmdCommanderCommand(const std::string& message);
    void CmdKingCommand(const std::string& message);
    void CmdKingGift(const std::string& playerGifin, int64_t amount);
    void CmdSaveChar() {}
    void CmdGmCommand(const std::string& message);
    void CmdSheriffGameCommand(const std::string& message);

    // --- server: notices ---
    void NoticeOnServer(const std::string& message);
    void NoticeForObservers(const std::string& msg);
    void NoticeOnlyChat(const std::string& msg);
    void NoticeUpgrade(const std::string& name, const std::string& itemID, bool success, int32_t kaca);
    void NoticeUniqueItemEarn(const std::string& name, const std::string& itemID);
    void PvPKilledNotice(const std::string& who, const std::string& whoom, int32_t positionx, int32_t positiony);
    void ArenaKilledNotice(const std::string& who, const std::string& whoom);
    static void NoticeAllMaps(const std::string& nottice);
    static void SaveAll();
    void PlayerBan(const std::string& account, const std::string& banType) {}

    // Server: true while this player's flood budget has room (and counts the command).
    bool TakeBudget();
    // Server: the special-character test; true (and the red log line) when refused.
    bool RefuseSpecialChars(const std::string& message);
    static bool HasSpecialChars(const std::string& text);
    // Whether a local line of the speaker reaches this viewer scrambled.
    static bool ScrambleFor(const Player& speaker, const Player& viewer);

    // Server: the receiver's own Chat (nullptr when the player has none).
    static Chat* Of(Player& p);

private:
    void ReadSettings(const nlohmann::json& j);
    void AddLine(const ChatMessage& m);
    void AddLogLine(Color c, const std::string& text);
    // The received-damage line of the log, with its effect, sound, number and vibration.
    std::string ReceivedDamage(const std::string& message, bool vibrate);
    ILogScreen* LogScreen();
    std::string ReplyPrefix(const std::string& name) const { return whisper.command + " " + name + " "; }
    bool IsOwnName(const std::string& name) const;
    void SendClan(const std::string& message);
    uint8_t OwnGM() const;
};

// Registers the Chat component, every remote call of the chat with its body, the chat's bodies of
// the hooks that entities/ and items/ call, and the defaults of the chat's own hooks.
void RegisterChatFeature();
// Map-server start: the map's nation, the king reload and the chat settings from the database.
void WireChatForServer(std::function<int32_t()> mapNation, std::function<void()> reloadKingInfos);
