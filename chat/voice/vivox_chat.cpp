/*
 * Runs party voice chat on the client, from signing in to the voice service to showing who is
 * talking on the party HUD. The HUD polls the local player's party; when membership flips it
 * either logs in and retries each second until the server's access is there, or leaves the
 * channels and logs out. VivoxTest::instance is the meeting point: the HUD, its slots and the
 * access message reach the service through it, and make no voice call while it is null.
 * Participant events travel the other way, from the service's listener through ChatLobby to the
 * slot with the same display name.
 */
#include "chat/voice/vivox_chat.h"

#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "chat/voice/voice_access.h"
#include "entities/player.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/prefs/prefs.h"
#include "platform/services/services.h"
#include "platform/ui/widgets.h"
#include "platform/engine/time.h"

namespace {

// Builds a completion that only reports: an empty error means success and logs nothing. The text
// is moved into the lambda, so it does not depend on the caller's string when the answer comes
// later.
VoiceCompletion Logged(std::string what) {
    return [what = std::move(what)](const std::string& error) {
        if (!error.empty()) Log::Warning("voice chat: " + what + ": " + error);
    };
}

// A line of the local player's chat log; colour "" for a plain one.
void LogLine(Player* p, const std::string& colour, const std::string& text) {
    if (!p) return;
    // The chat line is secondary: an exception from the chat is logged here and does not break off
    // the join or mute step that asked for it.
    try {
        if (Chat* chat = Chat::Of(*p))
            chat->AddLogOnlyMessage(colour.empty() ? text : "<color=#" + colour + ">" + text + " </color>");
    } catch (const std::exception& e) {
        Log::Info(std::string("voice chat line not shown: ") + e.what());
    }
}

}  // namespace

// ---------------------------------------------------------------- RosterItem

void RosterItem::SetupRosterItem(const VoiceParticipant& participant) { Participant = participant; }

// Prefers the HUD that registered itself in UIPartyHUD::Start and searches the scene only when
// that handle is empty. Slots are keyed by display name; a participant without a slot is skipped,
// and its state shows with the next mute or speech event after the slot exists.
void RosterItem::UpdateChatStateImage() {
    UIPartyHUD* hud = vivox ? vivox->partyHUD.Get() : nullptr;
    if (!hud) hud = Scene::FindComponent<UIPartyHUD>();
    if (!hud) return;
    auto it = hud->players.find(Participant.displayName);
    if (it == hud->players.end() || !it->second) return;
    // Muted is tested first, so a muted participant who is speaking shows "muted" and returns to
    // "talking" when unmuted in mid-speech.
    if (Participant.isMuted)
        it->second->PlayerMuted();
    else if (Participant.speechDetected)
        it->second->PlayerTalking();
    else
        it->second->PlayerStopTalking();
}

// ---------------------------------------------------------------- VivoxTest

VivoxTest* VivoxTest::instance = nullptr;

VivoxTest::~VivoxTest() {
    // A duplicate being destroyed must not clear the pointer to the component that is in use.
    if (instance == this) instance = nullptr;
}

bool VivoxTest::Disabled() { return Prefs::GetInt("VoiceChatDisabled", 0) == 1; }

// Only stores the choice. It is read when the component or the loader starts and when the HUD sees
// the player enter a party; a session already running is not ended here.
void VivoxTest::SetVoiceChatDisabled(bool disabled) {
    Prefs::SetInt("VoiceChatDisabled", disabled ? 1 : 0);
    Prefs::Save();
}

void VivoxTest::Awake() {
    // The first component keeps the instance. A later one only marks itself here and is destroyed
    // in Start, before it sets up a timer or a listener.
    if (instance && instance != this) {
        duplicate_ = true;
        return;
    }
    instance = this;
}

void VivoxTest::Start() {
    if (duplicate_ || Disabled()) {
        // Cleared right away, so that whoever looks up the instance from now on finds null,
        // whenever the destroy takes effect. For a duplicate the test is false and the first
        // component stays in place.
        if (instance == this) instance = nullptr;
        Scene::Destroy(sceneObject());
        return;
    }
    // The voice session has to outlive scene changes. The first connection check is set one second
    // later than the initialisation, so it does not run ahead of it.
    DontDestroyOnLoad(sceneObject());
    After(1, [this] { LoadVoiceChat(); });
    Repeat(2, 2, [this] { ControlConnection(); });
}

