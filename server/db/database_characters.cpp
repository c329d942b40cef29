// The character list, load, save, creation and online markers of characters_new.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "server/db/database.h"
#include "server/db/db_detail.h"
#include "server/db/item_string.h"

using dbdetail::Count;
using dbdetail::WholeNumber;

namespace {

// A mute with days stores its last day as the number ddMMyyyy; it ends once that day is past.
std::int32_t MuteStillRunning(std::int32_t muted) {
    // 0 and 1 are not dates and pass through unchanged.
    if (muted <= 1) return muted;
    char text[16];
    // The number drops a leading zero of the day, so it is padded back to eight digits: 5012030
    // becomes "05012030", which the ddMMyyyy pattern can read.
    std::snprintf(text, sizeof text, "%08d", muted);
    auto until = Dates::Parse(text, "ddMMyyyy", Dates::Zone::Local);
    // A number that is not a valid date keeps the mute in place rather than lifting it.
    if (!until) return muted;
    // Only the loaded record gets the 0; the stored number stays, since CharacterSave does not
    // write the muted column.
    return Dates::Now() >= *until ? 0 : muted;
}

// Column positions of SELECT * FROM characters_new.
enum Col {
    // The order must match the table exactly, because CharacterLoad reads by position. Inserting a
    // column in the middle of the table shifts every later field; one added at the end is
    // harmless. cColumnCount comes to 43 and must stay last.
    cId, cName, cAccount, cClass, cX, cY, cZ, cLevel, cHealth, cMana, cStrength, cIntelligence, cExperience,
    cSkillExperience, cGold, cCoins, cOnline, cDeleted, cSlot, cZone, cStr, cDex, cHp, cMp, cInt, cAutory,
    cKummandLeft, cBankMoney, cInventory, cBank, cBuffs, cQuests, cMuted, cSkillTree1, cSkillTree2, cSkillTree3,
    cSkillTree4, cCh, cClan, cClanRank, cNationalPointMounthly, cBankIndex, cAccountIndex, cColumnCount
};

// The columns that the save and the creation of a character write alike, after `extra`.
sql::Params WithCharacterParams(const CharacterRecord& p, sql::Params extra) {
    // str fills both @strength and @str, and intt both @intelligence and @int. CharacterLoad reads
    // back only the str and int columns.
    sql::Params common{
        {"@name", p.name},
        {"@account", p.account},
        {"@class", p.className},
        {"@x", p.x},
        {"@y", p.y},
        {"@z", p.z},
        {"@level", p.level},
        {"@health", p.health},
        {"@mana", p.mana},
        {"@strength", std::int32_t{p.str}},
        {"@intelligence", std::int32_t{p.intt}},
        {"@experience", p.experience},
        {"@skillExperience", p.skillExperience},
        {"@str", std::int32_t{p.str}},
        {"@dex", std::int32_t{p.dex}},
        {"@hp", std::int32_t{p.hp}},
        {"@mp", std::int32_t{p.mp}},
        {"@int", std::int32_t{p.intt}},
    };
    extra.insert(extra.end(), common.begin(), common.end());
    return extra;
}

// Throws instead of wrapping when the number does not fit: 3000000000 fails the load rather than
// turning into a negative coordinate.
std::int32_t Int32Of(const sql::Value& v) {
    std::int64_t n = WholeNumber(v);
    if (n < INT32_MIN || n > INT32_MAX) throw std::runtime_error("value out of range: " + v.ToText());
    return static_cast<std::int32_t>(n);
}

// Keeps only the low eight bits, so the column has to hold 0 to 255; 300 would come out as 44.
std::uint8_t ByteOf(const sql::Value& v) { return static_cast<std::uint8_t>(v.AsInt32()); }

// The premium of the account: "type/dd.MM.yyyy", "0" or "0/0". A date that has come resets the
// stored premium. A missing or unreadable premium is logged and leaves none.
void LoadPremium(CharacterRecord& c) {
    // Premium problems are caught here so that they do not fail the character load; the record
    // then keeps the premium fields it already had. Needs accountID for reading and account for
    // the reset and the log lines.
    std::optional<std::string> text;
    try {
        text = Database::GetAccountPremium(c.accountID);
    } catch (const std::exception& e) {
        Log::Warning("premium of account " + c.account + " unreadable: " + e.what());
        return;
    }
    if (!text) {
        Log::Warning("account " + c.account + " has no premium text");
        return;
    }
    // Without a slash, find gives npos and substr takes the whole text, so "0" and "0/0" both
    // yield "0".
    std::string first = text->substr(0, text->find('/'));
    if (first == "0") {
        c.PremiumType = 0;
        c.PremiumExpire = 0;
        return;
    }
    try {
        std::size_t slash = text->find('/');
        // A type other than "0" needs a date; this throw goes to the catch below and is logged as
        // an ignored premium.
        if (slash == std::string::npos) throw std::invalid_argument("no date");
        Dates::Time end = Dates::ParseOrThrow(text->substr(slash + 1), Dates::kDay, Dates::Zone::Local);
        std::int64_t days = Dates::WholeDays(Dates::Now(), end);
        if (days <= 0) {
            // Writes "0/0", which the next load recognises as no premium before it tries to parse
            // a date.
            Database::SetAccountPremium(c.account, 0, "0");
        } else {
            c.PremiumType = Numbers::ParseInt(first);
            c.PremiumExpire = static_cast<std::int32_t>(days);
        }
    } catch (const std::exception& e) {
        Log::Warning("premium of account " + c.account + " ignored: " + e.what());
    }
}

}  // namespace

