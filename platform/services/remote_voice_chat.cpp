/*
 * Talks to a voice service through JSON POSTs and mirrors its answers. Initialize obtains the
 * session that Login, JoinChannel and the other requests carry; login and channel state change
 * only after an answer without error. While a channel is joined, a frame hook fetches the roster
 * at intervals, and ApplyRoster turns the differences from the kept participants into events. The
 * shared flag alive_ makes late replies and the hook do nothing once the object is gone.
 */
#include "platform/services/remote_voice_chat.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/http/web_request.h"
#include "platform/services/service_queue.h"

RemoteVoiceChat::RemoteVoiceChat(std::string baseUrl, std::string caFile)
    : baseUrl_(std::move(baseUrl)), caFile_(std::move(caFile)) {
    while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
    if (baseUrl_.empty()) throw std::invalid_argument("voice service URL is not configured");
}

// The flag is cleared first, so a completion run by Abort or arriving later returns before it
// touches a member.
RemoteVoiceChat::~RemoteVoiceChat() {
    *alive_ = false;
    // An expired token means the frame loop no longer holds the hook, so there is nothing to
    // remove.
    if (!hookAlive_.expired()) FrameLoop::RemoveHook(hook_);
    if (poll_) poll_->Abort();
}

void RemoteVoiceChat::EnsureHook() {
    if (!hookAlive_.expired()) return;
    // After this method returns, only the hook's callable keeps the token alive. If the frame loop
    // drops its hooks, the token expires and the next Post installs the hook again.
    auto token = std::make_shared<int>(0);
    hookAlive_ = token;
    std::weak_ptr<bool> alive = alive_;
    hook_ = FrameLoop::AddHook(FramePhase::EarlyUpdate, [this, alive, token] {
        if (auto a = alive.lock(); a && *a) PollRoster();
    });
}

// The reply gets an empty error on success. On failure the body is appended to the error, so
// "failed" with the body "busy" becomes "failed: busy".
void RemoteVoiceChat::Post(const std::string& path, const std::string& json, Reply reply) {
    EnsureHook();
    auto r = WebRequest::PostRaw(baseUrl_ + path, json, "application/json");
    r->SetTimeout(kRequestTimeoutSeconds);
    if (!caFile_.empty()) r->SetCaFile(caFile_);
    std::weak_ptr<bool> alive = alive_;
    r->Send([alive, reply = std::move(reply)](WebRequest& done) {
        auto a = alive.lock();
        // Once the object is gone the reply is dropped, and the caller's completion with it.
        if (!a || !*a) return;
        std::string error;
        if (!done.succeeded()) {
            error = done.error();
            if (const std::string body = done.text(); !body.empty()) error += ": " + body;
        }
        reply(error, done.text());
    });
}

namespace {

// Gives an empty string for text that is not JSON, a document that is not an object, and a field
// that is missing or not a string, so callers need a single check.
std::string Field(const std::string& body, const char* name) {
    try {
        auto doc = nlohmann::json::parse(body);
        if (doc.is_object() && doc.contains(name) && doc[name].is_string()) return doc[name].get<std::string>();
    } catch (const nlohmann::json::exception&) {
    }
    return {};
}

void Finish(const VoiceCompletion& done, const std::string& error) {
    if (done) done(error);
}

}  // namespace

void RemoteVoiceChat::Initialize(VoiceCompletion done) {
    Post("/voice/signin", "{}", [this, done](const std::string& error, const std::string& body) {
        if (!error.empty()) return Finish(done, error);
        std::string session = Field(body, "session");
        if (session.empty()) return Finish(done, "sign-in answered without a session");
        session_ = std::move(session);
        Finish(done, "");
    });
}

void RemoteVoiceChat::Login(const std::string& displayName, bool textToSpeech, VoiceCompletion done) {
    if (session_.empty()) {
        // Queued instead of called directly, so the caller gets this failure through a later
        // callback, as with a network answer.
        ServiceQueue::Post([done] { Finish(done, "voice service not initialised"); });
        return;
    }
    nlohmann::json doc = {
        {"session", session_}, {"displayName", displayName}, {"token", token_}, {"textToSpeech", textToSpeech}};
    Post("/voice/login", doc.dump(), [this, displayName, done](const std::string& error, const std::string&) {
        // A failed login leaves the earlier login state and name as they were.
        if (error.empty()) {
            loggedIn_ = true;
            displayName_ = displayName;
        }
        Finish(done, error);
    });
}