void VivoxTest::OnDestroy() {
    // The listener captures this, so it has to be removed before the object goes. Zero means none
    // is registered, which also makes a second call harmless.
    if (listener_) Services::Voice().RemoveParticipantListener(listener_);
    listener_ = 0;
}

void VivoxTest::LoadVoiceChat() {
    InitializeAsync();
    // Without the guard a repeated load would register a second listener, and each participant
    // would enter ChatLobby twice.
    if (!listener_)
        listener_ = Services::Voice().AddParticipantListener(
            [this](VoiceChat::ParticipantEvent e, const VoiceParticipant& p) { OnParticipant(e, p); });
}

void VivoxTest::InitializeAsync() { Services::Voice().Initialize(Logged("initialisation")); }

bool VivoxTest::AmILoggedIn() const { return Services::Voice().IsLoggedIn(); }

void VivoxTest::LoginToVivoxAsync(const std::string& PlayerName) {
    // The token has to be handed over before the login that is checked against it. Since this
    // happens on each call, a retry picks up the newest access.
    Services::Voice().SetAccessToken(accessToken);
    Services::Voice().Login(PlayerName, true, Logged("login"));
}

void VivoxTest::LogoutOfVivoxAsync() { Services::Voice().Logout(Logged("logout")); }

void VivoxTest::JoinChannel(const std::string& ChannelName) {
    if (ChannelName.empty()) return;
    Services::Voice().SetAccessToken(accessToken);
    // The answer may come after this component is gone, hence a handle instead of this.
    // joinedChannel is set on success only, so a refused join leaves the earlier value standing.
    Handle<VivoxTest> self(this);
    Services::Voice().JoinChannel(ChannelName, VoiceCapability::AudioOnly, [self, ChannelName](const std::string& error) {
        if (!error.empty()) {
            Log::Warning("voice chat: join " + ChannelName + ": " + error);
            return;
        }
        if (VivoxTest* v = self.Get()) v->joinedChannel = ChannelName;
    });
}

void VivoxTest::LeaveChannel(const std::string& ChannelName) {
    const std::string channel = ChannelName;  // may name joinedChannel itself
    // Cleared without waiting for the service's answer. Leaving some other channel does not touch
    // the record.
    if (joinedChannel == channel) joinedChannel.clear();
    Services::Voice().LeaveChannel(channel, Logged("leave " + channel));
}

void VivoxTest::LeaveAllChannels() {
    joinedChannel.clear();
    Services::Voice().LeaveAllChannels(Logged("leave all"));
}

// Muting is a transmission mode, not a way out: the player stays in the joined channel.
void VivoxTest::MuteMyself() { Services::Voice().SetTransmissionMode(VoiceTransmission::None); }

void VivoxTest::UnmuteMyself() {
    Device& device = Services::DeviceService();
    // The request's answer is not waited for: the player gets a line in the chat log, and the mode
    // is set below in either case.
    if (!device.HasPermission(kRecordAudio)) {
        device.RequestPermissions({kRecordAudio, kModifyAudio}, [](const auto&) {});
        LogLine(player ? player : Utils::ClientLocalPlayer(), "", Dil::Get("restart_game_for_connect_voice_chat"));
    }
    Services::Voice().SetTransmissionMode(VoiceTransmission::All);
}

void VivoxTest::Other(const std::string& name, bool mute) {
    // The loop runs on a copy, because the catch below erases from ChatLobby and a mute can lead
    // to participant events that change it too. Each participant carrying this display name is
    // handled, since names are not the service's key.
    std::vector<RosterItem> copy = ChatLobby;
    for (const RosterItem& item : copy) {
        if (item.Participant.displayName != name) continue;
        try {
            Services::Voice().MuteLocally(item.Participant.playerId, mute);
        } catch (const std::exception& e) {
            Log::Warning("voice chat: participant " + name + " dropped: " + e.what());
            // The item belongs to the copy, so its id stays valid while the matching entries are
            // erased from the original.
            std::erase_if(ChatLobby, [&](const RosterItem& r) { return r.Participant.playerId == item.Participant.playerId; });
        }
    }
}

void VivoxTest::MuteOther(const std::string& PlayerName) { Other(PlayerName, true); }
void VivoxTest::UnmuteOther(const std::string& PlayerName) { Other(PlayerName, false); }

