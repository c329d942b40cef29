/*
 * Keeps the personal and clan banks, the jail list and the guild rows. A bank is a text of items
 * plus a money amount, read through LastBankRow and overwritten whole by the save methods. Those
 * saves are plain updates that create no row; for clans, GetClanBank inserts the missing one on
 * first read. Steps that must succeed together, such as archiving a clan bank or creating a guild
 * with its change notice, share a transaction.
 */
#include <chrono>
#include "server/db/db_detail.h"

using namespace dbdetail;

namespace {
// With several rows the last one wins; with none the result is a default-built Bank.
Database::Bank LastBankRow(const sql::Rows& rows) {
    Database::Bank bank;
    for (const sql::Row& r : rows) {
        bank.BankText = r.at(0).AsText();
        bank.BankMoney = WholeNumber(r.at(1));
    }
    return bank;
}
}  // namespace

Database::Bank Database::GetBank(std::int32_t bankId) {
    return LastBankRow(ExecuteReader("SELECT bank,bankMoney FROM USER_BANK WHERE id=@user", {{"@user", bankId}}));
}

std::int32_t Database::GetBankIndex(const std::string& account) {
    return Single("SELECT id FROM USER_BANK WHERE account=@user", {{"@user", account}}).AsInt32();
}

void Database::SaveBank(const std::string& account, const std::string& bankText, std::int64_t bankMoney) {
    ExecuteNonQuery("UPDATE USER_BANK set bank=@bank,bankMoney = @bankMoney where account=@user",
                    {{"@bank", bankText}, {"@bankMoney", bankMoney}, {"@user", account}});
}

void Database::SaveBankWithIndex(std::int32_t bankId, const std::string& bankText, std::int64_t bankMoney) {
    ExecuteNonQuery("UPDATE USER_BANK set bank=@bank,bankMoney = @bankMoney where id=@user",
                    {{"@bank", bankText}, {"@bankMoney", bankMoney}, {"@user", bankId}});
}

Database::Bank Database::GetClanBank(const std::string& clan) {
    auto rows = ExecuteReader("SELECT bank,bankMoney FROM CLAN_BANK WHERE clan=@clan", {{"@clan", clan}});
    if (!rows.empty()) return LastBankRow(rows);
    // SaveClanBank only updates, so without this row a new clan's first save would change nothing.
    ExecuteNonQuery("INSERT INTO CLAN_BANK (bank,clan,bankMoney) values ('0',@clan,0)", {{"@clan", clan}});
    return {};
}

void Database::SaveClanBank(const std::string& clan, const std::string& bankText, std::int64_t bankMoney) {
    ExecuteNonQuery("UPDATE CLAN_BANK set bank=@bank,bankMoney = @bankMoney where clan=@clan",
                    {{"@bank", bankText}, {"@bankMoney", bankMoney}, {"@clan", clan}});
}

void Database::ClearClanBank(const std::string& clan) {
    // The archive copy and the emptying go together: a failure between them must not lose the bank.
    sql::Transaction tx(Connection());
    auto rows = ExecuteReader("SELECT bank,bankMoney FROM CLAN_BANK WHERE clan=@clan", {{"@clan", clan}});
    // The copy of "Wolves" is stored under "Wolves-DELETED". Each clearing inserts again instead
    // of replacing an earlier copy.
    for (const sql::Row& r : rows)
        ExecuteNonQuery("INSERT INTO CLAN_BANK (bank,clan,bankMoney) values (@bank,@clan,@bankMoney)",
                        {{"@bank", r.at(0).AsText()}, {"@clan", clan + "-DELETED"}, {"@bankMoney", WholeNumber(r.at(1))}});
    // The row is emptied, not removed, so GetClanBank still finds it and inserts no second one.
    ExecuteNonQuery("UPDATE CLAN_BANK set bank='', bankMoney=0 where clan = @clan", {{"@clan", clan}});
    tx.Commit();
}

void Database::AddPlayerToJail(const std::string& player) {
    ExecuteNonQuery("INSERT INTO JAIL (player) values (@player)", {{"@player", player}});
}

// Deletes every row with this name, so one call also undoes repeated jailing.
void Database::RemovePlayerFromJail(const std::string& player) {
    ExecuteNonQuery("DELETE FROM JAIL WHERE player=@player", {{"@player", player}});
}

// Gives the id of the jail row, not a flag: a value means jailed, nullopt means no entry.
std::optional<std::int32_t> Database::IsPlayerInJail(const std::string& player) {
    auto v = ExecuteScalar("SELECT id FROM JAIL WHERE player = @player", {{"@player", player}});
    if (!v || v->IsNull()) return std::nullopt;
    return v->AsInt32();
}

bool Database::GuildExists(const std::string& guild) {
    return Count("SELECT Count(*) FROM guild_info WHERE lower(name)=lower(@name)", {{"@name", guild}}) > 0;
}

std::int32_t Database::GetGuildID(const std::string& guildName) {
    return Single("SELECT id FROM guild_info WHERE name = @clan", {{"@clan", guildName}}).AsInt32();
}

void Database::SaveGuild(const std::string& guild, const std::string& notice) {
    // The clan row and its change notice for the other map servers are written together.
    sql::Transaction tx(Connection());
    // GuildExists ignores letter case, so "wolves" is refused when "Wolves" exists. Nothing has
    // been written at this point, so leaving without Commit loses nothing.
    if (GuildExists(guild)) return;
    ExecuteNonQuery("INSERT INTO guild_info (name, notice) VALUES (@guild, @notice)", {{"@guild", guild}, {"@notice", notice}});
    // The id is looked up by name, so this must come after the insert.
    InsertClanUpdate(GetGuildID(guild));
    tx.Commit();
}

// Stamps the notice in whole seconds of the system clock. SaveGuild calls it inside its own
// transaction, so the notice is not committed without the guild row.
void Database::InsertClanUpdate(std::int32_t clanID) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    ExecuteNonQuery("INSERT INTO CLAN_UPDATES (clanID, queuedAt) VALUES (@clanID, @at)", {{"@clanID", clanID}, {"@at", now}});
}

void Database::RemoveGuild(const std::string& guild) {
    ExecuteNonQuery("DELETE FROM guild_info WHERE name=@name", {{"@name", guild}});
}
