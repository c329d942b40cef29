/*
 * Converts the game's records to and from their wire bytes and holds the party's membership rules.
 * Each Write puts the fields out in a fixed order without names or tags, and the matching Read
 * takes them back in that order, so both sides must change together. Records nest: a scroll entry
 * holds a slot, and a slot holds an item. Items go out through one reserved run, the other records
 * field by field. In a party the name at position 0 leads, so membership changes can also change
 * the leader.
 */
#include "net/game_types.h"

#include <algorithm>
#include <utility>

namespace {
// The item's bytes in one reserved run (lists of items fill most full states); the slot's amount
// after them when asked.
void WriteItem(NetworkWriter& w, const Item& v, const int32_t* amount) {
    // A text too long for its header fails as field by field writes did, after what stands
    // before it.
    if (v.lastTime.size() > NetworkWriter::MaxStringLength) {
        w.WriteInt(v.hash);
        // The code below relies on this call not returning, as it sizes and stores lastTime
        // without another check.
        w.WriteString(v.lastTime);
    }
    // An oversized id is left out of the reservation, so the fields before it are still written
    // before the failure.
    const bool idFits = v.IdentifyID.size() <= NetworkWriter::MaxStringLength;
    const std::size_t time = v.lastTime.size(), id = v.IdentifyID.size();
    // Must match the stores below byte for byte. With a 5-character lastTime, a 3-character id and
    // an amount: 4 + 2 + 5 + 4 + 4 + 2 + 3 + 4 = 28.
    uint8_t* at = w.Reserve(4 + 2 + time + 4 + 4 + (idFits ? 2 + id + (amount ? 4 : 0) : 0));
    // The argument's type sets the width on the wire, so the casts at the calls are part of the
    // format.
    auto store = [&at](auto value) {
        NetworkWriter::StoreLE(at, value);
        at += sizeof value;
    };
    auto text = [&](const std::string& s) {
        // The header holds the length plus one: "abc" gives 4 and an empty string gives 1.
        store(static_cast<uint16_t>(s.size() + 1));
        CopyBytes(at, reinterpret_cast<const uint8_t*>(s.data()), s.size());
        at += s.size();
    };
    store(static_cast<uint32_t>(v.hash));
    text(v.lastTime);
    store(static_cast<uint32_t>(v.arti));
    *at++ = v.cantTradable;
    *at++ = v.bonus;
    *at++ = v.effect1;
    *at++ = v.effect2;
    // The reserved run is already full here, so this call has to fail before text() stores past
    // its end.
    if (!idFits) w.WriteString(v.IdentifyID);
    text(v.IdentifyID);
    if (amount) store(static_cast<uint32_t>(*amount));
}
}  // namespace

// With no amount the record ends after IdentifyID.
void WireType<Item>::Write(NetworkWriter& w, const Item& v) { WriteItem(w, v, nullptr); }

Item WireType<Item>::Read(NetworkReader& r) {
    Item v;
    v.hash = r.ReadInt();
    v.lastTime = r.ReadString();
    v.arti = r.ReadInt();
    v.cantTradable = r.ReadByte();
    v.bonus = r.ReadByte();
    v.effect1 = r.ReadByte();
    v.effect2 = r.ReadByte();
    v.IdentifyID = r.ReadString();
    return v;
}

// Same bytes as a plain item, with the amount after them.
void WireType<ItemSlot>::Write(NetworkWriter& w, const ItemSlot& v) { WriteItem(w, v.item, &v.amount); }

ItemSlot WireType<ItemSlot>::Read(NetworkReader& r) {
    ItemSlot v;
    v.item = WireType<Item>::Read(r);
    v.amount = r.ReadInt();
    return v;
}

void WireType<Buff>::Write(NetworkWriter& w, const Buff& v) {
    w.WriteInt(v.hash);
    w.WriteInt(v.level);
    w.WriteFloat(v.buffTimeEnd);
    w.WriteInt(v.currentStack);
    w.WriteString(v.caster);
}

Buff WireType<Buff>::Read(NetworkReader& r) {
    Buff v;
    v.hash = r.ReadInt();
    v.level = r.ReadInt();
    v.buffTimeEnd = r.ReadFloat();
    v.currentStack = r.ReadInt();
    v.caster = r.ReadString();
    return v;
}

void WireType<Quest>::Write(NetworkWriter& w, const Quest& v) {
    w.WriteInt(v.hash);
    w.WriteInt(v.killed);
    w.WriteBool(v.completed);
}

Quest WireType<Quest>::Read(NetworkReader& r) {
    Quest v;
    v.hash = r.ReadInt();
    v.killed = r.ReadInt();
    v.completed = r.ReadBool();
    return v;
}

void WireType<GuildMember>::Write(NetworkWriter& w, const GuildMember& v) {
    w.WriteString(v.name);
    w.Write(v.rank);
}

