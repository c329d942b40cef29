#pragma once
// Effects and floating numbers (object tagged "AreaEffectManager"): effects on an
// entity's mount, effects on the ground, and numbers that rise and fade over a place.
// Every visual is pooled per kind with a cap; effects attached to an object that goes
// away return to the pool first.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"
#include "platform/ui/color.h"

class Entity;
struct DrawList;

class AreaEffects : public Component {
public:
    static constexpr std::size_t kPoolCap = 64;   // live effects of one id
    static constexpr std::size_t kNumberCap = 128;

    AreaEffects() = default;
    explicit AreaEffects(const nlohmann::json&) {}
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    static AreaEffects* Find();

    // lifeTime 0: the effect's own life from its template.
    SceneObject* GiveEffectOnMount(Entity& mount, const std::string& effectId, float lifeTime);
    SceneObject* ShowAreaEffect(int32_t effectNumber, Vector3 at);
    SceneObject* ShowEffectAt(const std::string& effectId, Vector3 at, float lifeTime);
    void GiveNumberOnPosition(const std::string& style, Vector3 at, const std::string& text);

    struct Live {
        std::string id;
        Handle<SceneObject> object;
        Handle<SceneObject> mount;  // followed while it lives
        bool attached = false;
        float until = 0;
    };
    struct Number {
        Vector3 at;
        std::string text;
        Color color;
        int size = 22;
        float born = 0, life = 1.2f;
    };
    std::vector<Live> live;
    std::vector<std::pair<std::string, Handle<SceneObject>>> free;
    std::vector<Number> numbers;
    int created = 0;

    void AddNumbers(DrawList& list) const;

private:
    SceneObject* Take(const std::string& id);
    void Return(std::size_t liveIndex);
    std::uint64_t provider_ = 0;
};

void RegisterAreaEffectComponents();
