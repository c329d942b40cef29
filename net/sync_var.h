#pragma once
// Synchronized fields. A class declares its fields as SyncVar members and, in its
// constructor, hands them to SyncFields(...) in wire order; every class level does
// so once, the base class first, so the dirty bits run on across the hierarchy.
#include <cstdint>
#include <type_traits>

#include "net/wire_types.h"

class NetworkBehaviour;
template <class T> class Handle;

// A value that travels as another object's net id: its bytes change when that object is
// spawned or goes, with no write to the value itself.
template <class T> struct RefersToObject : std::is_pointer<T> {};
template <class T> struct RefersToObject<Handle<T>> : std::true_type {};

// What a synchronized field and a synchronized list share: the component that holds them and
// their place (their bit) in its dirty mask of fields or of lists.
class SyncMember {
public:
    uint64_t Bit() const { return uint64_t{1} << index_; }
    int Index() const { return index_; }

protected:
    SyncMember() = default;
    // Copies carry the value only; the copy is bound again by its own class's constructor.
    SyncMember(const SyncMember&) {}
    SyncMember& operator=(const SyncMember&) { return *this; }
    ~SyncMember() = default;
    // The owner's full state changed with nothing to send (a read from the wire, or a list change
    // made while nothing records them).
    void NoteFullChanged();

    NetworkBehaviour* owner_ = nullptr;

private:
    friend class NetworkBehaviour;
    int index_ = 0;
};

class SyncVarBase : public SyncMember {
public:
    virtual ~SyncVarBase() = default;
    virtual void Write(NetworkWriter& w) const = 0;
    virtual void Read(NetworkReader& r) = 0;
    virtual bool RefersToObjects() const = 0;

protected:
    SyncVarBase() = default;
    SyncVarBase(const SyncVarBase&) = default;
    SyncVarBase& operator=(const SyncVarBase&) = default;
    void MarkDirty();
};

template <class T> class SyncVar : public SyncVarBase {
public:
    SyncVar() = default;
    explicit SyncVar(T initial) : value_(std::move(initial)) {}

    const T& Get() const { return value_; }
    operator const T&() const { return value_; }
    // Stores and marks dirty only when the value differs.
    void Set(const T& v) {
        if (value_ == v) return;
        value_ = v;
        MarkDirty();
    }
    SyncVar& operator=(const T& v) {
        Set(v);
        return *this;
    }

    void Write(NetworkWriter& w) const override { WireType<T>::Write(w, value_); }
    void Read(NetworkReader& r) override {
        value_ = WireType<T>::Read(r);
        NoteFullChanged();
    }
    bool RefersToObjects() const override { return RefersToObject<T>::value; }

private:
    T value_{};
};
