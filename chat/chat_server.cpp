// Server bodies of the chat commands and the notices.
#include <algorithm>
#include <cctype>

#include "server/db/shared_bus.h"
#include "chat/chat.h"
#include "chat/chat_hooks.h"
#include "chat/chat_wire.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/fast_sync.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "platform/prefs/prefs.h"

namespace {

// Shared by RefuseSpecialChars and CmdShout, so both refusals read the same.
constexpr const char* kSpecialCharsLine = "<color=#ff0000> cannot_send_message_with_special_chars (#,<,>)</color>";
// No chat text is longer than a GM's limit; a longer one is dropped before anything else.
constexpr int32_t kLongestText = 8000;

// Tells whether a text has more than `limit` UTF-16 units, counting them only when the byte size
// can't decide. With a limit of 700, a text of 700 bytes fits, one of 2801 bytes is too long, and
// sizes between are counted. The limit must not be negative, because it is cast to an unsigned
// type.
bool Longer(const std::string& text, int32_t limit) {
    // Each UTF-16 unit takes at least one byte: a text of at most `limit` bytes fits.
    if (text.size() <= static_cast<size_t>(limit)) return false;
    // In UTF-8 a UTF-16 unit takes at most three bytes (a four-byte character makes two units), so
    // more than four bytes per allowed unit is surely too long and needs no count.
    if (text.size() > static_cast<size_t>(limit) * 4) return true;
    return static_cast<int64_t>(Text::Utf16Length(text)) > limit;
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty pattern is found at every position and the
// loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

// Gives null for a missing connection, for one that has no identity yet and for an identity
// without a Player; callers filter these out.
Player* PlayerOfConnection(NetworkConnectionToClient* c) {
    if (!c || !c->identity) return nullptr;
    return c->identity->GetComponent<Player>();
}

// The players whose connections observe this player object (its own among them).
std::vector<Player*> Observers(Player& p) {
    std::vector<Player*> out;
    NetworkIdentity* id = p.GetComponent<NetworkIdentity>();
    // Without a network identity there is no observer list, so the result is empty and nothing is
    // sent.
    if (!id) return out;
    for (auto& [cid, conn] : id->observers())
        if (Player* r = PlayerOfConnection(conn)) out.push_back(r);
    return out;
}

// Every player object of this map server (the object tag "Player").
std::vector<Player*> ScenePlayers() {
    std::vector<Player*> out;
    for (SceneObject* o : Scene::FindAllWithTag("Player"))
        if (Player* p = o->GetComponent<Player>()) out.push_back(p);
    return out;
}

// One receiver's delivery: a fault in it is reported and the others still get the line.
template <class F> void Each(const std::vector<Player*>& receivers, F&& send) {
    // The receiver's name is read before the guard starts, so the list must hold no null pointers;
    // the callers filter them while collecting.
    for (Player* r : receivers)
        Fault::Guard(r->entityName(), NetSide::sceneName, [&] { send(*r); });
}

// An installed hook replaces the player's own party fields completely. InParty and PartyMembers
// each look for their own hook, so a feature should set both or the two answers may disagree.
bool InParty(const Player& p) {
    auto& h = ChatHooks::Current().InParty;
    return h ? h(p) : p.InParty();
}
std::vector<std::string> PartyMembers(const Player& p) {
    auto& h = ChatHooks::Current().PartyMembers;
    return h ? h(p) : p.PartyMembers();
}
// Without a hook, a clan name alone is not enough: the clan record must be present and list this
// player by name.
bool InGuild(const Player& p) {
    if (auto& h = ChatHooks::Current().InGuild) return h(p);
    if (p.guildName.Get().empty() || !p.guild.members) return false;
    for (const GuildMember& m : *p.guild.members)
        if (m.name == p.entityName()) return true;
    return false;
}
// The names may include members who are offline; the caller looks each one up before sending.
std::vector<std::string> GuildMembers(const Player& p) {
    if (auto& h = ChatHooks::Current().GuildMembers) return h(p);
    // The clan record's members, in its order.
    std::vector<std::string> names;
    if (p.guild.members)
        for (const GuildMember& m : *p.guild.members) names.push_back(m.name);
    return names;
}

}  // namespace

// Counts calls in windows of one second. The first call opens a window, and the first call a
// second or more after that opens the next. With a limit of 10, the eleventh call in a window gets
// false. A negative start means that no window has been opened yet.
bool Chat::TakeBudget() {
    const float now = Time::time();
    if (budgetWindowStart < 0 || now - budgetWindowStart >= 1.0f) {
        budgetWindowStart = now;
        budgetUsed = 0;
    }
    if (budgetUsed >= ChatSettings::Current().linesPerSecond) return false;
    ++budgetUsed;
    return true;
}

// True means refused, and the caller must stop. The sender is told why, or nobody is when this
// chat has no player.
bool Chat::RefuseSpecialChars(const std::string& message) {
    if (!HasSpecialChars(message)) return false;
    if (player) ChatWire::ToClient(*player, ChatWire::kTargetAddLogOnlyMessage, "TargetAddLogOnlyMessage", std::string(kSpecialCharsLine));
    return true;
}

// The cap for everyone is tested first, so the character scan never runs over a huge text. The
// mute is tested after the scan, so a muted player still gets the special-character line. Any
// nonzero GM level lifts the normal length limit.
void Chat::CmdMsgLocal(const std::string& message, bool gm) {
    if (!player || Longer(message, kLongestText)) return;
    if (RefuseSpecialChars(message)) return;
    if (player->Muted != 0) return;
    if (player->GM.Get() == 0 && Longer(message, maxLength)) return;
    // The flag comes with the command, so it counts only together with level 2 as the server holds
    // it. Otherwise the line goes out in the ordinary form.
    const bool gmForm = gm && player->GM.Get() == 2;
    NetworkIdentity* self = GetComponent<NetworkIdentity>();
    const std::string name = player->entityName();
    // The text is chosen anew for each receiver, so one line can reach some observers readable and
    // others scrambled. The GM form skips the scramble.
    Each(Observers(*player), [&](Player& r) {
        if (gmForm) {
            ChatWire::ToClient(r, ChatWire::kTargetMsgLocalFromGM, "TargetMsgLocalFromGM", name, message, self);
        } else {
            // A receiver whose client would scramble the line gets the scramble, never the text.
            const std::string shown = ScrambleFor(*player, r) ? RandomString(15) : message;
            ChatWire::ToClient(r, ChatWire::kTargetMsgLocal, "TargetMsgLocal", name, shown, self);
        }
    });
}

void Chat::CmdMsgParty(const std::string& message) {
    if (!player || Longer(message, kLongestText)) return;
    if (RefuseSpecialChars(message)) return;
    // The lower-case copy serves only the search for "partycode", which may stand anywhere in the
    // text; the members get the message as it was written.
    std::string lower = message;
    // The parameter is unsigned because tolower is undefined for negative values, which the bytes
    // of non-ASCII text can be.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("partycode") != std::string::npos) {
        const int32_t code = ChatHooks::Current().PartyCode ? ChatHooks::Current().PartyCode(*player) : player->partyCode;
        // Zero means no code. With a code, only the asker gets an answer and the message itself is
        // not passed on.
        if (code != 0) {
            ChatWire::ToClient(*player, ChatWire::kTargetAddLogOnlyMessage, "TargetAddLogOnlyMessage",
                               "Party Code is " + std::to_string(code));
            return;
        }
        ChatWire::ToClient(*player, ChatWire::kTargetAddLogOnlyMessage, "TargetAddLogOnlyMessage",
                           std::string("You did not create a party yet."));
    }
    if (player->GM.Get() == 0 && Longer(message, maxLength)) return;
    if (!InParty(*player)) return;
    const std::string name = player->entityName();
    std::vector<Player*> receivers;
    // The member list holds names, so each is looked up on this server and those not found are
    // skipped. The sender gets a copy through the same list.
    for (const std::string& member : PartyMembers(*player))
        if (Player* m = Player::FindOnline(member)) receivers.push_back(m);
    Each(receivers, [&](Player& r) { ChatWire::ToClient(r, ChatWire::kTargetMsgParty, "TargetMsgParty", name, message); });
}

