/*
 * Implements the listener list shared by voice services and an in-memory voice service that can be
 * driven by hand. Its operations log the call, take an injected failure if one is waiting, change
 * the state and queue the completion, so a completion never runs inside the call. Events caused by
 * joining and leaving are queued as well, while mute, speech and remote roster changes notify at
 * once. Queued events capture the service itself, which must therefore outlive them or have the
 * queue cleared.
 */
#include "platform/services/voice_chat.h"

#include <algorithm>
#include <stdexcept>

#include "platform/services/service_queue.h"

// Ids count upwards and are not reused, so removing with an old id cannot hit a later listener.
VoiceChat::ListenerId VoiceChat::AddParticipantListener(ParticipantListener fn) {
    listeners_.emplace_back(next_, std::move(fn));
    return next_++;
}

void VoiceChat::RemoveParticipantListener(ListenerId id) {
    std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
}

void VoiceChat::Notify(ParticipantEvent e, const VoiceParticipant& p) {
    // Listeners may add or remove listeners while being called, which would invalidate iteration
    // over the member. One removed during the round still receives this event; one added waits for
    // the next.
    auto copy = listeners_;
    for (auto& [id, fn] : copy)
        if (fn) fn(e, p);
}

// The operation is the short name passed to TakeFailure, such as "Join" or "LeaveAll", not the
// method's name. Several failures for one operation are used up in the order given.
void LocalVoiceChat::FailNext(const std::string& operation, std::string error) {
    failures_.emplace_back(operation, std::move(error));
}

// Removes the first failure matching the operation and leaves the others waiting. When none
// matches, error stays untouched, so callers start with an empty one.
bool LocalVoiceChat::TakeFailure(const std::string& op, std::string& error) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->first == op) {
            error = it->second;
            failures_.erase(it);
            return true;
        }
    }
    return false;
}

void LocalVoiceChat::Complete(VoiceCompletion done, std::string error) {
    ServiceQueue::Post([done = std::move(done), error = std::move(error)] {
        // The completion is optional; callers may pass null.
        if (done) done(error);
    });
}

void LocalVoiceChat::Initialize(VoiceCompletion done) {
    calls.push_back("Initialize");
    std::string error;
    // The state changes right away and only the completion waits, so IsInitialized can be true
    // before done has run.
    if (!TakeFailure("Initialize", error)) initialized_ = true;
    Complete(std::move(done), error);
}

void LocalVoiceChat::Login(const std::string& displayName, bool textToSpeech, VoiceCompletion done) {
    calls.push_back("Login " + displayName + (textToSpeech ? " tts" : ""));
    std::string error;
    if (!TakeFailure("Login", error)) {
        if (!initialized_) {
            error = "voice service not initialised";
        } else if (verifyAccess && !verifyAccess(token_, displayName, "")) {
            error = "login refused: no access for " + displayName;
        } else {
            // The state changes when the service answers, as a real login does.
            ServiceQueue::Post([this, displayName] {
                loggedIn_ = true;
                displayName_ = displayName;
            });
        }
    }
    Complete(std::move(done), error);
}

void LocalVoiceChat::Logout(VoiceCompletion done) {
    calls.push_back("Logout");
    std::string error;
    if (!TakeFailure("Logout", error)) {
        loggedIn_ = false;
        displayName_.clear();
    }
    Complete(std::move(done), error);
}

void LocalVoiceChat::JoinChannel(const std::string& channel, VoiceCapability, VoiceCompletion done) {
    calls.push_back("Join " + channel);
    std::string error;
    if (!TakeFailure("Join", error)) {
        if (!loggedIn_) {
            error = "not logged in";
        } else if (verifyAccess && !verifyAccess(token_, displayName_, channel)) {
            error = "join refused: no access to " + channel;
        } else if (std::find(channels_.begin(), channels_.end(), channel) == channels_.end()) {
            channels_.push_back(channel);
            // The own participant's id is built from the name: "Ali" becomes "local:Ali".
            VoiceParticipant self{channel, displayName_, "local:" + displayName_, false, false};
            participants_.push_back(self);
            ServiceQueue::Post([this, self] { Notify(ParticipantEvent::Added, self); });
        }
    }
    Complete(std::move(done), error);
}

