#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// The local key-value preference store: int, float and string values by key. One
// SQLite file per user and host, shared by every process of that user; map servers
// use it as a message bus. Every write is committed at once, so the next read of
// any other process sees it; concurrent writers wait for each other (WAL, busy
// timeout) and never lose a key.
//
// The file is GAME_PREFS_PATH when set, else ~/.local/share/game/prefs.db. A value
// read with the wrong type gives the fallback, as a missing key does. Failures of
// the file itself (disk full, locked beyond the time-out) throw std::runtime_error.
class Prefs {
public:
    static int GetInt(std::string_view key, int fallback = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float fallback = 0.0f);
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view fallback = {});
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    // Removes every key, enciphered ones included.
    static void DeleteAll();
    // Writes are already in the file; kept for callers that save after a change.
    static void Save();

    // The file in use (opened on first use).
    static std::filesystem::path Path();
    // Switches to another file (tests); the next use opens it. An empty path goes
    // back to the setting.
    static void UseFile(const std::filesystem::path& path);
    // Closes the file; the next use opens it again.
    static void Close();

private:
    friend class EncryptedPrefs;
    static void DeleteKeysWithPrefix(std::string_view prefix);
};