std::vector<std::int32_t> Database::CharactersForAccount(const std::string& account) {
    std::vector<std::int32_t> ids;
    for (const auto& row : ExecuteReader("SELECT id FROM characters_new WHERE account=@account AND deleted=0  order by id asc",
                                         {{"@account", account}}))
        ids.push_back(row.at(0).AsInt32());
    return ids;
}

std::vector<std::string> Database::CharacteNamesForAccount(const std::string& account) {
    std::vector<std::string> names;
    for (const auto& row : ExecuteReader(
             "SELECT name FROM characters_new WHERE account=@account AND deleted=0  order by id asc", {{"@account", account}}))
        names.push_back(row.at(0).AsText());
    return names;
}

// Loads one character by id, despite the parameter's name. A missing or deleted character gives
// nullopt; a table with too few columns or a damaged value throws. The full load also follows
// BankIndex to the bank row, unpacks the item strings and reads the premium.
std::optional<CharacterRecord> Database::CharacterLoad(std::int32_t characterName, bool onCharSelect,
                                                       const CharacterLoadSizes& sizes) {
    sql::Rows rows = ExecuteReader("SELECT * FROM characters_new WHERE id=@id AND deleted=0", {{"@id", characterName}});
    if (rows.size() != 1) {
        Log::Info("KARAKTER YOK: " + std::to_string(characterName));
        return std::nullopt;
    }
    const sql::Row& r = rows[0];
    // Checked before any field is read, because operator[] below uses positions up to cColumnCount
    // - 1.
    if (r.size() < cColumnCount) throw sql::SqlError("characters_new has " + std::to_string(r.size()) + " columns");
    CharacterRecord c;
    c.CharacterID = r[cId].AsInt32();
    c.name = r[cName].AsText();
    c.account = r[cAccount].AsText();
    c.className = r[cClass].AsText();
    c.level = r[cLevel].AsInt32();
    c.slot = r[cSlot].AsInt32();
    c.zone = r[cZone].AsInt32();
    c.InventoryString = r[cInventory].AsText();
    // The selection screen gets only the fields above, with the inventory still as text. Such a
    // record must not go to CharacterSave, which would write its unfilled fields, gold among them,
    // over the stored ones.
    if (onCharSelect) return c;

    c.experience = WholeNumber(r[cExperience]);
    c.skillExperience = WholeNumber(r[cSkillExperience]);
    c.gold = WholeNumber(r[cGold]);
    c.nationalPoint = WholeNumber(r[cCoins]);
    c.str = ByteOf(r[cStr]);
    c.dex = ByteOf(r[cDex]);
    c.hp = ByteOf(r[cHp]);
    c.mp = ByteOf(r[cMp]);
    c.intt = ByteOf(r[cInt]);
    c.GM = ByteOf(r[cAutory]);
    c.kummandLeft = r[cKummandLeft].AsInt32();
    c.x = Int32Of(r[cX]);
    c.y = Int32Of(r[cY]);
    c.z = Int32Of(r[cZ]);
    c.health = r[cHealth].AsInt32();
    c.mana = r[cMana].AsInt32();
    c.Muted = MuteStillRunning(r[cMuted].AsInt32());
    c.SkillTree = {r[cSkillTree1].AsInt32(), r[cSkillTree2].AsInt32(), r[cSkillTree3].AsInt32(),
                   r[cSkillTree4].AsInt32()};
    c.guildName = r[cClan].AsText();
    c.guildRank = r[cClanRank].AsInt32();
    c.nationalPointMounthly = WholeNumber(r[cNationalPointMounthly]);
    c.BankIndex = r[cBankIndex].AsInt32();
    c.accountID = r[cAccountIndex].AsInt32();
    c.buffs = r[cBuffs].AsText();
    c.quests = r[cQuests].AsText();

    // The bank lives in its own table, so BankIndex must be set before this call.
    Bank bank = GetBank(c.BankIndex);
    c.BankString = bank.BankText;
    c.bankMoney = bank.BankMoney;
    // A fault in the item strings fails the load: skipping would drop the items at the next save.
    ItemString::LoadInventory(c.inventory, sizes.inventory, c.InventoryString);
    // Inventory and equipment share one stored string, so both loaders read the same text.
    // CharacterSave joins them again, inventory first, and that order has to stay.
    ItemString::LoadEquipment(c.equipment, sizes.equipment, c.InventoryString);
    c.BankString = ItemString::LoadBank(c.bank, c.BankString);
    // Comes last because it relies on account and accountID being filled in.
    LoadPremium(c);
    return c;
}

