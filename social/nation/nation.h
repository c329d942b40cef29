#pragma once
// The nation and its king on the map server: the election and the baton, the king's rules,
// treasury spending and messages, the name, class and nation changes, national points and the
// automatic hunting switch. Every body here is bound by RegisterNationFeature.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "server/db/database_characters.h"

class Player;
struct ServerSettings;
class SpawnMobs;
class KingElectionPanel;
class WarlordPanelUI;

// The feature's state on a player's object: on the server the map's spawner once found; on the
// owner's client the election panel that asked for the candidates and the registered king panel.
class PlayerNationState : public Component {
public:
    static PlayerNationState& Of(Player& player);
    Handle<SpawnMobs> spawnMobs;
    Handle<KingElectionPanel> electionPanel;
    Handle<WarlordPanelUI> warlordPanel;
    bool kummandRunning = false;  // client: the hunting controller runs
};

namespace Nation {

// What the feature needs of the code above it.
struct Hooks {
    // The saved row of a character as the disconnect save would write it.
    std::function<CharacterRecord(const Player&)> RecordOf;
    // The names of the server's player class templates.
    std::function<std::vector<std::string>()> PlayerClasses;
    static Hooks& Current();
    static void ResetForTests();
};

constexpr int64_t kRulePricePerPoint = 5000000;
constexpr int64_t kBossPrice = 75000000;
constexpr int32_t kMaxTax = 4;
constexpr int32_t kFirstKingBoss = 990501, kLastKingBossExclusive = 990508;
constexpr int32_t kMaxNameLength = 21;
constexpr int64_t kNationalPointPrice = 100000;
constexpr int64_t kNationalPointsBought = 100;
constexpr int64_t kNationalPointCap = 500;

// The rule keys in the order of the panel's value list and buy buttons.
const std::vector<std::string>& RuleKeys();  // expEvent, dropEvent, bpEvent, charEvent, coinEvent, tax

// --- king and election (server) ---
// The caller is its nation's king: marked at selection and still named so at the last reload.
bool IsKing(const Player& p);
void CmdRequestCandidatesList(Player& p);
void CmdVoteFor(Player& p, std::string candidate);
void CmdRequestKingItem(Player& p);
void CmdRequestSyncWarlords(Player& p);
void RequestSyncRules(Player& p);
void CmdSetKingSetting(Player& p, int32_t amount, std::string setting);
void CmdSendKingGiftToPlayer(Player& p, std::string receiver, int64_t amount);
void CmdSpawnKingBoss(Player& p, std::string ignoredName);
void CmdRequestKingMessages(Player& p);
void CmdAddKingMessageToLogs(Player& p, std::string ignoredKing, std::string message);
// The end text of a timed rule bought now ("dd.MM.yyyy HH:mm", local time).
std::string RuleEnd(const std::string& setting);
// The candidate names of a candidate text, empty pieces dropped.
std::vector<std::string> CandidateNames(const std::optional<std::string>& text);

// --- name, class and nation change (server) ---
void CmdNameChange(Player& p, std::string newName);
void CmdClassChange(Player& p, std::string className);
void CmdNationChange(Player& p);
void CmdChangeNationIfActive(Player& p);
void ChangeNation(Player& p);
// 1 to 21 UTF-16 units of letters a-z, A-Z, digits and "_".
bool IsAllowedName(const std::string& name);

// --- national points and automatic hunting (server) ---
void CmdBuyNationalPoints(Player& p);
void CmdSyncNationalPoints(Player& p);
void CmdKummandSet(Player& p, bool on);
void KummandDecrase(Player& p);
void SetMaxHPForKummand(Player& p);

// Sends a call to the player's own client; while tests trace calls it is also recorded as
// "Name(text)". The text is a string or a builder, run only while tracing.
template <class Text, class... A>
void Tell(Player& p, bool scripts, const char* name, const Text& text, const A&... args);

// Client side: a command of the local player, recorded the same way while tests trace.
template <class Text, class... A>
void Ask(Player& p, bool scripts, const char* name, const Text& text, const A&... args);

// The copy of the nation treasury after a withdrawal: the stored value.
void RefreshTreasuryCopy(ServerSettings& s, int32_t nation);

}  // namespace Nation

#include "entities/call_trace.h"
#include "entities/player_calls.h"

template <class Text, class... A>
void Nation::Tell(Player& p, bool scripts, const char* name, const Text& text, const A&... args) {
    CallTrace::Record(p.entityName(), [&] { return std::string(name) + "(" + CallTrace::TextOf(text) + ")"; });
    PlayerCalls::Send(p, scripts ? PlayerComp::PlayerScripts : PlayerComp::Player, name, args...);
}

template <class Text, class... A>
void Nation::Ask(Player& p, bool scripts, const char* name, const Text& text, const A&... args) {
    CallTrace::Record(p.entityName(), [&] { return std::string(name) + "(" + CallTrace::TextOf(text) + ")"; });
    PlayerCalls::SendCommand(p, scripts ? PlayerComp::PlayerScripts : PlayerComp::Player, name, args...);
}

// The scene components of the feature (the top players upload).
void RegisterNationComponents();
// Binds every call of the nation feature and its hooks.
void RegisterNationFeature(std::function<CharacterRecord(const Player&)> recordOf = {},
                           std::function<std::vector<std::string>()> playerClasses = {});
