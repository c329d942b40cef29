#pragma once
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

// The state of an animation controller: named parameters and the state it plays. There
// is no animation; tests read what was asked for. Parameters spring into being when first
// set; reading an unknown one gives false / 0. A trigger stays set until reset (or until
// a state is played through Play).
class Animator : public Component {
public:
    struct State {
        std::string name;
        float length = 0;  // seconds of its clip
    };
    Animator() = default;
    explicit Animator(const nlohmann::json& settings);

    void SetBool(const std::string& name, bool v) { bools_[name] = v; }
    bool GetBool(const std::string& name) const;
    void SetInteger(const std::string& name, int v) { ints_[name] = v; }
    int GetInteger(const std::string& name) const;
    void SetFloat(const std::string& name, float v) { floats_[name] = v; }
    float GetFloat(const std::string& name) const;
    void SetTrigger(const std::string& name) { triggers_[name] = true; }
    void ResetTrigger(const std::string& name) { triggers_[name] = false; }
    bool GetTrigger(const std::string& name) const;

    // Plays the state at once (layer 0), from the given normalised time.
    void Play(const std::string& stateName, float normalizedTime = 0.0f);
    const std::string& currentState() const { return current_; }
    bool IsInState(const std::string& name) const { return current_ == name; }
    float normalizedTime() const { return normalizedTime_; }
    const std::vector<std::string>& playedStates() const { return played_; }

    const std::vector<State>& states() const { return states_; }
    void AddState(std::string name, float length) { states_.push_back({std::move(name), length}); }
    // The clip length of a state; 0 when unknown.
    float StateLength(const std::string& name) const;

    float speed = 1.0f;

private:
    std::map<std::string, bool, std::less<>> bools_, triggers_;
    std::map<std::string, int, std::less<>> ints_;
    std::map<std::string, float, std::less<>> floats_;
    std::vector<State> states_;
    std::string current_;
    float normalizedTime_ = 0;
    std::vector<std::string> played_;
};
