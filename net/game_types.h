#pragma once
// Wire layout of the game's records that travel in calls, fields and lists. The
// item, slot, buff and quest records are the foundation's; the guild, party and
// market records are plain value records defined here so that the features above
// share one layout.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/buff.h"
#include "foundation/item.h"
#include "foundation/quest.h"
#include "net/wire_math.h"
#include "net/wire_types.h"

enum class TradeStatus : int32_t { Free = 0, Locked = 1, Accepted = 2 };
enum class GuildRank : int32_t { Member = 0, Vice = 1, Master = 2 };

struct GuildMember {
    std::string name;
    GuildRank rank = GuildRank::Member;
    bool operator==(const GuildMember&) const = default;
};

struct Guild {
    std::string clanName;
    int32_t GuildID = 0;
    std::string notice;
    std::optional<std::vector<GuildMember>> members;
    bool operator==(const Guild&) const = default;
};

struct Party {
    static constexpr int32_t Capacity = 8;
    static constexpr float BonusExperiencePerMember = 0.1f;

    std::string notice;
    std::optional<std::vector<std::string>> members;
    bool shareExperience = false;
    bool shareGold = false;
    bool everyoneCanInvite = false;
    int32_t lootSira = 0;  // loot turn; stays on the server
    bool operator==(const Party&) const = default;

    // Index of the first entry with that name; -1 when absent.
    int32_t GetMemberIndex(const std::string& memberName) const;
    bool IsFull() const;
    bool IsNotFullOrNull() const;
    // No party yet, or the requester leads one that has room.
    bool CanInvite(const std::string& requesterName) const;
    // Appends up to Capacity names (duplicates allowed).
    void AddMember(const std::string& name);
    // Removes every entry with that name, keeping the order of the rest.
    void RemoveMember(const std::string& name);
    // Swaps the leader and the entry at index (the caller checks the index).
    void SwapLeader(int32_t index);
    size_t Count() const { return members ? members->size() : 0; }
};

struct TradingShackItem {
    std::string OwnerAccount;
    std::string OwnerName;
    std::string itemCode;
    int64_t price = 0;
    std::string itemID;
    bool operator==(const TradingShackItem&) const = default;
};

struct MerchantScrollItems {
    std::string owner;
    Vector3 position;
    ItemSlot itemSlot;
    float price = 0;
    int32_t arti = 0;
    bool operator==(const MerchantScrollItems&) const = default;
};

template <> struct WireType<Item> {
    static constexpr const char* Name = "Item";
    static void Write(NetworkWriter& w, const Item& v);
    static Item Read(NetworkReader& r);
};
template <> struct WireType<ItemSlot> {
    static constexpr const char* Name = "ItemSlot";
    static void Write(NetworkWriter& w, const ItemSlot& v);
    static ItemSlot Read(NetworkReader& r);
};
template <> struct WireType<Buff> {
    static constexpr const char* Name = "Buff";
    static void Write(NetworkWriter& w, const Buff& v);
    static Buff Read(NetworkReader& r);
};
template <> struct WireType<Quest> {
    static constexpr const char* Name = "Quest";
    static void Write(NetworkWriter& w, const Quest& v);
    static Quest Read(NetworkReader& r);
};
template <> struct WireType<GuildMember> {
    static constexpr const char* Name = "GuildMember";
    static void Write(NetworkWriter& w, const GuildMember& v);
    static GuildMember Read(NetworkReader& r);
};
template <> struct WireType<Guild> {
    static constexpr const char* Name = "Guild";
    static void Write(NetworkWriter& w, const Guild& v);
    static Guild Read(NetworkReader& r);
};
template <> struct WireType<Party> {
    static constexpr const char* Name = "Party";
    static void Write(NetworkWriter& w, const Party& v);
    static Party Read(NetworkReader& r);
};
template <> struct WireType<TradingShackItem> {
    static constexpr const char* Name = "TradingShackItem";
    static void Write(NetworkWriter& w, const TradingShackItem& v);
    static TradingShackItem Read(NetworkReader& r);
};
// A reference type: a presence bool first (false: null, nothing follows).
template <> struct WireType<std::optional<MerchantScrollItems>> {
    static constexpr const char* Name = "MerchantScrollItems";
    static void Write(NetworkWriter& w, const std::optional<MerchantScrollItems>& v);
    static std::optional<MerchantScrollItems> Read(NetworkReader& r);
};