// Runs the same chain as the party line: cap, special characters, normal limit, membership, then
// delivery to the members found online.
void Chat::CmdMsgGuild(const std::string& message) {
    if (!player || Longer(message, kLongestText)) return;
    if (RefuseSpecialChars(message)) return;
    if (player->GM.Get() == 0 && Longer(message, maxLength)) return;
    if (!InGuild(*player)) return;
    const std::string name = player->entityName();
    std::vector<Player*> receivers;
    for (const std::string& member : GuildMembers(*player))
        if (Player* m = Player::FindOnline(member)) receivers.push_back(m);
    Each(receivers, [&](Player& r) { ChatWire::ToClient(r, ChatWire::kTargetMsgGuild, "TargetMsgGuild", name, message); });
}

void Chat::CmdMsgWhisper(const std::string& playerName, const std::string& message) {
    // The name is capped at 64 bytes before it is used for the lookup.
    if (!player || Longer(message, kLongestText) || playerName.size() > 64) return;
    if (RefuseSpecialChars(message)) return;
    if (player->GM.Get() == 0 && Longer(message, maxLength)) return;
    Player* to = Player::FindOnline(playerName);
    // An unknown or offline target ends the whisper without a word, so the sender's own copy
    // appears only when there was somebody to receive it.
    if (!to) return;
    ChatWire::ToClient(*to, ChatWire::kTargetMsgWhisperFrom, "TargetMsgWhisperFrom", player->entityName(), message);
    ChatWire::ToClient(*player, ChatWire::kTargetMsgWhisperTo, "TargetMsgWhisperTo", playerName, message);
}