GuildMember WireType<GuildMember>::Read(NetworkReader& r) {
    GuildMember v;
    v.name = r.ReadString();
    v.rank = r.Read<GuildRank>();
    return v;
}

void WireType<Guild>::Write(NetworkWriter& w, const Guild& v) {
    w.WriteString(v.clanName);
    w.WriteInt(v.GuildID);
    w.WriteString(v.notice);
    w.Write(v.members);
}

Guild WireType<Guild>::Read(NetworkReader& r) {
    Guild v;
    v.clanName = r.ReadString();
    v.GuildID = r.ReadInt();
    v.notice = r.ReadString();
    v.members = r.Read<std::optional<std::vector<GuildMember>>>();
    return v;
}

// Also -1 when there is no list at all, so callers can't tell that from a missing name.
int32_t Party::GetMemberIndex(const std::string& memberName) const {
    if (!members) return -1;
    for (size_t i = 0; i < members->size(); ++i)
        if ((*members)[i] == memberName) return static_cast<int32_t>(i);
    return -1;
}

bool Party::IsFull() const { return members && members->size() == static_cast<size_t>(Capacity); }

// Seven names give true and eight give false; a missing list counts as having room.
bool Party::IsNotFullOrNull() const { return !members || members->size() < static_cast<size_t>(Capacity); }

// A missing list lets anyone invite, but an empty one lets nobody, since it has no leader to
// match. The everyoneCanInvite flag is not consulted.
bool Party::CanInvite(const std::string& requesterName) const {
    if (!members) return true;
    return !members->empty() && members->front() == requesterName && members->size() < static_cast<size_t>(Capacity);
}

// The first name added starts the list and so becomes leader. When the party is full the name is
// dropped without any sign to the caller.
void Party::AddMember(const std::string& name) {
    if (!members) {
        members = std::vector<std::string>{name};
        return;
    }
    if (members->size() < static_cast<size_t>(Capacity)) members->push_back(name);
}

// Removing the leader promotes the next name. Removing the last name leaves an empty list, not a
// missing one, which CanInvite treats differently.
void Party::RemoveMember(const std::string& name) {
    if (!members) return;
    std::erase(*members, name);
}

void Party::SwapLeader(int32_t index) {
    // An empty list also returns here, since any index is past its end; that keeps copy[0] below
    // valid.
    if (!members || index < 0 || static_cast<size_t>(index) >= members->size()) return;
    std::vector<std::string> copy = *members;
    // With [A, B, C] and index 2 the list becomes [C, B, A]; index 0 changes nothing.
    std::swap(copy[0], copy[static_cast<size_t>(index)]);
    members = std::move(copy);
}

// lootSira is not written, so a party read back has it at 0 and compares unequal to a source where
// it was set.
void WireType<Party>::Write(NetworkWriter& w, const Party& v) {
    w.WriteString(v.notice);
    w.Write(v.members);
    w.WriteBool(v.shareExperience);
    w.WriteBool(v.shareGold);
    w.WriteBool(v.everyoneCanInvite);
}

Party WireType<Party>::Read(NetworkReader& r) {
    Party v;
    v.notice = r.ReadString();
    v.members = r.Read<std::optional<std::vector<std::string>>>();
    v.shareExperience = r.ReadBool();
    v.shareGold = r.ReadBool();
    v.everyoneCanInvite = r.ReadBool();
    return v;
}

void WireType<TradingShackItem>::Write(NetworkWriter& w, const TradingShackItem& v) {
    w.WriteString(v.OwnerAccount);
    w.WriteString(v.OwnerName);
    w.WriteString(v.itemCode);
    w.WriteLong(v.price);
    w.WriteString(v.itemID);
}

TradingShackItem WireType<TradingShackItem>::Read(NetworkReader& r) {
    TradingShackItem v;
    v.OwnerAccount = r.ReadString();
    v.OwnerName = r.ReadString();
    v.itemCode = r.ReadString();
    v.price = r.ReadLong();
    v.itemID = r.ReadString();
    return v;
}

void WireType<std::optional<MerchantScrollItems>>::Write(NetworkWriter& w, const std::optional<MerchantScrollItems>& v) {
    w.WriteBool(v.has_value());
    if (!v) return;
    w.WriteString(v->owner);
    w.Write(v->position);
    WireType<ItemSlot>::Write(w, v->itemSlot);
    w.WriteFloat(v->price);
    w.WriteInt(v->arti);
}

std::optional<MerchantScrollItems> WireType<std::optional<MerchantScrollItems>>::Read(NetworkReader& r) {
    // An absent entry ends at its flag, so the next entry of a list starts right after it.
    if (!r.ReadBool()) return std::nullopt;
    MerchantScrollItems v;
    v.owner = r.ReadString();
    v.position = r.Read<Vector3>();
    v.itemSlot = WireType<ItemSlot>::Read(r);
    v.price = r.ReadFloat();
    v.arti = r.ReadInt();
    return v;
}
