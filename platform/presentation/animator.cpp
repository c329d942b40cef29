/*
 * Keeps an animation controller's parameters and current state as plain data, with no playback
 * behind them. The constructor takes the state list and the start state from JSON; after that,
 * Play alone changes the current state and logs each request. The getters look names up without
 * adding them to the maps.
 */
#include "platform/presentation/animator.h"

#include <nlohmann/json.hpp>

#include "platform/engine/json.h"

Animator::Animator(const nlohmann::json& j) {
    for (const auto* s : Json::GetObjects(j, "states")) states_.push_back({Json::GetString(*s, "name"), Json::GetFloat(*s, "length")});
    speed = Json::GetFloat(j, "speed", 1.0f);
    std::string start = Json::GetString(j, "defaultState");
    // The list must be filled by now: without a "defaultState" its first entry becomes current,
    // and with no states the name stays empty.
    if (start.empty() && !states_.empty()) start = states_.front().name;
    current_ = start;
}

bool Animator::GetBool(const std::string& n) const {
    auto it = bools_.find(n);
    return it != bools_.end() && it->second;
}

int Animator::GetInteger(const std::string& n) const {
    auto it = ints_.find(n);
    return it == ints_.end() ? 0 : it->second;
}

float Animator::GetFloat(const std::string& n) const {
    auto it = floats_.find(n);
    return it == floats_.end() ? 0.0f : it->second;
}

bool Animator::GetTrigger(const std::string& n) const {
    auto it = triggers_.find(n);
    return it != triggers_.end() && it->second;
}

void Animator::Play(const std::string& stateName, float t) {
    // The name is not looked up in states_, so one that was never declared becomes current too.
    current_ = stateName;
    normalizedTime_ = t;
    played_.push_back(stateName);
}

float Animator::StateLength(const std::string& name) const {
    for (const auto& s : states_)
        if (s.name == name) return s.length;
    return 0.0f;
}
