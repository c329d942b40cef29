#pragma once
// A map of unsigned integer keys to small values in one flat array of (key, value) pairs, with
// open addressing and linear probing: a look-up reads one pair or a few neighbours, where a
// node-based map follows two or three pointers. Keys spread over the array by a multiplicative
// hash, so keys handed out in sequence or addresses a few bytes apart do not crowd one run.
// Erasing shifts the rest of the run back, so no tombstone is ever left.
//
// One key value, Empty, marks a free slot: it is never stored (Set refuses it) and never found.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

template <class K, class V, K Empty> class FlatTable {
    static_assert(std::is_unsigned_v<K> && (sizeof(K) == 4 || sizeof(K) == 8), "keys are 32- or 64-bit unsigned integers");

public:
    // missing: what Find answers for an absent key. maxLoadPercent: how full the slots may get;
    // fuller is smaller, emptier makes a look-up of an absent key (which stops at the first free
    // slot) probe fewer slots. firstSize: the slots on the first Set, a power of two.
    explicit FlatTable(V missing = V{}, int maxLoadPercent = 75, std::size_t firstSize = 16)
        : missing_(missing), maxLoad_(maxLoadPercent), firstSize_(firstSize) {}

    V Find(K key) const {
        // A free slot holds the missing value, so a look-up of Empty itself answers that too.
        if (slots_.empty()) return missing_;
        for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.key == key) return s.value;
            if (s.key == Empty) return missing_;
        }
    }
    bool Contains(K key) const {
        if (key == Empty || slots_.empty()) return false;
        for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return true;
            if (slots_[i].key == Empty) return false;
        }
    }
    // Fetches the slot a look-up of the key starts at, ahead of the look-up.
    void Prefetch(K key) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key)]);
    }

    // Sets the value of the key, adding it when absent; false (and nothing changes) for Empty.
    bool Set(K key, V value) {
        if (key == Empty) return false;
        if ((size_ + 1) * 100 > slots_.size() * static_cast<std::size_t>(maxLoad_)) Grow();
        for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.key == key) {
                s.value = value;
                return true;
            }
            if (s.key == Empty) {
                s = {key, value};
                ++size_;
                return true;
            }
        }
    }

    void Erase(K key) {
        if (key == Empty || slots_.empty()) return;
        std::size_t i = Home(key);
        for (;; i = (i + 1) & mask_) {
            if (slots_[i].key == key) break;
            if (slots_[i].key == Empty) return;
        }
        // Later members of the run move back into the hole unless their home lies cyclically
        // in (hole, their slot]: a look-up from their home would then no longer reach them.
        for (std::size_t j = (i + 1) & mask_; slots_[j].key != Empty; j = (j + 1) & mask_) {
            const std::size_t home = Home(slots_[j].key);
            if (((j - home) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = {Empty, missing_};
        --size_;
    }

    void Clear() {
        for (Slot& s : slots_) s = {Empty, missing_};
        size_ = 0;
    }
    std::size_t size() const { return size_; }
    // The slots there are now, and the one a look-up of the key starts at: for tests that lay
    // out probe runs on purpose.
    std::size_t capacity() const { return slots_.size(); }
    std::size_t HomeOf(K key) const { return slots_.empty() ? 0 : Home(key); }

private:
    struct Slot {
        K key;
        V value;
    };

    static constexpr int kBits = std::numeric_limits<K>::digits;
    // Odd multipliers near 2^bits / golden ratio.
    static constexpr K kGolden = static_cast<K>(kBits == 64 ? 0x9E3779B97F4A7C15ull : 0x9E3779B1ull);

    std::size_t Home(K key) const { return static_cast<std::size_t>(static_cast<K>(key * kGolden) >> shift_) & mask_; }

    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t n = old.empty() ? firstSize_ : 2 * old.size();
        slots_.assign(n, Slot{Empty, missing_});
        mask_ = n - 1;
        shift_ = kBits;
        for (std::size_t m = n; m > 1; m >>= 1) --shift_;
        size_ = 0;
        for (const Slot& s : old)
            if (s.key != Empty) Set(s.key, s.value);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    int shift_ = kBits;
    std::size_t size_ = 0;
    V missing_;
    int maxLoad_;
    std::size_t firstSize_;
};
