/*
 * Ties each connection to the name, clan and nation of a signed token and relays whispers, clan
 * lines and paid lines between connections. RegisterCharacter fills several maps and lists with
 * the connection id and ForgetConnection clears them, so the two must change together. Line
 * handlers take the sender's name from Speaker, not from the message, and paid lines must also
 * pass UsePermit. Revocations are stored and applied through Revised, both to present
 * registrations and to tokens that arrive later. SaveState and LoadState carry used permits and
 * revocations over a restart; registrations are not saved.
 */
#include "chat/halvex/chat_server.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_network.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"

namespace Halvex {

namespace {
// These lists are walked to deliver lines, so an id held twice would get each line twice.
void AddOnce(std::vector<int>& list, int id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}
void RemoveFrom(std::vector<int>& list, int id) { std::erase(list, id); }
// True for an empty string too, so a clan of "" or of spaces alone counts as no clan. Characters 9
// to 13 are the tab and line-break controls.
bool Blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); });
}
}  // namespace

ChatServer::ChatServer(const nlohmann::json& s) {
    lineBudget = Json::GetDouble(s, "lineBudget", lineBudget);
    lineBudgetPerSecond = Json::GetDouble(s, "lineBudgetPerSecond", lineBudgetPerSecond);
}

void ChatServer::Initialize(HalvexServer& s, ModuleManager&) {
    server = &s;
    s.chatServer = this;
    s.RegisterHandler<PrivateMessage>([this](HalvexNetworkMessage& m) { HandlePM(m); });
    // This message, GlobalMessage and GlobalKingMessage have handlers that only log and drop; the
    // signed or permitted kinds below do the work.
    s.RegisterHandler<SetupCharacterMsg>([this](HalvexNetworkMessage& m) { SetupCharacter(m); });
    s.RegisterHandler<BlockPMMsg>([this](HalvexNetworkMessage& m) { HandlePMBlock(m); });
    s.RegisterHandler<ClanMessage>([this](HalvexNetworkMessage& m) { HandleClanMessage(m); });
    s.RegisterHandler<GlobalMessage>([this](HalvexNetworkMessage& m) { HandleGlobalMessage(m); });
    s.RegisterHandler<GlobalKingMessage>([this](HalvexNetworkMessage& m) { HandleGlobalKingMessage(m); });
    s.RegisterHandler<RegisterCharacterMsg>([this](HalvexNetworkMessage& m) { RegisterCharacter(m); });
    s.RegisterHandler<PermittedGlobalMessage>([this](HalvexNetworkMessage& m) { HandlePermittedGlobalMessage(m); });
    s.RegisterHandler<PermittedGlobalKingMessage>(
        [this](HalvexNetworkMessage& m) { HandlePermittedGlobalKingMessage(m); });
    s.RegisterHandler<RevokeCharacterMsg>([this](HalvexNetworkMessage& m) { HandleRevokeCharacter(m); });
    // The line handlers do not look at the expiry: an outdated registration stays usable until
    // this sweep removes it.
    Repeat(1.0f, 1.0f, [this] { ExpireRegistrations(); }, "ExpireRegistrations");
}

std::int64_t ChatServer::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow().time_since_epoch()).count();
}

bool ChatServer::LineAllowed(const std::string& text) {
    if (text.find_first_of("<>#") != std::string::npos) return false;
    // Counts UTF-16 units, not bytes: "é" is 1 unit though 2 bytes in UTF-8, and a character
    // outside the basic plane is 2. A line of exactly kMaxLineUnits passes.
    return Text::Utf16Length(text) <= kMaxLineUnits;
}

