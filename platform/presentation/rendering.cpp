/*
 * Keeps materials, renderers, particle systems and lights as data and draws nothing itself.
 * Constructors read their settings from JSON, with a default for what is absent. A particle system
 * holds no particles: Play and Stop note the time, and isPlaying and IsAlive compare it with the
 * clock.
 */
#include "platform/presentation/rendering.h"

#include <nlohmann/json.hpp>

#include "platform/engine/json.h"
#include "platform/engine/time.h"

// The getters answer white, 0 or an empty name for an unset property; this tells such an answer
// from a stored value.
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
    // A material is a name, or an object with its name and values: "color" ([r, g, b, a] or
    // "#RRGGBB") and "glow".
    if (const auto* list = Json::Find(j, "materials"); list && list->is_array())
        for (const auto& m : *list) {
            // An entry that is neither a string nor an object is skipped, so the ones after it
            // move down an index.
            if (m.is_string()) {
                materials.emplace_back(m.get<std::string>());
            } else if (m.is_object()) {
                Material mat(Json::GetString(m, "name", "Default"));
                if (const auto* c = Json::Find(m, "color")) {
                    if (c->is_string()) {
                        // Text that does not parse leaves the material's colour as it was.
                        if (auto parsed = Color::ParseHtml(c->get<std::string>())) mat.SetColorMain(*parsed);
                    } else if (c->is_array() && (c->size() == 3 || c->size() == 4)) {
                        // Three numbers give an opaque colour: [1, 0, 0] becomes (1, 0, 0, 1).
                        // Arrays of another length are ignored, but a string among the elements
                        // makes get<float> throw.
                        mat.SetColorMain({(*c)[0].get<float>(), (*c)[1].get<float>(), (*c)[2].get<float>(), c->size() == 4 ? (*c)[3].get<float>() : 1.0f});
                    }
                }
                // Stored only when given, so HasProperty can tell a missing glow from a glow of 0.
                if (Json::Find(m, "glow")) mat.SetFloat("_Glow", Json::GetFloat(m, "glow"));
                materials.push_back(std::move(mat));
            }
        }
    castShadows = Json::GetBool(j, "castShadows", true);
}

Material& Renderer::material() {
    // Adds a default so there is always a first material to return. The reference points into the
    // vector, so adding materials later can invalidate it.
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
    // A one-shot past its duration is no longer playing, so a late Stop changes nothing. Without
    // this check it would record a new end of emission, and a system whose particles were gone
    // would count as alive again.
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
    // If playing_ is still set, a one-shot ran out by itself; otherwise Stop noted the end. With
    // duration 1 and lifetime 0.5, a system started at 0 lives until 1.5, or until 0.8 if stopped
    // at 0.3.
    double ended = playing_ ? startedAt_ + duration : lastEmission_;
    return Time::timeAsDouble() < ended + startLifetime;
}

Light::Light(const nlohmann::json& j) {
    std::string t = Json::GetString(j, "lightType", "Directional");
    // Names must match exactly, including case; any other text gives a directional light, just as
    // an unknown "shadows" value below gives none.
    type = t == "Point" ? Type::Point : t == "Spot" ? Type::Spot : Type::Directional;
    intensity = Json::GetFloat(j, "intensity", 1.0f);
    std::string s = Json::GetString(j, "shadows", "None");
    shadows = s == "Soft" ? LightShadows::Soft : s == "Hard" ? LightShadows::Hard : LightShadows::None;
}