// The pair is stored in each case, so a refresh for the same channel just renews the token used by
// the next login or join. Example: joined to "Bora", an access for "Cem" leaves Bora, joins Cem
// and mutes again. An empty channel moves nobody; leaving is then up to the HUD and
// ControlConnection.
void VivoxTest::TakeAccess(const std::string& channel, const std::string& token) {
    accessChannel = channel;
    accessToken = token;
    // The party's first member changed: the members follow it to its channel.
    if (!channel.empty() && !joinedChannel.empty() && joinedChannel != channel && AmILoggedIn()) {
        LeaveChannel(joinedChannel);
        JoinChannel(channel);
        MuteMyself();
    }
}

void VivoxTest::ControlConnection() {
    // With a player known, the check only ends a session that has outlived the party. With none
    // known, a login still open is closed first, and the local player is then looked up for the
    // next run.
    if (player) {
        if (!player->InParty() && AmILoggedIn()) {
            LeaveAllChannels();
            LogoutOfVivoxAsync();
        }
        return;
    }
    if (AmILoggedIn()) {
        LeaveAllChannels();
        LogoutOfVivoxAsync();
    }
    player = Utils::ClientLocalPlayer();
}

void VivoxTest::OnApplicationQuit() {
    if (!AmILoggedIn()) return;
    LeaveAllChannels();
    LogoutOfVivoxAsync();
}

// Keeps ChatLobby in step with the service. Entries are matched by playerId; display names serve
// only for the HUD slots and the mute buttons.
void VivoxTest::OnParticipant(VoiceChat::ParticipantEvent e, const VoiceParticipant& p) {
    using E = VoiceChat::ParticipantEvent;
    switch (e) {
        case E::Added: {
            RosterItem item;
            item.SetupRosterItem(p);
            item.vivox = this;
            ChatLobby.push_back(item);
            // The slot shows the state the participant arrives with (members join muted).
            item.UpdateChatStateImage();
            break;
        }
        case E::Removed: {
            auto it = std::find_if(ChatLobby.begin(), ChatLobby.end(),
                                   [&](const RosterItem& r) { return r.Participant.playerId == p.playerId; });
            if (it != ChatLobby.end()) ChatLobby.erase(it);
            break;
        }
        case E::MuteChanged:
        case E::SpeechChanged:
            for (RosterItem& r : ChatLobby)
                if (r.Participant.playerId == p.playerId) {
                    // The copy is replaced before the redraw, because the redraw reads the state
                    // from Participant.
                    r.Participant = p;
                    r.UpdateChatStateImage();
                }
            break;
    }
}

// ---------------------------------------------------------------- party HUD (voice steps)

void UIPartyHUDSlot::MuteButton() {
    // The slot's state is not set here: it follows from the MuteChanged event that comes back
    // through OnParticipant.
    if (VivoxTest* v = VivoxTest::instance) v->MuteOther(memberName);
}
void UIPartyHUDSlot::UnmuteButton() {
    if (VivoxTest* v = VivoxTest::instance) v->UnmuteOther(memberName);
}

UIPartyHUD::UIPartyHUD(const nlohmann::json&) {}

void UIPartyHUD::Start() {
    Handle<UIPartyHUD> self(this);
    // Finds a child by name, keeps its handle for ShowMuted and connects its button. A HUD without
    // that child works on without it, and a click after the HUD is gone does nothing.
    auto wire = [&](const char* name, Handle<SceneObject>& slot, void (UIPartyHUD::*press)()) {
        Transform* t = transform().Find(name);
        if (!t) return;
        slot = &t->sceneObject();
        if (Button* b = t->sceneObject().GetComponent<Button>())
            b->onClick.AddListener([self, press] {
                if (UIPartyHUD* h = self.Get()) (h->*press)();
            });
    };
    wire("mute", muteButton, &UIPartyHUD::MuteMyself);
    wire("unmute", unmuteButton, &UIPartyHUD::UnmuteMyself);
    if (VivoxTest* v = VivoxTest::instance) v->partyHUD = this;
}

void UIPartyHUD::Update() {
    if (Time::time() < nextCheck_) return;
    nextCheck_ = Time::time() + 0.5f;
    CheckParty();
}

