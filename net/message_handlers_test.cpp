#include "net/message_handlers.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "net/network_writer.h"

namespace {

// A message per id, carrying one number.
template <uint16_t ID> struct Numbered {
    static constexpr uint16_t Id = ID;
    static constexpr const char* Name = "Numbered";
    int32_t value = 0;
    void Serialize(NetworkWriter& w) const { w.WriteInt(value); }
    static Numbered Deserialize(NetworkReader& r) { return {r.ReadInt()}; }
};

// Ids spread over the whole range, many more than a first table holds, so that probes run into
// each other and the table grows while entries come and go.
constexpr uint16_t kStride = 1021;
constexpr std::size_t kIds = 64;

struct Seen {
    std::map<uint16_t, std::pair<int, int32_t>> calls;  // id -> (handler generation, value)
};

template <std::size_t K> void SetOne(MessageHandlers<Seen>& table, int generation) {
    constexpr uint16_t id = static_cast<uint16_t>(K * kStride);
    table.Set<Numbered<id>>([generation](Seen& seen, Numbered<id>& m) { seen.calls[Numbered<id>::Id] = {generation, m.value}; });
}
template <std::size_t... K> void SetAll(MessageHandlers<Seen>& table, int generation, std::index_sequence<K...>) {
    (SetOne<K>(table, generation), ...);
}

bool Send(const MessageHandlers<Seen>& table, Seen& seen, uint16_t id, int32_t value) {
    NetworkWriter w;
    w.WriteUShort(id);
    w.WriteInt(value);
    NetworkReader r(w.ToSpan());
    return table.Dispatch(r.ReadUShort(), r, seen);
}

TEST(MessageHandlers, FindsEveryIdThroughAddsReplacementsAndRemovals) {
    MessageHandlers<Seen> table;
    Seen seen;
    EXPECT_FALSE(Send(table, seen, 0, 1));  // an empty table knows no id

    SetAll(table, 1, std::make_index_sequence<kIds>{});
    // Every other one removed, every third replaced: the rest must still be found.
    for (std::size_t k = 0; k < kIds; k += 2) table.Erase(static_cast<uint16_t>(k * kStride));
    SetAll(table, 2, std::make_index_sequence<kIds / 3>{});  // also puts back removed ones
    table.Erase(7);                                            // never registered: no effect

    for (std::size_t k = 0; k < kIds; ++k) {
        const uint16_t id = static_cast<uint16_t>(k * kStride);
        const bool replaced = k < kIds / 3, removed = k % 2 == 0 && !replaced;
        seen.calls.clear();
        EXPECT_EQ(Send(table, seen, id, static_cast<int32_t>(k)), !removed) << id;
        EXPECT_EQ(table.Has(id), !removed) << id;
        if (removed) {
            EXPECT_TRUE(seen.calls.empty()) << id;
        } else {
            ASSERT_EQ(seen.calls.size(), 1u) << id;
            EXPECT_EQ(seen.calls[id], std::make_pair(replaced ? 2 : 1, static_cast<int32_t>(k))) << id;
        }
    }
    // Ids next to registered ones are unknown.
    EXPECT_FALSE(Send(table, seen, static_cast<uint16_t>(kStride + 1), 0));
}

TEST(MessageHandlers, AHandlerMayRegisterOthersWhileItRuns) {
    MessageHandlers<Seen> table;
    Seen seen;
    table.Set<Numbered<5>>([&table](Seen& s, Numbered<5>& m) {
        // Growing the table moves the entries; the running handler must stay intact.
        SetAll(table, 3, std::make_index_sequence<kIds>{});
        s.calls[5] = {9, m.value};
    });
    EXPECT_TRUE(Send(table, seen, 5, 42));
    EXPECT_EQ(seen.calls[5], std::make_pair(9, 42));
    EXPECT_TRUE(Send(table, seen, kStride, 1));
    EXPECT_EQ(seen.calls[kStride], std::make_pair(3, 1));
}

}  // namespace
