#pragma once
// The voice service reached over HTTPS: the device signs in anonymously for a session, logs in
// and joins channels with the access token the game server signed, and polls the rosters of its
// channels (one poll in flight) to raise the participant events. Local mutes stay on this side.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/frame_loop.h"
#include "platform/services/voice_chat.h"

class WebRequest;

class RemoteVoiceChat : public VoiceChat {
public:
    static constexpr float kRosterPollSeconds = 0.25f;
    static constexpr double kRequestTimeoutSeconds = 10;

    // baseUrl: scheme, host and port ("https://voice.example:443"); caFile: an extra trusted
    // certificate (tests).
    explicit RemoteVoiceChat(std::string baseUrl, std::string caFile = {});
    ~RemoteVoiceChat() override;

    void Initialize(VoiceCompletion done) override;
    bool IsInitialized() const override { return !session_.empty(); }
    void Login(const std::string& displayName, bool textToSpeech, VoiceCompletion done) override;
    bool IsLoggedIn() const override { return loggedIn_; }
    void Logout(VoiceCompletion done) override;
    void JoinChannel(const std::string& channel, VoiceCapability capability, VoiceCompletion done) override;
    void LeaveChannel(const std::string& channel, VoiceCompletion done) override;
    void LeaveAllChannels(VoiceCompletion done) override;
    std::vector<std::string> JoinedChannels() const override { return channels_; }
    void SetTransmissionMode(VoiceTransmission mode) override;
    VoiceTransmission transmissionMode() const override { return transmission_; }
    std::vector<VoiceParticipant> Participants(const std::string& channel) const override;
    void MuteLocally(const std::string& playerId, bool muted) override;
    void SetAccessToken(const std::string& token) override { token_ = token; }

private:
    struct Known {
        VoiceParticipant service;  // as the service last reported it
        bool localMute = false;
    };
    using Reply = std::function<void(const std::string& error, const std::string& body)>;
    void Post(const std::string& path, const std::string& json, Reply reply);
    void PollRoster();
    void ApplyRoster(const std::string& body);
    void DropChannel(const std::string& channel);
    static VoiceParticipant Shown(const Known& k);
    void EnsureHook();

    std::string baseUrl_, caFile_;
    std::string session_, token_, displayName_;
    bool loggedIn_ = false;
    std::vector<std::string> channels_;
    VoiceTransmission transmission_ = VoiceTransmission::All;
    std::vector<Known> participants_;  // in order of arrival
    std::shared_ptr<WebRequest> poll_;
    float nextPoll_ = 0;
    FrameLoop::HookId hook_ = 0;
    std::weak_ptr<int> hookAlive_;  // expires when the engine drops the hook
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
