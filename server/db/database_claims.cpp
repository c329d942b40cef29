// Which map server instance an account plays on, and the instances' leases. Every decision is
// one statement that tests and sets together, so two servers on one database never both win.
#include <openssl/rand.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/engine/dates.h"
#include "server/db/database.h"
#include "server/db/db_detail.h"

namespace {

struct Instance {
    std::string id;
    std::int32_t zone = -1;
    std::int32_t ch = 0;
};
Instance gInstance;

// Milliseconds since 1970 by the database's clock: every server compares leases on one clock.
std::string NowMs() {
    return Database::Connection().GetDialect() == sql::Dialect::PostgreSQL
               ? "CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT)"
               : "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)";
}

// The claim row's instance holds a lease that has not run out.
std::string LiveHolder(const std::string& claims) {
    return "EXISTS (SELECT 1 FROM SERVER_INSTANCES s WHERE s.zone = " + claims + ".zone AND s.ch = " + claims +
           ".ch AND s.instance = " + claims + ".instance AND s.leaseUntil > " + NowMs() + ")";
}

sql::Params Mine(sql::Params extra = {}) {
    extra.push_back({"@instance", gInstance.id});
    return extra;
}

}  // namespace

Database::ClaimLost::ClaimLost(const std::string& account)
    : std::runtime_error("account " + account + " is no longer claimed by this map server; nothing written") {}

std::string Database::NewInstanceId() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the instance id");
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id;
}

void Database::SetClaimInstance(const std::string& instance, std::int32_t zone, std::int32_t ch) {
    gInstance = Instance{instance, zone, ch};
}

const std::string& Database::ClaimInstance() { return gInstance.id; }

std::optional<Database::ServerInstance> Database::RegisterInstance(const std::string& host, std::int32_t port,
                                                                   std::int32_t leaseMs) {
    const sql::Params args = Mine({{"@zone", gInstance.zone},
                                   {"@ch", gInstance.ch},
                                   {"@host", host},
                                   {"@port", port},
                                   {"@pid", static_cast<std::int32_t>(getpid())},
                                   {"@lease", static_cast<std::int64_t>(leaseMs)}});
    auto take = [&](const std::string& guard) {
        return Connection().ExecuteNonQuery(
            "INSERT INTO SERVER_INSTANCES (zone, ch, instance, host, port, pid, leaseUntil) VALUES (@zone, @ch, "
            "@instance, @host, @port, @pid, " + NowMs() + " + @lease) ON CONFLICT (zone, ch) DO UPDATE SET "
            "instance = excluded.instance, host = excluded.host, port = excluded.port, pid = excluded.pid, "
            "leaseUntil = excluded.leaseUntil WHERE " + guard, args) == 1;
    };
    if (take("SERVER_INSTANCES.leaseUntil <= " + NowMs())) return std::nullopt;
    sql::Rows rows = ExecuteReader(
        "SELECT instance, host, port, pid, leaseUntil - " + NowMs() + " FROM SERVER_INSTANCES WHERE zone = @zone AND ch = @ch",
        {{"@zone", gInstance.zone}, {"@ch", gInstance.ch}});
    if (rows.empty()) {
        if (take("1 = 0")) return std::nullopt;  // unreachable: a missing row is inserted
        throw std::runtime_error("the instance row of this zone and channel cannot be taken");
    }
    ServerInstance other{rows[0].at(0).AsText(), rows[0].at(1).AsText(), rows[0].at(2).AsInt32(),
                         rows[0].at(3).AsInt32(), dbdetail::WholeNumber(rows[0].at(4)), gInstance.zone, gInstance.ch};
    // A killed server of this host leaves a lease behind; its process is gone, so the row is
    // free now, not only when the lease runs out. The take still names the dead instance.
    if (other.host == host && other.pid > 0 && kill(other.pid, 0) != 0 && errno == ESRCH) {
        sql::Params dead = args;
        dead.push_back({"@dead", other.instance});
        if (Connection().ExecuteNonQuery("UPDATE SERVER_INSTANCES SET instance = @instance, host = @host, port = @port, "
                                         "pid = @pid, leaseUntil = " + NowMs() + " + @lease WHERE zone = @zone AND "
                                         "ch = @ch AND instance = @dead",
                                         dead) == 1)
            return std::nullopt;
    }
    return other;
}

bool Database::RenewInstance(std::int32_t leaseMs) {
    return Connection().ExecuteNonQuery("UPDATE SERVER_INSTANCES SET leaseUntil = " + NowMs() +
                                            " + @lease WHERE zone = @zone AND ch = @ch AND instance = @instance",
                                        Mine({{"@lease", static_cast<std::int64_t>(leaseMs)},
                                              {"@zone", gInstance.zone},
                                              {"@ch", gInstance.ch}})) == 1;
}

void Database::EndInstance() {
    if (gInstance.id.empty()) return;
    ExecuteNonQuery("DELETE FROM ACCOUNT_CLAIMS WHERE instance = @instance", Mine());
    ExecuteNonQuery("DELETE FROM SERVER_INSTANCES WHERE zone = @zone AND ch = @ch AND instance = @instance",
                    Mine({{"@zone", gInstance.zone}, {"@ch", gInstance.ch}}));
}