// Writes the character row and its bank. ForClanThings marks a save that must not alter the login
// state: the marker stays as the record has it and the claim is kept. Otherwise online chooses
// between a fresh timestamp and an empty marker. Records flagged dontSaveMe or isInGloryArena
// return silently, so a normal return does not prove that anything was written.
void Database::CharacterSave(const CharacterRecord& p, bool online, std::int32_t ch, bool ForClanThings) {
    if (p.dontSaveMe || p.isInGloryArena) return;
    // Two marked characters on one account count as a duplicate login: it is logged, all markers
    // are cleared, the account is banned and this record is dropped unsaved. Clearing the markers
    // brings the count back to 0.
    if (AccountOnlineCount(p.account) >= 2) {
        InsertLog(p.name, p.name, "DUPE VOL 1", "", "", 0);
        AccountSetOffline(p.account);
        BanPlayer(p.account);
        return;
    }
    std::string onlineText = ForClanThings ? p.OnlineString : online ? Dates::SortableUtc(Dates::Now()) : std::string();
    std::string items;
    if (p.inventory.empty() && p.equipment.empty()) {
        items = p.InventoryString;  // nothing loaded: keep what is stored
    } else {
        // One slot the layout cannot hold is reported and written empty; the rest is saved.
        items = ItemString::WriteKeeping(p.inventory, p.name, "inventory") +
                ItemString::WriteKeeping(p.equipment, p.name, "equipment");
    }
    // An empty bank list writes back the text kept in the record, or "0" when there is none, so a
    // bank that was not unpacked is not wiped.
    std::string bankText = p.bank.empty() ? p.BankString.value_or("0") : ItemString::WriteKeeping(p.bank, p.name, "bank");

    // The row and its bank belong together: a failure writes neither. Both land only while this
    // server holds the account (a server cut off past its lease writes nothing).
    sql::Transaction t(Connection());
    HoldClaim(p.account);
    // The columns muted, deleted, bankIndex and accountIndex are left out, so a save from memory
    // cannot undo a mute or deletion made directly in the table.
    ExecuteNonQuery(
        "UPDATE characters_new SET name=@name, account=@account, class=@class, x=@x, y=@y, z=@z, level=@level, "
        "health=@health, mana=@mana, strength=@strength, intelligence=@intelligence, experience=@experience, "
        "skillExperience=@skillExperience, gold=@gold, coins=@coins, online=@online, slot=@slot, zone=@zone, "
        "str=@str, dex=@dex, hp=@hp, mp=@mp, int=@int, autory=@autory, kummandLeft=@kummandLeft, "
        "bankMoney=@bankMoney, inventory=@inventory, buffs=@buffs, quests=@quests, skillTree1=@skillTree1, "
        "skillTree2=@skillTree2, skillTree3=@skillTree3, skillTree4=@skillTree4, ch=@ch, clan=@clan, "
        "clanRank=@clanRank, nationalPointMounthly=@nationalPointMounthly WHERE id=@id",
        WithCharacterParams(p, {{"@id", p.CharacterID},
         {"@gold", p.gold},
         {"@coins", p.nationalPoint},
         {"@online", onlineText},
         {"@slot", p.slot},
         {"@zone", p.zone},
         {"@autory", std::int32_t{p.GM}},
         {"@kummandLeft", p.kummandLeft},
         {"@bankMoney", p.bankMoney},
         {"@inventory", items},
         {"@buffs", p.buffs},
         {"@quests", p.quests},
         {"@skillTree1", p.SkillTree[0]},
         {"@skillTree2", p.SkillTree[1]},
         {"@skillTree3", p.SkillTree[2]},
         {"@skillTree4", p.SkillTree[3]},
         {"@ch", ch},
         {"@clan", p.guildName},
         {"@clanRank", p.guildRank},
         {"@nationalPointMounthly", p.nationalPointMounthly}}));
    // -1 means the record has no bank id, so the row is found by account name instead.
    if (p.BankIndex == -1)
        SaveBank(p.account, bankText, p.bankMoney);
    else
        SaveBankWithIndex(p.BankIndex, bankText, p.bankMoney);
    // The logout save hands the account back in the same commit, never before its rows landed.
    if (!online && !ForClanThings) ReleaseClaim(p.account);
    // The character row, the bank and any release of the claim take effect here; an exception
    // earlier leaves without committing.
    t.Commit();
}

