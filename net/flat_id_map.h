#pragma once
// Values by a nonzero 32-bit id in one open-addressed array of (id, value) pairs, at most half
// full: a lookup reads one pair or a few neighbours, where a node-based map follows two or
// three pointers. Ids handed out in sequence spread over the array by a multiplicative hash.
#include <cstddef>
#include <cstdint>
#include <vector>

template <class V> class FlatIdMap {
public:
    V Find(uint32_t id) const {
        if (id == 0 || slots_.empty()) return V{};
        for (std::size_t s = Start(id);; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (slot.id == id) return slot.value;
            if (slot.id == 0) return V{};
        }
    }

    // Sets the value of the id (nonzero), adding it when new.
    void Set(uint32_t id, V value) {
        if (2 * (count_ + 1) > slots_.size()) Grow();
        std::size_t s = Start(id);
        while (slots_[s].id != 0 && slots_[s].id != id) s = (s + 1) & mask_;
        if (slots_[s].id == 0) ++count_;
        slots_[s] = {id, value};
    }

    void Erase(uint32_t id) {
        if (id == 0 || slots_.empty()) return;
        std::size_t s = Start(id);
        while (slots_[s].id != id) {
            if (slots_[s].id == 0) return;
            s = (s + 1) & mask_;
        }
        // Later members of the run move back into the hole when their home lies at or before it.
        for (std::size_t next = (s + 1) & mask_; slots_[next].id != 0; next = (next + 1) & mask_) {
            const std::size_t home = Start(slots_[next].id);
            if (((next - home) & mask_) >= ((next - s) & mask_)) {
                slots_[s] = slots_[next];
                s = next;
            }
        }
        slots_[s] = {};
        --count_;
    }

    std::size_t size() const { return count_; }

private:
    struct Slot {
        uint32_t id = 0;
        V value{};
    };

    std::size_t Start(uint32_t id) const { return static_cast<std::size_t>((id * 0x9E3779B1u) >> shift_) & mask_; }

    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t size = old.empty() ? 64 : 2 * old.size();
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        shift_ = 32;
        for (std::size_t n = size; n > 1; n >>= 1) --shift_;
        count_ = 0;
        for (const Slot& slot : old)
            if (slot.id != 0) Set(slot.id, slot.value);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 32;
    std::size_t count_ = 0;
};
