#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/sql/connection.h"
#include "server/db/content_records.h"
#include "server/db/database_characters.h"

// The map server's whole access path to its SQL database: one process-wide connection and the
// named statements of every feature. All statements run synchronously with bound parameters;
// failures are sql::SqlError (or std::runtime_error for malformed values) passed to the caller.
class Database {
public:
    struct Bank {
        std::optional<std::string> BankText;
        std::int64_t BankMoney = 0;
    };

    // --- connection -------------------------------------------------------------------------
    // Reads "server.ini" of the data folder, opens the connection it names and creates missing
    // tables. Throws with a message naming the file and the key when the settings are unusable.
    // PostgreSQL keys of [game]: "server" (host, "host:port", "host,port", "[v6]:port"),
    // "connect_timeout" (seconds, default 10).
    static void Open(const std::string& dataFolder);
    // Host and port (empty when not given) of the "server" key; an empty host when malformed.
    static std::pair<std::string, std::string> SplitServer(const std::string& server);
    // Uses a connection the caller opened (tests, tools); creates missing tables when asked.
    static void Open(std::unique_ptr<sql::Connection> connection, bool createSchema = true);
    static bool IsOpen();
    // How long a statement waits for a SQLite file another process holds, before it fails
    // (no effect on PostgreSQL). Open waits long; a running map server waits briefly, so a
    // held lock costs a failed (and later retried) save instead of a frozen frame.
    static void SetLockWait(std::chrono::milliseconds wait);
    // Whether a fault is another process holding the database (a SQLite file lock, a
    // PostgreSQL lock time-out): worth retrying later, useless to retry at once.
    static bool IsHeldElsewhere(const std::exception& fault);
    // The journal a map server runs a SQLite file with (WAL, synchronous=NORMAL): readers never
    // wait for a writer and a commit does not wait for the disk. Open applies it.
    static void UseServerJournal(sql::Connection& connection);
    static sql::Connection& Connection();  // throws when not open
    static void Reset();                    // tests only: closes the connection

    // Runs data/sql/schema.sql; on a database without tables also data/sql/starting rows
    // (seed.sql). Folder of the installed content: Application::contentPath().
    // The statements of a script, split at the semicolons outside quotes and comments.
    static std::vector<std::string> ScriptStatements(std::string_view script);
    static void CreateSchema(sql::Connection& c);
    static std::string ContentFolder();

    static void ExecuteNonQuery(std::string_view sql, const sql::Params& args = {});
    static void ExecuteStoredCommand(std::string_view procedure, const sql::Params& args = {});
    static std::optional<sql::Value> ExecuteScalar(std::string_view sql, const sql::Params& args = {});
    static sql::Rows ExecuteReader(std::string_view sql, const sql::Params& args = {});

    // --- accounts, online state, premium, bans ----------------------------------------------
    static bool IsAccountOnline(const std::string& account);
    static std::int32_t AccountOnlineCount(const std::string& account);
    static bool IsCharacterOnline(const std::string& character);
    static std::string GetOnline(std::int32_t userID);
    static std::int32_t GetCH(std::int32_t userID);
    static void SetCH(std::int32_t userID, std::int32_t ch);
    static std::int32_t CharacterZone(const std::string& character);
    static std::int32_t CharacterCH(const std::string& character);
    static bool IsValidAccount(const std::string& account, const std::string& password);
    static bool IsValidAccountSocialLogin(const std::string& account, const std::string& socialToken);
    static std::uint8_t AccountNation(const std::string& account);
    static std::uint8_t AccountAutory(const std::string& account);
    static std::int32_t GetAccountIndex(const std::string& user);
    static std::optional<std::string> GetAccountPremium(std::int32_t accountId);
    static void SetAccountPremium(const std::string& account, std::int32_t type, const std::string& expire);
    static void SelectNation(const std::string& account, std::int32_t nation, const std::string& playerName);
    static void BanPlayer(const std::string& account);
    static void ChangeBan(const std::string& account, const std::string& flag);
    static void ChangePass(const std::string& account, const std::string& password);
    static void ChangePassToken(const std::string& account, const std::string& token);
    static bool IsPlayerActive(const std::string& account);
    static void SetPlayerActive(const std::string& account);
    static std::string Md5Sum(const std::string& strToEncrypt);
    // Stored form of a password or token: "pbkdf2-sha256$iterations$salt$hash" (hex).
    static std::string HashSecret(const std::string& secret);
    static bool VerifySecret(const std::string& secret, const std::string& stored);
    static std::optional<std::string> GetAccountFromCharacterName(const std::string& character);
    static std::optional<std::string> GetCharactersssAccount(const std::string& character);
    static std::int32_t GetCharacterID(const std::string& character);
    static bool CharacterExists(const std::string& characterName);
    static void CharacterDelete(std::int32_t characterId);
    static std::int32_t CountDeletedCharacter(const std::string& accountName);
    // The action log; the table follows the kind ("level_up", "PM", "PvP" have their own).
    static void InsertLog(const std::string& player1, const std::string& player2, const std::string& yol,
                          const std::string& esyaId, const std::string& esyaName, std::int64_t para);

