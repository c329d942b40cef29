#pragma once
// Where each 16-bit id sits in a list of entries: one small open-addressed array, at most a
// quarter full, holding the id beside its position, so that a lookup reads one word or two.
#include <cstddef>
#include <cstdint>
#include <vector>

class IdIndex {
public:
    static constexpr std::size_t npos = SIZE_MAX;

    // From the entries' ids, in their order (at most 65535 of them).
    template <class Ids> void Rebuild(std::size_t count, Ids idAt) {
        std::size_t size = 16;
        while (size < 4 * count) size <<= 1;
        slots_.assign(size, 0);
        mask_ = static_cast<uint32_t>(size - 1);
        for (std::size_t i = 0; i < count; ++i) {
            const uint16_t id = idAt(i);
            uint32_t s = Start(id);
            while (slots_[s] != 0) s = (s + 1) & mask_;
            slots_[s] = static_cast<uint32_t>(i + 1) << 16 | id;
        }
    }
    void Clear() {
        slots_.clear();
        mask_ = 0;
    }

    std::size_t Find(uint16_t id) const {
        if (slots_.empty()) return npos;
        for (uint32_t s = Start(id);; s = (s + 1) & mask_) {
            const uint32_t v = slots_[s];
            if (v == 0) return npos;
            if ((v & 0xFFFF) == id) return (v >> 16) - 1;
        }
    }

private:
    uint32_t Start(uint16_t id) const { return (uint32_t{id} * 40503u >> 4) & mask_; }

    std::vector<uint32_t> slots_;  // (position + 1) << 16 | id; 0 for empty
    uint32_t mask_ = 0;
};
