#include "server/db/database.h"
#include "server/db/shared_bus.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "server/db/ini_file.h"

namespace {

std::unique_ptr<sql::Connection>& Shared() {
    static std::unique_ptr<sql::Connection> connection;
    return connection;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// libpq key=value text: the value quoted, quotes and backslashes escaped.
std::string PgField(const char* key, const std::string& value) {
    std::string out = std::string(key) + "='";
    for (char c : value) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "' ";
}

}  // namespace

std::pair<std::string, std::string> Database::SplitServer(const std::string& server) {
    // "[v6-address]:port" or "[v6-address]"
    if (!server.empty() && server.front() == '[') {
        size_t close = server.find(']');
        if (close == std::string::npos) return {"", ""};
        std::string rest = server.substr(close + 1);
        if (!rest.empty() && rest.front() != ':' && rest.front() != ',') return {"", ""};
        return {server.substr(1, close - 1), rest.empty() ? "" : rest.substr(1)};
    }
    // A bare v6 address has more than one colon and no port; "host,port" is the older form.
    size_t comma = server.rfind(',');
    if (comma != std::string::npos) return {server.substr(0, comma), server.substr(comma + 1)};
    size_t colon = server.find(':');
    if (colon == std::string::npos || server.find(':', colon + 1) != std::string::npos) return {server, ""};
    return {server.substr(0, colon), server.substr(colon + 1)};
}

void Database::Open(const std::string& dataFolder) {
    const std::string path = dataFolder + "/server.ini";
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("database settings: " + path + " is missing or not a file");
    {
        std::ifstream probe(path);
        if (!probe) throw std::runtime_error("database settings: cannot read " + path);
    }
    MyProg::IniFile ini(path);
    auto require = [&](const char* key) {
        std::string v = ini.Read(key);
        if (v.empty())
            throw std::runtime_error("database settings: key \"" + std::string(key) + "\" of section [" + ini.EXE +
                                     "] is missing or empty in " + path);
        return v;
    };
    std::string driver = ini.Read("driver");
    if (driver.empty()) driver = "sqlite";
    // The bus store is checked before anything opens, so a wrong key stops the start cleanly.
    SharedBus::Store busStore;
    try {
        busStore = SharedBus::ParseStore(ini.Read("bus"));
    } catch (const std::exception& e) {
        throw std::runtime_error("database settings: key \"bus\" of section [" + ini.EXE + "] in " + path + ": " +
                                 e.what());
    }
    auto connect = [&] {
    std::unique_ptr<sql::Connection> c;
    try {
        if (driver == "sqlite") {
            std::filesystem::path file = require("db_name");
            if (file.is_relative()) file = std::filesystem::path(dataFolder) / file;
            c = sql::OpenSqlite(file.string());
            UseServerJournal(*c);
        } else if (driver == "postgresql") {
            std::string server = require("server");
            std::string user = require("login_name");
            std::string dbName = require("db_name");
            std::string password = ini.Read("password");
            auto [host, port] = SplitServer(server);
            if (host.empty())
                throw std::runtime_error("database settings: key \"server\" of section [" + ini.EXE + "] in " + path +
                                         " names no host");
            std::string timeoutText = ini.Read("connect_timeout");
            int seconds = 10;
            if (!timeoutText.empty()) {
                auto [end, ec] = std::from_chars(timeoutText.data(), timeoutText.data() + timeoutText.size(), seconds);
                if (ec != std::errc() || end != timeoutText.data() + timeoutText.size() || seconds < 1 || seconds > 3600)
                    throw std::runtime_error("database settings: key \"connect_timeout\" of section [" + ini.EXE +
                                             "] in " + path + " must be a number of seconds from 1 to 3600");
            }
            std::string info = PgField("host", host) + PgField("user", user) + PgField("dbname", dbName);
            if (!port.empty()) info += PgField("port", port);
            if (!password.empty()) info += PgField("password", password);
            // A database host cut off by the network fails a statement within seconds instead of
            // holding the frame for the minutes TCP would wait: the lease must notice in time.
            info += "keepalives=1 keepalives_idle=5 keepalives_interval=2 keepalives_count=3 tcp_user_timeout=8000 ";
            c = sql::OpenPostgres(info, std::chrono::seconds(seconds));
        } else {
            throw std::runtime_error("database settings: key \"driver\" of section [" + ini.EXE + "] in " + path +
                                     " is \"" + driver + "\"; use \"sqlite\" or \"postgresql\"");
        }
    } catch (const sql::SqlError& e) {
        // The driver's text names the server, never the password.
        if (driver == "postgresql")
            throw std::runtime_error(std::string("database ") + ini.Read("server") + " (key \"server\" in " + path +
                                     "): " + e.what());
        throw std::runtime_error(std::string("database settings in ") + path + " (key \"server\" / \"db_name\"): " +
                                 e.what());
    }
    return c;
    };
    Open(connect(), true);
    Log::Info("connected to database");
    // The database bus has a connection of its own: its short transactions never join a
    // statement group of the game's.
    if (busStore == SharedBus::Store::Database) {
        SharedBus::UseConnection(connect(), SharedBus::Store::Database);
        Log::Info("shared bus: database");
    }
}

void Database::Open(std::unique_ptr<sql::Connection> connection, bool createSchema) {
    if (createSchema) CreateSchema(*connection);
    Shared() = std::move(connection);
}

bool Database::IsOpen() { return Shared() != nullptr; }

void Database::UseServerJournal(sql::Connection& connection) {
    if (connection.GetDialect() == sql::Dialect::SQLite)
        connection.ExecuteScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
}

void Database::SetLockWait(std::chrono::milliseconds wait) {
    if (!Shared() || Shared()->GetDialect() != sql::Dialect::SQLite) return;
    Shared()->ExecuteScript("PRAGMA busy_timeout=" + std::to_string(std::max<long long>(0, wait.count())) + ";");
}

bool Database::IsHeldElsewhere(const std::exception& fault) {
    std::string_view text = fault.what();
    return text.find("database is locked") != std::string_view::npos ||
           text.find("database table is locked") != std::string_view::npos ||
           text.find("lock timeout") != std::string_view::npos;
}

sql::Connection& Database::Connection() {
    if (!Shared()) throw sql::SqlError("the database is not open");
    return *Shared();
}

void Database::Reset() {
    Shared().reset();
    SetClaimInstance("", -1, 0);
}

std::string Database::ContentFolder() { return Application::contentPath(); }

namespace {
// The queue once had a single column; its rows are only notices, so the old table is replaced.
void UpgradeClanUpdates(sql::Connection& c) {
    if (!c.TableExists("CLAN_UPDATES")) return;
    try {
        c.ExecuteReader("SELECT id, queuedAt FROM CLAN_UPDATES WHERE 1=0");
    } catch (const sql::SqlError&) {
        c.ExecuteNonQuery("DROP TABLE CLAN_UPDATES");
    }
}
// Log texts (trade audits, paid lines) outgrew the first columns; PostgreSQL enforces the
// length, so older databases get TEXT columns (no rewrite: the types share their storage).
void UpgradeLogColumns(sql::Connection& c) {
    if (c.GetDialect() != sql::Dialect::PostgreSQL) return;
    sql::Rows rows = c.ExecuteReader(
        "SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = current_schema() AND "
        "table_name IN ('logs', 'logs_level_up', 'logs_pm', 'logs_pvp') AND column_name IN ('esyaid', 'esyaisim') "
        "AND data_type = 'character varying'");
    for (const sql::Row& r : rows) {
        const std::string table = r.at(0).AsText(), column = r.at(1).AsText();
        // Names come from the fixed lists above, never from other text.
        c.ExecuteScript("ALTER TABLE " + table + " ALTER COLUMN " + column + " TYPE TEXT");
    }
}
bool HasColumn(sql::Connection& c, const std::string& table, const std::string& column) {
    try {
        c.ExecuteReader("SELECT " + column + " FROM " + table + " WHERE 1=0");
        return true;
    } catch (const sql::SqlError&) {
        return false;
    }
}
// Several map servers may start at once: the one whose ALTER loses the race finds the column there.
void AddColumn(sql::Connection& c, const std::string& table, const std::string& column, const std::string& type) {
    if (HasColumn(c, table, column)) return;
    try {
        c.ExecuteScript("ALTER TABLE " + table + " ADD COLUMN " + column + " " + type);
    } catch (const sql::SqlError&) {
        if (!HasColumn(c, table, column)) throw;
    }
}
// Web mall purchases once waited by the character's name alone and were asked once. Older tables get
// the ask time and the character id; a grant still waiting by name is bound to that character now,
// so that a later rename cannot strand it.
void UpgradeMallPurchases(sql::Connection& c) {
    AddColumn(c, "ITEM_MALL_PURCHASES", "characterID", "INT NOT NULL DEFAULT 0");
    AddColumn(c, "ITEM_MALL_PURCHASES", "askedAt", "BIGINT NOT NULL DEFAULT 0");
    c.ExecuteNonQuery(
        "UPDATE ITEM_MALL_PURCHASES SET characterID = COALESCE((SELECT id FROM characters_new WHERE "
        "characters_new.name = ITEM_MALL_PURCHASES.charName AND characters_new.deleted = 0), 0) "
        "WHERE characterID = 0 AND state IN (0, 1)");
}
}  // namespace

void Database::CreateSchema(sql::Connection& c) {
    const std::string folder = ContentFolder() + "/sql";
    bool fresh = !c.TableExists("GLOBAL_SETTINGS");
    UpgradeClanUpdates(c);
    std::string schema = ReadFile(folder + "/schema.sql");
    if (c.GetDialect() == sql::Dialect::SQLite)
        schema = ReplaceAll(schema, "SERIAL PRIMARY KEY", "INTEGER PRIMARY KEY AUTOINCREMENT");
    if (fresh) {
        sql::Transaction tx(c);
        c.ExecuteScript(schema);
        c.ExecuteScript(ReadFile(folder + "/seed.sql"));
        tx.Commit();
        return;
    }
    // Other map servers may be using the tables: one statement at a time, so that a start never
    // holds one table's lock while it waits for another's (that order deadlocks with a purchase).
    for (const std::string& statement : ScriptStatements(schema)) c.ExecuteScript(statement);
    UpgradeLogColumns(c);
    UpgradeMallPurchases(c);
}

std::vector<std::string> Database::ScriptStatements(std::string_view script) {
    std::vector<std::string> out;
    std::string current;
    auto flush = [&] {
        if (current.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(current);
        current.clear();
    };
    for (size_t i = 0; i < script.size(); ++i) {
        char ch = script[i];
        if (ch == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            size_t end = script.find('\n', i);
            i = end == std::string_view::npos ? script.size() : end;
            current += '\n';
            continue;
        }
        if (ch == '\'' || ch == '"') {
            size_t end = i + 1;
            while (end < script.size() && script[end] != ch) ++end;
            current.append(script.substr(i, end + 1 - i));
            i = end;
            continue;
        }
        if (ch == ';') {
            current += ';';
            flush();
            continue;
        }
        current += ch;
    }
    flush();
    return out;
}

void Database::ExecuteNonQuery(std::string_view sql, const sql::Params& args) { Connection().ExecuteNonQuery(sql, args); }

void Database::ExecuteStoredCommand(std::string_view procedure, const sql::Params& args) {
    if (Connection().GetDialect() != sql::Dialect::PostgreSQL)
        throw sql::SqlError("stored procedures need the PostgreSQL driver");
    for (char ch : procedure)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.'))
            throw sql::SqlError("not a procedure name: " + std::string(procedure));
    std::string text = "CALL " + std::string(procedure) + "(";
    for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i].name;
    Connection().ExecuteNonQuery(text + ")", args);
}

std::optional<sql::Value> Database::ExecuteScalar(std::string_view sql, const sql::Params& args) {
    return Connection().ExecuteScalar(sql, args);
}

sql::Rows Database::ExecuteReader(std::string_view sql, const sql::Params& args) {
    return Connection().ExecuteReader(sql, args);
}

