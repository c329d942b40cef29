#pragma once
// What a character wears, on the client: armour pieces from a scene pool bound to the
// model, weapons and wings at mount points, the clan cape and grade symbol, the glow of
// upgraded items. Map servers build none of it.
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/presentation/rendering.h"
#include "presentation/presentation_content.h"

class Player;


// The bone names of a pooled piece, in its mesh's bone order.
class BoneNamesHolder : public Component {
public:
    std::vector<std::string> boneNames;
    std::vector<Handle<SceneObject>> bones;  // bound by the pool
    Handle<SceneObject> rootBone;
};

// The pool of armour pieces of a scene (object "EquipmentManager").
class EquipmentManager : public Component {
public:
    EquipmentManager() = default;
    explicit EquipmentManager(const nlohmann::json&) {}
    void OnDestroy() override;

    static EquipmentManager* Find();
    // Whether a template exists for the id: a stock piece "<class>_stock_<category>_<nation>"
    // or an item's mesh "<item name>_<nation>".
    static bool HasTemplate(const std::string& equipmentId);
    SceneObject* GetEquipment(const std::string& equipmentId, SceneObject* targetRootBone, SceneObject* character);
    void ReturnEquipment(const std::string& equipmentId, SceneObject* equipmentObj, bool resetLayer);

    std::map<std::string, std::vector<Handle<SceneObject>>> _pool;
    int created = 0;
    std::set<std::string> loggedMissing;
};

// The armour shown per category on one nation model.
class AllMeshVisible : public Component {
public:
    Handle<SceneObject> rootBone;
    std::map<std::string, Handle<SceneObject>> armors;
    void AddArmor(const std::string& itemType, SceneObject* item) { armors[itemType] = item; }
    // The piece stored under the category, taken out of the registry so that it cannot be
    // handed back to the pool a second time.
    SceneObject* RemoveArmor(const std::string& itemType);
};

// The glow cycle per upgrade level (object tagged "ParlamaManager").
class ParlamaManager : public Component {
public:
    ParlamaManager() = default;
    explicit ParlamaManager(const nlohmann::json&) {}
    void Start() override;
    void Update() override;
    static ParlamaManager* Find();
    // The brightness of the level now; 0 for levels without a glow entry.
    float Brightness(int level) const;
    bool Glows(int level) const;
    int DisabledOzellikler = 0;
    struct Cycle {
        parlama p{};
        float simdiSure = 0, current = 0;
        int state = 0;
        bool lit = false;
    };
    std::vector<Cycle> cycles;
    int updatesayac = 0;
};

// The glow of one weapon or armour model.
class ItemArtiOzellikleri : public Component {
public:
    int32_t itemArti = 0;
    int32_t ElementalBonus[2] = {0, 0};
    bool isUniqueAndShining = false;
    int32_t itemClass = 0;
    bool yaniyorMu = false;
    int32_t effecton = 0;
    void setItem(bool dontShowEffects);
    void Update() override;
    bool GlowRule() const;
    int updatesayac = 0;
    std::vector<Handle<SceneObject>> elementEffects;
};

// Rebuilds the visuals of one equipment slot of the player (client).
void RefreshLocation(Player& player, int index, bool isServerSec);
// Applies the clan's grade symbol and cape once the clan's looks are known; true when done.
bool ClanKollukSet(Player& player);
// The nation model (child "Human" or "Vazez") of the player, and its mount point.
SceneObject* CharacterModel(Player& player);
SceneObject* MountPoint(Player& player, const std::string& name);
// Weapon kind -> "WEAPONTYPE".
int WeaponTypeOf(const std::string& kind, bool crossBow, std::string* typeString);

void RegisterEquipmentComponents();