void RemoteVoiceChat::Logout(VoiceCompletion done) {
    Post("/voice/logout", nlohmann::json{{"session", session_}}.dump(),
         [this, done](const std::string& error, const std::string&) {
             if (error.empty()) {
                 loggedIn_ = false;
                 displayName_.clear();
                 // Loops over a copy because DropChannel erases from channels_.
                 for (const std::string& c : std::vector<std::string>(channels_)) DropChannel(c);
             }
             Finish(done, error);
         });
}

void RemoteVoiceChat::JoinChannel(const std::string& channel, VoiceCapability capability, VoiceCompletion done) {
    // Any capability other than the two tested is sent as "audio+text".
    const char* kind = capability == VoiceCapability::AudioOnly  ? "audio"
                       : capability == VoiceCapability::TextOnly ? "text"
                                                                 : "audio+text";
    nlohmann::json doc = {{"session", session_}, {"channel", channel}, {"token", token_}, {"capability", kind}};
    Post("/voice/join", doc.dump(), [this, channel, done](const std::string& error, const std::string&) {
        // Joining a channel again succeeds without listing it twice.
        if (error.empty() && std::find(channels_.begin(), channels_.end(), channel) == channels_.end())
            channels_.push_back(channel);
        Finish(done, error);
    });
}

void RemoteVoiceChat::LeaveChannel(const std::string& channel, VoiceCompletion done) {
    Post("/voice/leave", nlohmann::json{{"session", session_}, {"channel", channel}}.dump(),
         [this, channel, done](const std::string& error, const std::string&) {
             if (error.empty()) DropChannel(channel);
             Finish(done, error);
         });
}

void RemoteVoiceChat::LeaveAllChannels(VoiceCompletion done) {
    // Sends "all" in place of a channel name, so one request covers every channel.
    Post("/voice/leave", nlohmann::json{{"session", session_}, {"all", true}}.dump(),
         [this, done](const std::string& error, const std::string&) {
             if (error.empty())
                 for (const std::string& c : std::vector<std::string>(channels_)) DropChannel(c);
             Finish(done, error);
         });
}

void RemoteVoiceChat::SetTransmissionMode(VoiceTransmission mode) {
    // Kept at once, without waiting for the service; a failed request is only logged and does not
    // restore the earlier mode.
    transmission_ = mode;
    nlohmann::json doc = {{"session", session_}, {"mode", mode == VoiceTransmission::None ? "none" : "all"}};
    Post("/voice/transmission", doc.dump(), [](const std::string& error, const std::string&) {
        if (!error.empty()) Log::Warning("voice chat: transmission mode: " + error);
    });
}

// The mute callers see is the service's or the local one: service false with local true shows
// true, and clearing the local mute leaves a participant muted by the service still muted.
VoiceParticipant RemoteVoiceChat::Shown(const Known& k) {
    VoiceParticipant p = k.service;
    p.isMuted = p.isMuted || k.localMute;
    return p;
}

std::vector<VoiceParticipant> RemoteVoiceChat::Participants(const std::string& channel) const {
    std::vector<VoiceParticipant> out;
    for (const Known& k : participants_)
        if (k.service.channel == channel) out.push_back(Shown(k));
    return out;
}

void RemoteVoiceChat::MuteLocally(const std::string& playerId, bool muted) {
    bool found = false;
    for (Known& k : participants_) {
        // A player has one entry for each shared channel, so the loop goes on after a match.
        if (k.service.playerId != playerId) continue;
        found = true;
        const bool before = Shown(k).isMuted;
        k.localMute = muted;
        // Compares the shown value, so muting someone the service already mutes raises no event.
        if (Shown(k).isMuted != before) Notify(ParticipantEvent::MuteChanged, Shown(k));
    }
    if (!found) throw std::out_of_range("no voice participant " + playerId);
}

void RemoteVoiceChat::DropChannel(const std::string& channel) {
    // The name must not refer to an element of channels_, which this line erases; the callers pass
    // copies.
    std::erase(channels_, channel);
    std::vector<VoiceParticipant> gone;
    std::erase_if(participants_, [&](const Known& k) {
        if (k.service.channel != channel) return false;
        gone.push_back(Shown(k));
        return true;
    });
    // Sent after the erase, so a listener asking for Participants no longer finds those who are
    // gone.
    for (const VoiceParticipant& p : gone) Notify(ParticipantEvent::Removed, p);
}

