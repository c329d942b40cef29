/*
 * Answers account and login questions from two tables: accounts holds the secrets, ban flag,
 * nation and premium, while characters_new holds the online markers. An account counts as online
 * through its characters, whose online column is empty text while they are off. HashSecret turns a
 * password or social token into salted text for storage. A login check fetches that text through
 * StoredSecret, which refuses banned accounts, and VerifySecret then repeats the derivation and
 * compares. Setting a ban writes the row first and then notifies ChatRevocations.
 */
#include <openssl/evp.h>
#include "server/db/chat_revocations.h"
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "server/db/db_detail.h"

using namespace dbdetail;

bool Database::IsAccountOnline(const std::string& account) { return AccountOnlineCount(account) > 0; }

// Counts rows with a non-empty marker; a NULL marker is not counted, because comparing NULL in SQL
// is not true. Deleted characters are not filtered out. CharacterSave treats a result of 2 or more
// as a duplicate login.
std::int32_t Database::AccountOnlineCount(const std::string& account) {
    return static_cast<std::int32_t>(
        Count("SELECT count(id) FROM characters_new WHERE account=@account and online != ''", {{"@account", account}}));
}

bool Database::IsCharacterOnline(const std::string& character) {
    return Count("SELECT count(id) FROM characters_new WHERE name=@character and online != ''",
                 {{"@character", character}}) > 0;
}

// Joins marker and ch with a slash: an empty marker with ch 2 gives "/2", while an unknown id
// gives an empty string without the slash.
std::string Database::GetOnline(std::int32_t userID) {
    std::string text;
    for (const sql::Row& r : ExecuteReader("SELECT online,ch FROM characters_new WHERE id = @id", {{"@id", userID}}))
        text = r.at(0).AsText() + "/" + r.at(1).ToText();
    return text;
}

std::int32_t Database::GetCH(std::int32_t userID) {
    return Single("SELECT ch FROM characters_new WHERE id = @id", {{"@id", userID}}).AsInt32();
}

void Database::SetCH(std::int32_t userID, std::int32_t ch) {
    ExecuteNonQuery("UPDATE characters_new set ch=@ch where id = @id", {{"@ch", ch}, {"@id", userID}});
}

std::int32_t Database::CharacterZone(const std::string& character) {
    return Single("SELECT zone FROM characters_new WHERE name=@character", {{"@character", character}}).AsInt32();
}

std::int32_t Database::CharacterCH(const std::string& character) {
    return Single("SELECT ch FROM characters_new WHERE name=@character", {{"@character", character}}).AsInt32();
}

namespace {

constexpr int kIterations = 100000;

// Writes two lowercase digits per byte, high half first, so 0xAF becomes "af". Stored hashes are
// compared as this text, so changing the letter case would make every stored secret fail.
std::string Hex(const unsigned char* p, size_t n) {
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += hex[p[i] >> 4];
        s += hex[p[i] & 15];
    }
    return s;
}

// The salt goes in as the characters of its hex text, not as the bytes they encode. HashSecret and
// VerifySecret both rely on this; decoding the salt in one of them would break every check. The 32
// derived bytes come back as 64 hex digits.
std::string Derive(const std::string& secret, const std::string& saltHex, int iterations) {
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(saltHex.data()), static_cast<int>(saltHex.size()),
                          iterations, EVP_sha256(), sizeof out, out) != 1)
        throw std::runtime_error("password hashing failed");
    return Hex(out, sizeof out);
}

// The account's stored secret of one column, when the account exists and may play.
std::optional<std::string> StoredSecret(const std::string& account, const char* sql) {
    // The statement passed in must select the secret first and the banned flag second, since both
    // are read by position.
    auto rows = Database::ExecuteReader(sql, {{"@name", account}});
    // No row, or several rows for one name, both count as no usable account.
    if (rows.size() != 1) return std::nullopt;
    // A NULL flag counts as not banned.
    if (!rows[0].at(1).IsNull() && rows[0].at(1).AsInt32() == 1) return std::nullopt;  // banned
    if (rows[0].at(0).IsNull()) return std::nullopt;
    return rows[0].at(0).AsText();
}

}  // namespace

// Each call draws a new salt, so hashing the same secret twice gives different texts and equality
// can only be tested through VerifySecret. The iteration count is stored in the text, so raising
// kIterations leaves older hashes verifiable.
std::string Database::HashSecret(const std::string& secret) {
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes for a salt");
    std::string saltHex = Hex(salt, sizeof salt);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + saltHex + "$" + Derive(secret, saltHex, kIterations);
}