// Returns the registered name, or null when the connection is unregistered or over its budget.
// Each successful call costs one token, so call it once per line. With a budget of 5 and a refill
// of 1 per second, say, five lines pass at once, the sixth is refused, and about a second later
// one more passes. The pointer leads into ConnectedPlayers and is dead once ForgetConnection
// erases the entry.
const std::string* ChatServer::Speaker(int connectionId) {
    auto it = ConnectedPlayers.find(connectionId);
    if (it == ConnectedPlayers.end()) return nullptr;
    double now = Time::realtimeSinceStartupAsDouble();
    auto [b, fresh] = budgets_.try_emplace(connectionId);
    Budget& budget = b->second;
    if (fresh) {
        budget.tokens = lineBudget;
        budget.at = now;
    }
    // Refills for the time since the last call; the cap keeps a long silence from saving up more
    // than lineBudget.
    budget.tokens = std::min(lineBudget, budget.tokens + (now - budget.at) * lineBudgetPerSecond);
    budget.at = now;
    if (budget.tokens < 1) {
        // One warning per run of refused lines; the next line that passes arms it again.
        if (!budget.warned)
            Log::Warning("[ChatServer] - connection " + std::to_string(connectionId) + " is over its line budget");
        budget.warned = true;
        return nullptr;
    }
    budget.tokens -= 1;
    budget.warned = false;
    return &it->second;
}

void ChatServer::SetupCharacter(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<SetupCharacterMsg>();
    Log::Warning("[ChatServer] - unsigned SetupCharacterMsg from connection " + std::to_string(msg.connectionId()) +
                 " ignored");
}

void ChatServer::RegisterCharacter(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<RegisterCharacterMsg>();
    const int conn = msg.connectionId();
    auto token = VerifyChatToken(chatKey, m.token, Now());
    // A correctly signed token may have been revoked since it was issued, or may come back muted
    // or without its clan.
    if (token) token = Revised(*token);
    if (!token) {
        Log::Warning("[ChatServer] - registration refused on connection " + std::to_string(conn));
        return;
    }
    // A re-registration replaces name, clan and nation; a name held elsewhere moves here.
    ForgetConnection(conn);
    auto holder = ConnectedPlayersConnIdFromNick.find(token->characterName);
    // ForgetConnection erases the entry holder points to. That works because the id is passed by
    // value and holder is not used afterwards.
    if (holder != ConnectedPlayersConnIdFromNick.end() && holder->second != conn) ForgetConnection(holder->second);
    ConnectedPlayers[conn] = token->characterName;
    ConnectedPlayersConnIdFromNick[token->characterName] = conn;
    // The client repeats its block when it gets the CharacterSettedUp answer.
    IsChatBlocked[conn] = false;
    // Nation 1 goes to one list and any other value to the other. HandlePermittedGlobalKingMessage
    // picks its receivers by the same test, so both must change together.
    AddOnce(token->nation == 1 ? ElfPlayers : OrkPlayers, conn);
    if (!Blank(token->clan)) {
        PlayersClan[conn] = token->clan;
        AddOnce(Clans[token->clan], conn);
    }
    RegistrationExpiry[conn] = token->expiry;
    // The whole token is kept because Revoke later needs its issue time, account and clan, and
    // Muted reads its flag.
    Registrations[conn] = *token;
    CharacterSettedUp answer;
    server->SendToClient(conn, answer);
}

void ChatServer::HandlePMBlock(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<BlockPMMsg>();
    IsChatBlocked[msg.connectionId()] = m.isChatBlocked;
}

void ChatServer::HandlePM(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<PrivateMessage>();
    const int conn = msg.connectionId();
    const std::string* sender = Speaker(conn);
    // Speaker comes first, so muted and refused lines use up budget as well. The sender is not
    // told about the drop.
    if (!sender || Muted(conn) || !LineAllowed(m.message)) return;
    PrivateMessage out;
    auto to = ConnectedPlayersConnIdFromNick.find(m.toName);
    // The name may still lead to a connection that has gone, so the entry alone does not prove the
    // player is online.
    bool reachable = to != ConnectedPlayersConnIdFromNick.end() && server->HasConnection(to->second);
    if (reachable) {
        auto blocked = IsChatBlocked.find(to->second);
        if (blocked != IsChatBlocked.end() && blocked->second) {
            // The notice is a whisper that seems to come from the addressee: a blocked whisper to
            // Bora returns "Bora is_blocked_whisper" under Bora's name.
            out.characterName = m.toName;
            out.toName = *sender;
            out.message = m.toName + " is_blocked_whisper";
            server->SendToClient(conn, out);
            return;
        }
        out.characterName = *sender;
        out.toName = m.toName;
        out.message = m.message;
        server->SendToClient(to->second, out);
        return;
    }
    out.characterName = m.toName;
    out.toName = *sender;
    out.message = m.toName + " is_offline";
    server->SendToClient(conn, out);
    // Drops only the stale name; the other entries of the old connection remain until
    // ForgetConnection runs for it.
    if (to != ConnectedPlayersConnIdFromNick.end()) ConnectedPlayersConnIdFromNick.erase(to);
}

