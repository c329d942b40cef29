#pragma once
// The rank rule of the gift rows and the text forms of the rankings.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "events/pvp_kills.h"

namespace Rankings {

// The places a rank text names within a list of listSize entries: "N" is place N, "a,b" the
// places a to b-1; places past the end are dropped. nullopt when the text is not one or two
// whole numbers (the caller skips that row).
std::optional<std::vector<std::size_t>> RankPlaces(const std::string& rank, std::size_t listSize);

// A titled list: the title, then "place-) name-value" lines, places from 1.
std::string TitledList(const std::string& title, const std::vector<OrderedCounter::Entry>& ranked);

}  // namespace Rankings
