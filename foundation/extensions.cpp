/*
 * Implements the stable hash, strict integer parsing, a scene search and a navigation fallback,
 * all without shared state. Both hash overloads run the same recurrence over UTF-16 units, so a
 * UTF-8 text and its converted form give the same value. ToInt and ToLong differ only in the type
 * they pass to one parsing template.
 */
#include "foundation/extensions.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "platform/engine/scene_object.h"
#include "platform/engine/text.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/navmesh.h"

namespace {

template <class T>
T ParseInteger(std::string_view text, T errVal) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    std::string_view t = text.substr(b, e - b);
    // std::from_chars takes a minus sign but no plus, so the plus is removed here. The check after
    // it keeps "+-1" from being read as -1.
    if (!t.empty() && t[0] == '+') {
        t.remove_prefix(1);
        if (!t.empty() && (t[0] == '-' || t[0] == '+')) return errVal;
    }
    if (t.empty()) return errVal;
    T value{};
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // from_chars stops at the first character it cannot use: "12x" gives 12 with ptr at the "x",
    // so only a parse that reaches the end counts. An out-of-range number sets ec.
    if (ec != std::errc() || ptr != t.data() + t.size()) return errVal;
    return value;
}

}  // namespace

int32_t Extensions::GetStableHashCode(const std::u16string& units) {
    // Unsigned arithmetic wraps by definition; the bit pattern is the signed result.
    uint32_t h = 23;
    for (char16_t c : units) h = h * 31u + static_cast<uint32_t>(c);
    return static_cast<int32_t>(h);
}

int32_t Extensions::GetStableHashCode(std::string_view text) {
    uint32_t h = 23;
    Text::ForEachUtf16Unit(text, [&](char16_t c) { h = h * 31u + static_cast<uint32_t>(c); });
    return static_cast<int32_t>(h);
}

int32_t Extensions::ToInt(std::string_view text, int32_t errVal) { return ParseInteger<int32_t>(text, errVal); }

int64_t Extensions::ToLong(std::string_view text, int64_t errVal) { return ParseInteger<int64_t>(text, errVal); }

SceneObject* Extensions::FindRecursively(SceneObject& object, std::string_view name) {
    if (object.name() == name) return &object;
    for (Transform* child : object.transform().children())
        if (SceneObject* found = FindRecursively(child->sceneObject(), name)) return found;
    return nullptr;
}

Vector3 Extensions::NearestValidDestination(const NavMeshAgent& agent, Vector3 destination) {
    NavMeshPath path;
    if (agent.CalculatePath(destination, path) && !path.corners.empty()) return path.corners.back();
    NavMeshHit hit;
    // The sampled point lies on the mesh but need not be where the agent can get to, so a path to
    // it is calculated too and that path's end is returned.
    if (NavMesh::SamplePosition(destination, hit, agent.speed() * 2.0f, NavMesh::AllAreas) &&
        agent.CalculatePath(hit.position, path) && !path.corners.empty())
        return path.corners.back();
    return agent.transform().position();
}