void ChatServer::HandleClanMessage(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<ClanMessage>();
    const int conn = msg.connectionId();
    auto clan = PlayersClan.find(conn);
    // Tested before Speaker, so a line from a player without a clan costs no budget.
    if (!ConnectedPlayers.count(conn) || clan == PlayersClan.end()) return;
    const std::string* sender = Speaker(conn);
    if (!sender || Muted(conn) || !LineAllowed(m.message)) return;
    ClanMessage out;
    out.characterName = *sender;
    out.message = m.message;
    // Written once and sent to every member. The sender is in the list too and so gets the line
    // back.
    auto frame = WriteFrame(out, 0);
    for (int member : Clans[clan->second]) {
        auto c = server->connections.find(member);
        if (c == server->connections.end()) continue;
        if (!c->second->Send(frame)) Log::Warning("[ChatServer] - clan line not sent to " + std::to_string(member));
    }
}

// Global and king lines are paid on a map server: without its permit they go nowhere.
void ChatServer::HandleGlobalMessage(HalvexNetworkMessage& msg) {
    msg.ReadMessage<GlobalMessage>();
    Log::Warning("[ChatServer] - global line without a permit from connection " + std::to_string(msg.connectionId()) +
                 " dropped");
}

void ChatServer::HandleGlobalKingMessage(HalvexNetworkMessage& msg) {
    msg.ReadMessage<GlobalKingMessage>();
    Log::Warning("[ChatServer] - king line without a permit from connection " + std::to_string(msg.connectionId()) +
                 " dropped");
}

std::optional<ChatPermit> ChatServer::UsePermit(int connectionId, const std::string& sender, const std::string& text,
                                                const std::string& line, PermitKind kind) {
    auto permit = VerifyChatPermit(chatKey, text, Now());
    // The emplace has to stay last: it marks the nonce as used, and the short circuit keeps that
    // from happening when another check fails. A permit sent with the wrong text thus remains
    // usable for the right one. If the nonce is already there, second is false and the line is
    // refused.
    if (!permit || permit->kind != kind || permit->characterName != sender || permit->digest != TextDigest(line) ||
        !usedPermits_.emplace(permit->nonce, permit->expiry).second) {
        Log::Warning(std::string("[ChatServer] - ") + (kind == PermitKind::King ? "king" : "global") +
                     " line with a bad or used permit from connection " + std::to_string(connectionId));
        return std::nullopt;
    }
    // Saved before the caller sends the line, so a stop in between costs the permit rather than
    // letting it be used again after a restart.
    SaveState();
    return permit;
}

void ChatServer::HandlePermittedGlobalMessage(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<PermittedGlobalMessage>();
    const std::string* sender = Speaker(msg.connectionId());
    // Tested before UsePermit, so a line refused here leaves its permit unspent.
    if (!sender || !LineAllowed(m.message)) return;
    if (!UsePermit(msg.connectionId(), *sender, m.permit, m.message, PermitKind::Global)) return;
    GlobalMessage out;
    out.characterName = *sender;
    out.message = m.message;
    server->SendToAll(out);
}

void ChatServer::HandlePermittedGlobalKingMessage(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<PermittedGlobalKingMessage>();
    const std::string* sender = Speaker(msg.connectionId());
    if (!sender || !LineAllowed(m.message)) return;
    auto permit = UsePermit(msg.connectionId(), *sender, m.permit, m.message, PermitKind::King);
    if (!permit) return;
    GlobalKingMessage out;
    out.characterName = *sender;
    out.message = m.message;
    out.nation = permit->nation;  // the nation the map server vouched for, not the one asked
    auto frame = WriteFrame(out, 0);
    for (int member : permit->nation == 1 ? ElfPlayers : OrkPlayers) {
        auto c = server->connections.find(member);
        if (c != server->connections.end()) c->second->Send(frame);
    }
}