// The tests run in a fixed order: level, verification, wait, text, then mute and mana. Mana is
// taken only after all of them have passed, so a refused shout costs none.
void Chat::CmdShout(const std::string& text) {
    if (!player) return;
    auto log = [&](const std::string& line) {
        ChatWire::ToClient(*player, ChatWire::kTargetAddLogOnlyMessage, "TargetAddLogOnlyMessage", line);
    };
    if (player->level.Get() < 25) {
        log("you_must_above_25_for_shout");
        return;
    }
    // The client's verification gate is only a courtesy: a changed client skips it.
    if (auto& verified = ChatHooks::Current().AccountVerified; verified && !verified(player->account)) {
        log("verify_your_phone_first");
        return;
    }
    const float now = Time::time();
    // Zero means no shout so far. The remaining time is cut to whole seconds: with 3.5 left the
    // player reads 3, and below one second 0.
    if (nextShout > 0 && now < nextShout) {
        log("you_can_shout_after " + std::to_string(static_cast<int32_t>(nextShout - now)) + " shout_seconds");
        return;
    }
    // The wait starts before the text is tested, so a shout refused below also uses it up. A shout
    // at second 100 opens the next at 107, or at 117 in the PAZAR state.
    nextShout = now + 7.0f + (player->state() == StateEnum::PAZAR ? 10.0f : 0.0f);
    if (Longer(text, maxLength)) return;
    if (HasSpecialChars(text)) {
        log(kSpecialCharsLine);
        return;
    }
    // Exactly 300 mana is not enough; with 301 the shout goes out and 1 is left.
    if (player->Muted != 0 || player->mana() <= 300) return;
    player->SetMana(player->mana() - 300);
    if (auto& quizOf = ChatHooks::Current().Quiz)
        if (ChatQuiz* quiz = quizOf(); quiz && quiz->SoruEtkinligiAktif && text == quiz->soruToplam) {
            // The question is closed before the reward is paid, so a second player with the same
            // answer wins nothing. The answer must match the text exactly, and the winning shout
            // is still delivered like any other.
            quiz->SoruEtkinligiAktif = false;
            // The prize is counted in millions, so an odulM of 5 adds 5000000 gold. It is widened
            // to 64 bits before the multiplication, because from 2148 on the product would
            // overflow 32 bits.
            if (player->onlyOwnerSync)
                player->onlyOwnerSync->gold = player->onlyOwnerSync->gold.Get() + static_cast<int64_t>(quiz->odulM) * 1000000;
            NoticeOnlyChat(player->entityName() + " has won " + std::to_string(quiz->odulM) + "M Noahs!");
        }
    // A player without scripts counts as being on a map without PvP, where the shout goes to
    // everyone.
    const PVPTYPE mode = player->scripts ? player->scripts->pvpType() : PVPTYPE::NOPVP;
    const bool byZone = NetSide::sceneName == "vuvoda" || NetSide::sceneName == "event";
    const std::string name = player->entityName();
    std::vector<Player*> receivers;
    for (Player* p : Player::onlinePlayersList()) {
        if (!p) continue;
        // In these two scenes the zone is tested before anything else, so even a level 2 GM
        // neither reaches nor hears another zone.
        if (byZone && p->ObserverZone() != player->ObserverZone()) continue;
        // Without PvP everyone gets the shout, and in NATION mode the sender's nation does. In any
        // other mode it passes only when the sender or the receiver is a level 2 GM.
        bool gets = (p->nation.Get() == player->nation.Get() && mode == PVPTYPE::NATION) || player->GM.Get() == 2 ||
                    p->GM.Get() == 2 || mode == PVPTYPE::NOPVP;
        if (gets) receivers.push_back(p);
    }
    Each(receivers, [&](Player& r) { ChatWire::ToClient(r, ChatWire::kTargetMsgShout, "TargetMsgShout", name, text); });
}

