#pragma once
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

// A material's values by property name ("_Color", "_MainTex", "_Tex2", "_Glossiness").
// Materials are values: a renderer's material is its own copy.
class Material {
public:
    Material() = default;
    explicit Material(std::string name) : name(std::move(name)) {}
    std::string name;

    bool HasProperty(const std::string& p) const;
    void SetColor(const std::string& p, Color c) { colors_[p] = c; }
    Color GetColor(const std::string& p) const;  // white when unset
    void SetFloat(const std::string& p, float v) { floats_[p] = v; }
    float GetFloat(const std::string& p) const;  // 0 when unset
    void SetTexture(const std::string& p, std::string texture) { textures_[p] = std::move(texture); }
    std::string GetTexture(const std::string& p) const;  // "" when unset
    // The shorthands "_Color" and "_MainTex".
    Color color() const { return GetColor("_Color"); }
    void SetColorMain(Color c) { SetColor("_Color", c); }
    std::string mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::string t) { SetTexture("_MainTex", std::move(t)); }
    std::vector<std::string> keywords;

    friend bool operator==(const Material&, const Material&) = default;

private:
    std::map<std::string, Color> colors_;
    std::map<std::string, float> floats_;
    std::map<std::string, std::string> textures_;
};

// Draws a mesh with its materials; "enabled" is whether it shows.
class Renderer : public Component {
public:
    Renderer() = default;
    explicit Renderer(const nlohmann::json& settings);
    std::string mesh;
    std::vector<Material> materials;
    // The first material, made when there is none.
    Material& material();
    // The render layer is the object's.
    int layer() const { return sceneObject().layer(); }
    bool castShadows = true;
};

// Particles: playing or not, and alive while playing or while the last particles live
// out their lifetime after a stop (or after a one-shot system's duration).
class ParticleSystem : public Component {
public:
    ParticleSystem() = default;
    explicit ParticleSystem(const nlohmann::json& settings);
    void Awake() override;
    bool loop = true;
    bool playOnAwake = true;
    float duration = 1.0f;
    float startLifetime = 1.0f;
    // The range the particles' start colour is drawn from.
    Color startColorMin = Color::white(), startColorMax = Color::white();

    void Play();
    void Stop();
    void Clear() { lastEmission_ = -1e9; }
    bool isPlaying() const;
    bool IsAlive() const;
    int playCount() const { return plays_; }

private:
    bool playing_ = false;
    double startedAt_ = 0;
    double lastEmission_ = -1e9;  // game time when emission ended
    int plays_ = 0;
};

enum class LightShadows { None, Hard, Soft };
enum class LightRenderMode { Auto, ForcePixel, ForceVertex };

class Light : public Component {
public:
    enum class Type { Directional, Point, Spot };
    Light() = default;
    explicit Light(const nlohmann::json& settings);
    Type type = Type::Directional;
    Color color;
    float intensity = 1.0f;
    LightShadows shadows = LightShadows::None;
    LightRenderMode renderMode = LightRenderMode::Auto;
};