void ChatServer::ForgetConnection(int connectionId) {
    auto name = ConnectedPlayers.find(connectionId);
    if (name != ConnectedPlayers.end()) {
        auto nick = ConnectedPlayersConnIdFromNick.find(name->second);
        // The name may have moved on. If Ayla's connection 3 is gone, HandlePM can erase her name
        // entry, and she then registers on 7 while 3 is still listed. Forgetting 3 later must
        // leave the entry that points to 7.
        if (nick != ConnectedPlayersConnIdFromNick.end() && nick->second == connectionId)
            ConnectedPlayersConnIdFromNick.erase(nick);
        ConnectedPlayers.erase(name);
    }
    auto clan = PlayersClan.find(connectionId);
    if (clan != PlayersClan.end()) {
        RemoveFrom(Clans[clan->second], connectionId);
        PlayersClan.erase(clan);
    }
    RemoveFrom(ElfPlayers, connectionId);
    RemoveFrom(OrkPlayers, connectionId);
    RegistrationExpiry.erase(connectionId);
    Registrations.erase(connectionId);
    budgets_.erase(connectionId);
    // This also runs for live connections, at a re-registration or an expiry; the block flag goes
    // only when the connection itself is gone.
    if (server && !server->HasConnection(connectionId)) IsChatBlocked.erase(connectionId);
}

void ChatServer::ExpireRegistrations() {
    const std::int64_t now = Now();
    // Collected first because ForgetConnection erases from RegistrationExpiry, which must not
    // happen inside the loop over it. With an expiry of 1000 and a skew of 60, say, a registration
    // survives at 1060 and goes at 1061.
    std::vector<int> expired;
    for (auto& [conn, expiry] : RegistrationExpiry)
        if (now > expiry + kChatClockSkewSeconds) expired.push_back(conn);
    for (int conn : expired) {
        Log::Info("[ChatServer] - registration of connection " + std::to_string(conn) + " ran out");
        ForgetConnection(conn);
    }
    // A nonce has to be kept for as long as its permit could still verify, or the permit would
    // work a second time.
    std::erase_if(usedPermits_, [now](const auto& p) { return now > p.second + kChatClockSkewSeconds; });
    // A revocation touches only tokens issued before it. Once a full token lifetime plus the skew
    // has passed, those have expired and the entry has no more effect. atMs is in milliseconds,
    // the rest in seconds.
    std::erase_if(revocations_, [now](const ChatRevocation& r) {
        return now > r.atMs / 1000 + kChatTokenLifetimeSeconds + kChatClockSkewSeconds;
    });
}

bool ChatServer::Muted(int connectionId) const {
    auto r = Registrations.find(connectionId);
    return r != Registrations.end() && r->second.muted;
}

// Works on its own copy and returns it with all stored revocations applied, or nothing if one of
// them voids the token. RegisterCharacter uses it for new tokens and Revoke for those already
// registered.
std::optional<ChatToken> ChatServer::Revised(ChatToken t) const {
    for (const ChatRevocation& r : revocations_) {
        // Only older tokens are hit: for a revocation at 5000, one issued at 4999 is affected and
        // one issued at 5000 is not. A token issued afterwards therefore restores the player.
        if (t.issuedMs >= r.atMs) continue;
        switch (r.kind) {
            case RevocationKind::Account:
                // A token without an account is passed over, so an empty subject cannot match it.
                if (!t.account.empty() && t.account == r.subject) return std::nullopt;
                break;
            case RevocationKind::Name:
                if (t.characterName == r.subject) return std::nullopt;
                break;
            case RevocationKind::Muted:
                if (t.characterName == r.subject) t.muted = true;
                break;
            case RevocationKind::Clan:
                // Applies only to the clan that was named: a player whose token already shows a
                // different clan keeps it.
                if (t.characterName == r.subject && t.clan == r.detail) t.clan.clear();
                break;
        }
    }
    return t;
}

