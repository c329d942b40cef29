// The item code: one ItemSlot as a fixed-width text of 33 characters.
//   0  ItemID (9)
//   9  middle part (10): upgradable: arti (3) + IdentifyID (7);
//                        with expiry: amount (4) + "000000";
//                        otherwise:   amount (10)
//   19 cantTradable, bonus, effect1, effect2 (one digit each)
//   23 expiry ddMMyyHHmm, "0000000000" for none
#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "foundation/text_replace.h"
#include "foundation/utils.h"

namespace {

constexpr size_t kCodeLength = 33;
constexpr std::string_view kNoExpiry = "0000000000";

std::string Digits(int64_t value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
    return s;
}

// A number as the game's integer parser reads it: blanks around, an optional sign, digits.
std::optional<int32_t> ParseNumber(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    std::string_view t = text.substr(b, e - b);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty() || t[0] == '+') return std::nullopt;
    int32_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

uint8_t Flag(std::string_view code, size_t pos) {
    char c = code[pos];
    if (c < '0' || c > '9') throw std::invalid_argument("item code flag at " + std::to_string(pos) + " is not a digit");
    return static_cast<uint8_t>(c - '0');
}

bool IsDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The 6 characters as a plausible ddMMyy date (day 01-31, month 01-12).
bool LooksLikeDate(std::string_view s) {
    if (s.size() != 6 || !IsDigits(s)) return false;
    int day = (s[0] - '0') * 10 + (s[1] - '0');
    int month = (s[2] - '0') * 10 + (s[3] - '0');
    return day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

}  // namespace

std::string Utils::GetItemCodeFromItem(const ItemSlot& slot) {
    if (slot.amount <= 0) return "0";
    const Item& item = slot.item;
    const ScriptableItem& data = item.data();

    // Values outside the fixed layout would shift every later field and
    // decode as another item: refuse them rather than write a bad code.
    auto fail = [&](const std::string& why) {
        throw std::invalid_argument("item " + data.name + " does not fit the item code: " + why);
    };
    if (data.ItemID.size() != 9) fail("ItemID is not 9 characters");
    if (item.cantTradable > 9 || item.bonus > 9 || item.effect1 > 9 || item.effect2 > 9) fail("a flag above 9");
    if (!item.lastTime.empty() && item.lastTime.size() != 16) fail("lastTime is not dd.MM.yyyy HH:mm");

    std::string code = data.ItemID;
    if (data.IsUpgradable) {
        if (item.arti < 0 || item.arti > 999) fail("arti outside 0-999");
        if (item.IdentifyID.size() != 7) fail("IdentifyID is not 7 characters");
        code += Digits(item.arti, 3) + item.IdentifyID;
    } else if (!item.lastTime.empty()) {
        if (slot.amount > 9999) fail("amount above 9999 with an expiry");
        code += Digits(slot.amount, 4) + "000000";
    } else {
        code += Digits(slot.amount, 10);
    }
    code += std::to_string(item.cantTradable) + std::to_string(item.bonus) + std::to_string(item.effect1) +
            std::to_string(item.effect2);
    const std::string source = item.lastTime.empty() ? std::string(20, '0') : item.lastTime;
    code += source.substr(0, 2) + source.substr(3, 2) + source.substr(8, 2) + source.substr(11, 2) +
            source.substr(14, 2);
    return code;
}

ItemSlot Utils::GetItemFromItemCode(std::string_view code) {
    if (code.size() < 9) return ItemSlot{};
    const ScriptableItem* data = ScriptableItem::FindById(std::string(code.substr(0, 9)));
    if (!data) return ItemSlot{};

    Item item(*data);
    bool hasExpiry = false;
    if (code.size() >= kCodeLength && code.substr(23, 10) != kNoExpiry) {
        std::string_view e = code.substr(23, 10);
        item.lastTime = std::string(e.substr(0, 2)) + "." + std::string(e.substr(2, 2)) + ".20" +
                        std::string(e.substr(4, 2)) + " " + std::string(e.substr(6, 2)) + ":" +
                        std::string(e.substr(8, 2));
        hasExpiry = true;
    }
    if (code.size() > 22) item.effect2 = Flag(code, 22);
    if (code.size() > 21) item.effect1 = Flag(code, 21);
    if (code.size() > 20) item.bonus = Flag(code, 20);
    if (code.size() > 19) item.cantTradable = Flag(code, 19);

    auto field = [&](size_t pos, size_t len) -> std::optional<std::string_view> {
        if (code.size() < pos + len) return std::nullopt;
        return code.substr(pos, len);
    };
    int32_t amount = 1;
    if (data->IsUpgradable) {
        auto arti = field(9, 3);
        auto id = field(12, 7);
        std::optional<int32_t> n = arti ? ParseNumber(*arti) : std::nullopt;
        if (n) {
            item.arti = *n;
            if (id) item.IdentifyID = std::string(*id);
        }
        return ItemSlot(item, 1);
    }

    const bool timedId = StartsWith(data->ItemID, "IT");
    auto middle = field(9, 10);
    if (!middle) return ItemSlot(item, 1);
    // The writer marks a slot with expiry by a 4-digit amount followed by
    // "000000"; read that form whatever the id, so no amount comes back a
    // million times larger.
    if (hasExpiry && middle->substr(4) == "000000") {
        auto n = ParseNumber(middle->substr(0, 4));
        if (!n) return ItemSlot(item, 1);
        if (timedId) item.arti = *n;
        return ItemSlot(item, *n);
    }
    // Older timed codes carry arti and an end day ddMMyy in the middle part.
    if (timedId && (hasExpiry || LooksLikeDate(middle->substr(4)))) {
        auto n = ParseNumber(middle->substr(0, 4));
        if (!n) return ItemSlot(item, 1);
        item.arti = *n;
        if (!hasExpiry) {
            std::string_view d = middle->substr(4);
            item.lastTime = std::string(d.substr(0, 2)) + "." + std::string(d.substr(2, 2)) + ".20" +
                            std::string(d.substr(4, 2)) + " 23:59";
        }
        return ItemSlot(item, 1);
    }
    auto n = ParseNumber(*middle);
    if (!n) return ItemSlot(item, 1);
    amount = *n;
    return ItemSlot(item, amount);
}
