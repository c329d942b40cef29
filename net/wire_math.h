#pragma once
// Engine value types on the wire: vector3 as x, y, z and quaternion as x, y, z, w, all float32.
#include "net/wire_types.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

template <> struct WireType<Vector3> {
    static constexpr const char* Name = "Vector3";
    static void Write(NetworkWriter& w, const Vector3& v) {
        w.WriteFloat(v.x);
        w.WriteFloat(v.y);
        w.WriteFloat(v.z);
    }
    static Vector3 Read(NetworkReader& r) {
        Vector3 v{};
        v.x = r.ReadFloat();
        v.y = r.ReadFloat();
        v.z = r.ReadFloat();
        return v;
    }
};

template <> struct WireType<Quaternion> {
    static constexpr const char* Name = "Quaternion";
    static void Write(NetworkWriter& w, const Quaternion& q) {
        w.WriteFloat(q.x);
        w.WriteFloat(q.y);
        w.WriteFloat(q.z);
        w.WriteFloat(q.w);
    }
    static Quaternion Read(NetworkReader& r) {
        Quaternion q{};
        q.x = r.ReadFloat();
        q.y = r.ReadFloat();
        q.z = r.ReadFloat();
        q.w = r.ReadFloat();
        return q;
    }
};
