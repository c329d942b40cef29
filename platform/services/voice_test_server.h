/*
 * Answers POST requests on the /voice/ paths by parsing the body as JSON and running one member
 * handler on a table of sessions. A client signs in first and gets a session id, which it sends
 * with its later calls; login must come before join. Login, join, leave and transmission change
 * that session's record, while a roster is worked out from the records each time it is asked for.
 * The methods that tests call read and write the same records under the same mutex.
 */
#pragma once
// The voice service as a local HTTPS double for tests, the far side of `RemoteVoiceChat`:
// anonymous sessions, logins by display name, group channels, each session's transmission
// mode, and the rosters. When `verifyAccess` is set, logins and joins need a token it accepts
// (token, display name, channel; the channel empty for a login). Tests make a logged-in user
// speak; speech shows only while that user transmits. Header-only, tests alone.
#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/http/test_server.h"

namespace testvoice {

class VoiceTestServer {
public:
    using Verify = std::function<bool(const std::string& token, const std::string& displayName, const std::string& channel)>;

    VoiceTestServer() {
        auto route = [this](const char* path, CannedReplyFn fn) {
            http_.On("POST", path, [this, fn](const testhttp::RecordedRequest& r) {
                // With exceptions turned off, broken text parses to a discarded value, which is
                // not an object either, so it gets the same 400 as an array or a bare number.
                nlohmann::json in = nlohmann::json::parse(r.body, nullptr, false);
                if (!in.is_object()) return testhttp::CannedReply{400, "not a JSON object"};
                // Held for the whole handler, the verifyAccess callback included. The mutex is not
                // recursive, so neither a handler nor that callback may call a public method that
                // locks it.
                std::lock_guard lock(m_);
                return (this->*fn)(in);
            });
        };
        route("/voice/signin", &VoiceTestServer::SignIn);
        route("/voice/login", &VoiceTestServer::Login);
        route("/voice/logout", &VoiceTestServer::Logout);
        route("/voice/join", &VoiceTestServer::Join);
        route("/voice/leave", &VoiceTestServer::Leave);
        route("/voice/transmission", &VoiceTestServer::Transmission);
        route("/voice/roster", &VoiceTestServer::Roster);
    }

    std::string BaseUrl() const { return http_.BaseUrl(); }
    const std::string& CaFile() const { return http_.CaFile(); }

    void SetVerify(Verify v) {
        std::lock_guard lock(m_);
        verify_ = std::move(v);
    }
    // Display names in the channel, sorted.
    std::vector<std::string> Members(const std::string& channel) const {
        std::lock_guard lock(m_);
        std::vector<std::string> out;
        for (const auto& [id, s] : sessions_)
            if (s.loggedIn && s.channels.count(channel)) out.push_back(s.name);
        std::sort(out.begin(), out.end());
        return out;
    }
    bool LoggedIn(const std::string& name) const {
        std::lock_guard lock(m_);
        for (const auto& [id, s] : sessions_)
            if (s.loggedIn && s.name == name) return true;
        return false;
    }
    // False also when nobody of that name is logged in. If several sessions share the name, the
    // first in id order decides, and ids sort as text: "session-10" comes before "session-2".
    bool Transmitting(const std::string& name) const {
        std::lock_guard lock(m_);
        for (const auto& [id, s] : sessions_)
            if (s.loggedIn && s.name == name) return s.transmitting;
        return false;
    }
    // Anonymous sign-ins so far: one per device that loaded voice chat.
    std::size_t SignIns() const {
        std::lock_guard lock(m_);
        // Sessions are never erased, not even at logout, so the size of the table counts the
        // sign-ins.
        return sessions_.size();
    }
    // The user's microphone picks up speech (or stops).
    void SetSpeaking(const std::string& name, bool speaking) {
        std::lock_guard lock(m_);
        // Matches by name alone. Logout keeps the name, so a logged-out session is marked too, and
        // the mark is still there when it logs in again.
        for (auto& [id, s] : sessions_)
            if (s.name == name) s.speaking = speaking;
    }
    // Every refusal so far, as "login NAME" or "join NAME CHANNEL".
    std::vector<std::string> Refused() const {
        std::lock_guard lock(m_);
        return refused_;
    }

private:
    using CannedReplyFn = testhttp::CannedReply (VoiceTestServer::*)(const nlohmann::json&);
    struct Session {
        std::string name, playerId;
        bool loggedIn = false;
        bool transmitting = true;
        bool speaking = false;
        std::set<std::string> channels;
    };