namespace {
// A banner reaches the own nation on this server; the first fault stops the rest.
void Banner(Player& sender, const std::string& text) {
    for (Player* p : Player::onlinePlayersList())
        if (p && p->nation.Get() == sender.nation.Get())
            ChatWire::ToClient(*p, ChatWire::kTargetMsgCommander, "TargetMsgCommander", text);
}
}  // namespace

void Chat::CmdCommanderCommand(const std::string& message) {
    if (!player || !player->isLunarCommander.Get()) return;
    // A banner for a whole nation takes the chat's text tests first.
    if (Longer(message, maxLength) || RefuseSpecialChars(message)) return;
    // For example "+command go north" becomes "commander : go north". The pattern is replaced
    // wherever it occurs, and a text without it goes out unchanged.
    Banner(*player, ReplaceAll(message, "+command ", "commander : "));
}

// Anyone but the king is ignored silently. The king hears of special characters through
// RefuseSpecialChars but gets no word about an overlong text.
void Chat::CmdKingCommand(const std::string& message) {
    if (!player || player->King.Get() != 1) return;
    if (Longer(message, maxLength) || RefuseSpecialChars(message)) return;
    Banner(*player, ReplaceAll(message, "+king ", "King: "));
}

void Chat::CmdKingGift(const std::string& playerGifin, int64_t amount) {
    if (!player || player->King.Get() != 1) return;
    // The reload comes before the tests, so the nation is compared after the king information has
    // been refreshed.
    if (auto& reload = ChatHooks::Current().ReloadKingInfos) reload();
    auto log = [&](const std::string& line) {
        ChatWire::ToClient(*player, ChatWire::kTargetAddLogOnlyMessage, "TargetAddLogOnlyMessage", line);
    };
    // Without the hook the map counts as nation 0, so a king of any other nation is refused.
    int32_t mapNation = ChatHooks::Current().MapNation ? ChatHooks::Current().MapNation() : 0;
    if (mapNation != player->nation.Get()) {
        log("You can gift only in your nation's map!");
        return;
    }
    // The size is tested first, so an overlong name is never looked up, and the reply repeats at
    // most its first 64 bytes.
    if (playerGifin.size() > 64 || !Player::FindOnline(playerGifin)) {
        log(playerGifin.substr(0, 64) + " is not online!");
        return;
    }
    // The king panel's gift is the one way to hand out treasury gold: this line makes none.
}

void Chat::CmdGmCommand(const std::string& message) {
    // The GM command interpreter answers only GMs of level 2.
    if (!player || player->GM.Get() != 2) return;
    if (auto& run = ChatHooks::Current().GmCommand) run(*this, message);
}

// Level 1 exactly: a level 2 GM is not answered here but through CmdGmCommand. With no hook set
// the line has no effect.
void Chat::CmdSheriffGameCommand(const std::string& message) {
    if (!player || player->GM.Get() != 1) return;
    if (auto& run = ChatHooks::Current().SheriffCommand) run(*this, message);
}

// ------------------------------------------------------------------ notices