namespace {
// Goods moved into this row: a row that would be skipped must stop the move.
void CheckSavedWhole(const CharacterRecord& p, std::int32_t ch) {
    // CharacterSave would return quietly for these records, and the caller would believe the goods
    // were stored.
    if (p.dontSaveMe || p.isInGloryArena) throw std::runtime_error(p.name + " is not saved here");
    if (Database::AccountOnlineCount(p.account) >= 2) {
        Database::CharacterSave(p, true, ch, true);  // the duplicate-login handling
        throw std::runtime_error(p.name + ": account online twice");
    }
    // A slot the layout cannot hold would be written empty: the goods must move whole.
    ItemString::Write(p.inventory);
    // The written text is thrown away; the calls matter only because they throw on a slot that
    // does not fit, where WriteKeeping would empty it.
    ItemString::Write(p.equipment);
}
}  // namespace

// For saves where losing an item silently is not acceptable: it throws where CharacterSave would
// skip the record. The two true arguments keep the online marker and the claim as they are.
void Database::CharacterSaveWhole(const CharacterRecord& p, std::int32_t ch) {
    CheckSavedWhole(p, ch);
    CharacterSave(p, true, ch, true);
}

// For goods passing between two characters. Both records are checked before the transaction opens,
// so a problem with b is found before a is written, and the log and ban of a duplicate login do
// not depend on this commit.
void Database::CharacterSaveBoth(const CharacterRecord& a, const CharacterRecord& b, std::int32_t ch) {
    CheckSavedWhole(a, ch);
    CheckSavedWhole(b, ch);
    sql::Transaction t(Connection());
    CharacterSave(a, true, ch, true);
    CharacterSave(b, true, ch, true);
    t.Commit();
}

// No transaction spans the list: an exception stops the loop and the remaining players are not
// saved. Passing true for ForClanThings keeps each player's own marker.
void Database::CharacterSaveMany(const std::vector<CharacterRecord>& players, bool online, std::int32_t ch) {
    for (const CharacterRecord& p : players) CharacterSave(p, online, ch, true);
}

