/*
 * Carries private messages between players on this server and runs what their text asks for.
 * CmdSendWhisper checks the caller and hands the text to SendWhisperFromServer, which logs it,
 * shows it to the receiver and looks for a party code or the summon word. The report fee and the
 * letters work in a similar way: a server function checks the player's state and sends a Target
 * call, and the matching Client body near the end acts on it. PlayerSocial holds the flags and
 * letters that both sides use.
 */
#include "social/whispers.h"

#include <cmath>

#include "entities/call_trace.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "entities/player_states.h"
#include "foundation/dil.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "server/db/database.h"
#include "social/party.h"
#include "social/player_social.h"
#include "social/pm_manager.h"

namespace Whispers {

Hooks& Hooks::Current() {
    static Hooks h;
    return h;
}

namespace {

bool GlobalChat() { return EntitySettings::Current().GlobalChatActive == 1; }

void Popup(Player& p, const std::string& key) {
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetShowPopupMessage", key);
}

// Every "party " taken out of the text.
std::string WithoutPartyWord(std::string s) {
    const std::string word = "party ";
    // The search goes on from the place of the erased word, so repeats in a row go too: "party
    // party 123" becomes "123".
    for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at)) s.erase(at, word.size());
    return s;
}

// Writes index only when the skill is found, so a caller sets its own "not found" value first.
const Skill* FindSkill(const Player& p, const std::string& name, int32_t* index) {
    for (size_t i = 0; i < p.skills.size(); ++i)
        if (p.skills[i].name() == name) {
            if (index) *index = static_cast<int32_t>(i);
            return &p.skills[i];
        }
    return nullptr;
}

bool SameLeader(const Player& a, const Player& b) {
    // The first name in the member list stands for the party. InParty is asked first, since
    // front() on an empty list is undefined.
    return a.InParty() && b.InParty() && a.PartyMembers().front() == b.PartyMembers().front();
}

// The summon of a party member by a mage of the same party.
void TeleportKeyword(Player& receiver, Player& whom) {
    const std::string& scene = NetSide::sceneName;
    if (scene == "cz" || scene == "event" || scene == "dungeons") return;
    if (!SameLeader(receiver, whom)) return;
    if (!(receiver.isMage() || receiver.isMageInt())) return;
    if (receiver.health() <= 0 || whom.health() <= 0 || receiver.level.Get() < 27) return;
    if (whom.state() != StateEnum::IDLE && whom.state() != StateEnum::MOVING) return;
    int32_t topla = -1;
    FindSkill(receiver, "m_Topla", &topla);
    // Refuses while this very skill is the mage's current one. Without the skill topla stays -1,
    // and the >= 0 test keeps that from matching a currentSkill of -1.
    if (receiver.fastSync && topla >= 0 && receiver.fastSync->currentSkill.Get() == topla) return;

    // UseSkillCommand gets only "tp" and not the player to bring, so the target is set before it.
    receiver.SetTarget(&whom);
    PlayerStates::Of(receiver).UseSkillCommand("tp");
    const auto& table = EntitySettings::Current().SkillsTable;
    auto row = table.find("m_Topla");
    int32_t cost = 0;
    float cooldown = 0;
    if (row != table.end()) {
        float manaCoef = receiver.scripts ? receiver.scripts->ManaUsageCoef : 1.0f;
        float cdCoef = receiver.scripts ? receiver.scripts->CooldownCoef : 1.0f;
        // The fraction is cut off, not rounded: 30 mana at a coefficient of 0.85 is 25.5 and costs
        // 25. Without a table row both cost and cooldown stay 0.
        cost = static_cast<int32_t>(std::trunc(static_cast<float>(row->second.ManaCost) * manaCoef));
        cooldown = row->second.Cooldown * cdCoef;
    }
    // Too little mana does not stop the summon; with 20 mana and a cost of 30 the mage ends at 0.
    receiver.SetMana(std::max(0, receiver.mana() - cost));
    ChatLog(receiver, 2, std::to_string(cost));
    // A mage without the skill has no entry to cool down, and indexing with -1 would run outside
    // the list. The client is sent the duration, while the server stores the end time: 12 s begun
    // at 100 is kept as 112.
    if (topla >= 0) {
        receiver.TargetSetCooldownSkill(receiver.connectionToClient(), topla, cooldown);
        receiver.skills[static_cast<size_t>(topla)].cooldownEnd = Time::time() + cooldown;
    }
}

}  // namespace

