/*
 * Converts item slots to the text stored in the database and back. An occupied entry has fixed
 * positions: 9 characters of id, 10 whose meaning depends on the kind of item, 4 flags and 10 of
 * expiry, then a comma. AppendSlot writes this layout and ReadEntry reads it, so a change to one
 * needs the same change in the other. The loaders split a text at its commas and pass each piece
 * to ReadEntry; expired items are dropped or emptied on the way. The Keeping functions wrap
 * AppendSlot so that one bad slot does not stop a save.
 */
#include "server/db/item_string.h"

#include <charconv>
#include <stdexcept>

#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "platform/engine/dates.h"
#include "platform/engine/fault.h"
#include "platform/engine/scene.h"
#include "server/db/database.h"

namespace ItemString {

namespace {

// The number zero-padded to the width, the sign counted in it (as "%0*lld" writes it).
void AppendDigits(std::string& out, std::int64_t v, int width) {
    // An int64 needs at most 20 characters with its sign, so to_chars cannot run out of room. A
    // number wider than the width is written in full, which is why AppendSlot checks ranges first.
    // Example: -5 at width 3 gives "-05".
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    const char* digits = buf;
    if (v < 0) {
        out += '-';
        ++digits;
        --width;
    }
    int n = static_cast<int>(end - digits);
    if (n < width) out.append(static_cast<std::size_t>(width - n), '0');
    out.append(digits, static_cast<std::size_t>(end - digits));
}

std::string Digits(std::int64_t v, int width) {
    std::string s;
    AppendDigits(s, v, width);
    return s;
}

// The whole text must be one number; "00000000x1" throws instead of giving the part before the x.
std::int64_t ParseDigits(std::string_view s) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) throw std::invalid_argument("not a number: " + std::string(s));
    return v;
}

int Flag(char c) {
    if (c < '0' || c > '9') throw std::invalid_argument(std::string("item flag is not a digit: ") + c);
    return c - '0';
}

// ddMMyyHHmm from "dd.MM.yyyy HH:mm", or its first `chars` characters.
void AppendCompact(std::string& out, const std::string& t, std::size_t chars = 10) {
    if (t.size() < 16) throw std::invalid_argument("not an expiry time: " + t);
    // Skips the separators and the century: "20.06.2030 18:30" becomes "2006301830", and its first
    // six characters are the day alone.
    const char c[10] = {t[0], t[1], t[3], t[4], t[8], t[9], t[11], t[12], t[14], t[15]};
    out.append(c, chars);
}

bool Expired(const std::string& lastTime) {
    Dates::Time at = Dates::ParseOrThrow(lastTime, Dates::kDayMinute, Dates::Zone::Local);
    // An item whose last minute is the current one already counts as expired.
    return Dates::TotalMinutes(Dates::Now(), at) <= 0;
}

// Fills list[index] or leaves it as it is. An unknown id, a bad middle part or an index past the
// end is passed over quietly. A bad flag or a cut expiry throws to the caller, because those are
// read outside the try block.
void ReadEntry(std::vector<ItemSlot>& list, std::size_t index, const std::string& e) {
    if (e.empty() || e == "0") return;
    const ScriptableItem* def = ScriptableItem::FindById(e.substr(0, 9));
    if (!def) return;
    Item item(*def);
    if (e.size() > 23) {
        std::string x = e.substr(23, 10);
        if (x != "0000000000") {
            if (x.size() < 10) throw std::invalid_argument("short expiry in item entry: " + e);
            // Every stored year is taken as 20yy, since the text holds only two digits of it.
            item.lastTime = x.substr(0, 2) + "." + x.substr(2, 2) + ".20" + x.substr(4, 2) + " " + x.substr(6, 2) + ":" +
                            x.substr(8, 2);
            // The slot stays empty, so the item is gone from the list at the next save.
            if (Expired(item.lastTime)) return;
        }
    }
    // The size tests let shorter entries through: a missing flag keeps the value the new Item has.
    if (e.size() > 22) item.effect2 = static_cast<std::uint8_t>(Flag(e[22]));
    if (e.size() > 21) item.effect1 = static_cast<std::uint8_t>(Flag(e[21]));
    if (e.size() > 20) item.bonus = static_cast<std::uint8_t>(Flag(e[20]));
    if (e.size() >= 20) item.cantTradable = static_cast<std::uint8_t>(Flag(e[19]));
    try {
        ItemSlot slot;
        // Tested before the "IT" prefix, in the same order as in AppendSlot, so an upgradable item
        // with such an id is read the way it was written.
        if (def->IsUpgradable) {
            item.arti = static_cast<std::int32_t>(ParseDigits(e.substr(9, 3)));
            item.IdentifyID = e.substr(12, 7);
            slot = ItemSlot(item, 1);
        } else if (def->ItemID.rfind("IT", 0) == 0) {
            std::int32_t v = static_cast<std::int32_t>(ParseDigits(e.substr(9, 4)));
            // The layout has no separate level for these items; the amount serves as both.
            item.arti = v;
            std::int32_t amount = v;
            // For "IT0000001" followed by "0012" and "000012", v is 12 and Digits(12, 6) is
            // "000012", so no day is read.
            std::string day = e.substr(13, 6);
            // "000000" (written for no expiry) and the amount repeated (older texts) carry no day.
            bool noDay = day == "000000" || day == Digits(v, 6);
            // The full expiry at the end of the entry takes precedence. With a day only, the item
            // lasts until 23:59: "010530" gives "01.05.2030 23:59".
            if (item.lastTime.empty() && !noDay)
                item.lastTime = day.substr(0, 2) + "." + day.substr(2, 2) + ".20" + day.substr(4, 2) + " 23:59";
            // Unlike the full expiry above, a passed day keeps the item in its slot with amount 0,
            // and isCrackablePUSitem exempts it. AppendSlot later writes amount 0 as an empty
            // slot.
            if (!item.lastTime.empty() && !def->isCrackablePUSitem && Expired(item.lastTime)) amount = 0;
            slot = ItemSlot(item, amount);
        } else {
            std::int64_t amount = ParseDigits(e.substr(9, 10));
            // Ten digits can go past the 32-bit amount, so this is tested before the cast. The
            // throw is caught below and the slot stays empty.
            if (amount > INT32_MAX) throw std::out_of_range("amount");
            slot = ItemSlot(item, static_cast<std::int32_t>(amount));
        }
        // at() does the bounds check that lets a text hold more entries than the list has slots.
        list.at(index) = slot;
    } catch (const std::exception&) {
        // A middle part that does not parse or an index beyond the list: this slot stays empty.
    }
}

