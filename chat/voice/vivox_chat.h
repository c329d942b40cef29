#pragma once
// Party voice chat on the client: `VivoxTest` (one per process) signs in to the voice service,
// logs the player in and joins the party's channel with the access its map server signed,
// mutes and unmutes; `RosterItem` follows one participant of the joined channel and shows its
// state on the party HUD's member slot; `VoiceChatLoader` makes the component where it is
// missing. The preference "VoiceChatDisabled" (1 = off) keeps all of it away.
//
// `UIPartyHUD` here holds only the party HUD's voice steps: it looks at the local player's
// party every 0.5 s, joins or leaves, and has the mute buttons and the member slots by name.
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/services/voice_chat.h"

class Player;
class VivoxTest;
class UIPartyHUD;

class RosterItem {
public:
    VoiceParticipant Participant;
    VivoxTest* vivox = nullptr;

    void SetupRosterItem(const VoiceParticipant& participant);
    // The participant's state on its member slot of the party HUD.
    void UpdateChatStateImage();
};

class VivoxTest : public Component {
public:
    static VivoxTest* instance;
    static constexpr const char* kRecordAudio = "android.permission.RECORD_AUDIO";
    static constexpr const char* kModifyAudio = "android.permission.MODIFY_AUDIO_SETTINGS";

    bool AmIMuted = false;
    Handle<UIPartyHUD> partyHUD;
    Player* player = nullptr;
    std::vector<RosterItem> ChatLobby;
    // The access of the current party channel, as the map server last sent it.
    std::string accessChannel, accessToken;
    // The channel joined (after the service's answer), "" when none.
    std::string joinedChannel;

    ~VivoxTest() override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    bool AmILoggedIn() const;
    void LoginToVivoxAsync(const std::string& PlayerName);
    void LogoutOfVivoxAsync();
    void JoinChannel(const std::string& ChannelName);
    void LeaveChannel(const std::string& ChannelName);
    void LeaveAllChannels();
    void MuteMyself();
    void UnmuteMyself();
    void MuteOther(const std::string& PlayerName);
    void UnmuteOther(const std::string& PlayerName);
    // A new access from the map server; a changed channel while in one moves there.
    void TakeAccess(const std::string& channel, const std::string& token);
    void OnApplicationQuit();

    void LoadVoiceChat();
    void InitializeAsync();
    void ControlConnection();

    static bool Disabled();
    // The settings switch.
    static void SetVoiceChatDisabled(bool disabled);

private:
    void OnParticipant(VoiceChat::ParticipantEvent e, const VoiceParticipant& p);
    void Other(const std::string& name, bool mute);
    VoiceChat::ListenerId listener_ = 0;
    bool duplicate_ = false;
};

class UIPartyHUDSlot : public Component {
public:
    std::string memberName;
    std::string state = "silent";  // "muted", "talking" or "silent"
    void PlayerMuted() { state = "muted"; }
    void PlayerTalking() { state = "talking"; }
    void PlayerStopTalking() { state = "silent"; }
    // The slot's mute and unmute buttons.
    void MuteButton();
    void UnmuteButton();
};

class UIPartyHUD : public Component {
public:
    UIPartyHUD() = default;
    explicit UIPartyHUD(const nlohmann::json& settings);
    std::map<std::string, UIPartyHUDSlot*> players;
    // The own microphone buttons: one of the two shows.
    Handle<SceneObject> muteButton, unmuteButton;
    bool wasInParty = false;

    void Start() override;
    void Update() override;
    void MuteMyself();
    void UnmuteMyself();

private:
    void CheckParty();
    void JoinWhenLoggedIn();
    void Joined();
    void ShowMuted(bool muted);
    void Line(bool green, const std::string& key);
    float nextCheck_ = 0;
};

class VoiceChatLoader : public Component {
public:
    VoiceChatLoader() = default;
    explicit VoiceChatLoader(const nlohmann::json& settings);
    std::string voiceChat;  // template of the voice chat object ("" makes a plain one)
    void Start() override;
};

void RegisterVoiceFeature();