void SendWhisperFromServer(Player& receiver, const std::string& msg, const std::string& whom) {
    Fault::Guard(receiver.entityName(), NetSide::sceneName, [&] {
        // A player who turned whispers off gets none from players, neither
        // shown nor acted on; the server's own still arrive.
        bool fromPlayer = Player::FindOnline(whom) != nullptr;
        if (fromPlayer && !PlayerSocial::Of(receiver).allowWhisper) return;
        // The audit row: the whisper in the item-name column, "." as item id.
        receiver.InsertLog(whom, receiver.entityName(), "PM", msg, ".", 0);
        // With global chat on, the text is not shown from here, since CmdSendWhisper passes it to
        // the sender's client for the chat route. The audit row and the keywords below still
        // apply.
        if (!GlobalChat()) PlayerCalls::Send(receiver, PlayerComp::Player, "TargetPMCame", msg, whom);

        if (msg.find("party ") != std::string::npos) {
            std::string rest = WithoutPartyWord(msg);
            // The rest must equal the code exactly, so one extra space is enough to miss. A
            // partyCode of 0 means there is none to match, which keeps "party 0" from inviting
            // anyone.
            if (receiver.partyCode != 0 && rest == std::to_string(receiver.partyCode) &&
                NetSide::sceneName != "rizador" && receiver.party.IsNotFullOrNull())
                PartyOps::ServerPartyInvite(receiver, whom);
        } else if (msg == "teleport") {
            if (Player* w = Player::FindOnline(whom)) TeleportKeyword(receiver, *w);
        }
    });
}

void CmdSendWhisper(Player& p, std::string msg, std::string whom, std::string to) {
    // The sender is always the caller, whatever the client wrote.
    const std::string sender = p.entityName();
    if (p.Muted != 0) {
        Popup(p, "you_are_muted");
        return;
    }
    // Counts UTF-16 units, not bytes, so a letter stored in two bytes may still count once. Empty
    // and overlong texts are dropped without a popup.
    if (msg.empty() || Text::Utf16Length(msg) > kMaxLength) return;
    if (Player* r = Player::FindOnline(to)) SendWhisperFromServer(*r, msg, sender);
    // Sent whether or not the receiver was found here, because the chat route may reach players
    // this server does not have. With global chat off, a whisper to an unknown name just ends.
    if (GlobalChat()) PlayerCalls::Send(p, PlayerComp::Player, "TargetCanSendAPM", msg, to);
}

void CmdChangeWhisperAllow(Player& p, bool allow) { PlayerSocial::Of(p).allowWhisper = allow; }

void CmdReportAPM(Player& p) {
    if (!p.onlyOwnerSync) return;
    // Exactly 100000 gold is refused and 100001 passes. Nothing is deducted at this point.
    if (p.onlyOwnerSync->gold.Get() <= kReportFee) {
        if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), "dont_have_enought_coins");
        PlayerCalls::Send(p, PlayerComp::Player, "TargetReportaPMNotSuccess");
        return;
    }
    // The gold is taken with the report that follows, once the web API took it.
    PlayerSocial::Of(p).reportFeeCleared = true;
    CallTrace::Record(p.entityName(), "TargetReportaPM");
    PlayerCalls::Send(p, PlayerComp::Player, "TargetReportaPM");
}

void GetLetters(Player& p) {
    if (!NetSide::serverActive) {
        Log::Warning("[Server] function 'System.Void Player::GetLetters()' called when server was not active");
        return;
    }
    PlayerSocial& s = PlayerSocial::Of(p);
    // A closed database leaves lettersLoaded unset, so a later call can still load them.
    if (s.lettersLoaded || !Database::IsOpen()) return;
    Fault::Guard(p.entityName(), NetSide::sceneName, [&] {
        std::string text = Database::LetterForChar(p.entityName());
        // Set after the read, so a read that throws can be tried again, but before the parse, so a
        // bad record does not cause a second load. A parse that throws also skips the send below.
        s.lettersLoaded = true;
        ParseLetters(text, s.letters);
        PlayerCalls::Send(p, PlayerComp::Player, "TargetSyncLetters", text);
    });
}

// --- client ---

void TargetPMCameClient(Player& p, std::string msg, std::string whom) {
    Fault::Guard(p.entityName(), NetSide::sceneName, [&] {
        if (PMManager* m = PMManager::Find()) m->PMAdd(whom, Dil::GetParcali(msg));
    });
}

void TargetCanSendAPMClient(Player& p, std::string msg, std::string to) {
    auto& f = Hooks::Current().SendPMThroughChat;
    // The hook takes the receiver before the text, the reverse of this function's own parameters.
    if (f) f(p, to, msg);
    else Log::Warning("whisper to " + to + " needs the chat server, which this client has not joined");
}

void TargetSyncLettersClient(Player& p, std::string lettersString) {
    PlayerSocial& s = PlayerSocial::Of(p);
    Fault::Guard(p.entityName(), NetSide::sceneName, [&] {
        ParseLetters(lettersString, s.letters);
        // Reached only when the whole text was parsed; a bad record throws first and leaves the
        // flag as it was.
        s.isLetterSettedClient = true;
    });
}

void TargetReportaPMClient(Player& p) {
    // The report window may be gone by the time the answer arrives; then the answer is dropped.
    if (PMReport* r = PlayerSocial::Of(p).reportPm.Get()) r->CompleteReport();
}

void TargetReportaPMNotSuccessClient(Player& p) {
    if (PMReport* r = PlayerSocial::Of(p).reportPm.Get()) r->ShowHata(Dil::Get("dont_have_enought_coins"));
}

}  // namespace Whispers