// Looks up the bank and account ids first and leaves them in p, so the account and its bank row
// should exist beforehand. Gold, coins, zone, mute and skill trees start at 0 whatever p holds,
// and the online marker starts empty.
void Database::CharacterSaveOnCreate(CharacterRecord& p, const std::string& inventoryText, std::int32_t ch) {
    p.BankIndex = GetBankIndex(p.account);
    p.accountID = GetAccountIndex(p.account);
    ExecuteNonQuery(
        "INSERT INTO characters_new (name, account, class, x, y, z, level, health, mana, strength, intelligence, "
        "experience, skillExperience, gold, coins, online, deleted, slot, zone, str, dex, hp, mp, int, autory, "
        "kummandLeft,bankMoney,inventory,bank,buffs,quests,muted,skillTree1,skillTree2,skillTree3,skillTree4,ch,clan,"
        "clanRank,nationalPointMounthly,bankIndex,accountIndex) VALUES (@name, @account, @class, @x, @y, @z, @level, "
        "@health, @mana, @strength, @intelligence, @experience, @skillExperience, 0, 0, '', 0, @slot, 0, @str, @dex, "
        "@hp, @mp, @int, 0, 0, 0, @inventory, '0', '0', '0', 0, 0, 0, 0, 0, @ch, '', 0, 0, @bankIndex, @accountIndex)",
        WithCharacterParams(p, {{"@slot", p.slot},
         {"@inventory", inventoryText},
         {"@ch", ch},
         {"@bankIndex", p.BankIndex},
         {"@accountIndex", p.accountID}}));
}

// A negative zone means the stored zone is left alone; zone 0 is a real value and is written.
// Returns the marker exactly as stored, empty when going offline.
std::string Database::CharacterSetOnline(std::int32_t id, bool online, std::int32_t ch, std::int32_t zone) {
    std::string text = online ? Dates::SortableUtc(Dates::Now()) : std::string();
    if (zone >= 0)
        ExecuteNonQuery("UPDATE characters_new SET online=@online,ch=@ch,zone=@zone WHERE id=@id",
                        {{"@online", text}, {"@ch", ch}, {"@zone", zone}, {"@id", id}});
    else
        ExecuteNonQuery("UPDATE characters_new SET online=@online,ch=@ch WHERE id=@id",
                        {{"@online", text}, {"@ch", ch}, {"@id", id}});
    return text;
}

// Clears the marker of every character of the account, not just one, which is what the
// duplicate-login handling needs.
std::string Database::AccountSetOffline(const std::string& account) {
    ExecuteNonQuery("UPDATE characters_new SET online=@online WHERE account=@id", {{"@online", ""}, {"@id", account}});
    return "";
}

// Affects every character in the table, so running it while players are connected would hide them
// from the online counts and the duplicate-login check.
void Database::SetEveryoneOffline() {
    ExecuteNonQuery("UPDATE characters_new SET online=''");
    ExecuteNonQuery("DELETE from ipOnline");
}

namespace {
// Returns the stored hash only if the account's ban state equals banned, so one account never
// answers to both public lookups. A NULL flag counts as not banned. Unlike StoredSecret it also
// treats an empty secret as none.
std::optional<std::string> SecretOf(const std::string& account, bool social, bool banned) {
    sql::Rows rows = Database::ExecuteReader(social ? "SELECT socialToken, banned FROM accounts WHERE name=@name"
                                                    : "SELECT password, banned FROM accounts WHERE name=@name",
                                             {{"@name", account}});
    if (rows.size() != 1) return std::nullopt;
    if ((!rows[0].at(1).IsNull() && rows[0].at(1).AsInt32() != 0) != banned) return std::nullopt;
    if (rows[0].at(0).IsNull() || rows[0].at(0).AsText().empty()) return std::nullopt;
    return rows[0].at(0).AsText();
}
}  // namespace

// Gives the stored hash, not a verdict; the entered secret still has to pass VerifySecret.
std::optional<std::string> Database::LoginSecret(const std::string& account, bool social) {
    return SecretOf(account, social, false);
}

// Answers only for banned accounts, which lets a caller check the secret before telling someone
// about a ban.
std::optional<std::string> Database::BannedLoginSecret(const std::string& account, bool social) {
    return SecretOf(account, social, true);
}
