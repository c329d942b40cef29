#pragma once
// Components of the holder's own object, looked up once and kept until that object's
// component list changes: per-frame code reaches its companions without a type search.
#include <cstdint>
#include <vector>

#include "platform/engine/scene_object.h"

namespace engine_detail {
// An answer about the holder's object, good for one layout of its component list.
template <class Answer> class LayoutCache {
public:
    LayoutCache() = default;
    // A copy belongs to another object: it looks up afresh.
    LayoutCache(const LayoutCache&) {}
    LayoutCache& operator=(const LayoutCache&) {
        layout_ = 0;
        return *this;
    }

protected:
    template <class Look> const Answer& Get(const Component& holder, Look look) {
        std::uint64_t now = holder.sceneObject().componentLayout();
        if (layout_ != now) {
            answer_ = look();
            layout_ = now;
        }
        return answer_;
    }

private:
    Answer answer_{};
    std::uint64_t layout_ = 0;  // layouts start at 1
};
}  // namespace engine_detail

template <class T> class CachedComponent : engine_detail::LayoutCache<T*> {
public:
    // The first T on the object of `holder`, as GetComponent finds it (nullptr when none).
    T* Get(const Component& holder) {
        return engine_detail::LayoutCache<T*>::Get(holder, [&] { return holder.GetComponent<T>(); });
    }
};

// Every T of the holder's own object, in the order added, as GetComponents finds them. The
// list is valid until that object's components change.
template <class T> class CachedComponents : engine_detail::LayoutCache<std::vector<T*>> {
public:
    const std::vector<T*>& Get(const Component& holder) {
        return engine_detail::LayoutCache<std::vector<T*>>::Get(holder, [&] { return holder.GetComponents<T>(); });
    }
};