void Chat::NoticeOnServer(const std::string& message) {
    // The receivers are collected before the first send, so the online table is no longer being
    // walked while lines go out.
    std::vector<Player*> receivers;
    for (auto& [name, p] : Player::onlinePlayers())
        if (p) receivers.push_back(p);
    Each(receivers, [&](Player& r) { ChatWire::ToClient(r, ChatWire::kTargetMsgInfo, "TargetMsgInfo", message); });
}

// Unlike NoticeOnServer, this needs the chat's own player, whose observers are the receivers.
void Chat::NoticeForObservers(const std::string& msg) {
    if (!player) return;
    Each(Observers(*player), [&](Player& r) { ChatWire::ToClient(r, ChatWire::kTargetMsgInfo, "TargetMsgInfo", msg); });
}

// Needs no player of its own, so it also works for notices that belong to nobody. Every "notice "
// in the text is removed, and the flag and both coordinates are sent empty.
void Chat::NoticeOnlyChat(const std::string& msg) {
    const std::string text = ReplaceAll(msg, "notice ", "");
    Each(ScenePlayers(), [&](Player& r) {
        ChatWire::ToClient(r, ChatWire::kTargetMsgInfoNotNotice, "TargetMsgInfoNotNotice", text, false, int32_t{0}, int32_t{0});
    });
}

// Success and failure carry the same three values and differ only in the message sent, so a new
// argument has to be added to both branches.
void Chat::NoticeUpgrade(const std::string& name, const std::string& itemID, bool success, int32_t kaca) {
    Each(ScenePlayers(), [&](Player& r) {
        if (success)
            ChatWire::ToClient(r, ChatWire::kTargetMsgUpgradeSuccess, "TargetMsgUpgradeSuccess", name, itemID, kaca);
        else
            ChatWire::ToClient(r, ChatWire::kTargetMsgUpgradeFailed, "TargetMsgUpgradeFailed", name, itemID, kaca);
    });
}

void Chat::NoticeUniqueItemEarn(const std::string& name, const std::string& itemID) {
    Each(ScenePlayers(), [&](Player& r) {
        ChatWire::ToClient(r, ChatWire::kTargetMsgUniqueItemEarn, "TargetMsgUniqueItemEarn", name, itemID);
    });
}

// Goes to the players in the same observer zone as this chat's player, wherever they stand in it.
// The true flag goes only to the receiver whose name equals that player's; the coordinates go to
// everybody.
void Chat::PvPKilledNotice(const std::string& who, const std::string& whoom, int32_t positionx, int32_t positiony) {
    if (!player) return;
    const int32_t zone = player->ObserverZone();
    std::vector<Player*> receivers;
    for (Player* p : ScenePlayers())
        if (p->ObserverZone() == zone) receivers.push_back(p);
    Each(receivers, [&](Player& r) {
        if (r.entityName() == player->entityName())
            ChatWire::ToClient(r, ChatWire::kTargetMsgInfoNotNotice, "TargetMsgInfoNotNotice",
                               who + "  defeat_text " + whoom, true, positionx, positiony);
        else
            ChatWire::ToClient(r, ChatWire::kTargetMsgInfoNotNotice, "TargetMsgInfoNotNotice",
                               who + " defeat_text " + whoom, false, positionx, positiony);
    });
}

// Reaches the observers rather than the whole zone, and sends zeros in place of a position.
void Chat::ArenaKilledNotice(const std::string& who, const std::string& whoom) {
    if (!player) return;
    Each(Observers(*player), [&](Player& r) {
        ChatWire::ToClient(r, ChatWire::kTargetMsgInfoNotNotice, "TargetMsgInfoNotNotice", who + " defeat_text " + whoom,
                           false, int32_t{0}, int32_t{0});
    });
}

void Chat::NoticeAllMaps(const std::string& nottice) {
    // Nothing is sent to players here: each scene gets its own entry on the shared bus, such as
    // "cz_notice". The scenes are listed by hand, so a new map gets these notices only once its
    // name is added.
    for (const char* scene : {"cz", "rizador", "zerararo", "emc", "vuvoda", "event"})
        SharedBus::Current().Write(std::string(scene) + "_notice", nottice);
}

// Saving depends entirely on the hook; without one the request is only logged and no character is
// stored.
void Chat::SaveAll() {
    if (auto& save = ChatHooks::Current().SaveAllPlayers)
        save();
    else
        Log::Warning("saveall: no character save in this process");
}
