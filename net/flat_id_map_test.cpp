#include "net/flat_id_map.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace {

// Runs of ids handed out in sequence, removed at random, some ids far apart: the table must
// answer as a plain map does through growth and removals in the middle of probe runs.
TEST(FlatIdMap, AnswersAsAMapThroughGrowthAndRemovals) {
    FlatIdMap<int> flat;
    std::unordered_map<uint32_t, int> plain;
    std::mt19937 random(7);
    uint32_t next = 1;
    for (int step = 0; step < 40000; ++step) {
        const int what = static_cast<int>(random() % 10);
        if (what < 5) {
            const uint32_t id = what == 0 ? static_cast<uint32_t>(random() | 1) : next++;
            flat.Set(id, step + 1);
            plain[id] = step + 1;
        } else if (what < 8 && !plain.empty()) {
            // Mostly recent ids, which sit in the same runs as their neighbours.
            const uint32_t id = next > 64 ? next - 1 - static_cast<uint32_t>(random() % 64) : 1;
            flat.Erase(id);
            plain.erase(id);
        } else {
            const uint32_t id = 1 + static_cast<uint32_t>(random() % next);
            auto it = plain.find(id);
            ASSERT_EQ(flat.Find(id), it == plain.end() ? 0 : it->second) << "step " << step << " id " << id;
        }
        ASSERT_EQ(flat.size(), plain.size()) << "step " << step;
    }
    for (const auto& [id, value] : plain) ASSERT_EQ(flat.Find(id), value) << id;
    EXPECT_EQ(flat.Find(0), 0);  // 0 is never an id
    flat.Erase(0);
    EXPECT_EQ(flat.size(), plain.size());
}

}  // namespace