// Malformed stored text gives false rather than an exception; only a failure inside Derive is
// thrown.
bool Database::VerifySecret(const std::string& secret, const std::string& stored) {
    // pbkdf2-sha256$iterations$salt$hash
    const std::string prefix = "pbkdf2-sha256$";
    if (stored.rfind(prefix, 0) != 0) return false;
    // For text made by HashSecret the prefix is 14 characters, so a = 14; "100000" fills 14 to 19,
    // giving b = 20; the 32 salt digits fill 21 to 52, giving c = 53. The hash starts at 54. If
    // the second separator is missing, c becomes npos as well, so one test covers both.
    size_t a = prefix.size(), b = stored.find('$', a), c = b == std::string::npos ? b : stored.find('$', b + 1);
    if (c == std::string::npos) return false;
    int iterations = 0;
    try {
        // stoi throws on text without a leading number and on a number too big for int; both land
        // in the catch below.
        iterations = std::stoi(stored.substr(a, b - a));
    } catch (const std::exception&) {
        return false;
    }
    // The count comes from the stored text and sets how long the derivation runs, so it is bounded
    // before Derive uses it.
    if (iterations < 1 || iterations > 10000000) return false;
    std::string expected = stored.substr(c + 1);
    std::string got = Derive(secret, stored.substr(b + 1, c - b - 1), iterations);
    // CRYPTO_memcmp reads the same length from both buffers, so unequal lengths must be turned
    // away first. Its running time does not depend on where the texts differ.
    if (got.size() != expected.size()) return false;
    return CRYPTO_memcmp(got.data(), expected.data(), got.size()) == 0;
}

// An empty password is refused before any hashing, even if the stored hash was made from an empty
// one.
bool Database::IsValidAccount(const std::string& account, const std::string& password) {
    auto stored = StoredSecret(account, "SELECT password, banned FROM accounts WHERE name=@name");
    return stored && !password.empty() && VerifySecret(password, *stored);
}

bool Database::IsValidAccountSocialLogin(const std::string& account, const std::string& socialToken) {
    auto stored = StoredSecret(account, "SELECT socialToken, banned FROM accounts WHERE name=@name");
    return stored && !socialToken.empty() && VerifySecret(socialToken, *stored);
}

std::uint8_t Database::AccountNation(const std::string& account) {
    return static_cast<std::uint8_t>(Single("SELECT nation FROM accounts WHERE name=@name", {{"@name", account}}).AsInt32());
}

std::uint8_t Database::AccountAutory(const std::string& account) {
    return static_cast<std::uint8_t>(Single("SELECT autory FROM accounts WHERE name=@name", {{"@name", account}}).AsInt32());
}

std::int32_t Database::GetAccountIndex(const std::string& user) {
    return Single("SELECT id FROM accounts WHERE name=@user", {{"@user", user}}).AsInt32();
}

std::optional<std::string> Database::GetAccountPremium(std::int32_t accountId) {
    return OptionalText(ExecuteScalar("SELECT premiumExpire FROM accounts WHERE id=@name", {{"@name", accountId}}));
}

// Stores type and expiry as one text: type 2 with "05.01.2030" becomes "2/05.01.2030". LoadPremium
// splits it at the slash, so the two must keep the same layout.
void Database::SetAccountPremium(const std::string& account, std::int32_t type, const std::string& expire) {
    ExecuteNonQuery("UPDATE accounts SET premiumExpire = @expire WHERE name=@character",
                    {{"@expire", std::to_string(type) + "/" + expire}, {"@character", account}});
}

void Database::SelectNation(const std::string& account, std::int32_t nation, const std::string& playerName) {
    // The account's nation and the character's start map change together or not at all.
    sql::Transaction tx(Connection());
    ExecuteNonQuery("UPDATE accounts SET nation=@nation WHERE name=@character", {{"@nation", nation}, {"@character", account}});
    // A name shorter than two characters means no character is moved; only the nation changes.
    if (playerName.size() >= 2)
        ExecuteNonQuery("UPDATE characters_new SET zone=0 WHERE name=@character", {{"@character", playerName}});
    tx.Commit();
}

// The notice follows the update, so if the update throws, no revocation is sent for a ban that was
// not stored.
void Database::BanPlayer(const std::string& account) {
    ExecuteNonQuery("UPDATE accounts SET banned=1 WHERE name=@character", {{"@character", account}});
    ChatRevocations::Tell(ChatRevocations::Kind::Account, account);
}

// Only the exact text "0" lifts a ban; any other text, even an empty one, is stored as 1 and
// notified like BanPlayer. Lifting a ban sends no notice.
void Database::ChangeBan(const std::string& account, const std::string& flag) {
    ExecuteNonQuery("UPDATE accounts SET banned=@password WHERE name=@character",
                    {{"@password", flag == "0" ? 0 : 1}, {"@character", account}});
    if (flag != "0") ChatRevocations::Tell(ChatRevocations::Kind::Account, account);
}

