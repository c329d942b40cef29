#pragma once
// A component of the holder's own object, looked up once and kept until any component of the
// process is added or removed: per-frame code reaches its companions without a type search.
#include <cstdint>

#include "platform/engine/scene_object.h"

// Changes whenever a component is added to or removed from any object (never repeats a value).
std::uint64_t ComponentLayoutGeneration();

template <class T> class CachedComponent {
public:
    CachedComponent() = default;
    // A copy belongs to another object: it looks up afresh.
    CachedComponent(const CachedComponent&) {}
    CachedComponent& operator=(const CachedComponent&) {
        generation_ = 0;
        return *this;
    }

    // The first T on the object of `holder`, as GetComponent finds it (nullptr when none).
    T* Get(const Component& holder) {
        std::uint64_t now = ComponentLayoutGeneration();
        if (generation_ != now) {
            found_ = holder.GetComponent<T>();
            generation_ = now;
        }
        return found_;
    }

private:
    T* found_ = nullptr;
    std::uint64_t generation_ = 0;
};
