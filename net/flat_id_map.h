#pragma once
// Values by a nonzero 32-bit id in one open-addressed array of (id, value) pairs, at most half
// full: a lookup reads one pair or a few neighbours. Find answers V{} for an absent id.
#include <cstdint>

#include "platform/engine/flat_table.h"

template <class V> class FlatIdMap : public FlatTable<uint32_t, V, 0u> {
public:
    FlatIdMap() : FlatTable<uint32_t, V, 0u>(V{}, 50, 64) {}
};
