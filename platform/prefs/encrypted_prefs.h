#pragma once
#include <string>
#include <string_view>

// The enciphered preference utility on top of Prefs: the same operations, but the
// key name is stored as a keyed hash and the value as AES-256-GCM ciphertext (a
// fresh random nonce per write, bound to its key name), so neither reads in the
// file and a changed value is detected (it then reads as missing).
//
// The 32-byte key comes from GAME_PREFS_KEY (64 hexadecimal digits) when set, else
// from the key file beside the store (the store's path + ".key", mode 0600), made
// with random bytes on first use. A bad setting or key file throws
// std::runtime_error.
class EncryptedPrefs {
public:
    static int GetInt(std::string_view key, int fallback = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float fallback = 0.0f);
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view fallback = {});
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    // Removes every enciphered key; plain keys stay.
    static void DeleteAll();
    static void Save();

    // The name under which key is stored in the plain store.
    static std::string StoredName(std::string_view key);
    // Forgets the loaded key so the next use reads the setting again (tests).
    static void ResetForTests();
};
