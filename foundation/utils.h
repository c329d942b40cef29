#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/item.h"

class Player;

// Operations shared across the system.
class Utils {
public:
    // --- item code: one ItemSlot as a 33-character text ("0" = empty) ---
    static std::string GetItemCodeFromItem(const ItemSlot& item);
    static ItemSlot GetItemFromItemCode(std::string_view itemCode);

    // The local player on a client; nullptr on a server and before the
    // player spawns. The networking code binds the lookup.
    static Player* ClientLocalPlayer();
    static std::function<Player*()>& ClientLocalPlayerHook();

    // `length` letters A-Y from the process-wide random source.
    static std::string RandomIdenfier(int32_t length);
    // "1d 1h 1m 1s" style duration text; "0s" for nothing.
    static std::string PrettySeconds(float seconds);
    static int64_t Clamp(int64_t value, int64_t min, int64_t max);
    // Fault reports show -1 as their line.
    static int32_t GetLineNumber(const std::exception&) { return -1; }
    // True when the process runs without a graphics device (the server).
    static bool IsHeadless();
    static void SetHeadless(bool headless);
    static bool IsNullOrWhiteSpace(const std::string* text);
    static bool IsNullOrWhiteSpace(std::string_view text);
    // First / last "([A-Z][a-z]*)" match, or empty.
    static std::string ParseFirstNoun(std::string_view text);
    static std::string ParseLastNoun(std::string_view text);
    // PBKDF2-HMAC-SHA1 over the UTF-8 bytes of text and salt, 10000
    // iterations, 20 bytes, upper-case hex.
    static std::string PBKDF2Hash(std::string_view text, std::string_view salt);
};