void ChatServer::Revoke(const ChatRevocation& r) {
    // Stored before the loop because Revised reads this list; it also catches the old token if it
    // is presented again later.
    revocations_.push_back(r);
    std::vector<int> dropped;
    for (auto& [conn, token] : Registrations) {
        auto revised = Revised(token);
        if (!revised) {
            dropped.push_back(conn);
            continue;
        }
        // Compared before the token is overwritten below, as the old clan name is needed to find
        // the list to leave.
        if (token.clan != revised->clan) {
            auto clan = PlayersClan.find(conn);
            if (clan != PlayersClan.end() && clan->second == token.clan) {
                RemoveFrom(Clans[clan->second], conn);
                PlayersClan.erase(clan);
            }
        }
        // This is what makes a mute take effect at once, since Muted reads the stored token.
        token = *revised;
    }
    // Done after the loop because ForgetConnection erases from Registrations.
    for (int conn : dropped) {
        Log::Info("[ChatServer] - registration of connection " + std::to_string(conn) + " revoked");
        ForgetConnection(conn);
    }
    SaveState();
}

void ChatServer::HandleRevokeCharacter(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<RevokeCharacterMsg>();
    auto r = VerifyChatRevocation(chatKey, m.revocation, Now());
    if (!r) {
        Log::Warning("[ChatServer] - revocation refused from connection " + std::to_string(msg.connectionId()));
        return;
    }
    // Indexed by the numeric value of the kind, so the order must follow RevocationKind and a new
    // kind needs a name here.
    static const char* kinds[] = {"clan", "muted", "name", "account"};
    Log::Info(std::string("[ChatServer] - revocation (") + kinds[static_cast<int>(r->kind)] + ") applied");
    Revoke(*r);
    // Sent after Revoke, so the revocation is already in force when the answer goes out. A refused
    // one gets no reply.
    msg.Reply();
}

// True also when no path is set or no file is found, as on a first start; false means that a file
// is there but could not be read.
bool ChatServer::LoadState() {
    if (statePath.empty()) return true;
    std::error_code ec;
    if (!std::filesystem::exists(statePath, ec)) return true;
    try {
        std::ifstream in(statePath);
        nlohmann::json j = nlohmann::json::parse(in);
        for (auto& [nonce, expiry] : j.at("usedPermits").items()) usedPermits_[nonce] = expiry.get<std::int64_t>();
        for (const auto& r : j.at("revocations")) {
            int kind = r.at("kind").get<int>();
            // Checked before the cast, because the value later selects a case in Revised.
            if (kind < 0 || kind > static_cast<int>(RevocationKind::Account)) throw std::runtime_error("bad kind");
            revocations_.push_back({static_cast<RevocationKind>(kind), r.at("subject").get<std::string>(),
                                    r.at("detail").get<std::string>(), r.at("at").get<std::int64_t>()});
        }
    } catch (const std::exception& e) {
        Log::Error("[ChatServer] - " + statePath + " cannot be read (" + e.what() +
                   "); remove it only when the permits it holds are more than a minute old");
        return false;
    }
    // Clears out what ran out while the server was down.
    ExpireRegistrations();
    return true;
}

void ChatServer::SaveState() {
    if (statePath.empty()) return;
    // Both keys are created even when empty, because LoadState reads them with at(), which throws
    // on a missing key.
    nlohmann::json j = {{"usedPermits", nlohmann::json::object()}, {"revocations", nlohmann::json::array()}};
    for (auto& [nonce, expiry] : usedPermits_) j["usedPermits"][nonce] = expiry;
    for (const ChatRevocation& r : revocations_)
        j["revocations"].push_back(
            {{"kind", static_cast<int>(r.kind)}, {"subject", r.subject}, {"detail", r.detail}, {"at", r.atMs}});
    // Written beside the real file and then renamed over it, so a stop halfway through the writing
    // leaves the previous state intact.
    const std::string temp = statePath + ".new";
    try {
        {
            // The inner block closes the stream before the rename; some platforms refuse to rename
            // an open file.
            std::ofstream out(temp, std::ios::trunc);
            out << j.dump();
            // Flushed before the test, since a write error may not show while the data is still in
            // the buffer.
            out.flush();
            if (!out) throw std::runtime_error("write failed");
        }
        std::filesystem::rename(temp, statePath);
    } catch (const std::exception& e) {
        Log::Error("[ChatServer] - " + statePath + " not written: " + e.what());
    }
}

void RegisterChatServerComponents() { Scene::RegisterComponent<ChatServer>("ChatServer"); }

}  // namespace Halvex