// A text ending in a comma gives one empty piece more: "0,0," becomes "0", "0" and "". ReadEntry
// skips empty pieces.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

}  // namespace

std::string WithFreshIdentifiers(const std::string& text) {
    std::vector<std::string> entries = Split(text);
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string& e = entries[i];
        // 19 characters reach to the end of the identifier at positions 12 to 18, so the replace
        // stays inside the entry.
        if (e.size() >= 19)
            if (const ScriptableItem* d = ScriptableItem::FindById(e.substr(0, 9)); d && d->IsUpgradable)
                e.replace(12, 7, Utils::RandomIdenfier(7));
        // Commas go between the pieces only; the empty last piece brings the closing comma back.
        if (i > 0) out += ',';
        out += e;
    }
    return out;
}

// Adds exactly one entry or, on a throw, nothing. An amount of zero or less is an empty slot
// whatever item it names.
void AppendSlot(std::string& out, const ItemSlot& slot) {
    if (slot.amount <= 0) {
        out += "0,";
        return;
    }
    const Item& item = slot.item;
    const ScriptableItem& def = item.data();
    if (def.ItemID.size() != 9) throw std::invalid_argument("item id is not 9 characters: " + def.ItemID);
    // Written in place; a fault takes the partial entry back out.
    const std::size_t start = out.size();
    try {
        out += def.ItemID;
        if (def.IsUpgradable) {
            if (item.arti < 0 || item.arti > 999) throw std::invalid_argument("upgrade level out of range");
            if (item.IdentifyID.size() != 7)
                throw std::invalid_argument("IdentifyID is not 7 characters: " + item.IdentifyID);
            AppendDigits(out, item.arti, 3);
            out += item.IdentifyID;
        } else if (def.ItemID.rfind("IT", 0) == 0) {
            if (slot.amount > 9999) throw std::invalid_argument("amount of a timed item out of range");
            // The six characters hold the last day; "000000" when the item never expires.
            AppendDigits(out, slot.amount, 4);
            if (item.lastTime.empty()) out += "000000";
            else AppendCompact(out, item.lastTime, 6);
        } else {
            // Ten digits hold any positive 32-bit amount, so no range check is needed.
            AppendDigits(out, slot.amount, 10);
        }
        // This order fixes positions 19 to 22, where ReadEntry looks for each flag.
        for (std::uint8_t f : {item.cantTradable, item.bonus, item.effect1, item.effect2}) {
            if (f > 9) throw std::invalid_argument("item flag out of range");
            out += static_cast<char>('0' + f);
        }
        if (item.lastTime.empty()) out += "0000000000";
        else AppendCompact(out, item.lastTime);
        out += ',';
    } catch (...) {
        // Without this, half an entry would stay in the text and the next slot would be glued to
        // it.
        out.resize(start);
        throw;
    }
}