    // --- characters (database_characters*.cpp) ------------------------------------------------
    static std::vector<std::int32_t> CharactersForAccount(const std::string& account);
    static std::vector<std::string> CharacteNamesForAccount(const std::string& account);
    // nullopt (logged "KARAKTER YOK: " + id) when the row is missing or deleted.
    static std::optional<CharacterRecord> CharacterLoad(std::int32_t characterName, bool onCharSelect,
                                                        const CharacterLoadSizes& sizes = {});
    // Row and bank in one transaction; ch is the channel this server runs (kept in memory).
    static void CharacterSave(const CharacterRecord& player, bool online, std::int32_t ch, bool ForClanThings);
    // Both rows in one transaction (joins an open one); throws, writing neither, when either
    // character may not be saved. For goods that moved between the two.
    // One row that goods were moved into (joins an open transaction); throws, writing nothing,
    // when the row would be skipped or a slot cannot be written. Keeps the login marker.
    static void CharacterSaveWhole(const CharacterRecord& p, std::int32_t ch);
    static void CharacterSaveBoth(const CharacterRecord& a, const CharacterRecord& b, std::int32_t ch);
    static void CharacterSaveMany(const std::vector<CharacterRecord>& players, bool online, std::int32_t ch);
    static void CharacterSaveOnCreate(CharacterRecord& player, const std::string& inventoryText, std::int32_t ch);
    // With a zone of 0 or more the row also records the map the character is on, in the same
    // write: the map's restart then finds the marker it left behind.
    static std::string CharacterSetOnline(std::int32_t id, bool online, std::int32_t ch, std::int32_t zone = -1);
    static std::string AccountSetOffline(const std::string& account);
    static void SetEveryoneOffline();
    // The stored password (or social token) hash of an account that may play; nullopt when the
    // account is missing, banned or has none.
    static std::optional<std::string> LoginSecret(const std::string& account, bool social);
    // The same hash of a banned account (nullopt for any other), so that a login that proves
    // itself is told of the ban.
    static std::optional<std::string> BannedLoginSecret(const std::string& account, bool social);

    // --- the online claim (database_claims.cpp) ----------------------------------------------
    // One claim per account names the map server instance (zone, channel, an id made at each
    // start) that the account plays on. Claims of an instance whose lease has run out are free.
    struct ServerInstance {
        std::string instance, host;
        std::int32_t port = 0, pid = 0;
        std::int64_t leaseLeftMs = 0;
        std::int32_t zone = -1, ch = 0;
    };
    // A fenced write found the account's claim held by another instance (or by none).
    struct ClaimLost : std::runtime_error {
        explicit ClaimLost(const std::string& account);
    };
    static std::string NewInstanceId();
    // This process's instance; without one (tools, tests of single statements) nothing is fenced.
    static void SetClaimInstance(const std::string& instance, std::int32_t zone, std::int32_t ch);
    static const std::string& ClaimInstance();
    // Takes the row of this zone and channel with a fresh lease; nullopt when taken, else the
    // running instance that holds it.
    static std::optional<ServerInstance> RegisterInstance(const std::string& host, std::int32_t port, std::int32_t leaseMs);
    // False when the row is no longer this instance's (another start took it over).
    static bool RenewInstance(std::int32_t leaseMs);
    // Orderly stop: this instance's claims and row go.
    static void EndInstance();
    // Start-up: the claims (and login markers) of earlier instances of this zone and channel.
    static std::int32_t ClearDeadClaims();
    // The login's test-and-set: true when the account is now this instance's.
    static bool ClaimAccount(const std::string& account);
    static void ReleaseClaim(const std::string& account);
    // Inside a write's transaction: throws ClaimLost unless this instance holds the account.
    static void HoldClaim(const std::string& account);
    // The selection's marker, written only while this instance holds the account (nullopt
    // otherwise); the account's other characters lose stale markers in the same statement.
    static std::optional<std::string> ClaimCharacterOnline(std::int32_t id, const std::string& account, std::int32_t ch,
                                                           std::int32_t zone);
    // The live instance that holds the account, if any.
    static std::optional<std::string> AccountClaimHolder(const std::string& account);
    static std::optional<ServerInstance> ClaimHolderInstance(const std::string& account);
    // Clears markers and claim of an account that no live server holds; false when one does.
    static bool ClearStaleAccount(const std::string& account);

