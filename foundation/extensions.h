#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/math/vector.h"

class SceneObject;
class NavMeshAgent;

// Small helpers shared by the whole code base. The stable hash keys every
// definition registry, so it must give the same value in every process.
class Extensions {
public:
    // h = 23; h = h * 31 + c over the UTF-16 code units of the text, wrapping
    // in 32 bits. The text is UTF-8.
    static int32_t GetStableHashCode(std::string_view text);
    // The same over UTF-16 code units that are already converted.
    static int32_t GetStableHashCode(const std::u16string& units);

    // Decimal integer with optional surrounding white space and sign;
    // errVal when the text does not parse or is out of range.
    static int32_t ToInt(std::string_view text, int32_t errVal);
    static int64_t ToLong(std::string_view text, int64_t errVal);

    // Leaves the event with exactly this handler. Event is any type with
    // RemoveAllListeners() and AddListener(handler) (the UI events).
    template <class Event, class Handler>
    static void SetListener(Event& event, Handler&& handler) {
        event.RemoveAllListeners();
        event.AddListener(std::forward<Handler>(handler));
    }

    template <class T>
    static bool HasDuplicates(const std::vector<T>& list) {
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t j = i + 1; j < list.size(); ++j)
                if (list[i] == list[j]) return true;
        return false;
    }

    // Index of the first element the predicate accepts; -1 when none.
    template <class List, class Pred>
    static int32_t FindIndex(const List& list, Pred&& pred) {
        int32_t i = 0;
        for (const auto& element : list) {
            if (pred(element)) return i;
            ++i;
        }
        return -1;
    }

    // The first object named `name`, depth-first from the object itself,
    // inactive children included; nullptr when none.
    static SceneObject* FindRecursively(SceneObject& object, std::string_view name);
    // A point the agent can reach: the end of its path to the destination;
    // else the end of its path to the mesh point nearest the destination
    // within twice its speed; else where the agent stands.
    static Vector3 NearestValidDestination(const NavMeshAgent& agent, Vector3 destination);
};
