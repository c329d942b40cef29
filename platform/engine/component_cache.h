#pragma once
// A component of the holder's own object, looked up once and kept until that object's
// component list changes: per-frame code reaches its companions without a type search.
#include <cstdint>
#include <vector>

#include "platform/engine/scene_object.h"

template <class T> class CachedComponent {
public:
    CachedComponent() = default;
    // A copy belongs to another object: it looks up afresh.
    CachedComponent(const CachedComponent&) {}
    CachedComponent& operator=(const CachedComponent&) {
        layout_ = 0;
        return *this;
    }

    // The first T on the object of `holder`, as GetComponent finds it (nullptr when none).
    T* Get(const Component& holder) {
        std::uint64_t now = holder.sceneObject().componentLayout();
        if (layout_ != now) {
            found_ = holder.GetComponent<T>();
            layout_ = now;
        }
        return found_;
    }

private:
    T* found_ = nullptr;
    std::uint64_t layout_ = 0;  // layouts start at 1
};

// Every T of the holder's own object, kept like CachedComponent. The list is valid until that
// object's components change.
template <class T> class CachedComponents {
public:
    CachedComponents() = default;
    CachedComponents(const CachedComponents&) {}
    CachedComponents& operator=(const CachedComponents&) {
        layout_ = 0;
        found_.clear();
        return *this;
    }

    // As GetComponents finds them: in the order added.
    const std::vector<T*>& Get(const Component& holder) {
        std::uint64_t now = holder.sceneObject().componentLayout();
        if (layout_ != now) {
            found_ = holder.GetComponents<T>();
            layout_ = now;
        }
        return found_;
    }

private:
    std::vector<T*> found_;
    std::uint64_t layout_ = 0;
};
