#include "platform/presentation/rendering.h"

#include <nlohmann/json.hpp>

#include "platform/engine/json.h"
#include "platform/engine/time.h"

bool Material::HasProperty(const std::string& p) const {
    return colors_.count(p) || floats_.count(p) || textures_.count(p);
}

Color Material::GetColor(const std::string& p) const {
    auto it = colors_.find(p);
    return it == colors_.end() ? Color::white() : it->second;
}

float Material::GetFloat(const std::string& p) const {
    auto it = floats_.find(p);
    return it == floats_.end() ? 0.0f : it->second;
}

std::string Material::GetTexture(const std::string& p) const {
    auto it = textures_.find(p);
    return it == textures_.end() ? std::string() : it->second;
}

Renderer::Renderer(const nlohmann::json& j) {
    mesh = Json::GetString(j, "mesh");
    for (const auto& m : Json::GetStrings(j, "materials")) materials.emplace_back(m);
    castShadows = Json::GetBool(j, "castShadows", true);
}

Material& Renderer::material() {
    if (materials.empty()) materials.emplace_back("Default");
    return materials.front();
}

ParticleSystem::ParticleSystem(const nlohmann::json& j) {
    loop = Json::GetBool(j, "loop", true);
    playOnAwake = Json::GetBool(j, "playOnAwake", true);
    duration = Json::GetFloat(j, "duration", 1.0f);
    startLifetime = Json::GetFloat(j, "startLifetime", 1.0f);
}

void ParticleSystem::Awake() {
    if (playOnAwake) Play();
}

void ParticleSystem::Play() {
    playing_ = true;
    startedAt_ = Time::timeAsDouble();
    ++plays_;
}

void ParticleSystem::Stop() {
    if (!isPlaying()) return;
    playing_ = false;
    lastEmission_ = Time::timeAsDouble();
}

bool ParticleSystem::isPlaying() const {
    if (!playing_) return false;
    // A one-shot system stops emitting after its duration.
    return loop || Time::timeAsDouble() < startedAt_ + duration;
}

bool ParticleSystem::IsAlive() const {
    if (isPlaying()) return true;
    double ended = playing_ ? startedAt_ + duration : lastEmission_;
    return Time::timeAsDouble() < ended + startLifetime;
}

Light::Light(const nlohmann::json& j) {
    std::string t = Json::GetString(j, "lightType", "Directional");
    type = t == "Point" ? Type::Point : t == "Spot" ? Type::Spot : Type::Directional;
    intensity = Json::GetFloat(j, "intensity", 1.0f);
    std::string s = Json::GetString(j, "shadows", "None");
    shadows = s == "Soft" ? LightShadows::Soft : s == "Hard" ? LightShadows::Hard : LightShadows::None;
}
