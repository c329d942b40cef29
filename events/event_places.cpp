/*
 * Keeps one process-wide map from place words to functions that work out a point when Find asks;
 * adding a word again replaces its function.
 */
#include "events/event_places.h"

#include <map>

namespace EventPlaces {
namespace {
std::map<std::string, Locate>& Places() {
    static std::map<std::string, Locate> places;
    return places;
}
}  // namespace

void Add(const std::string& word, Locate locate) { Places()[word] = std::move(locate); }

std::optional<Vector3> Find(const std::string& word) {
    auto it = Places().find(word);
    // An unknown word and an empty function both count as no place.
    if (it == Places().end() || !it->second) return std::nullopt;
    return it->second();
}

}  // namespace EventPlaces