    // --- banks, jail, clans -----------------------------------------------------------------
    static Bank GetBank(std::int32_t bankId);
    static std::int32_t GetBankIndex(const std::string& account);
    static void SaveBank(const std::string& account, const std::string& bankText, std::int64_t bankMoney);
    static void SaveBankWithIndex(std::int32_t bankId, const std::string& bankText, std::int64_t bankMoney);
    static Bank GetClanBank(const std::string& clan);
    static void SaveClanBank(const std::string& clan, const std::string& bankText, std::int64_t bankMoney);
    static void ClearClanBank(const std::string& clan);
    static void AddPlayerToJail(const std::string& player);
    static void RemovePlayerFromJail(const std::string& player);
    static std::optional<std::int32_t> IsPlayerInJail(const std::string& player);
    static bool GuildExists(const std::string& guild);
    static std::int32_t GetGuildID(const std::string& guildName);
    static void SaveGuild(const std::string& guild, const std::string& notice);
    static void InsertClanUpdate(std::int32_t clanID);
    static void RemoveGuild(const std::string& guild);
    static void SaveGuildNotice(std::int32_t guildID, const std::string& notice);
    // Stored, not deleted characters of the clan.
    static std::int64_t GuildMemberCount(const std::string& guild);
    // Highest queued clan update id, 0 for an empty queue.
    static std::int32_t LastClanUpdateID();

    // --- settings tables ---------------------------------------------------------------------
    static float GetGlobalSettings(const std::string& setting);
    static std::optional<std::string> GetGlobalSettingsString(const std::string& setting);
    static std::optional<std::string> GetEventSettingsString(const std::string& setting);
    // `setting` must be one of the CHANNEL_SETTINGS columns; anything else throws.
    static std::int32_t GetChannelSetting(std::int32_t channel, const std::string& setting);
    // Whether CHANNEL_SETTINGS has the row of the channel (checked at start).
    static bool ChannelSettingsExist(std::int32_t channel);
    static void SetChannelSetting(std::int32_t channel, const std::string& setting, std::int32_t value);
    static float GetCoefients(const std::string& character1, const std::string& character2);
    static void SetCoefients(const std::string& character1, const std::string& character2, float coefient);

    // --- king --------------------------------------------------------------------------------
    static std::int64_t KINGNationCase(std::int32_t nation);
    static std::int64_t KINGSelfCase(std::int32_t nation);
    static std::optional<std::string> KING(std::int32_t nation);
    static std::optional<std::string> GetKingName(std::int32_t nation);
    static void UpdateKingInfos(std::int64_t NationCase, std::int64_t KingCase, std::int32_t nation);
    // False (nothing paid) when the stored treasury is below the amount.
    static bool UpdateNationWithdraw(std::int32_t nation, std::int64_t miktar);
    static void UpdateKingWithdrawAll(std::int32_t nation);
    static std::vector<float> GetKingRules();
    static std::map<std::string, std::string> GetKingRulesString();
    static void SetKingRule(const std::string& setting, std::int32_t nation, std::int32_t value,
                            const std::string& valueString);
    static std::vector<std::string> GetKingMessages(const std::string& king);
    static void InsertKingMessage(const std::string& king, const std::string& message);
    static std::optional<std::string> KingCandidates(std::int32_t nation);
    static bool isPlayerVotedKing(const std::string& account);
    static void VoteForAKing(const std::string& candidate, const std::string& voter, std::int32_t nation);

    // --- events, dungeons --------------------------------------------------------------------
    static std::int32_t GetEventIsActive(const std::string& eventName);
    static void SetEventActive(const std::string& EventName, std::int32_t status);
    static std::vector<std::string> GetActiveEventList();
    static std::optional<std::string> GetEventInfo(const std::string& eventCode);
    static std::vector<GameEvent> GetEventTriggers(std::int32_t channel, const std::string& map);
    static bool SetEventEntering(const std::string& player, const std::string& eventName, std::int32_t extraData1,
                                 const std::string& extraData2);
    static std::vector<sql::Value> GetEventEntering(const std::string& playerName, const std::string& EventName);
    static std::vector<sql::Value> GetEventEnteringOnlyPlayer(const std::string& playerName);
    static std::map<std::int32_t, std::vector<std::string>> GetPlayersEventEntering(const std::string& EventName);
    static void DeleteEventEntering(std::int32_t id);
    static void ResetEventEntering(const std::string& event);
    static std::vector<EventGift> GetEventGifts(const std::string& eventName);
    static bool isDailyDungeonSetClan(const std::string& clan, const std::string& dungeon);
    static bool isDailyDungeonSetPlayer(const std::string& player, const std::string& dungeon);
    static void SetDailyDungeon(const std::string& player, const std::string& clan, const std::string& dungeon);
    static void ResetDailyDungeons();
    static std::int32_t GetNpcIsActive(std::int32_t npcId);
    static std::optional<std::string> GetPlayerNameFromIndex(std::int32_t index);
    static std::int32_t GetAutoryFromIndex(std::int32_t index);
    // Deletes queued clan updates older than this many seconds.
    static constexpr std::int64_t kClanUpdateKeepSeconds = 60;
    static void ResetClanUpdate();

