#pragma once
#include <cstdint>

#include "platform/engine/flat_table.h"

// 64-bit keys to small integers in one flat array: the physics world looks one up for every
// moved object and every grid cell a query touches, where a node-based map costs a cache miss
// or two more per look-up. The key ~0 is reserved; Find answers -1 when absent.
class FlatIndex : public FlatTable<std::uint64_t, int, ~std::uint64_t{0}> {
public:
    explicit FlatIndex(int maxLoadPercent = 75) : FlatTable(-1, maxLoadPercent) {}
};
