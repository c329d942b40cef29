#include "foundation/utils.h"

#include <cctype>
#include <cmath>
#include <regex>
#include <stdexcept>

#include <openssl/evp.h>

#include "platform/engine/random.h"

std::function<Player*()>& Utils::ClientLocalPlayerHook() {
    static std::function<Player*()> hook;
    return hook;
}

Player* Utils::ClientLocalPlayer() {
    auto& hook = ClientLocalPlayerHook();
    return hook ? hook() : nullptr;
}

std::string Utils::RandomIdenfier(int32_t length) {
    // The one process-wide source: two identifiers made in the same clock
    // tick must still differ.
    std::string id;
    for (int32_t i = 0; i < length; ++i) id.push_back(static_cast<char>('A' + Random::Range(0, 25)));
    return id;
}

std::string Utils::PrettySeconds(float seconds) {
    // Split as a time span of the float's value: whole milliseconds, rounded.
    double totalMs = std::round(static_cast<double>(seconds) * 1000.0);
    int64_t ms = static_cast<int64_t>(totalMs);
    int64_t days = ms / 86400000;
    int64_t hours = ms / 3600000 % 24;
    int64_t minutes = ms / 60000 % 60;
    int64_t secs = ms / 1000 % 60;
    int64_t millis = ms % 1000;
    std::string out;
    if (days > 0) out += std::to_string(days) + "d";
    if (hours > 0) out += " " + std::to_string(hours) + "h";
    if (minutes > 0) out += " " + std::to_string(minutes) + "m";
    if (millis > 0) out += " " + std::to_string(secs) + "." + std::to_string(millis / 100) + "s";
    else if (secs > 0) out += " " + std::to_string(secs) + "s";
    return out.empty() ? "0s" : out;
}

int64_t Utils::Clamp(int64_t value, int64_t min, int64_t max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

namespace {
bool& Headless() {
    static bool headless = true;  // no graphics device until the client says so
    return headless;
}
}  // namespace

bool Utils::IsHeadless() { return Headless(); }
void Utils::SetHeadless(bool headless) { Headless() = headless; }

bool Utils::IsNullOrWhiteSpace(const std::string* text) { return !text || IsNullOrWhiteSpace(std::string_view(*text)); }

bool Utils::IsNullOrWhiteSpace(std::string_view text) {
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

namespace {
const std::regex& NounPattern() {
    static const std::regex pattern("([A-Z][a-z]*)");
    return pattern;
}
}  // namespace

std::string Utils::ParseFirstNoun(std::string_view text) {
    std::string s(text);
    std::smatch m;
    return std::regex_search(s, m, NounPattern()) ? m.str(1) : std::string();
}

std::string Utils::ParseLastNoun(std::string_view text) {
    std::string s(text), last;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), NounPattern()); it != std::sregex_iterator(); ++it)
        last = it->str(1);
    return last;
}

std::string Utils::PBKDF2Hash(std::string_view text, std::string_view salt) {
    unsigned char out[20];
    if (PKCS5_PBKDF2_HMAC(text.data(), static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 10000,
                          EVP_sha1(), sizeof out, out) != 1)
        throw std::runtime_error("PBKDF2 failed");
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : out) {
        s.push_back(hex[b >> 4]);
        s.push_back(hex[b & 15]);
    }
    return s;
}
