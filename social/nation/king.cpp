// The election, the baton and the king's spending, rules and messages on the map server.
#include <limits>
#include <stdexcept>

#include "chat/chat_global.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/npc_shop_panels.h"
#include "items/item_services.h"
#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "server/db/database.h"
#include "server/db/server_settings.h"
#include "social/nation/nation.h"
#include "social/player_social.h"
#include "world/spawning/spawning.h"

namespace Nation {

namespace {

using C = PlayerComp;

void Popup(Player& p, const std::string& key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}

int32_t NationOf(const Player& p) { return p.nation.Get(); }

// The spawner found by its tag is remembered in the player's nation state. A failed search is not
// remembered, so a later call looks again; the result may be null and callers must check it.
SpawnMobs* Spawner(Player& p) {
    PlayerNationState& st = PlayerNationState::Of(p);
    if (SpawnMobs* m = st.spawnMobs.Get()) return m;
    SceneObject* o = Scene::FindWithTag("SpawnManager");
    SpawnMobs* m = o ? o->GetComponent<SpawnMobs>() : nullptr;
    if (m) st.spawnMobs = Handle<SpawnMobs>(*m);
    return m;
}

}  // namespace

// One shared object, built on first use. It is returned by reference, so whoever assigns a hook
// changes it for all callers.
Hooks& Hooks::Current() {
    static Hooks h;
    return h;
}

// Overwrites the shared object in place, so references taken earlier stay valid but see empty
// hooks.
void Hooks::ResetForTests() { Current() = Hooks{}; }

const std::vector<std::string>& RuleKeys() {
    static const std::vector<std::string> keys{"expEvent", "dropEvent", "bpEvent", "charEvent", "coinEvent", "tax"};
    return keys;
}

// Both must agree: the player's own King flag and the name the settings hold for the player's
// nation. A nation without a king name has no king, whatever the flag says.
bool IsKing(const Player& p) {
    if (p.King.Get() != 1) return false;
    std::optional<std::string> name = ItemServices::Settings().KingName(NationOf(p));
    return name && *name == p.entityName();
}

// Reads the stored treasury back into the in-memory settings, which the price checks below use.
// Nation 1 goes to the Elf field, any other number to the Ork field.
void RefreshTreasuryCopy(ServerSettings& s, int32_t nation) {
    int64_t stored = Database::KINGNationCase(nation);
    if (nation == 1) s.ElfNationCaseBase = stored;
    else s.OrkNationCaseBase = stored;
}

// Splits the stored comma list and drops empty pieces, so "A,,B," gives A and B. Missing text
// gives an empty list.
std::vector<std::string> CandidateNames(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    for (std::string& piece : SplitText(*text, ','))
        if (!piece.empty()) out.push_back(std::move(piece));
    return out;
}

// A charEvent runs for 30 minutes, any other setting for 120; bought at 20:00 they end at 20:30
// and 22:00, written as local time.
std::string RuleEnd(const std::string& setting) {
    auto span = setting == "charEvent" ? std::chrono::minutes(30) : std::chrono::minutes(120);
    return Dates::FormatLocal(Dates::Now() + span);
}

// --- election and baton ---

void CmdRequestCandidatesList(Player& p) {
    std::optional<std::string> text = Database::KingCandidates(NationOf(p));
    Tell(p, false, "TargetSyncCandidateList", [&] { return text.value_or("<none>"); }, text);
}

// The account is checked for an earlier vote first, then for premium and level 50. A name that is
// not on the nation's candidate list gets no answer at all, and nothing is stored.
void CmdVoteFor(Player& p, std::string candidate) {
    auto answer = [&](const std::string& text) { Tell(p, false, "TargetVoteDonut", text, text); };
    if (Database::isPlayerVotedKing(p.account)) return answer("already_voted");
    if (p.PremiumType == 0 || p.level.Get() < 50) return answer("only_above_50lv_and_pre_vote");
    std::vector<std::string> names = CandidateNames(Database::KingCandidates(NationOf(p)));
    if (std::find(names.begin(), names.end(), candidate) == names.end()) return;
    Database::VoteForAKing(candidate, p.account, NationOf(p));
    answer("you_voted " + candidate + " succesfully_text");
}

// Ownership of the crown is checked on each request.
void CmdRequestKingItem(Player& p) {
    if (!IsKing(p)) {
        Popup(p, "not_king");
        return;
    }
    // Every request adds one more (the baton can be neither sold nor traded); a full bag, none.
    static const std::string kBaton = "silah_KingBaton";
    Item baton(ScriptableItem::GetItem(Extensions::GetStableHashCode(kBaton)));
    // Each baton gets its own random identifier, so two of them can be told apart.
    baton.IdentifyID = Utils::RandomIdenfier(7);
    p.InventoryAdd(baton, 1);
}

// --- kings, treasuries and rules ---

void CmdRequestSyncWarlords(Player& p) {
    const ServerSettings& s = ItemServices::Settings();
    const std::string k1 = s.KingName(1).value_or(""), k2 = s.KingName(2).value_or("");
    const int64_t nationCase = s.NationCaseBase(NationOf(p)), kingCase = s.KingCaseBase(NationOf(p));
    Tell(p, true, "TargetResponseSyncWarlords",
         [&] { return k1 + ", " + k2 + ", " + std::to_string(nationCase) + ", " + std::to_string(kingCase); }, k1, k2,
         nationCase, kingCase);
}

void RequestSyncRules(Player& p) {
    const ServerSettings& s = ItemServices::Settings();
    // Nation 1 reads the first entry of each list, any other nation the second; a list that is too
    // short gives 0 instead of a read past its end.
    const size_t n = NationOf(p) == 1 ? 0 : 1;
    auto at = [n](const std::vector<float>& v) { return n < v.size() ? v[n] : 0.0f; };
    std::vector<float> values{at(s.KingExpEvents), at(s.KingDropEvents), at(s.KingBpEvents),
                              at(s.KingCharEvents), at(s.KingCoinEvents), at(s.Taxes)};
    // The twelve end texts in id order: the list reads them back in the table's order.
    std::vector<std::string> ends;
    for (const char* key : {"tax", "expEvent", "dropEvent", "bpEvent", "charEvent", "coinEvent"})
        for (int nation : {1, 2}) {
            // The map key is the setting and the nation joined by a comma, such as "tax,2". A
            // missing entry still adds an empty text, since leaving it out would shift all later
            // texts.
            auto it = s.KingEventsEnds.find(std::string(key) + "," + std::to_string(nation));
            ends.push_back(it == s.KingEventsEnds.end() ? std::string() : it->second);
        }
    auto text = [&] {
        std::string t;
        for (float v : values) t += std::to_string(static_cast<int64_t>(v)) + " ";
        return t;
    };
    Tell(p, true, "TargetResponseSyncWarlordRules", text, values, ends);
}

// Sets the tax or buys an event for the king's nation. The tax costs nothing, has an upper limit
// and no end time; an event is paid from the treasury per point. Both paths meet at the end, where
// the change is logged, the settings are read again and the king gets the new rules.
void CmdSetKingSetting(Player& p, int32_t amount, std::string setting) {
    if (amount <= 0 || !IsKing(p)) return;
    ServerSettings& s = ItemServices::Settings();
    const int32_t nation = NationOf(p);
    std::string end, kind, answer;
    if (setting == "tax") {
        if (amount > kMaxTax) {
            Popup(p, "maximum_4");
            return;
        }
        Database::SetKingRule(setting, nation, amount, "");
        kind = "SET_KING_TAX";
        answer = "succesfully_setted_tax";
    } else {
        // Widened before multiplying, so a large amount cannot overflow 32 bits and pass as a
        // small price.
        const int64_t price = static_cast<int64_t>(amount) * kRulePricePerPoint;
        if (s.NationCaseBase(nation) < price) {
            Popup(p, "you_dont_have_enough_money");
            return;
        }
        // This lookup is also the check of the setting's name: an unknown one has no entry and
        // ends here. An entry with text is a running event.
        auto it = s.KingEventsEnds.find(setting + "," + std::to_string(nation));
        if (it == s.KingEventsEnds.end()) return;
        if (!it->second.empty()) {
            Popup(p, "event_already_active");
            return;
        }
        end = RuleEnd(setting);
        // The rule starts only while it is not running and is paid in the same transaction:
        // two servers selling it within one reload sell it once.
        bool started = false, paid = false;
        {
            sql::Transaction tx(Database::Connection());
            started = Database::Connection().ExecuteNonQuery(
                          "UPDATE KING_RULES SET value = @value, valueString = @valueString WHERE setting = @setting "
                          "AND nation = @nation AND valueString = ''",
                          {{"@value", amount}, {"@valueString", end}, {"@setting", setting}, {"@nation", nation}}) > 0;
            // The withdrawal is tried only when the update hit a row. If either step fails there
            // is no commit, so a started rule is undone together with its payment.
            if (started) paid = Database::UpdateNationWithdraw(nation, price);
            if (started && paid) tx.Commit();
        }
        if (!started || !paid) {
            // The in-memory copy passed the check but the database refused, so the copy is brought
            // up to date before the king is answered.
            RefreshTreasuryCopy(s, nation);
            Popup(p, started ? "you_dont_have_enough_money" : "event_already_active");
            return;
        }
        kind = "SET_KING_RULE";
        answer = "succesfully_setted_event";
    }
    // The setting in the first item column, as the king's other rows.
    p.InsertLog(p.entityName(), "", kind, setting, "", amount);
    // Reload before sending: RequestSyncRules reads the in-memory settings, not the database.
    GetKingInfos(s);
    // The copy used by the entities is replaced only when it holds a value for both nations.
    if (s.KingCharEvents.size() >= 2) EntitySettings::Current().KingCharEvents = s.KingCharEvents;
    RequestSyncRules(p);
    Popup(p, answer);
}

// Moves gold from the treasury to a player who is online on this server. The balance in memory
// gives a quick refusal, but the withdrawal in the database decides. The receiver's live gold is
// raised only after the commit, so a failed save leaves it unchanged.
void CmdSendKingGiftToPlayer(Player& p, std::string receiverName, int64_t amount) {
    if (!IsKing(p) || amount <= 0) return;
    Player* receiver = Player::FindOnline(receiverName);
    if (!receiver || !receiver->onlyOwnerSync) {
        Popup(p, "player_is_not_online");
        return;
    }
    ServerSettings& s = ItemServices::Settings();
    const int32_t nation = NationOf(p);
    if (s.NationCaseBase(nation) < amount) {
        Popup(p, "not_enough_money");
        return;
    }
    const int64_t gold = receiver->onlyOwnerSync->gold.Get();
    // Written as a subtraction because the sum itself could overflow; amount is known to be
    // positive here.
    if (gold > std::numeric_limits<int64_t>::max() - amount) return;
    auto& recordOf = Hooks::Current().RecordOf;
    if (!recordOf) throw std::logic_error("the nation feature has no character records");
    // The record is a copy of the receiver, so the new gold can be saved before the live player is
    // touched.
    CharacterRecord row = recordOf(*receiver);
    row.gold = gold + amount;
    // The treasury pays and the receiver's row takes the gold in one transaction.
    bool paid = false;
    {
        sql::Transaction tx(Database::Connection());
        paid = Database::UpdateNationWithdraw(nation, amount);
        if (paid) {
            Database::CharacterSave(row, true, receiver->channel, true);
            tx.Commit();
        }
    }
    // Done for both outcomes: after a payment the copy is too high, and after a refusal it was out
    // of date.
    RefreshTreasuryCopy(s, nation);
    if (!paid) {
        Popup(p, "not_enough_money");
        return;
    }
    receiver->onlyOwnerSync->gold = gold + amount;
    p.InsertLog(p.entityName(), receiver->entityName(), "GIVE_KING_GIFT", "", "", amount);
    Popup(p, "succesfully_send_gift");
    // The client announces exactly this line (TargetSuccesfullySendedGiftToPlayer).
    ChatGlobal::SendKingPermit(p, p.entityName() + " has_send_gift_to " + receiver->entityName() + " : " +
                                      GroupedDigits(amount));
    Tell(p, true, "TargetSuccesfullySendedGiftToPlayer", [&] { return receiver->entityName() + ", " + std::to_string(amount); },
         receiver->entityName(), amount);
}

// The order matters: the boss is drawn and its template found before the treasury pays, and the
// spawn itself comes last, after the payment is confirmed. The text sent by the client is ignored.
void CmdSpawnKingBoss(Player& p, std::string) {
    if (!IsKing(p)) return;
    ServerSettings& s = ItemServices::Settings();
    const int32_t nation = NationOf(p);
    if (s.NationCaseBase(nation) < kBossPrice) {
        Popup(p, "not_enough_money");
        return;
    }
    const std::string id = std::to_string(Random::Range(kFirstKingBoss, kLastKingBossExclusive));
    SpawnMobs* spawner = Spawner(p);
    // No spawner gives an empty name, which the next check refuses; past that check the spawner is
    // therefore not null.
    const std::string templateName = spawner ? spawner->TemplateFor(id) : std::string();
    // A boss that cannot appear is not paid for.
    if (templateName.empty() || !Scene::TemplateExists(templateName)) {
        Log::Error("king boss " + id + " has no monster template on " + NetSide::sceneName);
        return;
    }
    const bool paid = Database::UpdateNationWithdraw(nation, kBossPrice);
    RefreshTreasuryCopy(s, nation);
    if (!paid) {
        Popup(p, "not_enough_money");
        return;
    }
    p.InsertLog(p.entityName(), p.entityName(), "KING_SPAWNED_BOSS", "", "", 0);
    Popup(p, "succesfully_spawned");
    ChatGlobal::SendKingPermit(p, "the_king_spawned_a_boss");
    Tell(p, true, "TargetSuccesfullySpawnedBoss", "");
    spawner->Spawn(p, id);
}

// --- messages ---

void CmdRequestKingMessages(Player& p) {
    std::optional<std::string> king = ItemServices::Settings().KingName(NationOf(p));
    // A nation without a king gets an empty list, which is still sent, so the client always has an
    // answer.
    std::vector<std::string> messages = king ? Database::GetKingMessages(*king) : std::vector<std::string>{};
    auto text = [&] {
        std::string t;
        for (const std::string& m : messages) t += m + "|";
        return t;
    };
    Tell(p, true, "TargetResponseKingMessages", text, messages);
}

// The message is stored under the king's own name, the same key the request above reads by; the
// first text from the client is not used.
void CmdAddKingMessageToLogs(Player& p, std::string, std::string message) {
    if (!IsKing(p)) return;
    Database::InsertKingMessage(p.entityName(), message);
}

}  // namespace Nation
