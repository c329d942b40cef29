/*
 * Gives each party member a signed token for the party's voice channel and takes it in on the
 * client. On the server a frame hook calls IssueAccess about twice a second; it compares each
 * online player's channel with the one last sent and signs a new token only when that changed or
 * has aged. On the client the message ends in VivoxTest::TakeAccess, for the local player only.
 * Without a key nothing is sent.
 */
#include "chat/voice/voice_access.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "chat/halvex/chat_signing.h"
#include "chat/voice/vivox_chat.h"
#include "entities/call_trace.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/player_calls.h"
#include "platform/engine/application.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "server/db/ini_file.h"

namespace VoiceAccess {

namespace {

// The first signed field. Verify refuses any other label, so fields signed with the same key for
// another purpose do not pass as voice access.
constexpr const char* kLabel = "voice-access-1";

struct Sent {
    std::string channel;
    float at = 0;
};
// The keys serve as addresses only and are not dereferenced, because a player may be gone before
// its record is dropped.
std::map<const Player*, Sent>& State() {
    static std::map<const Player*, Sent> s;
    return s;
}
bool& KeyRead() {
    static bool read = false;
    return read;
}

std::int64_t NowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow().time_since_epoch()).count();
}

void Send(Player& p, const std::string& channel) {
    if (!p.scripts) return;
    std::string token;
    // An empty channel travels with an empty token, which takes the access back. The trace below
    // records the channel but not the token.
    if (!channel.empty()) token = Make(Key(), {channel, p.entityName(), NowUnix() + kLifetimeSeconds});
    CallTrace::Record(p.entityName(), [&] { return "TargetVoiceAccess(" + channel + ")"; });
    ComponentCalls::SendTarget(*p.scripts, p.connectionToClient(), kTargetVoiceAccess, "TargetVoiceAccess", channel,
                               token);
}

void TargetVoiceAccessClient(PlayerScripts& s, std::string channel, std::string token) {
    if (!s.player || !s.player->isLocalPlayer()) return;
    if (VivoxTest* v = VivoxTest::instance) v->TakeAccess(channel, token);
}

}  // namespace

std::string Make(const std::string& key, const Claims& c) {
    return Halvex::SignFields(key, {kLabel, c.channel, c.displayName, std::to_string(c.expiry)});
}

std::optional<Claims> Verify(const std::string& key, const std::string& token, std::int64_t now) {
    auto f = Halvex::OpenFields(key, token);
    if (!f || f->size() != 4 || (*f)[0] != kLabel) return std::nullopt;
    std::int64_t expiry = 0;
    try {
        std::size_t used = 0;
        expiry = std::stoll((*f)[3], &used);
        // stoll stops at the first character that is no digit: "120x" gives 120 with used = 3
        // against a size of 4, and is refused.
        if (used != (*f)[3].size()) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Both ends are bounded. With 60 s of skew, a token is accepted up to 60 s after its expiry,
    // and one expiring more than 1800 + 60 = 1860 s ahead is refused.
    if (now > expiry + Halvex::kChatClockSkewSeconds || expiry > now + kLifetimeSeconds + Halvex::kChatClockSkewSeconds)
        return std::nullopt;
    return Claims{(*f)[1], (*f)[2], expiry};
}

std::string& Key() {
    static std::string key;
    if (!KeyRead()) {
        // Set even when the key turns out empty, so the file is read and its absence logged once,
        // not on each pass of IssueAccess.
        KeyRead() = true;
        MyProg::IniFile ini(Application::dataPath() + "/server.ini");
        ini.EXE = MyProg::IniFile::kProgramSection;
        key = ini.Read("voice_key");
        if (key.empty()) Log::Info("no voice_key in server.ini: party voice chat gets no access");
    }
    return key;
}

std::string ChannelOf(const Player& p) {
    const auto& members = p.PartyMembers();
    return members.empty() ? std::string() : members.front();
}

void IssueAccess() {
    auto& state = State();
    const auto& online = Player::onlinePlayersList();
    // Runs before the key check and before the lookups: a new player created at the address of one
    // who left must not inherit the old record.
    std::erase_if(state, [&](const auto& e) { return std::find(online.begin(), online.end(), e.first) == online.end(); });
    if (Key().empty()) return;
    const float now = Time::time();
    for (Player* p : online) {
        auto it = state.find(p);
        std::string channel = ChannelOf(*p);
        // A player without a record or a party is skipped, and so is one whose empty channel was
        // already sent. An access sent at 100 s is renewed from 700 s on, long before its 1800 s
        // run out.
        if (it == state.end()) {
            if (channel.empty()) continue;  // nothing to revoke
            it = state.emplace(p, Sent{}).first;
        } else if (it->second.channel == channel && (channel.empty() || now < it->second.at + kRefreshSeconds)) {
            continue;
        }
        it->second = {channel, now};
        Send(*p, channel);
    }
}

void ResetForTests() {
    State().clear();
    KeyRead() = false;
    Key().clear();
    // Key() sets the flag again while its text is being cleared, so it is reset once more for the
    // next use to read the file.
    KeyRead() = false;
}

void Register() {
    ComponentCalls::Client(RemoteCallKind::TargetRpc, kTargetVoiceAccess, "PlayerScripts", &TargetVoiceAccessClient);
    // The hook id outlives the call, so registering again adds no second hook. Where no server is
    // active the hook returns at once.
    static FrameLoop::HookId hook = 0;
    static float next = 0;
    if (!hook)
        hook = FrameLoop::AddHook(FramePhase::Update, [] {
            if (!NetSide::serverActive || Time::time() < next) return;
            next = Time::time() + 0.5f;
            IssueAccess();
        });
}

}  // namespace VoiceAccess
