#pragma once
#include <cstdint>
#include <vector>

// A map from 64-bit keys to small integers in one flat array (open addressing, linear
// probing): the physics world looks one up for every moved object and every grid cell a
// query touches, where a node-based map costs a cache miss or two more per look-up.
// The key ~0 is reserved.
class FlatIndex {
public:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

    // How full the slots may get, in per cent. Fuller is smaller; emptier makes a look-up of an
    // absent key, which stops at the first free slot, probe fewer slots.
    explicit FlatIndex(int maxLoadPercent = 75) : maxLoad_(maxLoadPercent) {}

    // -1 when absent.
    int Find(std::uint64_t key) const {
        if (slots_.empty()) return -1;
        for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
            const Entry& e = slots_[i];
            if (e.key == key) return e.value;
            if (e.key == kEmpty) return -1;
        }
    }
    bool Contains(std::uint64_t key) const { return Find(key) >= 0; }
    // Fetches the slot a look-up of the key starts at, ahead of the look-up.
    void Prefetch(std::uint64_t key) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key)]);
    }

    // Sets the value of the key, adding it when absent.
    void Set(std::uint64_t key, int value) {
        if ((size_ + 1) * 100 > slots_.size() * static_cast<std::size_t>(maxLoad_)) Grow();
        for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
            Entry& e = slots_[i];
            if (e.key == key) {
                e.value = value;
                return;
            }
            if (e.key == kEmpty) {
                e = {key, value};
                ++size_;
                return;
            }
        }
    }

    void Erase(std::uint64_t key) {
        if (slots_.empty()) return;
        std::size_t i = Home(key);
        for (;; i = (i + 1) & mask_) {
            if (slots_[i].key == key) break;
            if (slots_[i].key == kEmpty) return;
        }
        // Shift back the entries that probed past the hole, so that no tombstone is left.
        for (std::size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
            if (slots_[j].key == kEmpty) break;
            std::size_t home = Home(slots_[j].key);
            // j's entry may fill the hole unless its home lies cyclically in (i, j].
            bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = {kEmpty, -1};
        --size_;
    }

    void Clear() {
        for (Entry& e : slots_) e = {kEmpty, -1};
        size_ = 0;
    }
    std::size_t size() const { return size_; }

private:
    struct Entry {
        std::uint64_t key = kEmpty;
        int value = -1;
    };

    std::size_t Home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
    }

    void Grow() {
        std::vector<Entry> old;
        old.swap(slots_);
        std::size_t n = old.empty() ? 16 : old.size() * 2;
        slots_.assign(n, Entry{});
        mask_ = n - 1;
        shift_ = 64;
        for (std::size_t m = n; m > 1; m >>= 1) --shift_;
        size_ = 0;
        for (const Entry& e : old)
            if (e.key != kEmpty) Set(e.key, e.value);
    }

    std::vector<Entry> slots_;
    std::size_t mask_ = 0;
    int shift_ = 64;
    std::size_t size_ = 0;
    int maxLoad_;
};