std::int32_t Database::ClearDeadClaims() {
    // Only earlier instances of this zone and channel: this start holds the row, so their leases
    // have run out. Their characters' login markers go first, then the claims.
    const sql::Params args = Mine({{"@zone", gInstance.zone}, {"@ch", gInstance.ch}});
    sql::Transaction t(Connection());
    auto cleared = Connection().ExecuteNonQuery(
        "UPDATE characters_new SET online = '' WHERE online != '' AND account IN (SELECT account FROM ACCOUNT_CLAIMS "
        "WHERE zone = @zone AND ch = @ch AND instance != @instance)",
        args);
    Connection().ExecuteNonQuery("DELETE FROM ACCOUNT_CLAIMS WHERE zone = @zone AND ch = @ch AND instance != @instance",
                                 args);
    t.Commit();
    return static_cast<std::int32_t>(cleared);
}

bool Database::ClaimAccount(const std::string& account) {
    if (gInstance.id.empty()) return true;  // no server instance: nothing to share
    // Taken when free, already this instance's, or held by an instance whose lease has run out;
    // and only while this instance's own lease stands.
    return Connection().ExecuteNonQuery(
               "INSERT INTO ACCOUNT_CLAIMS (account, instance, zone, ch, since) SELECT CAST(@account AS VARCHAR(50)), "
                   "me.instance, me.zone, me.ch, " +
                   NowMs() + " FROM SERVER_INSTANCES me WHERE me.zone = @zone AND me.ch = @ch AND me.instance = "
                   "@instance AND me.leaseUntil > " + NowMs() + " ON CONFLICT (account) DO UPDATE SET instance = "
                   "excluded.instance, zone = excluded.zone, ch = excluded.ch, since = excluded.since WHERE "
                   "ACCOUNT_CLAIMS.instance = excluded.instance OR NOT " + LiveHolder("ACCOUNT_CLAIMS"),
               Mine({{"@account", account}, {"@zone", gInstance.zone}, {"@ch", gInstance.ch}})) == 1;
}

void Database::ReleaseClaim(const std::string& account) {
    if (gInstance.id.empty()) return;
    ExecuteNonQuery("DELETE FROM ACCOUNT_CLAIMS WHERE account = @account AND instance = @instance",
                    Mine({{"@account", account}}));
}

void Database::HoldClaim(const std::string& account) {
    if (gInstance.id.empty()) return;
    // Also locks the claim until the caller's transaction ends: a server taking the account over
    // waits for this write and then loads what it wrote.
    if (Connection().ExecuteNonQuery("UPDATE ACCOUNT_CLAIMS SET since = since WHERE account = @account AND instance = "
                                     "@instance",
                                     Mine({{"@account", account}})) != 1)
        throw ClaimLost(account);
}

std::optional<std::string> Database::ClaimCharacterOnline(std::int32_t id, const std::string& account, std::int32_t ch,
                                                          std::int32_t zone) {
    if (gInstance.id.empty()) return CharacterSetOnline(id, true, ch, zone);
    std::string text = Dates::SortableUtc(Dates::Now());
    // One statement: the claim must be this instance's; the character gets its marker and the
    // account's other characters lose the markers a dead server left.
    auto n = Connection().ExecuteNonQuery(
        "UPDATE characters_new SET online = CASE WHEN id = @id THEN @online ELSE '' END, ch = CASE WHEN id = @id "
        "THEN @ch ELSE ch END, zone = CASE WHEN id = @id AND @zone >= 0 THEN @zone ELSE zone END WHERE account = "
        "@account AND (id = @id OR online != '') AND EXISTS (SELECT 1 FROM ACCOUNT_CLAIMS a WHERE a.account = "
        "@account AND a.instance = @instance)",
        Mine({{"@id", id}, {"@online", text}, {"@ch", ch}, {"@zone", zone}, {"@account", account}}));
    if (n == 0) return std::nullopt;
    return text;
}

std::optional<std::string> Database::AccountClaimHolder(const std::string& account) {
    sql::Rows rows = ExecuteReader("SELECT c.instance FROM ACCOUNT_CLAIMS c WHERE c.account = @account AND " +
                                       LiveHolder("c"),
                                   {{"@account", account}});
    if (rows.empty()) return std::nullopt;
    return rows[0].at(0).AsText();
}

std::optional<Database::ServerInstance> Database::ClaimHolderInstance(const std::string& account) {
    sql::Rows rows = ExecuteReader(
        "SELECT s.instance, s.host, s.port, s.pid, s.zone, s.ch FROM ACCOUNT_CLAIMS c JOIN SERVER_INSTANCES s ON "
        "s.zone = c.zone AND s.ch = c.ch AND s.instance = c.instance WHERE c.account = @account AND s.leaseUntil > " +
            NowMs(),
        {{"@account", account}});
    if (rows.empty()) return std::nullopt;
    return ServerInstance{rows[0].at(0).AsText(), rows[0].at(1).AsText(), rows[0].at(2).AsInt32(),
                          rows[0].at(3).AsInt32(), 0, rows[0].at(4).AsInt32(), rows[0].at(5).AsInt32()};
}

bool Database::ClearStaleAccount(const std::string& account) {
    // A GM's word for markers a dead server left. Each statement tests the claim itself: a claim
    // taken meanwhile by a live server stays, and so do its markers.
    const sql::Params args{{"@account", account}};
    ExecuteNonQuery("DELETE FROM ACCOUNT_CLAIMS WHERE account = @account AND NOT " + LiveHolder("ACCOUNT_CLAIMS"), args);
    ExecuteNonQuery("UPDATE characters_new SET online = '' WHERE account = @account AND NOT EXISTS (SELECT 1 FROM "
                    "ACCOUNT_CLAIMS c WHERE c.account = @account AND " + LiveHolder("c") + ")",
                    args);
    return !AccountClaimHolder(account);
}