// Slots are matched to the member list on each run, even with voice chat off. The voice steps run
// only when membership has flipped since the last run. Without a local player the slots stay as
// they are and the player counts as outside a party.
void UIPartyHUD::CheckParty() {
    Player* me = Utils::ClientLocalPlayer();
    const bool inParty = me && me->InParty();
    if (me) {
        // A slot per member, by name.
        for (const std::string& name : me->PartyMembers())
            if (!players.count(name)) {
                SceneObject& o = SceneObject::Create("Member " + name, &transform());
                auto& slot = o.AddComponent<UIPartyHUDSlot>();
                slot.memberName = name;
                players[name] = &slot;
            }
        for (auto it = players.begin(); it != players.end();) {
            const auto& m = me->PartyMembers();
            if (std::find(m.begin(), m.end(), it->first) == m.end()) {
                if (it->second) Scene::Destroy(it->second->sceneObject());
                // erase returns the next valid iterator; advancing the erased one would be
                // undefined behaviour.
                it = players.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (inParty == wasInParty) return;
    // Recorded before the returns below, so one flip is acted on once.
    wasInParty = inParty;
    VivoxTest* v = VivoxTest::instance;
    if (!v) return;  // voice chat is off: no voice call at all
    if (!inParty) {
        Cancel("voiceJoin");
        v->LeaveAllChannels();
        v->LogoutOfVivoxAsync();
        return;
    }
    if (VivoxTest::Disabled()) return;
    if (v->AmILoggedIn() && !v->accessChannel.empty()) {
        Joined();
        return;
    }
    // The player is not null here, as inParty is true only with one. This login may go out before
    // any access has arrived and be refused; the timer tries again.
    if (!v->AmILoggedIn()) v->LoginToVivoxAsync(me->entityName());
    Repeat(1, 1, [this] { JoinWhenLoggedIn(); }, "voiceJoin");
}

void UIPartyHUD::JoinWhenLoggedIn() {
    // Runs once a second. After a refused login, an access arriving between the third and fourth
    // run makes the fourth log in and a later run join, once the login has gone through.
    VivoxTest* v = VivoxTest::instance;
    if (!v || !wasInParty) {
        Cancel("voiceJoin");
        return;
    }
    // Logged in, and the map server's access is here (a login refused for want of it is tried again).
    if (v->accessChannel.empty()) return;
    if (!v->AmILoggedIn()) {
        if (Player* me = Utils::ClientLocalPlayer()) v->LoginToVivoxAsync(me->entityName());
        return;
    }
    Cancel("voiceJoin");
    Joined();
}

// Both callers have checked that the instance exists and that an access channel is known.
// Transmission is switched off right after the join request, so the player enters silent.
void UIPartyHUD::Joined() {
    VivoxTest* v = VivoxTest::instance;
    v->JoinChannel(v->accessChannel);
    v->MuteMyself();
    ShowMuted(true);
    Line(true, "connected_voice_chat");
}

// The visible button is the action still open: while muted only "unmute" shows.
void UIPartyHUD::ShowMuted(bool muted) {
    if (SceneObject* o = muteButton.Get()) o->SetActive(!muted);
    if (SceneObject* o = unmuteButton.Get()) o->SetActive(muted);
}

void UIPartyHUD::Line(bool green, const std::string& key) {
    LogLine(Utils::ClientLocalPlayer(), green ? "00ff00" : "ff0000", Dil::Get(key));
}

void UIPartyHUD::MuteMyself() {
    if (VivoxTest* v = VivoxTest::instance) v->MuteMyself();
    ShowMuted(true);
    Line(false, "michrophone_muted");
}

void UIPartyHUD::UnmuteMyself() {
    if (VivoxTest* v = VivoxTest::instance) v->UnmuteMyself();
    ShowMuted(false);
    Line(true, "michrophone_unmuted");
}

// ---------------------------------------------------------------- loader

VoiceChatLoader::VoiceChatLoader(const nlohmann::json& s) { voiceChat = Json::GetString(s, "voiceChat", voiceChat); }

void VoiceChatLoader::Start() {
    // The component survives scene changes, so a loader in a later scene usually finds it and
    // makes no second one.
    if (VivoxTest::instance || VivoxTest::Disabled()) return;
    if (!voiceChat.empty())
        Scene::Instantiate(voiceChat);
    else
        SceneObject::Create("VoiceChat").AddComponent<VivoxTest>();
}

void RegisterVoiceFeature() {
    // One name stands for all four, as they are registered together. VoiceAccess::Register runs on
    // each call and guards its frame hook itself.
    if (!Scene::IsRegistered("VivoxTest")) {
        Scene::RegisterComponent<VivoxTest>("VivoxTest");
        Scene::RegisterComponent<UIPartyHUD>("UIPartyHUD");
        Scene::RegisterComponent<UIPartyHUDSlot>("UIPartyHUDSlot");
        Scene::RegisterComponent<VoiceChatLoader>("VoiceChatLoader");
    }
    VoiceAccess::Register();
}
