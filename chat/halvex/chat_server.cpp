#include "chat/halvex/chat_server.h"

#include <algorithm>
#include <chrono>

#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_network.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"

namespace Halvex {

namespace {
void AddOnce(std::vector<int>& list, int id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}
void RemoveFrom(std::vector<int>& list, int id) { std::erase(list, id); }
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
    s.RegisterHandler<SetupCharacterMsg>([this](HalvexNetworkMessage& m) { SetupCharacter(m); });
    s.RegisterHandler<BlockPMMsg>([this](HalvexNetworkMessage& m) { HandlePMBlock(m); });
    s.RegisterHandler<ClanMessage>([this](HalvexNetworkMessage& m) { HandleClanMessage(m); });
    s.RegisterHandler<GlobalMessage>([this](HalvexNetworkMessage& m) { HandleGlobalMessage(m); });
    s.RegisterHandler<GlobalKingMessage>([this](HalvexNetworkMessage& m) { HandleGlobalKingMessage(m); });
    s.RegisterHandler<RegisterCharacterMsg>([this](HalvexNetworkMessage& m) { RegisterCharacter(m); });
    s.RegisterHandler<PermittedGlobalMessage>([this](HalvexNetworkMessage& m) { HandlePermittedGlobalMessage(m); });
    s.RegisterHandler<PermittedGlobalKingMessage>(
        [this](HalvexNetworkMessage& m) { HandlePermittedGlobalKingMessage(m); });
    Repeat(1.0f, 1.0f, [this] { ExpireRegistrations(); }, "ExpireRegistrations");
}

std::int64_t ChatServer::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow().time_since_epoch()).count();
}

bool ChatServer::LineAllowed(const std::string& text) {
    if (text.find_first_of("<>#") != std::string::npos) return false;
    return Text::Utf16Length(text) <= kMaxLineUnits;
}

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
    budget.tokens = std::min(lineBudget, budget.tokens + (now - budget.at) * lineBudgetPerSecond);
    budget.at = now;
    if (budget.tokens < 1) {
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
    if (!token) {
        Log::Warning("[ChatServer] - registration refused on connection " + std::to_string(conn));
        return;
    }
    // A re-registration replaces name, clan and nation; a name held elsewhere moves here.
    ForgetConnection(conn);
    auto holder = ConnectedPlayersConnIdFromNick.find(token->characterName);
    if (holder != ConnectedPlayersConnIdFromNick.end() && holder->second != conn) ForgetConnection(holder->second);
    ConnectedPlayers[conn] = token->characterName;
    ConnectedPlayersConnIdFromNick[token->characterName] = conn;
    IsChatBlocked[conn] = false;
    AddOnce(token->nation == 1 ? ElfPlayers : OrkPlayers, conn);
    if (!Blank(token->clan)) {
        PlayersClan[conn] = token->clan;
        AddOnce(Clans[token->clan], conn);
    }
    RegistrationExpiry[conn] = token->expiry;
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
    if (!sender || !LineAllowed(m.message)) return;
    PrivateMessage out;
    auto to = ConnectedPlayersConnIdFromNick.find(m.toName);
    bool reachable = to != ConnectedPlayersConnIdFromNick.end() && server->HasConnection(to->second);
    if (reachable) {
        auto blocked = IsChatBlocked.find(to->second);
        if (blocked != IsChatBlocked.end() && blocked->second) {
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
    if (to != ConnectedPlayersConnIdFromNick.end()) ConnectedPlayersConnIdFromNick.erase(to);
}

void ChatServer::HandleClanMessage(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<ClanMessage>();
    const int conn = msg.connectionId();
    auto clan = PlayersClan.find(conn);
    if (!ConnectedPlayers.count(conn) || clan == PlayersClan.end()) return;
    const std::string* sender = Speaker(conn);
    if (!sender || !LineAllowed(m.message)) return;
    ClanMessage out;
    out.characterName = *sender;
    out.message = m.message;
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
                                                PermitKind kind) {
    auto permit = VerifyChatPermit(chatKey, text, Now());
    if (!permit || permit->kind != kind || permit->characterName != sender ||
        !usedPermits_.emplace(permit->nonce, permit->expiry).second) {
        Log::Warning(std::string("[ChatServer] - ") + (kind == PermitKind::King ? "king" : "global") +
                     " line with a bad or used permit from connection " + std::to_string(connectionId));
        return std::nullopt;
    }
    return permit;
}

void ChatServer::HandlePermittedGlobalMessage(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<PermittedGlobalMessage>();
    const std::string* sender = Speaker(msg.connectionId());
    if (!sender || !LineAllowed(m.message)) return;
    if (!UsePermit(msg.connectionId(), *sender, m.permit, PermitKind::Global)) return;
    GlobalMessage out;
    out.characterName = *sender;
    out.message = m.message;
    server->SendToAll(out);
}

void ChatServer::HandlePermittedGlobalKingMessage(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<PermittedGlobalKingMessage>();
    const std::string* sender = Speaker(msg.connectionId());
    if (!sender || !LineAllowed(m.message)) return;
    auto permit = UsePermit(msg.connectionId(), *sender, m.permit, PermitKind::King);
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
    budgets_.erase(connectionId);
    if (server && !server->HasConnection(connectionId)) IsChatBlocked.erase(connectionId);
}

void ChatServer::ExpireRegistrations() {
    const std::int64_t now = Now();
    std::vector<int> expired;
    for (auto& [conn, expiry] : RegistrationExpiry)
        if (now > expiry + kChatClockSkewSeconds) expired.push_back(conn);
    for (int conn : expired) {
        Log::Info("[ChatServer] - registration of connection " + std::to_string(conn) + " ran out");
        ForgetConnection(conn);
    }
    std::erase_if(usedPermits_, [now](const auto& p) { return now > p.second + kChatClockSkewSeconds; });
}

void RegisterChatServerComponents() { Scene::RegisterComponent<ChatServer>("ChatServer"); }

}  // namespace Halvex
