#include "server/db/shared_bus.h"

#include <chrono>
#include <stdexcept>

#include "platform/engine/numbers.h"
#include "platform/prefs/prefs.h"

namespace {

// A reader that comes up for the first time acts on values written this long before it opened
// the bus, or later: an operator's word just before the first start counts, a value left from
// the history of other servers does not.
constexpr std::int64_t kFirstReadGraceMs = 60'000;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<SharedBus>& Slot() {
    static std::unique_ptr<SharedBus> bus;
    return bus;
}

// "@k0, @k1, ..." with the keys bound to them.
std::string KeyList(const std::vector<std::string>& keys, sql::Params& args) {
    std::string list;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string name = "@k" + std::to_string(i);
        list += (i ? ", " : "") + name;
        args.push_back({name, keys[i]});
    }
    return list;
}

// LIKE pattern matching text that starts with prefix (the escape character is '!').
std::string PrefixPattern(std::string_view prefix) {
    std::string out;
    for (char ch : prefix) {
        if (ch == '%' || ch == '_' || ch == '!') out += '!';
        out += ch;
    }
    return out + "%";
}

}  // namespace

SharedBus& SharedBus::Current() {
    if (!Slot()) UseLocal();
    return *Slot();
}

SharedBus::Store SharedBus::ParseStore(std::string_view name) {
    if (name.empty() || name == "local") return Store::Local;
    if (name == "database") return Store::Database;
    throw std::runtime_error("bus \"" + std::string(name) + "\": use \"local\" or \"database\"");
}

void SharedBus::UseLocal() {
    // The bus tables live in the host's preference file beside its own keys.
    UseConnection(sql::OpenSqlite(Prefs::Path().string()), Store::Local);
}

void SharedBus::UseConnection(std::unique_ptr<sql::Connection> connection, Store kind) {
    Slot() = std::make_unique<SharedBus>(std::move(connection), kind);
}

void SharedBus::ResetForTests() { Slot().reset(); }

SharedBus::SharedBus(std::unique_ptr<sql::Connection> connection, Store kind)
    : c_(std::move(connection)), kind_(kind), openedAtMs_(NowMs()) {
    if (!c_) throw std::invalid_argument("bus without a connection");
    CreateTables();
}

void SharedBus::CreateTables() {
    // The same text as in schema.sql, so the local file needs no schema run of its own.
    c_->ExecuteScript(
        "CREATE TABLE IF NOT EXISTS BUS_KEYS (k VARCHAR(200) PRIMARY KEY, v TEXT NOT NULL, seq BIGINT NOT NULL, "
        "wrote BIGINT NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS BUS_READS (reader VARCHAR(100) NOT NULL, k VARCHAR(200) NOT NULL, "
        "seq BIGINT NOT NULL, PRIMARY KEY (reader, k));");
    // A store made before keys carried their write time gets the column; its old values count
    // as written long ago.
    try {
        c_->ExecuteScalar("SELECT wrote FROM BUS_KEYS WHERE k = ''");
    } catch (const std::exception&) {
        c_->ExecuteNonQuery("ALTER TABLE BUS_KEYS ADD COLUMN wrote BIGINT NOT NULL DEFAULT 0");
    }
}

std::string SharedBus::Read(std::string_view key) {
    auto v = c_->ExecuteScalar("SELECT v FROM BUS_KEYS WHERE k = @k", {{"@k", key}});
    return v && !v->IsNull() ? v->AsText() : std::string();
}

std::int32_t SharedBus::ReadInt(std::string_view key, std::int32_t fallback) {
    std::string v = Read(key);
    if (v.empty()) return fallback;
    return Numbers::TryParseInt(v).value_or(fallback);
}

std::map<std::string, std::string> SharedBus::ReadMany(const std::vector<std::string>& keys) {
    std::map<std::string, std::string> out;
    if (keys.empty()) return out;
    sql::Params args;
    std::string list = KeyList(keys, args);
    for (const sql::Row& r : c_->ExecuteReader("SELECT k, v FROM BUS_KEYS WHERE k IN (" + list + ")", args))
        out[r.at(0).AsText()] = r.at(1).AsText();
    return out;
}

void SharedBus::Write(std::string_view key, std::string_view value) {
    // Every write moves the key's sequence, also a write of the same text again: a second
    // identical notice is a second notice.
    c_->ExecuteNonQuery(
        "INSERT INTO BUS_KEYS (k, v, seq, wrote) VALUES (@k, @v, 1, @t) "
        "ON CONFLICT (k) DO UPDATE SET v = excluded.v, seq = BUS_KEYS.seq + 1, wrote = excluded.wrote",
        {{"@k", key}, {"@v", value}, {"@t", NowMs()}});
}

std::string SharedBus::Take(std::string_view key) {
    sql::Rows rows = c_->ExecuteReader("DELETE FROM BUS_KEYS WHERE k = @k RETURNING v", {{"@k", key}});
    return rows.empty() ? std::string() : rows.front().at(0).AsText();
}

bool SharedBus::TakeIf(std::string_view key, std::string_view value) {
    return c_->ExecuteNonQuery("DELETE FROM BUS_KEYS WHERE k = @k AND v = @v", {{"@k", key}, {"@v", value}}) > 0;
}

void SharedBus::Delete(std::string_view key) { c_->ExecuteNonQuery("DELETE FROM BUS_KEYS WHERE k = @k", {{"@k", key}}); }

void SharedBus::DeletePrefix(std::string_view prefix) {
    c_->ExecuteNonQuery("DELETE FROM BUS_KEYS WHERE k LIKE @p ESCAPE '!'", {{"@p", PrefixPattern(prefix)}});
}

std::map<std::string, std::string> SharedBus::TakeNew(const std::string& reader, const std::vector<std::string>& keys) {
    std::map<std::string, std::string> out;
    if (keys.empty()) return out;
    sql::Params args{{"@r", reader}};
    std::string list = KeyList(keys, args);
    sql::Rows rows = c_->ExecuteReader(
        "SELECT b.k, b.v, b.seq, r.seq, b.wrote FROM BUS_KEYS b LEFT JOIN BUS_READS r ON r.reader = @r AND r.k = b.k "
        "WHERE b.k IN (" + list + ")",
        args);
    for (const sql::Row& r : rows) {
        std::int64_t seq = r.at(2).AsInt64();
        const bool firstRead = r.at(3).IsNull();
        std::int64_t seen = firstRead ? 0 : r.at(3).AsInt64();
        if (seq == seen) continue;
        c_->ExecuteNonQuery(
            "INSERT INTO BUS_READS (reader, k, seq) VALUES (@r, @k, @s) ON CONFLICT (reader, k) DO UPDATE SET seq = excluded.seq",
            {{"@r", reader}, {"@k", r.at(0).AsText()}, {"@s", seq}});
        // A reader's first look at a key: what was written long before it came up is history.
        if (firstRead && r.at(4).AsInt64() < openedAtMs_ - kFirstReadGraceMs) continue;
        if (!r.at(1).AsText().empty()) out[r.at(0).AsText()] = r.at(1).AsText();
    }
    return out;
}