    // --- content tables ----------------------------------------------------------------------
    static std::vector<std::int64_t> ExpsForLevel();
    static void InsertExpForLevel(std::int32_t index, std::int64_t exp);
    static std::map<std::string, SkillProperty> GetSkillsDB();
    static void ResetSkillDB();
    static bool SetSkillDB(const std::string& skillName, std::int32_t ManaCost, float CastTime, float DamageTime,
                           float Cooldown, float CastRange, float EkCarpan, std::int32_t RequiredLevel);
    static std::map<std::string, QuestProperty> GetQuests();
    static void ResetQuestsDB();
    static bool SetQuestDB(const std::string& questName, std::int64_t questLevel, std::int64_t completable,
                           std::int64_t rewardGold, std::int64_t rewardExp, const std::string& rewardItems,
                           std::int64_t canTradeable, std::int64_t killAmount, const std::string& killMonster,
                           const std::string& gatherItem, std::int64_t gatherAmount);
    static std::vector<std::string> GetCustomDropMonsters();
    static std::vector<CustomDropChance> GetCustomDrops(const std::string& monster);
    static std::map<std::string, MonsterDB> GetMonstersTable();

    // --- renames, clan rows, letters, mute, trading shack ------------------------------------
    static void ChangeCharacterName(const std::string& oldName, const std::string& newName);
    static void ChangeClass(const std::string& player, const std::string& classname);
    static void ChangeClanName(const std::string& clanName, const std::string& clanNewName);
    static bool isOnlyLeaderOnline(const std::string& clanName);
    static void KickFromClanIfOffline(const std::string& MemberName);
    static std::int32_t GetAccountCountInClan(const std::string& accountName);
    static void MutePlayer(const std::string& PlayerName, const std::string& MuteTime);
    static std::string LetterForChar(const std::string& character);
    static std::int32_t TradingShackItemCount(const std::string& accountName);
    static void GiveMoneyViaTradingShack(const std::string& account, std::int64_t price);
    // The owner is given by account and character name (the player object sits above this library).
    static void ListAnItemOnTradingShack(const std::string& ItemCode, const std::string& itemName, std::int32_t arti,
                                         std::int64_t price, const std::string& ownerAccount,
                                         const std::string& ownerName);
    static void ListAnItemOnTradingShackWithName(const std::string& ItemCode, const std::string& itemName,
                                                 std::int32_t arti, std::int64_t price, const std::string& ownerName,
                                                 const std::string& ownerAccountName, const std::string& GM);

    // --- rewards, crafting, coupons, symbol market, Dinar -----------------------------------
    static std::map<std::int32_t, DailyReward> GetDailyRewards();
    static std::optional<std::string> LastDayForDailyRewards(const std::string& account);
    static std::int32_t LastStageForDailyRewards(const std::string& account);
    static void InsertDailyReward(const std::string& account, const std::string& time);
    static void UpdateDailyReward(const std::string& account, const std::string& time, std::int32_t stage);
    static std::map<std::int32_t, DailyReward> GetSpinningWheelGifts();
    static std::optional<DailyReward> GetSpinnigWheelGift(std::int32_t index);
    static bool isPlayerHaveFreeSpinningWheel(const std::string& account);
    static void SetDailySpinningWheel(const std::string& account);
    static void ResetDailySpinningWheelSpins();
    static std::vector<ItemSetItem> GetItemSet(const std::string& ItemSet);
    static std::map<std::string, CraftSet> GetCraftSets();
    static std::optional<std::vector<std::string>> CouponCodeLookup(const std::string& coupon);
    static std::optional<std::vector<std::string>> CouponCodeIsUsed(const std::string& coupon,
                                                                    const std::string& claimedBy);
    static void SetCouponCodeUsed(const std::string& coupon, const std::string& account);
    static std::map<std::string, AverdGahSymbolMarketItem> GetSymbolMarketItems();
    static std::int32_t GetDinarBorsaSetting(const std::string& setting);
    static std::optional<std::string> GetDinarBorsaSettingString(const std::string& setting);
    static void SetDinarBorsaSetting(const std::string& setting, std::int32_t value);
};