void RemoteVoiceChat::PollRoster() {
    // A set poll_ means a roster request is still under way, so two never overlap.
    if (poll_ || channels_.empty() || Time::unscaledTime() < nextPoll_) return;
    // The interval runs from the start of a request; if the answer takes longer than that, the
    // next poll can start on the first frame after it.
    nextPoll_ = Time::unscaledTime() + kRosterPollSeconds;
    auto r = WebRequest::PostRaw(baseUrl_ + "/voice/roster", nlohmann::json{{"session", session_}}.dump(),
                                 "application/json");
    r->SetTimeout(kRequestTimeoutSeconds);
    if (!caFile_.empty()) r->SetCaFile(caFile_);
    // Stored before Send, so the completion's reset comes after it and the destructor can abort
    // the request.
    poll_ = r;
    std::weak_ptr<bool> alive = alive_;
    r->Send([this, alive](WebRequest& done) {
        auto a = alive.lock();
        if (!a || !*a) return;
        // Cleared before the result is looked at, so a failed poll does not block the next one.
        poll_.reset();
        if (!done.succeeded()) {
            Log::Warning("voice chat: roster: " + done.error());
            return;
        }
        ApplyRoster(done.text());
    });
}

void RemoteVoiceChat::ApplyRoster(const std::string& body) {
    // The whole answer is read into a separate list first, so an entry that cannot be read leaves
    // the kept roster untouched.
    std::vector<VoiceParticipant> now;
    try {
        auto doc = nlohmann::json::parse(body);
        for (const auto& e : doc.at("participants")) {
            VoiceParticipant p;
            p.channel = e.at("channel").get<std::string>();
            p.displayName = e.at("displayName").get<std::string>();
            p.playerId = e.at("playerId").get<std::string>();
            // A missing "muted" or "speaking" counts as false, while a missing channel, display
            // name or player id throws and rejects the whole roster.
            p.isMuted = e.value("muted", false);
            p.speechDetected = e.value("speaking", false);
            // A poll sent before a leave may still name the channel.
            if (std::find(channels_.begin(), channels_.end(), p.channel) != channels_.end()) now.push_back(p);
        }
    } catch (const nlohmann::json::exception& e) {
        Log::Warning(std::string("voice chat: roster not understood: ") + e.what());
        return;
    }
    // Identity is player and channel together, so one player in two channels is two participants.
    auto same = [](const VoiceParticipant& a, const VoiceParticipant& b) {
        return a.playerId == b.playerId && a.channel == b.channel;
    };
    std::vector<std::pair<ParticipantEvent, VoiceParticipant>> events;
    std::erase_if(participants_, [&](const Known& k) {
        if (std::any_of(now.begin(), now.end(), [&](const VoiceParticipant& p) { return same(p, k.service); })) return false;
        events.emplace_back(ParticipantEvent::Removed, Shown(k));
        return true;
    });
    for (const VoiceParticipant& p : now) {
        auto it = std::find_if(participants_.begin(), participants_.end(), [&](const Known& k) { return same(p, k.service); });
        if (it == participants_.end()) {
            // A newcomer starts without a local mute, so someone who left the roster and returns
            // has to be muted again.
            participants_.push_back({p, false});
            events.emplace_back(ParticipantEvent::Added, Shown(participants_.back()));
            continue;
        }
        const VoiceParticipant before = Shown(*it);
        // Only the service's part is replaced, so the local mute survives each poll. For a locally
        // muted player whom the service now mutes too, the shown flag is true before and after,
        // and no MuteChanged follows.
        it->service = p;
        const VoiceParticipant after = Shown(*it);
        if (after.isMuted != before.isMuted) events.emplace_back(ParticipantEvent::MuteChanged, after);
        if (after.speechDetected != before.speechDetected) events.emplace_back(ParticipantEvent::SpeechChanged, after);
    }
    // Events go out once the list is up to date, so listeners see the new roster: removals first,
    // then additions and changes in the order of the answer.
    for (const auto& [e, p] : events) Notify(e, p);
}
