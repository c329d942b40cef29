#pragma once
// The places a GM can jump to with "teleportEvent": each event feature names its own points.
#include <functional>
#include <optional>
#include <string>

#include "platform/math/vector.h"

namespace EventPlaces {

// The point of a place word; nullopt when this map has no such place.
using Locate = std::function<std::optional<Vector3>()>;
void Add(const std::string& word, Locate locate);
std::optional<Vector3> Find(const std::string& word);

}  // namespace EventPlaces
