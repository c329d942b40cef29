/*
 * Runs the character, clan, mute, letter and trading shack operations as SQL statements, with all
 * caller text passed as bound parameters. Most methods are one statement each: writes go through
 * ExecuteNonQuery, reads through ExecuteReader, ExecuteScalar or Count. Where several rows must
 * change together, a sql::Transaction is opened on the connection first and committed last, so an
 * exception in between skips the commit. Characters are matched by name and clans by clan name, so
 * a rename has to reach each table that holds the name.
 */
#include "server/db/db_detail.h"
#include "server/db/chat_revocations.h"

using namespace dbdetail;

void Database::ChangeCharacterName(const std::string& oldName, const std::string& newName) {
    ExecuteNonQuery("UPDATE characters_new SET name=@newname WHERE name=@oldname", {{"@newname", newName}, {"@oldname", oldName}});
}

void Database::ChangeClass(const std::string& player, const std::string& classname) {
    ExecuteNonQuery("UPDATE characters_new SET class=@newclass WHERE name=@player", {{"@newclass", classname}, {"@player", player}});
}

void Database::ChangeClanName(const std::string& clanName, const std::string& clanNewName) {
    // Members, clan row and clan bank move to the new name together, or none of them does.
    sql::Transaction tx(Connection());
    // One parameter list serves all three updates, so they can't disagree about the old or new
    // name.
    sql::Params args{{"@clanNewName", clanNewName}, {"@clanName", clanName}};
    // Deleted characters are renamed too, as there is no filter on the deleted column.
    ExecuteNonQuery("UPDATE characters_new SET clan=@clanNewName WHERE clan=@clanName", args);
    ExecuteNonQuery("UPDATE guild_info SET name=@clanNewName WHERE name=@clanName", args);
    ExecuteNonQuery("UPDATE CLAN_BANK SET clan=@clanNewName WHERE clan=@clanName", args);
    tx.Commit();
}

bool Database::isOnlyLeaderOnline(const std::string& clanName) {
    // An empty online text means offline, so one row comes back per online member, holding just
    // the clan rank.
    auto rows = ExecuteReader("SELECT clanRank from characters_new where clan = @clanName and online != ''",
                              {{"@clanName", clanName}});
    // The size test comes first so that rows[0] is not read when nobody is online. One online
    // member of rank 2 gives true; that member plus another gives false.
    return rows.size() == 1 && rows[0].at(0).AsInt32() == 2;
}

void Database::KickFromClanIfOffline(const std::string& MemberName) {
    ExecuteNonQuery("UPDATE characters_new SET clan = '', clanRank = 0 WHERE name=@player", {{"@player", MemberName}});
}

std::int32_t Database::GetAccountCountInClan(const std::string& accountName) {
    // Counts the account's own characters that are in some clan, so two clan members on one
    // account give 2.
    return static_cast<std::int32_t>(
        Count("SELECT count(id) FROM characters_new WHERE account = @account and deleted = 0 and clan != ''",
              {{"@account", accountName}}));
}

void Database::MutePlayer(const std::string& PlayerName, const std::string& MuteTime) {
    ExecuteNonQuery("UPDATE characters_new SET muted = @MuteTime WHERE name=@player", {{"@MuteTime", MuteTime}, {"@player", PlayerName}});
    // "0" lifts the mute: it is stored like any other time, but no Muted notice goes out for it.
    if (MuteTime != "0") ChatRevocations::Tell(ChatRevocations::Kind::Muted, PlayerName);
}

std::string Database::LetterForChar(const std::string& character) {
    std::string text;
    // The id is selected first but written last. A letter becomes
    // "itemID,amount,sender,sentDate,id/", in id order, and a character without letters gives an
    // empty text.
    for (const sql::Row& r : ExecuteReader(
             "SELECT id,itemID,amount,sender,sentDate FROM CHARACTER_LETTERS WHERE character=@name order by id",
             {{"@name", character}}))
        text += r.at(1).ToText() + "," + r.at(2).ToText() + "," + r.at(3).ToText() + "," + r.at(4).ToText() + "," +
                r.at(0).ToText() + "/";
    return text;
}

std::int32_t Database::TradingShackItemCount(const std::string& accountName) {
    // Payout and gift rows share this table with the listings, so they are left out of the count.
    return static_cast<std::int32_t>(
        Count("SELECT count(id) FROM TRADING_SHACK WHERE owner=@owner and itemName != 'REVENUE'and itemName != 'GIFT'",
              {{"@owner", accountName}}));
}

void Database::GiveMoneyViaTradingShack(const std::string& account, std::int64_t price) {
    // The payout and its log row belong together.
    sql::Transaction tx(Connection());
    // The payout is itself a shack row: item COINS under the name REVENUE, with the amount in
    // price.
    ExecuteNonQuery("INSERT INTO TRADING_SHACK (owner, item, price,itemName,itemArti,ownerName) "
                    "VALUES (@owner, 'COINS', @price, 'REVENUE', 0, '0')",
                    {{"@owner", account}, {"@price", price}});
    InsertLog(account, "", "TS GIVE MONEY", "", "", price);
    tx.Commit();
}

void Database::ListAnItemOnTradingShack(const std::string& ItemCode, const std::string& itemName, std::int32_t arti,
                                        std::int64_t price, const std::string& ownerAccount, const std::string& ownerName) {
    ExecuteNonQuery("INSERT INTO TRADING_SHACK (owner, item, price,itemName,itemArti,ownerName) "
                    "VALUES (@owner, @item, @price, @itemName, @itemArti, @ownerName)",
                    {{"@owner", ownerAccount}, {"@item", ItemCode}, {"@price", price}, {"@itemName", itemName},
                     {"@itemArti", arti}, {"@ownerName", ownerName}});
}

void Database::ListAnItemOnTradingShackWithName(const std::string& ItemCode, const std::string& itemName,
                                                std::int32_t arti, std::int64_t price, const std::string& ownerName,
                                                const std::string& ownerAccountName, const std::string&) {
    // The owner's name and account arrive in the opposite order here and are swapped for the call.
    // The unnamed last argument is not used.
    ListAnItemOnTradingShack(ItemCode, itemName, arti, price, ownerAccountName, ownerName);
}

void Database::SaveGuildNotice(std::int32_t guildID, const std::string& notice) {
    ExecuteNonQuery("UPDATE guild_info SET notice=@notice WHERE id=@id", {{"@notice", notice}, {"@id", guildID}});
}

std::int64_t Database::GuildMemberCount(const std::string& guild) {
    return Count("SELECT count(*) FROM characters_new WHERE clan=@clan AND deleted=0", {{"@clan", guild}});
}

std::int32_t Database::LastClanUpdateID() {
    // max(id) over an empty table still yields a row, holding NULL, so both a missing value and
    // NULL become 0.
    auto v = ExecuteScalar("SELECT max(id) FROM CLAN_UPDATES");
    return !v || v->IsNull() ? 0 : v->AsInt32();
}
