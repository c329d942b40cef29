#pragma once
// The handlers of received messages, by their 16-bit id. Every entry of every batch is looked
// up here, so the lookup is a probe of one small array and the call is one plain function
// pointer that reads the message and passes it to the handler.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "net/id_index.h"
#include "net/messages.h"
#include "net/network_reader.h"

template <class... Context> class MessageHandlers {
public:
    template <NetworkMessage T> void Set(std::function<void(Context&..., T&)> handler) {
        using Handler = std::function<void(Context&..., T&)>;
        Entry e;
        e.id = T::Id;
        e.call = [](const void* h, NetworkReader& r, Context&... context) {
            T message = T::Deserialize(r);
            (*static_cast<const Handler*>(h))(context..., message);
        };
        e.handler = Owned(new Handler(std::move(handler)), [](const void* h) { delete static_cast<const Handler*>(h); });
        if (Entry* old = Find(T::Id)) {
            *old = std::move(e);
            return;
        }
        entries_.push_back(std::move(e));
        Reindex();
    }

    void Erase(uint16_t id) {
        Entry* e = Find(id);
        if (!e) return;
        if (e != &entries_.back()) *e = std::move(entries_.back());
        entries_.pop_back();
        Reindex();
    }

    bool Has(uint16_t id) const { return Find(id) != nullptr; }

    // Reads the message that follows its id and runs its handler; false when the id has none.
    bool Dispatch(uint16_t id, NetworkReader& r, Context&... context) const {
        const Entry* e = Find(id);
        if (!e) return false;
        e->call(e->handler.get(), r, context...);
        return true;
    }

private:
    using Owned = std::unique_ptr<const void, void (*)(const void*)>;
    struct Entry {
        uint16_t id = 0;
        void (*call)(const void* handler, NetworkReader&, Context&...) = nullptr;
        // On the heap: the entries move when one is added, the handlers stay where they are.
        Owned handler{nullptr, nullptr};
    };

    const Entry* Find(uint16_t id) const {
        const std::size_t at = index_.Find(id);
        return at == IdIndex::npos ? nullptr : &entries_[at];
    }
    Entry* Find(uint16_t id) { return const_cast<Entry*>(static_cast<const MessageHandlers&>(*this).Find(id)); }
    void Reindex() {
        index_.Rebuild(entries_.size(), [this](std::size_t i) { return entries_[i].id; });
    }

    std::vector<Entry> entries_;
    IdIndex index_;
};
