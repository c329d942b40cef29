#pragma once
// The shared-preference bus between map servers: a small key-value store that every map
// server polls. Two stores sit behind one interface: the host's preference file (the
// default; every process of the user on that host) and the shared SQL database (map servers
// on several hosts), chosen by the key "bus" ("local" or "database") in server.ini.
//
// Values are text; integer flags are their decimal text. A key that was never written reads
// as the empty text (or 0). Every write is visible to the other processes at once.
//
// Three ways to consume a key:
//  - Take: read and clear in one step, for keys with one reader (a value is acted on by one
//    process, once; a write landing between a read and a clear cannot be lost).
//  - TakeNew: for keys that every server of a scene acts on (two channels of one scene): each
//    reader keeps a cursor in the store, so every reader sees every value once, also across
//    its restarts. A reader that has never read a key acts only on a value written shortly
//    before it opened the bus or later: a channel started for the first time does not act on
//    the old history of its scene.
//  - Read: level flags and counts that nobody clears.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/connection.h"

class SharedBus {
public:
    enum class Store { Local, Database };

    // The bus of this process. The local store opens on first use.
    static SharedBus& Current();
    // "local" (or empty) and "database"; anything else throws.
    static Store ParseStore(std::string_view name);
    // Switches the process to a store: Local opens the preference file, Database uses a
    // connection of its own to the shared database (the caller opens it).
    static void UseLocal();
    static void UseConnection(std::unique_ptr<sql::Connection> connection, Store kind);
    static void ResetForTests();

    explicit SharedBus(std::unique_ptr<sql::Connection> connection, Store kind);

    Store kind() const { return kind_; }

    std::string Read(std::string_view key);
    std::int32_t ReadInt(std::string_view key, std::int32_t fallback = 0);
    // One statement for many keys; missing keys are absent from the map.
    std::map<std::string, std::string> ReadMany(const std::vector<std::string>& keys);
    void Write(std::string_view key, std::string_view value);
    void WriteInt(std::string_view key, std::int32_t value) { Write(key, std::to_string(value)); }
    // Read and clear in one step; the empty text when missing.
    std::string Take(std::string_view key);
    // Clears the key only when it still holds value; true when it did.
    bool TakeIf(std::string_view key, std::string_view value);
    void Delete(std::string_view key);
    void DeletePrefix(std::string_view prefix);

    // The values of keys this reader has not acted on yet (key -> value); the reader's
    // cursors move past them before the caller acts, so a crash after the call loses a
    // value rather than doubling it. Empty values count as cleared and are skipped.
    std::map<std::string, std::string> TakeNew(const std::string& reader, const std::vector<std::string>& keys);

private:
    void CreateTables();
    std::unique_ptr<sql::Connection> c_;
    Store kind_;
    std::int64_t openedAtMs_;  // when this process opened the bus (Unix time in milliseconds)
};