void LocalVoiceChat::LeaveChannel(const std::string& channel, VoiceCompletion done) {
    calls.push_back("Leave " + channel);
    std::string error;
    if (!TakeFailure("Leave", error)) {
        // Leaving a channel that was not joined changes nothing there and still completes without
        // error.
        std::erase(channels_, channel);
        std::vector<VoiceParticipant> gone;
        // The predicate also collects what it removes, because the events need the participants
        // after they have left the list.
        std::erase_if(participants_, [&](const VoiceParticipant& p) {
            if (p.channel != channel) return false;
            gone.push_back(p);
            return true;
        });
        for (auto& p : gone) ServiceQueue::Post([this, p] { Notify(ParticipantEvent::Removed, p); });
    }
    Complete(std::move(done), error);
}

void LocalVoiceChat::LeaveAllChannels(VoiceCompletion done) {
    calls.push_back("LeaveAll");
    std::string error;
    if (!TakeFailure("LeaveAll", error)) {
        // Each event captures its own copy, so the lists can be cleared before the queue runs.
        for (const auto& p : participants_) ServiceQueue::Post([this, p] { Notify(ParticipantEvent::Removed, p); });
        participants_.clear();
        channels_.clear();
    }
    Complete(std::move(done), error);
}

void LocalVoiceChat::SetTransmissionMode(VoiceTransmission mode) {
    calls.push_back(mode == VoiceTransmission::None ? "Transmission None" : "Transmission All");
    transmission_ = mode;
}

std::vector<VoiceParticipant> LocalVoiceChat::Participants(const std::string& channel) const {
    std::vector<VoiceParticipant> out;
    for (const auto& p : participants_)
        if (p.channel == channel) out.push_back(p);
    return out;
}

// The pointer leads into participants_ and is valid until that vector next changes.
VoiceParticipant* LocalVoiceChat::FindParticipant(const std::string& playerId) {
    for (auto& p : participants_)
        if (p.playerId == playerId) return &p;
    return nullptr;
}

void LocalVoiceChat::MuteLocally(const std::string& playerId, bool muted) {
    calls.push_back(std::string(muted ? "Mute " : "Unmute ") + playerId);
    VoiceParticipant* p = FindParticipant(playerId);
    if (!p) throw std::out_of_range("no voice participant " + playerId);
    // Setting the same state again raises no event. This service keeps a single mute flag, so a
    // local mute and SetRemoteMuted overwrite each other.
    if (p->isMuted == muted) return;
    p->isMuted = muted;
    Notify(ParticipantEvent::MuteChanged, *p);
}

// Neither the channel nor the id is checked: the participant is added even if the channel was not
// joined or the id is already present.
void LocalVoiceChat::AddRemoteParticipant(const std::string& channel, const std::string& displayName,
                                          const std::string& playerId) {
    VoiceParticipant p{channel, displayName, playerId, false, false};
    participants_.push_back(p);
    Notify(ParticipantEvent::Added, p);
}

void LocalVoiceChat::RemoveRemoteParticipant(const std::string& playerId) {
    for (auto it = participants_.begin(); it != participants_.end(); ++it) {
        if (it->playerId == playerId) {
            // Copied first, since erasing invalidates the element the listeners are to be told
            // about.
            VoiceParticipant p = *it;
            participants_.erase(it);
            Notify(ParticipantEvent::Removed, p);
            return;
        }
    }
}

// An unknown id is ignored here, whereas MuteLocally throws. An unchanged state raises no event.
void LocalVoiceChat::SetSpeech(const std::string& playerId, bool speaking) {
    if (VoiceParticipant* p = FindParticipant(playerId); p && p->speechDetected != speaking) {
        p->speechDetected = speaking;
        Notify(ParticipantEvent::SpeechChanged, *p);
    }
}

void LocalVoiceChat::SetRemoteMuted(const std::string& playerId, bool muted) {
    if (VoiceParticipant* p = FindParticipant(playerId); p && p->isMuted != muted) {
        p->isMuted = muted;
        Notify(ParticipantEvent::MuteChanged, *p);
    }
}