std::string Write(const std::vector<ItemSlot>& slots) {
    std::string out;
    // 34 is the longest entry with its comma.
    out.reserve(slots.size() * 34);
    for (const ItemSlot& s : slots) AppendSlot(out, s);
    return out;
}

std::string Describe(const ItemSlot& slot) {
    const Item& i = slot.item;
    std::string id;
    // A slot whose definition cannot be found must still be describable, since the text is built
    // while reporting a fault.
    try {
        id = i.data().ItemID;
    } catch (const std::exception&) {
        id = "?";
    }
    return "item " + id + " (hash " + std::to_string(i.hash) + ") amount " + std::to_string(slot.amount) + " arti " +
           std::to_string(i.arti) + " IdentifyID \"" + i.IdentifyID + "\" cantTradable " +
           std::to_string(i.cantTradable) + " bonus " + std::to_string(i.bonus) + " effect1 " +
           std::to_string(i.effect1) + " effect2 " + std::to_string(i.effect2) + " lastTime \"" + i.lastTime + "\"";
}

void AppendSlotKeeping(std::string& out, const ItemSlot& slot, const std::string& owner, const char* list,
                       std::size_t index) {
    std::string entry;
    try {
        AppendSlot(entry, slot);
    } catch (const std::exception& e) {
        Fault::Report(owner, Scene::activeSceneName(),
                      std::make_exception_ptr(std::invalid_argument(
                          std::string("item slot not saved (written empty): ") + list + " " + std::to_string(index) +
                          ": " + Describe(slot) + ": " + e.what())));
        // The empty entry keeps the count right, so later slots keep their index when loaded.
        entry = "0,";
    }
    out += entry;
}

// firstIndex only shifts the index in the report, for a list that is part of a longer one: with
// 52, slots[3] is reported as 55.
std::string WriteKeeping(const std::vector<ItemSlot>& slots, const std::string& owner, const char* list,
                         std::size_t firstIndex) {
    std::string out;
    out.reserve(slots.size() * 34);
    for (std::size_t i = 0; i < slots.size(); ++i) AppendSlotKeeping(out, slots[i], owner, list, firstIndex + i);
    return out;
}

void LoadInventory(std::vector<ItemSlot>& inventory, std::size_t inventorySize, const std::string& inventoryText) {
    std::size_t base = inventory.size();
    inventory.resize(base + inventorySize);
    // A text this short cannot hold even an id with its amount; "0" stands for a list without
    // items.
    if (inventoryText.size() <= 10) return;
    std::vector<std::string> entries = Split(inventoryText);
    if (entries.size() < kInventoryEntries)
        throw std::invalid_argument("inventory text holds " + std::to_string(entries.size()) + " entries, fewer than 52");
    // Read into a copy: if an entry throws, the inventory keeps its new slots empty instead of
    // half filled. The copy also makes the indexes start at 0.
    std::vector<ItemSlot> part(inventory.begin() + static_cast<std::ptrdiff_t>(base), inventory.end());
    for (std::size_t i = 0; i < kInventoryEntries; ++i) ReadEntry(part, i, entries[i]);
    std::copy(part.begin(), part.end(), inventory.begin() + static_cast<std::ptrdiff_t>(base));
}

void LoadEquipment(std::vector<ItemSlot>& equipment, std::size_t equipmentCount, const std::string& inventoryText) {
    equipment.resize(equipment.size() + equipmentCount);
    if (inventoryText.size() <= 10) return;
    std::vector<std::string> entries = Split(inventoryText);
    // Entry 52 is equipment slot 0. Reads straight into the list by that index, so the list must
    // be empty before the call.
    for (std::size_t i = kInventoryEntries; i < entries.size(); ++i) ReadEntry(equipment, i - kInventoryEntries, entries[i]);
}

// The text comes back unchanged, including expired or unreadable entries that were not loaded.
std::optional<std::string> LoadBank(std::vector<ItemSlot>& bank, const std::optional<std::string>& bankText) {
    bank.resize(bank.size() + kBankSlots);
    if (!bankText) return std::nullopt;
    if (bankText->size() > 10) {
        std::vector<std::string> entries = Split(*bankText);
        for (std::size_t i = 0; i < entries.size(); ++i) ReadEntry(bank, i, entries[i]);
    }
    return bankText;
}

std::int64_t LoadClanBank(std::vector<ItemSlot>& clanBank, const std::string& clanName) {
    Database::Bank row = Database::GetClanBank(clanName);
    // A row without text is read as a bank without items.
    std::string text = row.BankText.value_or("0");
    clanBank.resize(clanBank.size() + kBankSlots);
    if (text.size() >= 11) {
        std::vector<std::string> entries = Split(text);
        for (std::size_t i = 0; i < entries.size(); ++i) ReadEntry(clanBank, i, entries[i]);
    }
    return row.BankMoney;
}

}  // namespace ItemString