void Database::ChangePass(const std::string& account, const std::string& password) {
    ExecuteNonQuery("UPDATE accounts SET password=@password WHERE name=@name",
                    {{"@password", HashSecret(password)}, {"@name", account}});
}

void Database::ChangePassToken(const std::string& account, const std::string& token) {
    ExecuteNonQuery("UPDATE accounts SET socialToken=@token WHERE name=@name",
                    {{"@token", HashSecret(token)}, {"@name", account}});
}

bool Database::IsPlayerActive(const std::string& account) {
    return Count("SELECT count(id) FROM accounts WHERE name=@account and active != 0", {{"@account", account}}) > 0;
}

void Database::SetPlayerActive(const std::string& account) {
    ExecuteNonQuery("UPDATE accounts SET active=1 WHERE name=@character", {{"@character", account}});
}

// MD5 yields 16 bytes, so the result is 32 hex digits; n carries the real length because the
// buffer is sized for the largest digest.
std::string Database::Md5Sum(const std::string& strToEncrypt) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(strToEncrypt.data(), strToEncrypt.size(), out, &n, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 failed");
    return Hex(out, n);
}

std::optional<std::string> Database::GetAccountFromCharacterName(const std::string& character) {
    auto rows = ExecuteReader("SELECT account FROM characters_new WHERE name=@name", {{"@name", character}});
    if (rows.size() != 1) return std::nullopt;
    return rows[0].at(0).AsText();
}

std::optional<std::string> Database::GetCharactersssAccount(const std::string& character) {
    return GetAccountFromCharacterName(character);
}

std::int32_t Database::GetCharacterID(const std::string& character) {
    return Single("SELECT id FROM characters_new WHERE name = @character", {{"@character", character}}).AsInt32();
}

// Ignores letter case and does not filter on deleted, so a deleted character's name stays taken as
// well. The king lookup runs only when no character matches.
bool Database::CharacterExists(const std::string& characterName) {
    // A king's name stays taken: whoever took it would be made king at selection.
    return Count("SELECT Count(*) FROM characters_new WHERE lower(name)=lower(@name)", {{"@name", characterName}}) > 0 ||
           Count("SELECT Count(*) FROM KING_SETTINGS WHERE lower(king1)=lower(@name) OR lower(king2)=lower(@name)",
                 {{"@name", characterName}}) > 0;
}

// Only marks the row. CharacterLoad and the account lists skip marked rows, while
// CountDeletedCharacter counts them.
void Database::CharacterDelete(std::int32_t characterId) {
    ExecuteNonQuery("UPDATE characters_new SET deleted=1 WHERE id=@character", {{"@character", characterId}});
}

std::int32_t Database::CountDeletedCharacter(const std::string& accountName) {
    return static_cast<std::int32_t>(
        Count("SELECT Count(*) FROM characters_new WHERE deleted = 1 and lower(account)=lower(@name)",
              {{"@name", accountName}}));
}

void Database::InsertLog(const std::string& player1, const std::string& player2, const std::string& yol,
                         const std::string& esyaId, const std::string& esyaName, std::int64_t para) {
    // The table name comes from this fixed set only.
    const char* sql = "INSERT INTO logs (kim, kime, yol, esyaId, esyaIsim, para, tarih) "
                      "VALUES (@kim, @kime, @yol, @esyaId, @esyaIsim, @para, @tarih)";
    // The match is exact and case-sensitive; any other kind, such as the "DUPE VOL 1" of
    // CharacterSave, goes to logs. All four statements use the same placeholders, so one parameter
    // list serves them.
    if (yol == "level_up")
        sql = "INSERT INTO LOGS_level_up (kim, kime, yol, esyaId, esyaIsim, para, tarih) "
              "VALUES (@kim, @kime, @yol, @esyaId, @esyaIsim, @para, @tarih)";
    else if (yol == "PM")
        sql = "INSERT INTO LOGS_PM (kim, kime, yol, esyaId, esyaIsim, para, tarih) "
              "VALUES (@kim, @kime, @yol, @esyaId, @esyaIsim, @para, @tarih)";
    else if (yol == "PvP")
        sql = "INSERT INTO LOGS_PvP (kim, kime, yol, esyaId, esyaIsim, para, tarih) "
              "VALUES (@kim, @kime, @yol, @esyaId, @esyaIsim, @para, @tarih)";
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
    sql::DateTime at{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
    ExecuteNonQuery(sql, {{"@kim", player1}, {"@kime", player2}, {"@yol", yol}, {"@esyaId", esyaId},
                          {"@esyaIsim", esyaName}, {"@para", para}, {"@tarih", at}});
}
