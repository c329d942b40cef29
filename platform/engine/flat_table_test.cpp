#include "platform/engine/flat_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

using Table = FlatTable<std::uint64_t, int, ~std::uint64_t{0}>;

// Keys whose look-ups start at the given slots of a table of 16, found by trying keys in turn.
std::vector<std::uint64_t> KeysAt(const Table& t, const std::vector<std::size_t>& homes) {
    std::vector<std::uint64_t> keys;
    std::uint64_t next = 1;
    for (std::size_t home : homes) {
        while (t.HomeOf(next) != home) ++next;
        keys.push_back(next++);
    }
    return keys;
}

// Runs laid out on purpose over the end of the array and back to its start; erasing from any
// place must leave every other key reachable, its value unchanged.
TEST(FlatTable, EraseShiftsBackRunsThatWrapAround) {
    struct Case {
        const char* name;
        std::vector<std::size_t> homes;  // of the keys, set in this order
        std::vector<int> erase;          // indices into the keys
    };
    const std::vector<Case> cases = {
        {"run over the end, head erased", {15, 15, 15, 0}, {0}},
        {"run over the end, middle erased", {15, 15, 15, 0}, {1}},
        {"member at its home past the end stays", {15, 14, 0, 0}, {1}},
        {"all of a wrapped run, front to back", {14, 15, 15, 0, 1}, {0, 1, 2, 3, 4}},
        {"all of a wrapped run, back to front", {14, 15, 15, 0, 1}, {4, 3, 2, 1, 0}},
        {"hole in front of keys from two homes", {13, 14, 13, 15, 14, 0}, {0, 2}},
    };
    for (const Case& c : cases) {
        Table t(-1, 75);
        t.Set(123456789, 0);  // makes the 16 slots
        t.Erase(123456789);
        ASSERT_EQ(t.capacity(), 16u);
        const std::vector<std::uint64_t> keys = KeysAt(t, c.homes);
        std::map<std::uint64_t, int> plain;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            t.Set(keys[i], static_cast<int>(i) + 10);
            plain[keys[i]] = static_cast<int>(i) + 10;
        }
        for (int e : c.erase) {
            t.Erase(keys[static_cast<std::size_t>(e)]);
            plain.erase(keys[static_cast<std::size_t>(e)]);
            for (std::uint64_t k : keys) {
                auto it = plain.find(k);
                EXPECT_EQ(t.Find(k), it == plain.end() ? -1 : it->second) << c.name << ", key " << k;
                EXPECT_EQ(t.Contains(k), it != plain.end()) << c.name;
            }
            EXPECT_EQ(t.size(), plain.size()) << c.name;
        }
        t.Erase(keys[0]);  // absent by now or not: must leave the rest alone
        plain.erase(keys[0]);
        EXPECT_EQ(t.size(), plain.size()) << c.name;
    }
}

TEST(FlatTable, GrowKeepsEveryKeyAndItsValue) {
    // Fills past three doublings, with keys that collide in the small table.
    Table t(-1, 75);
    t.Set(1, 1);
    std::vector<std::uint64_t> keys = KeysAt(t, std::vector<std::size_t>(10, 7));
    for (std::uint64_t k = 1000; k < 1100; ++k) keys.push_back(k * 0x10000);
    for (std::size_t i = 0; i < keys.size(); ++i) t.Set(keys[i], static_cast<int>(i));
    t.Set(keys[3], 333);  // an update, not a second entry
    EXPECT_GE(t.capacity(), 128u);
    EXPECT_EQ(t.size(), keys.size() + 1);
    EXPECT_EQ(t.Find(1), 1);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(t.Find(keys[i]), i == 3 ? 333 : static_cast<int>(i)) << i;
    EXPECT_EQ(t.Find(999), -1);
    t.Clear();
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.Find(keys[5]), -1);
}

TEST(FlatTable, TheEmptyKeyIsRefused) {
    FlatTable<std::uint32_t, int, 0u> ids(0, 50, 64);
    EXPECT_FALSE(ids.Set(0, 5));
    EXPECT_EQ(ids.size(), 0u);
    ASSERT_TRUE(ids.Set(7, 70));
    EXPECT_FALSE(ids.Set(0, 5));
    ids.Erase(0);  // must not take a free slot for a stored key
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids.Find(0), 0);
    EXPECT_FALSE(ids.Contains(0));
    EXPECT_EQ(ids.Find(7), 70);
    EXPECT_EQ(ids.capacity(), 64u);

    Table big(-1);
    EXPECT_FALSE(big.Set(~std::uint64_t{0}, 1));
    big.Set(2, 2);
    big.Erase(~std::uint64_t{0});
    EXPECT_EQ(big.size(), 1u);
    EXPECT_EQ(big.Find(~std::uint64_t{0}), -1);
}

}  // namespace
