// The duel room: one room per map server, made with a passcode, joined by a second player,
// fought after 13 s, won when a side has nobody left. The bets of both sides sit in a pot row
// from the join until the winner is paid or, when no side is at fault, each bet is refunded.
#include <algorithm>
#include <exception>
#include <sstream>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "events/event_settings.h"
#include "events/map_events/map_events.h"
#include "events/map_events/map_events_common.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "trade/goods_transfer.h"
#include "world/npcs/npc_behaviour.h"
#include "world/travel/travel.h"
#include "net/fast_sync.h"

using namespace MapEventsDetail;

namespace {

// The key built on this prefix has to come out the same after a restart, because that is how a new
// run finds the bets an earlier run still held.
constexpr const char* kPotPrefix = "VS_POT_";

// One held pot. bet is the stake of one side, not the sum, so a winner gets twice this value and a
// refund pays it once to each name.
struct Pot {
    std::string team1, team2;
    std::int64_t bet = 0;
};

// Splits the stored text at its first two commas: "Ali,Veli,5000" gives team1 Ali, team2 Veli and
// a bet of 5000. The format relies on names without commas. A missing row, an empty value, fewer
// than three fields or an unreadable number all come back as nullopt, which callers treat as no
// pot.
std::optional<Pot> ReadPot(const std::string& key) {
    auto text = Database::GetEventSettingsString(key);
    if (!text || text->empty()) return std::nullopt;
    Pot p;
    std::istringstream in(*text);
    std::string bet;
    if (!std::getline(in, p.team1, ',') || !std::getline(in, p.team2, ',') || !std::getline(in, bet)) return std::nullopt;
    try {
        // stoll throws both for text that doesn't start with a number and for one too large for 64
        // bits; the catch turns either into "no pot" instead of letting it escape into Update.
        p.bet = std::stoll(bet);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return p;
}

// Deleting first keeps a single row for the key, whether or not one was there. TakeBets calls this
// inside its transaction, so the row and the taking of the coins stand or fall together.
void WritePot(const std::string& key, const Pot& p) {
    Database::ExecuteNonQuery("DELETE FROM EVENT_SETTING WHERE setting=@s", {{"@s", key}});
    Database::ExecuteNonQuery("INSERT INTO EVENT_SETTING (setting, value) VALUES (@s, @v)",
                              {{"@s", key}, {"@v", p.team1 + "," + p.team2 + "," + std::to_string(p.bet)}});
}

// Called in the same transaction as the payment it belongs to. Deleting outside it could leave a
// paid pot in place to be paid again, or drop a pot that was not paid.
void DeletePot(const std::string& key) {
    Database::ExecuteNonQuery("DELETE FROM EVENT_SETTING WHERE setting=@s", {{"@s", key}});
}

// Coins to the account of the character of that name; false when it has none.
bool PayCharacter(const std::string& name, std::int64_t amount) {
    auto account = Database::GetAccountFromCharacterName(name);
    if (!account || account->empty()) return false;
    Database::GiveMoneyViaTradingShack(*account, amount);
    return true;
}

// False for an empty team as well, so a room whose second side has not joined is judged by its
// first side alone.
bool AnyOnline(const std::vector<std::string>& team) {
    return std::any_of(team.begin(), team.end(), [](const std::string& n) { return Online(n) != nullptr; });
}

bool ArenaNpc(const NpcBehaviour& n) { return n.isArenaManager || n.isArenaManager2; }

}  // namespace

VsDuelArena::VsDuelArena(const nlohmann::json& j) {
    VsTeam1StartPosition = ReadPoint(j, "VsTeam1StartPosition");
    VsTeam2StartPosition = ReadPoint(j, "VsTeam2StartPosition");
    VsEventEnteringPos = ReadPoint(j, "VsEventEnteringPos");
}

VsDuelArena* VsDuelArena::Find() {
    auto all = Scene::FindComponents<VsDuelArena>(false);
    return all.empty() ? nullptr : all.front();
}

// Scene and channel together keep map servers that share the database from refunding each other's
// pots: scene "cz" on channel 2 gives VS_POT_cz_2. Without a channel hook the channel counts as 1.
std::string VsDuelArena::PotKey() const {
    auto& ch = EventHooks::Current().channel;
    return kPotPrefix + NetSide::sceneName + "_" + std::to_string(ch ? ch() : 1);
}


// Works from the names and the bet in the row alone, since the members of a freshly started arena
// know nothing of the earlier duel. Payments and deletion share one transaction, so an exception
// before the commit leaves the row for a later start.
void VsDuelArena::RefundStalePot() {
    const std::string key = PotKey();
    auto pot = ReadPot(key);
    if (!pot) return;
    try {
        sql::Transaction tx(Database::Connection());
        if (pot->bet > 0) {
            PayCharacter(pot->team1, pot->bet);
            PayCharacter(pot->team2, pot->bet);
        }
        DeletePot(key);
        tx.Commit();
        Log::Info("duel pot of " + pot->team1 + " and " + pot->team2 + " refunded after a restart");
    } catch (const std::exception& e) {
        Log::Error(std::string("duel pot not refunded: ") + e.what());
    }
}

void VsDuelArena::Update() {
    if (!NetSide::serverActive) return;
    // The first frame of a serving map server: a pot of an earlier run goes back.
    if (!potChecked_ && Database::IsOpen()) {
        // Set before the attempt, so a refund that fails is logged once and not tried again on
        // each frame.
        potChecked_ = true;
        RefundStalePot();
    }
    // betsTaken is set only by TakeBets for a bet above zero, so a free duel is not watched for
    // absent fighters here.
    if (!betsTaken) return;
    // Frame times add up until a second has passed, which keeps the name lookups below from
    // running each frame.
    forfeitCheck += Time::deltaTime();
    if (forfeitCheck < 1.0f) return;
    forfeitCheck = 0;
    // A named fighter who went offline after the bets were taken gives the duel away.
    auto gone = [](const std::string& name, const std::vector<std::string>& team) {
        // The name must also stand in its team list, so an empty name, or one that was set without
        // its player being added, doesn't count as a fighter who left.
        return std::find(team.begin(), team.end(), name) != team.end() && !Online(name);
    };
    const bool gone1 = gone(VsTeam1Name, VsTeam1), gone2 = gone(VsTeam2Name, VsTeam2);
    // With both named fighters gone there is no winner, so both bets go back. With one gone, the
    // other is paid first, because Reset clears the names and the bet that PayWinner reads.
    if (gone1 && gone2) Reset(true);
    else if (gone1 || gone2) {
        isVsEventActive = false;
        PayWinner(gone1 ? VsTeam2Name : VsTeam1Name);
        Reset(false);
    }
}

void VsDuelArena::Answer(Player& p, const std::string& key) {
    CallTrace::Record(p.entityName(), [&] { return "TargetVsEventLog(" + key + ")"; });
    PlayerCalls::Send(p, PlayerComp::Player, "TargetVsEventLog", key);
}

// Opens the room and puts the creator's side in it. No coins move yet: the gold check here only
// turns away a bet the creator can't cover now, and EnterVsRoom checks again when the second
// player comes.
void VsDuelArena::createVsRoom(Player& p, std::int32_t type, std::int64_t bet) {
    // isVsEventFull means the room is taken, from its creation on, not that both sides are inside.
    if (isVsEventFull) {
        Answer(p, "arena_is_ful");
        // A room whose players have all gone offline is cleared here, but this caller still gets
        // the refusal and has to ask again.
        if (!AnyOnline(VsTeam1) && !AnyOnline(VsTeam2)) Reset(true);
        return;
    }
    // Players make single and party duels; a clan side is set up by a GM.
    if (type != 0 && type != 1) return;
    if (type == 1 && !p.InParty()) {
        Answer(p, "you_re_not_in_party");
        return;
    }
    if (bet < 0) return;
    std::int64_t pot = 0;
    // VSAddPlayersToTeam picks the members of a side by this type, so it has to be set before that
    // call.
    VsEventType = type;
    // The doubled value is needed just for the overflow test. PayWinner later computes bet * 2
    // unchecked and relies on it: a bet of 4611686018427387904 would double to one more than a
    // signed 64-bit number can hold and is refused.
    if (Gold(p) < bet || __builtin_mul_overflow(bet, std::int64_t{2}, &pot)) {
        Answer(p, "not_enough_coin");
        return;
    }
    VsEventBet = bet;
    isVsEventFull = true;
    VSAddPlayersToTeam(1, p);
    vsEventPassword = Random::Range(1000, 9999);
    CallTrace::Record(p.entityName(), [&] { return "TargetDuelPasscode(" + std::to_string(vsEventPassword) + ")"; });
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetDuelPasscode", vsEventPassword);
}

// First step of joining. A free room is entered at once; for a room with a bet the player is told
// the amount, and joining takes a separate EnterVsRoom call with the same passcode.
void VsDuelArena::GetVsBetAmont(Player& p, std::int32_t pass) {
    if (Time::time() < p.nextRiskyActionTime.Get()) return;
    // An empty room has the passcode -1, so the test for a negative one keeps a sent -1 from
    // matching it.
    if (!isVsEventFull || pass != vsEventPassword || vsEventPassword < 0) {
        // The wait is kept on the player and read by both passcode methods, so switching between
        // them doesn't get round it.
        p.nextRiskyActionTime = Time::time() + kWrongPasscodeWait;
        Answer(p, "vs_arena_wrong_passcode");
        return;
    }
    if (VsEventBet <= 0) EnterVsRoom(p, pass);
    else {
        CallTrace::Record(p.entityName(), [&] { return "TargetDuelBetAmont(" + std::to_string(VsEventBet) + ")"; });
        PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetDuelBetAmont", VsEventBet);
    }
}

// Takes both bets and writes the pot in one transaction, and returns true when the duel may go on.
// On false betsTaken stays unset, so a later Reset pays nothing back.
bool VsDuelArena::TakeBets(Player& creator, Player& joiner) {
    if (VsEventBet <= 0) {
        // A free duel is logged and accepted without a pot; betsTaken stays false, which makes
        // PayWinner and Reset skip their payments.
        Database::InsertLog(creator.entityName(), joiner.entityName(), "VS", "", "", 0);
        return true;
    }
    // The new balances are worked out on these side records and handed to Commit together; the
    // callers have already checked that neither goes below zero.
    GoodsTransfer::Side a = GoodsTransfer::Current(creator), b = GoodsTransfer::Current(joiner);
    a.gold -= VsEventBet;
    b.gold -= VsEventBet;
    try {
        sql::Transaction tx(Database::Connection());
        // The pot is written before the coins are taken, still uncommitted, so no committed state
        // has the coins gone without a row that says whom to refund.
        WritePot(PotKey(), {creator.entityName(), joiner.entityName(), VsEventBet});
        if (!GoodsTransfer::Commit(a, b, creator.channel,
                                   {{creator.entityName(), joiner.entityName(), "VS", "", "", VsEventBet}}))
            return false;
        try {
            tx.Commit();
        } catch (...) {
            // The players were changed inside the transaction that did not hold.
            for (Player* x : {&creator, &joiner})
                if (auto* o = x->GetComponent<OnlyOwnerSync>()) o->gold = o->gold.Get() + VsEventBet;
            throw;
        }
    } catch (const std::exception& e) {
        Log::Error(std::string("duel bets not taken: ") + e.what());
        return false;
    }
    // Set only after the commit. From here on leaving, disconnecting or a reset has to settle the
    // pot.
    betsTaken = true;
    return true;
}

// Checks everything again rather than relying on GetVsBetAmont, since the command can call this
// directly and the room may have changed in between.
void VsDuelArena::EnterVsRoom(Player& p, std::int32_t pass) {
    if (Time::time() < p.nextRiskyActionTime.Get()) return;
    if (!isVsEventFull || pass != vsEventPassword || vsEventPassword < 0) {
        p.nextRiskyActionTime = Time::time() + kWrongPasscodeWait;
        Answer(p, "vs_arena_wrong_passcode");
        return;
    }
    if (Gold(p) < VsEventBet) {
        Answer(p, "vs_not_have_enought_money");
        return;
    }
    const std::vector<std::string>& one = VsTeam1;
    // A filled VsTeam2Name means the second side is taken. The search through team 1 keeps the
    // creator, or a party member already placed there, from also becoming the opponent.
    if (!VsTeam2Name.empty() || std::find(one.begin(), one.end(), p.entityName()) != one.end()) {
        Answer(p, "already_entered_second_player");
        return;
    }
    // The creator has to be online because the bet is taken from the live player. If not, the room
    // is dropped; no bets are held at this point, so Reset(true) has nothing to repay.
    Player* creator = Online(VsTeam1Name);
    if (!creator) {
        Reset(true);
        Answer(p, "vs_other_player_not_in_there");
        return;
    }
    // Creating the room reserved no coins, so the creator may have spent them since.
    if (Gold(*creator) < VsEventBet) {
        Answer(p, "vs_other_player_not_have_enought_money");
        return;
    }
    // Comes before the joiner's side is added, so a failed payment leaves the room open for
    // another try with nobody moved.
    if (!TakeBets(*creator, p)) return;
    VSAddPlayersToTeam(2, p);
    // First of two chained timers: 3 s to the ready notice, then 10 s more to the start. Reset
    // cancels both by their names.
    After(3.0f, [this] { PrepareVsEvent(); }, "vsPrepare");
    CallTrace::Record(p.entityName(), "TargetDuelEntered()");
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetDuelEntered");
}

// Leaves the duel for the two named fighters; other members of a side are ignored. Without held
// bets, which includes a free duel, the room is just cleared and no winner is announced.
void VsDuelArena::ExitDuel(Player& p) {
    const std::string& n = p.entityName();
    if (n != VsTeam1Name && n != VsTeam2Name) return;
    if (betsTaken) {
        // Leaving a duel that was paid for gives it to the other side.
        isVsEventActive = false;
        PayWinner(n == VsTeam1Name ? VsTeam2Name : VsTeam1Name);
        Reset(false);
        return;
    }
    Reset(true);
}

void VsDuelArena::PrepareVsEvent() {
    VSReadyEvent();
    After(10.0f, [this] { StartVsEvent(); }, "vsStart");
}

void VsDuelArena::StartVsEvent() {
    isVsEventActive = true;
    VSStartEvent();
}

// Picks the audience by the bet: above serverAbove the whole server, else above chatAbove the
// chat, else the players around a fighter. The start notices pass 0 as chatAbove, so a small bet
// still reaches the chat while a free duel is told only to those nearby.
void VsDuelArena::Announce(const std::string& text, std::int64_t serverAbove, std::int64_t chatAbove) {
    if (VsEventBet > serverAbove) NoticeOnServer(text);
    else if (VsEventBet > chatAbove) NoticeOnlyChat(text);
    else {
        Player* around = nullptr;
        for (const auto* team : {&VsTeam1, &VsTeam2}) {
            // Only the first name of each team is tried; if neither is online, the notice is
            // dropped.
            if (!team->empty()) around = Online(team->front());
            if (around) break;
        }
        if (around) NoticeForObservers(*around, text);
    }
}

void VsDuelArena::VSReadyEvent() {
    VSBroadcastVSPlayersToEveryone();
    const std::string sides = VsTeam1Name + " vs " + VsTeam2Name;
    if (VsEventBet > 0)
        Announce(sides + " ws_is_starting_with_bet " + std::to_string(VsEventBet) + " dinar.", kServerNoticeBet, 0);
    else Announce(sides + " ws_is_starting_without_bet", kServerNoticeBet, 0);
}

void VsDuelArena::VSStartEvent() {
    const std::string sides = VsTeam1Name + " vs " + VsTeam2Name;
    if (VsEventBet > 0)
        Announce(sides + " ws_is_started_with_bet " + std::to_string(VsEventBet) + " dinar.", kServerNoticeBet, 0);
    else Announce(sides + " ws_is_started_without_bet", kServerNoticeBet, 0);
}

void VsDuelArena::VSStopEvent() {
    // Has to run before the flags are cleared by hand, as it is what returns held bets. Without
    // held bets the teams and names are left as they are.
    if (betsTaken) Reset(true);
    isVsEventActive = false;
    isVsEventFull = false;
}

// These names are also who gets paid, who may give up through ExitDuel and whose absence Update
// looks for. Team numbers other than 1 and 2 are ignored.
void VsDuelArena::VSChangeTeamName(std::int32_t team, const std::string& name) {
    if (team == 1) VsTeam1Name = name;
    else if (team == 2) VsTeam2Name = name;
}

// Names the side after p and gathers its members by VsEventType: online party members for 1,
// online players of the same clan for 2, else p alone. If no listed party member is online, p
// fights alone.
void VsDuelArena::VSAddPlayersToTeam(std::int32_t team, Player& p) {
    if (team != 1 && team != 2) return;
    if (VsEventType == 2 && p.guildName.Get().empty()) {
        Log::Warning("a clan side needs a clan: " + p.entityName() + " has none");
        return;
    }
    (team == 1 ? VsTeam1Name : VsTeam2Name) = p.entityName();
    std::vector<Player*> side;
    if (VsEventType == 1) {
        for (const std::string& m : p.PartyMembers())
            if (Player* x = Online(m)) side.push_back(x);
        if (side.empty()) side.push_back(&p);
    } else if (VsEventType == 2) {
        for (Player* x : Player::onlinePlayersList())
            if (x && x->guildName.Get() == p.guildName.Get()) side.push_back(x);
    } else {
        side.push_back(&p);
    }
    for (Player* x : side) VSAddPlayerToEvent(*x, team);
}

// Teleports the player to the side's start, opens PvP and marks the player as still fighting.
// VSRemovePlayer counts that inVsEvent mark to tell whether a side has anyone left.
void VsDuelArena::VSAddPlayerToEvent(Player& p, std::int32_t team) {
    (team == 1 ? VsTeam1 : VsTeam2).push_back(p.entityName());
    Travel::TeleportPlayer(p, team == 1 ? VsTeam1StartPosition : VsTeam2StartPosition);
    p.inVsEvent = true;
    SetPvp(p, PVPTYPE::EVERYONE);
    p.VsEventTeam = team;
    isVsEventFull = true;
}

// Takes a player out of the fight and ends the duel when that was the last one of the side. With
// A, B and C on a side and C removed, the duel goes on while A or B is online with inVsEvent set.
void VsDuelArena::VSRemovePlayer(Player& p) {
    const std::string name = p.entityName();
    std::vector<std::string>* side = nullptr;
    for (auto* team : {&VsTeam1, &VsTeam2})
        if (std::find(team->begin(), team->end(), name) != team->end()) side = team;
    p.inVsEvent = false;
    SetPvp(p, PVPTYPE::NOPVP);
    if (!side) return;
    // The name leaves the list for the count below, so a side of one is left empty and counts as
    // beaten.
    side->erase(std::remove(side->begin(), side->end(), name), side->end());
    bool beaten = true;
    for (const std::string& n : *side) {
        Player* x = Online(n);
        if (x && x->inVsEvent) beaten = false;
    }
    side->push_back(name);  // the reset moves it to the entrance too
    // Before the start, or once a winner is found, a removal changes no result. Clearing the flag
    // next keeps a second removal within the 5 s wait from paying again.
    if (!beaten || !isVsEventActive) return;
    isVsEventActive = false;
    // Paid at once, while the names and the bet still exist; the delayed Reset then moves everyone
    // out with no refund.
    PayWinner(side == &VsTeam1 ? VsTeam2Name : VsTeam1Name);
    After(5.0f, [this] { Reset(false); }, "vsRefresh");
}

// Pays both bets to the winner, 10000 for a bet of 5000, and deletes the pot in the same
// transaction. Must run before Reset, which clears the bet and names used here. The result is
// announced whether or not coins were held.
void VsDuelArena::PayWinner(const std::string& winner) {
    const std::int64_t bet = VsEventBet;
    if (betsTaken) {
        try {
            sql::Transaction tx(Database::Connection());
            if (bet > 0 && !PayCharacter(winner, bet * 2)) Log::Warning("duel winner " + winner + " has no account; nothing paid");
            DeletePot(PotKey());
            tx.Commit();
            // Cleared after the commit, so Update and Reset don't settle the same pot a second
            // time.
            betsTaken = false;
        } catch (const std::exception& e) {
            Log::Error("duel winner " + winner + " not paid: " + e.what());
        }
    }
    Announce(VsTeam1Name + " vs " + VsTeam2Name + " ws_event_finished_winner_is " + winner, kServerNoticeBet,
             kChatNoticeWinBet);
}

void VsDuelArena::VSRefreshEvent() { Reset(true); }

// Returns the room to empty from whatever state it is in. refund matters only while bets are held;
// after PayWinner callers pass false.
void VsDuelArena::Reset(bool refund) {
    // A timer left over from this duel would otherwise announce, start or clear the next one made
    // in the room.
    Cancel("vsPrepare");
    Cancel("vsStart");
    Cancel("vsRefresh");
    if (refund && betsTaken) {
        try {
            sql::Transaction tx(Database::Connection());
            // Payment goes by the stored names, so a fighter who is offline can be refunded too.
            // The names and the bet are therefore cleared further down.
            PayCharacter(VsTeam1Name, VsEventBet);
            PayCharacter(VsTeam2Name, VsEventBet);
            DeletePot(PotKey());
            tx.Commit();
            betsTaken = false;
        } catch (const std::exception& e) {
            // The pot row stays: the next start refunds it.
            Log::Error(std::string("duel bets not refunded: ") + e.what());
        }
    }
    betsTaken = false;
    isVsEventActive = false;
    isVsEventFull = false;
    VsEventType = -1;
    VsEventBet = 0;
    vsEventPassword = -1;
    for (const auto* team : {&VsTeam1, &VsTeam2})
        for (const std::string& n : *team)
            if (Player* x = Online(n)) {
                // The lists still hold beaten players, because VSRemovePlayer puts their names
                // back, so they are moved out as well.
                Travel::TeleportPlayer(*x, VsEventEnteringPos);
                x->inVsEvent = false;
                x->VsEventTeam = -1;
                SetPvp(*x, PVPTYPE::NOPVP);
            }
    VsTeam1Name.clear();
    VsTeam2Name.clear();
    VsTeam1.clear();
    VsTeam2.clear();
    // The teams are empty by now, so this sends two empty lists and the clients drop the old
    // sides.
    VSBroadcastVSPlayersToEveryone();
}

void VsDuelArena::VSBroadcastVSPlayersToEveryone() {
    std::vector<std::string> one, two;
    for (const std::string& n : VsTeam1)
        if (Online(n)) one.push_back(n);
    for (const std::string& n : VsTeam2)
        if (Online(n)) two.push_back(n);
    // Loops over a copy, so a change to the online list during the sends can't upset the
    // iteration.
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList()))
        if (p) PlayerCalls::Send(*p, PlayerComp::Player, "TargetSyncVsEvent", one, two);
}

// --- commands -------------------------------------------------------------------------------

namespace VsDuelCommands {

// Gives the arena only if there is one and the player passes the AtNpc check for an arena manager;
// on nullptr the commands do nothing.
VsDuelArena* AtArena(Player& p) {
    VsDuelArena* a = VsDuelArena::Find();
    return a && AtNpc(p, &ArenaNpc) ? a : nullptr;
}

void CmdCreateDuel(Player& p, std::int32_t type, std::int64_t bet) {
    if (bet < 0) return;
    if (VsDuelArena* a = AtArena(p)) a->createVsRoom(p, type, bet);
}
void CmdGetDuel(Player& p, std::int32_t pass) {
    if (VsDuelArena* a = AtArena(p)) a->GetVsBetAmont(p, pass);
}
void CmdEnterDuel(Player& p, std::int32_t pass) {
    if (VsDuelArena* a = AtArena(p)) a->EnterVsRoom(p, pass);
}
void CmdExitDuel(Player& p) {
    // Uses Find and not AtArena, because the fighters were teleported to their start positions and
    // must be able to give up from there.
    if (VsDuelArena* a = VsDuelArena::Find()) a->ExitDuel(p);
}

}  // namespace VsDuelCommands
