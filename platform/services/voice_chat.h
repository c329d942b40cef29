#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Hosted voice chat: anonymous sign-in, login by display name, group channels.
// Every operation that talks to the service completes later on the main thread; the
// completion gets an empty text on success, else the fault's text.
using VoiceCompletion = std::function<void(const std::string& error)>;

enum class VoiceTransmission { None, All };
enum class VoiceCapability { AudioOnly, TextOnly, AudioAndText };

struct VoiceParticipant {
    std::string channel;
    std::string displayName;
    std::string playerId;
    bool isMuted = false;        // muted on the service (by itself or locally)
    bool speechDetected = false;
};

class VoiceChat {
public:
    enum class ParticipantEvent { Added, Removed, MuteChanged, SpeechChanged };
    using ParticipantListener = std::function<void(ParticipantEvent, const VoiceParticipant&)>;

    virtual ~VoiceChat() = default;

    // Service core, anonymous sign-in and the voice service, one after the other.
    virtual void Initialize(VoiceCompletion done) = 0;
    virtual bool IsInitialized() const = 0;
    virtual void Login(const std::string& displayName, bool textToSpeech, VoiceCompletion done) = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual void Logout(VoiceCompletion done) = 0;
    virtual void JoinChannel(const std::string& channel, VoiceCapability capability, VoiceCompletion done) = 0;
    virtual void LeaveChannel(const std::string& channel, VoiceCompletion done) = 0;
    virtual void LeaveAllChannels(VoiceCompletion done) = 0;
    virtual std::vector<std::string> JoinedChannels() const = 0;
    virtual void SetTransmissionMode(VoiceTransmission mode) = 0;
    virtual VoiceTransmission transmissionMode() const = 0;
    virtual std::vector<VoiceParticipant> Participants(const std::string& channel) const = 0;
    // Local mute of another participant (by player id); throws std::out_of_range when unknown.
    virtual void MuteLocally(const std::string& playerId, bool muted) = 0;
    // The access token the game server signed for the next login and join.
    virtual void SetAccessToken(const std::string& token) { (void)token; }

    using ListenerId = std::uint64_t;
    ListenerId AddParticipantListener(ParticipantListener fn);
    void RemoveParticipantListener(ListenerId id);

protected:
    void Notify(ParticipantEvent e, const VoiceParticipant& p);

private:
    std::vector<std::pair<ListenerId, ParticipantListener>> listeners_;
    ListenerId next_ = 1;
};

// The stand-in service: keeps the state in memory, records every call in `calls`, and
// lets tests add participants, make them speak, and make the next call of a kind fail.
class LocalVoiceChat : public VoiceChat {
public:
    void Initialize(VoiceCompletion done) override;
    bool IsInitialized() const override { return initialized_; }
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

    const std::string& displayName() const { return displayName_; }
    // When set, logins and joins need a token it accepts: (token, display name, channel; the
    // channel empty for a login).
    std::function<bool(const std::string&, const std::string&, const std::string&)> verifyAccess;
    // Tests.
    std::vector<std::string> calls;  // "Initialize", "Login Ali", "Join party1", ...
    void FailNext(const std::string& operation, std::string error);  // "Initialize", "Login", "Join", ...
    void AddRemoteParticipant(const std::string& channel, const std::string& displayName, const std::string& playerId);
    void RemoveRemoteParticipant(const std::string& playerId);
    void SetSpeech(const std::string& playerId, bool speaking);
    void SetRemoteMuted(const std::string& playerId, bool muted);

private:
    bool TakeFailure(const std::string& op, std::string& error);
    VoiceParticipant* FindParticipant(const std::string& playerId);
    void Complete(VoiceCompletion done, std::string error);

    bool initialized_ = false;
    bool loggedIn_ = false;
    std::string displayName_;
    std::vector<std::string> channels_;
    VoiceTransmission transmission_ = VoiceTransmission::All;
    std::vector<VoiceParticipant> participants_;
    std::vector<std::pair<std::string, std::string>> failures_;
    std::string token_;
};