    // A missing key and a value that is not a string both read as empty, which login and join then
    // refuse.
    static std::string Text(const nlohmann::json& in, const char* key) {
        auto it = in.find(key);
        return it != in.end() && it->is_string() ? it->get<std::string>() : std::string();
    }
    // The pointer stays good while other sessions are added, since map nodes do not move, but it
    // may be used only while m_ is held.
    Session* Find(const nlohmann::json& in) {
        auto it = sessions_.find(Text(in, "session"));
        return it == sessions_.end() ? nullptr : &it->second;
    }
    static testhttp::CannedReply Ok(nlohmann::json out = nlohmann::json::object()) {
        return {200, out.dump(), "application/json"};
    }

    testhttp::CannedReply SignIn(const nlohmann::json&) {
        const std::string id = "session-" + std::to_string(++next_);
        // Indexing creates the record with its defaults: logged out, transmitting, in no channel.
        sessions_[id];
        return Ok({{"session", id}});
    }
    testhttp::CannedReply Login(const nlohmann::json& in) {
        Session* s = Find(in);
        if (!s) return {401, "unknown session"};
        const std::string name = Text(in, "displayName");
        // An empty name is refused before the verifier is asked. A refusal leaves the session as
        // it was, so an earlier login on it still stands.
        if (name.empty() || (verify_ && !verify_(Text(in, "token"), name, ""))) {
            refused_.push_back("login " + name);
            return {403, "login refused: no access for " + name};
        }
        s->loggedIn = true;
        s->name = name;
        // Sign-ins and logins draw on one counter: a first sign-in gives "session-1", and Ali's
        // login after it gives "sip:Ali.2". A repeated login therefore gets a new player id.
        s->playerId = "sip:" + name + "." + std::to_string(++next_);
        return Ok({{"playerId", s->playerId}});
    }
    testhttp::CannedReply Logout(const nlohmann::json& in) {
        Session* s = Find(in);
        if (!s) return {401, "unknown session"};
        // The transmission mode is kept, so a later login on this session starts with the mode set
        // before.
        s->loggedIn = false;
        s->channels.clear();
        s->speaking = false;
        return Ok();
    }
    testhttp::CannedReply Join(const nlohmann::json& in) {
        Session* s = Find(in);
        if (!s || !s->loggedIn) return {401, "not logged in"};
        const std::string channel = Text(in, "channel");
        if (channel.empty() || (verify_ && !verify_(Text(in, "token"), s->name, channel))) {
            refused_.push_back("join " + s->name + " " + channel);
            return {403, "join refused: no access to " + channel};
        }
        s->channels.insert(channel);
        return Ok();
    }
    testhttp::CannedReply Leave(const nlohmann::json& in) {
        Session* s = Find(in);
        if (!s) return {401, "unknown session"};
        // "all" wins over a channel sent with it. Leaving a channel the session is not in still
        // succeeds.
        if (in.value("all", false))
            s->channels.clear();
        else
            s->channels.erase(Text(in, "channel"));
        return Ok();
    }
    testhttp::CannedReply Transmission(const nlohmann::json& in) {
        Session* s = Find(in);
        if (!s) return {401, "unknown session"};
        // Only the exact text "none" stops transmission; any other mode, or a missing one, turns
        // it on.
        s->transmitting = Text(in, "mode") != "none";
        return Ok();
    }
    // Everyone in the caller's channels, the caller included.
    testhttp::CannedReply Roster(const nlohmann::json& in) {
        Session* me = Find(in);
        if (!me) return {401, "unknown session"};
        nlohmann::json list = nlohmann::json::array();
        // Someone who shares two channels with the caller is listed twice, once for each. With
        // mode "none" and speech set, an entry shows muted true and speaking false. A caller in no
        // channel gets an empty list.
        for (const std::string& channel : me->channels)
            for (const auto& [id, s] : sessions_)
                if (s.loggedIn && s.channels.count(channel))
                    list.push_back({{"channel", channel},
                                    {"displayName", s.name},
                                    {"playerId", s.playerId},
                                    {"muted", !s.transmitting},
                                    {"speaking", s.transmitting && s.speaking}});
        return Ok({{"participants", list}});
    }

    mutable std::mutex m_;
    std::map<std::string, Session> sessions_;
    std::vector<std::string> refused_;
    Verify verify_;
    int next_ = 0;
    // Last: it stops (and its handlers end) before the state above goes.
    testhttp::TestHttpServer http_;
};

}  // namespace testvoice
