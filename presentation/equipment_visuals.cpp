/*
 * Builds what a character wears from placeholder shapes. RefreshLocation is the entry for one
 * slot: clothing goes through ShowArmour and the EquipmentManager pool, weapons and shields are
 * created at a mount point and destroyed on change. Pool ids such as "Mage_stock_ArmorM_1" carry
 * everything TemplateFor needs to build a missing piece, and a piece bears its id as its name so
 * that it can be returned. ParlamaManager runs one brightness cycle per upgrade level, and each
 * piece's ItemArtiOzellikleri samples it into its material. ClanKollukSet adds the clan symbol and
 * cape once the clan's data is there.
 */
#include "presentation/equipment_visuals.h"

#include <algorithm>
#include <cmath>

#include "entities/player.h"
#include "foundation/scriptable_item.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/animator.h"
#include "presentation/character_animation.h"
#include "presentation/presentation_content.h"
#include "presentation/sound_manager.h"
#include "social/clan_manager.h"

namespace {

constexpr int kPieceLayer = 11;
constexpr int kPoolCap = 400;  // free pieces kept per id beyond which returned pieces are dropped

// "ArmorW" -> "Armor": the category family that shapes and colours a piece.
std::string FamilyOf(std::string category) {
    // Drops a capital only when a lower-case letter stands before it, so one letter goes at most:
    // "ArmorM" becomes "Armor", while "ABC" stays whole.
    while (!category.empty() && std::isupper(static_cast<unsigned char>(category.back())) && category.size() > 1 &&
           std::islower(static_cast<unsigned char>(category[category.size() - 2])))
        category.pop_back();
    return category;
}

struct Template {
    std::string family;  // shape key
    Color color;
};

// The template an id stands for: stock pieces by class and category, item meshes by the
// equipment definitions.
std::optional<Template> TemplateFor(const std::string& id) {
    const auto& c = PresentationContent::Get();
    // Split at the last underscore, since item names contain underscores too: "armor_mage_1" gives
    // "armor_mage" and nation "1".
    std::size_t cut = id.rfind('_');
    if (cut == std::string::npos) return std::nullopt;
    std::string nation = id.substr(cut + 1);
    if (nation != "1" && nation != "2") return std::nullopt;
    std::string base = id.substr(0, cut);
    if (auto s = base.find("_stock_"); s != std::string::npos) {
        // 7 is the length of "_stock_": "Mage_stock_ArmorM" gives class "Mage" and category
        // "ArmorM", whose family is "Armor".
        std::string cls = base.substr(0, s), cat = base.substr(s + 7);
        if (cls != "Warrior" && cls != "Rogue" && cls != "Mage" && cls != "Priest") return std::nullopt;
        std::string fam = FamilyOf(cat);
        // An id whose family has no shape counts as unknown. GetEquipment relies on this when it
        // uses the shape without a null check.
        if (!c.PieceFor(fam)) return std::nullopt;
        return Template{fam, c.Family("stock")};
    }
    // Goes through every item definition until a name matches; GetEquipment gets here only when
    // the pool has no free piece for the id.
    for (const auto& [hash, def] : ScriptableItem::dict()) {
        auto* e = dynamic_cast<const EquipmentItem*>(def);
        if (!e || e->name != base) continue;
        std::string fam = FamilyOf(e->ItemType);
        if (!c.PieceFor(fam)) return std::nullopt;
        return Template{fam, c.Family(fam)};
    }
    return std::nullopt;
}

// Depth first, the object itself included. An inactive object hides its whole subtree, so bones of
// a switched-off model are not offered for binding.
void CollectActive(SceneObject& o, std::vector<SceneObject*>& out) {
    if (!o.activeSelf()) return;
    out.push_back(&o);
    for (Transform* t : o.transform().children()) CollectActive(t->sceneObject(), out);
}

Color Tint(Color base, int level) {
    const auto& g = PresentationContent::Get().glowColors;
    if (level < 6 || level >= static_cast<int>(g.size())) return base;
    Color t = g[static_cast<std::size_t>(level)];
    return {base.r * 0.4f + t.r * 0.6f, base.g * 0.4f + t.g * 0.6f, base.b * 0.4f + t.b * 0.6f, base.a};
}

}  // namespace

// ---- pool ----

EquipmentManager* EquipmentManager::Find() {
    // The tagged object is preferred; without one, or if it lacks the component, whichever manager
    // the scene finds is used.
    SceneObject* o = Scene::FindWithTag("EquipmentManager");
    if (o)
        if (auto* m = o->GetComponent<EquipmentManager>()) return m;
    return Scene::FindComponent<EquipmentManager>();
}

bool EquipmentManager::HasTemplate(const std::string& id) { return TemplateFor(id).has_value(); }

// Takes the oldest free piece of this id or builds a new one. Returns null for an id without a
// template, which callers have to expect.
SceneObject* EquipmentManager::GetEquipment(const std::string& id, SceneObject* targetRootBone, SceneObject* character) {
    auto& free = _pool[id];
    SceneObject* piece = nullptr;
    // A handle whose object has been destroyed meanwhile reads as null and is dropped on the way.
    while (!free.empty() && !piece) {
        piece = free.front().Get();
        free.erase(free.begin());
    }
    if (!piece) {
        auto t = TemplateFor(id);
        if (!t) {
            // The set lets each unknown id be logged once, however many characters ask for it.
            if (loggedMissing.insert(id).second) Log::Error("Prefab not found for id: " + id);
            return nullptr;
        }
        const PieceShape* shape = PresentationContent::Get().PieceFor(t->family);
        piece = &SceneObject::Create(id);
        piece->SetLayer(kPieceLayer);
        auto& r = piece->AddComponent<Renderer>();
        r.mesh = shape->mesh;
        r.material().SetColorMain(t->color);
        // The untinted colour is kept beside the main one, because Update computes each tint from
        // it; tinting the main colour again and again would drift.
        r.material().SetColor("_BaseColor", t->color);
        piece->AddComponent<BoneNamesHolder>();  // placeholder pieces have no bones of their own
        piece->AddComponent<ItemArtiOzellikleri>();
        piece->transform().SetLocalScale(shape->size);
        piece->transform().SetLocalPosition(shape->offset);
        ++created;
    }
    // ReturnEquipment switched a pooled piece off.
    piece->SetActive(true);
    // Bind by bone name; a bone the skeleton lacks falls back to the root so the piece still follows.
    if (auto* holder = piece->GetComponent<BoneNamesHolder>()) {
        std::vector<SceneObject*> below;
        if (targetRootBone) CollectActive(*targetRootBone, below);
        // Done on every handout, as a pooled piece still holds the bones of its last wearer.
        holder->bones.assign(holder->boneNames.size(), {});
        bool missing = false;
        for (std::size_t k = 0; k < holder->boneNames.size(); ++k) {
            auto it = std::find_if(below.begin(), below.end(), [&](SceneObject* b) { return b->name() == holder->boneNames[k]; });
            if (it != below.end()) holder->bones[k] = *it;
            else {
                holder->bones[k] = targetRootBone;
                missing = true;
            }
        }
        // The "bone:" prefix keeps this warning apart from the missing-template entries in the
        // same set.
        if (missing && loggedMissing.insert("bone:" + id).second)
            Log::Warning("equipment " + id + " has bones the skeleton lacks; bound to the root bone");
        holder->rootBone = targetRootBone;
    }
    if (character) {
        piece->transform().SetParent(&character->transform(), false);
        if (const PieceShape* shape = PresentationContent::Get().PieceFor(FamilyOf(id.substr(0, id.find('_')))))
            (void)shape;
    }
    return piece;
}

// Accepts null. The caller must pass the id the piece was built with, or a later request for that
// id would receive the wrong shape.
void EquipmentManager::ReturnEquipment(const std::string& id, SceneObject* obj, bool resetLayer) {
    if (!obj) return;
    obj->SetActive(false);
    if (resetLayer) obj->SetLayer(kPieceLayer);
    auto& free = _pool[id];
    Handle<SceneObject> h(obj);
    // A piece returned twice is listed once; two entries would hand the same object to two
    // characters.
    if (std::any_of(free.begin(), free.end(), [&](const Handle<SceneObject>& f) { return f.Get() == obj; })) return;
    if (free.size() >= kPoolCap) {
        Scene::Destroy(*obj);
        return;
    }
    // Moved below the manager, so the piece does not go down with the character that wore it.
    obj->transform().SetParent(&sceneObject().transform(), false);
    free.push_back(h);
}

void EquipmentManager::OnDestroy() { _pool.clear(); }

// Empties the entry but keeps its key, and does not touch the piece: the caller has to return it
// to the pool. Null means nothing was worn or the piece is already gone.
SceneObject* AllMeshVisible::RemoveArmor(const std::string& itemType) {
    auto it = armors.find(itemType);
    if (it == armors.end()) return nullptr;
    SceneObject* o = it->second.Get();
    it->second = {};
    return o;
}

// ---- glow ----

ParlamaManager* ParlamaManager::Find() {
    if (SceneObject* o = Scene::FindWithTag("ParlamaManager"))
        if (auto* m = o->GetComponent<ParlamaManager>()) return m;
    return Scene::FindComponent<ParlamaManager>();
}

void ParlamaManager::Start() {
    DisabledOzellikler = Prefs::GetInt("parlamalarDisabled", 0);
    // Rebuilt in table order, because the upgrade level is used directly as the index into cycles.
    cycles.clear();
    for (const parlama& p : PresentationContent::Get().parlamalar) {
        Cycle c;
        c.p = p;
        c.current = p.taban;
        c.lit = p.yaniyor;
        cycles.push_back(c);
    }
}

// Moves each level through dim, rising, bright and falling. All pieces of one level read the same
// cycle and therefore pulse together.
void ParlamaManager::Update() {
    if (DisabledOzellikler == 1) return;
    if (++updatesayac < 2) return;
    updatesayac = 0;
    // Every second call does the work of two: at 0.02 s per frame it advances 0.04 s. This takes
    // the frame time to be about even.
    float dt = Time::deltaTime() * 2;
    // Lower levels have no pulse; Brightness returns 0 for them.
    for (std::size_t i = 6; i < cycles.size(); ++i) {
        Cycle& c = cycles[i];
        c.simdiSure += dt;
        switch (c.state) {
            case 0:
                c.current = c.p.taban;
                if (c.simdiSure > c.p.sonukSure) c.lit = false, c.simdiSure = 0, c.state = 1;
                break;
            // lit tells where the transition comes from: false means rising towards tavan, true
            // means falling back to taban. It is set when a holding phase ends and picks the next
            // holding phase here.
            case 1:
                if (c.simdiSure > c.p.gecisSure) {
                    c.state = c.lit ? 0 : 2;
                    c.simdiSure = 0;
                } else {
                    float a = c.lit ? c.p.tavan : c.p.taban;
                    float b = c.lit ? c.p.taban : c.p.tavan;
                    // Rising from 0.2 to 1.0 over 2 s, the value after 0.5 s is 0.2 + 0.8 * 0.25 =
                    // 0.4. The lower bound on the duration avoids a division by zero.
                    c.current = a + (b - a) * std::clamp(c.simdiSure / std::max(c.p.gecisSure, 1e-4f), 0.0f, 1.0f);
                }
                break;
            default:
                c.current = c.p.tavan;
                if (c.simdiSure > c.p.yanikSure) c.lit = true, c.simdiSure = 0, c.state = 1;
                break;
        }
    }
}

float ParlamaManager::Brightness(int level) const {
    if (level < 6 || level >= static_cast<int>(cycles.size())) return 0;
    return cycles[static_cast<std::size_t>(level)].current;
}

// Reads the table's fixed flag and not the cycle's changing lit, so the answer stays the same
// through the pulse.
bool ParlamaManager::Glows(int level) const {
    return level >= 0 && level < static_cast<int>(cycles.size()) && cycles[static_cast<std::size_t>(level)].p.yaniyor;
}

// One of three grounds is enough; effecton 0 switches the last one off. With effecton 3 a level 3
// item passes here and may show sparks, yet Update keeps its glow at 0 because that needs level 6.
bool ItemArtiOzellikleri::GlowRule() const {
    return yaniyorMu || (isUniqueAndShining && itemArti > 5) || (effecton > 0 && itemArti >= effecton);
}

// Call it after itemArti, ElementalBonus, itemClass and the unique flag are set, since it reads
// them all. yaniyorMu is stored even when effects are suppressed, so armour can still glow without
// sparks.
void ItemArtiOzellikleri::setItem(bool dontShowEffects) {
    ParlamaManager* pm = ParlamaManager::Find();
    yaniyorMu = pm && pm->Glows(itemArti);
    // Switched off before the early return, so a piece that changes its item shows none of the old
    // effects.
    for (auto& h : elementEffects)
        if (SceneObject* o = h.Get()) o->SetActive(false);
    if (dontShowEffects || !GlowRule()) return;
    // Elemental sparks: fire, ice, lightning, poison; weakened by the item class.
    static const Color kElement[4] = {{1, 0.4f, 0.1f, 0.9f}, {0.5f, 0.85f, 1, 0.9f}, {1, 1, 0.4f, 0.9f}, {0.4f, 1, 0.3f, 0.9f}};
    for (int k = 0; k < 2; ++k) {
        int code = ElementalBonus[k];
        if (code < 1 || code > 4) continue;
        // If only the second bonus is valid, the first entry is left as an empty handle.
        if (elementEffects.size() <= static_cast<std::size_t>(k)) elementEffects.resize(static_cast<std::size_t>(k) + 1);
        SceneObject* fx = elementEffects[static_cast<std::size_t>(k)].Get();
        if (!fx) {
            fx = &SceneObject::Create("element", &transform());
            fx->AddComponent<ParticleSystem>();
            fx->AddComponent<Renderer>().mesh = "Quad";
            fx->GetComponent<Renderer>()->SetEnabled(false);  // the particles draw it
            elementEffects[static_cast<std::size_t>(k)] = fx;
        }
        Color c = kElement[code - 1];
        // Class 2 gives 0.9 * 0.7 = 0.63; from class 6 on the factor stays at 0.2, so the sparks
        // fade but do not vanish.
        c.a *= std::clamp(1.0f - 0.15f * static_cast<float>(itemClass), 0.2f, 1.0f);
        fx->GetComponent<Renderer>()->material().SetColorMain(c);
        fx->SetActive(true);
    }
}

// Works on every fifth call, so the visible glow trails the cycle by a few frames.
void ItemArtiOzellikleri::Update() {
    if (++updatesayac < 5) return;
    updatesayac = 0;
    ParlamaManager* pm = ParlamaManager::Find();
    Renderer* r = GetComponent<Renderer>();
    if (!r) return;
    float glow = 0;
    if (pm && pm->DisabledOzellikler != 1 && GlowRule() && itemArti >= 6) glow = pm->Brightness(itemArti);
    Material& m = r->material();
    Color base = m.GetColor("_BaseColor");
    m.SetFloat("_Brightness", glow);
    m.SetFloat("_Glow", glow);
    // With glow 0 the stored base colour is put back, which also undoes an earlier tint.
    m.SetColorMain(glow > 0 ? Tint(base, itemArti) : base);
}

// ---- the slots ----

SceneObject* CharacterModel(Player& p) {
    // A nation of 0 also leads to "Human". Only direct children are searched, and null means the
    // model is not there.
    const char* name = p.nation.Get() == 2 ? "Vazez" : "Human";
    for (Transform* t : p.transform().children())
        if (t->sceneObject().name() == name) return &t->sceneObject();
    return nullptr;
}

// Finds the mount or creates it when the table knows the name, so asking for one can change the
// scene. Null is left for a missing model or a name in neither place.
SceneObject* MountPoint(Player& p, const std::string& name) {
    SceneObject* model = CharacterModel(p);
    if (!model) return nullptr;
    // Mount points stand where the placeholder body has them; the model's own keep a place of their own.
    const auto& mounts = PresentationContent::Get().mounts;
    auto it = mounts.find(name);
    for (Transform* t : model->transform().children())
        if (t->sceneObject().name() == name) {
            // A position of exactly zero is taken as not placed yet.
            if (it != mounts.end() && t->localPosition() == Vector3::zero) t->SetLocalPosition(it->second);
            return &t->sceneObject();
        }
    if (it == mounts.end()) return nullptr;
    SceneObject& m = SceneObject::Create(name, &model->transform());
    m.transform().SetLocalPosition(it->second);
    return &m;
}

// The code feeds the WEAPONTYPE parameter, the string the clip names in CastStart. A kind not
// listed gives 6 and "OTHER"; a BOW gives 1, or 2 as a crossbow.
int WeaponTypeOf(const std::string& kind, bool crossBow, std::string* typeString) {
    if (typeString) *typeString = kind;
    if (kind == "BOW") return crossBow ? 2 : 1;
    if (kind == "DAGGER") return 0;
    if (kind == "SWORD") return 3;
    if (kind == "SCYTHE") return 4;
    if (kind == "HAMMER") return 5;
    if (kind == "STAFF") return 7;
    if (kind == "AXE") return 8;
    if (typeString) *typeString = "OTHER";
    return 6;
}

namespace {

AllMeshVisible* RegistryOf(SceneObject& model) {
    if (auto* a = model.GetComponent<AllMeshVisible>()) return a;
    auto& a = model.AddComponent<AllMeshVisible>();
    a.rootBone = &model;
    return &a;
}

void ClearMount(SceneObject* mount, bool all) {
    if (!mount) return;
    // A copy of the list, because destroying children can change the original during the loop.
    auto kids = mount->transform().children();
    for (Transform* t : kids) {
        // Already on its way out; counting it would leave the piece still shown in place.
        if (t->sceneObject().IsDestroyRequested()) continue;
        Scene::Destroy(t->sceneObject());
        if (!all) break;
    }
}

void ShowArmour(EquipmentManager* pool, AllMeshVisible& reg, SceneObject& model, const std::string& category,
                const std::string& id, int arti) {
    if (!pool) return;
    // The name is the id the piece was built with, so it goes back to the right pool list even if
    // class or nation has changed since.
    if (SceneObject* old = reg.RemoveArmor(category)) pool->ReturnEquipment(old->name(), old, false);
    SceneObject* piece = pool->GetEquipment(id, reg.rootBone.Get(), &model);
    reg.AddArmor(category, piece);
    if (!piece) return;
    if (auto* glow = piece->GetComponent<ItemArtiOzellikleri>()) {
        // A pooled piece still carries the level of its last wearer, so 0 has to be written for
        // stock pieces too.
        glow->itemArti = arti;
        glow->setItem(true);
    }
}

}  // namespace

// Shows the current content of one slot, replacing what was there. It can be called again for the
// same slot and does nothing while the model or the slot's description is missing. Weapons are
// rebuilt each time, clothing is exchanged through the pool.
void RefreshLocation(Player& p, int index, bool isServerSec) {
    (void)isServerSec;
    if (index < 0 || static_cast<std::size_t>(index) >= p.equipmentInfo.size() ||
        static_cast<std::size_t>(index) >= p.equipment.size())
        return;
    auto* anim = p.GetComponent<CharacterAnimation>();
    // -1 means not read yet; the preference is read once per character and a later change is not
    // picked up.
    if (anim && anim->wingsDisabled == -1) anim->wingsDisabled = Prefs::GetInt("DisableWings", 0);
    const EquipmentInfo& e = p.equipmentInfo[static_cast<std::size_t>(index)];
    if ((index == 14 && anim && anim->wingsDisabled == 1) || e.requiredCategory.empty()) return;
    SceneObject* model = CharacterModel(p);
    if (!model) return;
    AllMeshVisible& reg = *RegistryOf(*model);
    EquipmentManager* pool = EquipmentManager::Find();
    const ItemSlot& s = p.equipment[static_cast<std::size_t>(index)];
    const std::string nation = std::to_string(p.nation.Get() == 2 ? 2 : 1);
    try {
        const char* mountName = index == 6 ? "SilahR" : index == 8 ? "SilahL" : index == 14 ? "Kanat" : index == 15 ? "Sapka"
                              : index == 17 ? "PremiumR" : index == 19 ? "PremiumL" : nullptr;
        SceneObject* mount = mountName ? MountPoint(p, mountName) : nullptr;
        // Counted before the clearing, which removes a single piece. Three or more mean that
        // pieces have piled up, and the weapon branch then wipes the mount.
        std::size_t before = mount ? mount->transform().children().size() : 0;
        ClearMount(mount, false);
        if (s.amount < 1) {
            // Both hands must be empty: a bow held in slot 8 alone keeps its weapon type.
            bool noWeapon = p.equipment.size() > 8 && p.equipment[6].amount == 0 && p.equipment[8].amount == 0;
            if (noWeapon && anim) {
                anim->weaponType = -1;
                if (anim->animator) anim->animator->SetInteger("WEAPONTYPE", -1);
            }
            if (e.giysi) {
                if (auto* snd = SoundManager::Find()) snd->lootCal(false);
                // For a human mage this builds "Mage_stock_ArmorM_1", the form TemplateFor takes
                // apart.
                ShowArmour(pool, reg, *model, e.requiredCategory, p.className + "_stock_" + e.requiredCategory + "_" + nation, 0);
            }
            return;
        }
        const auto* d = dynamic_cast<const EquipmentItem*>(&s.item.data());
        // Caught below and logged, so one bad item does not stop the refresh of the other slots.
        if (!d) throw std::runtime_error("not an equipment item: " + s.item.name());
        if (d->modelPrefab.empty()) return;
        bool weaponLike = d->ItemType == "silah" || d->ItemType == "WeaponBow" || d->ItemType == "mattock" ||
                          d->ItemType.rfind("kalkan", 0) == 0;
        if (weaponLike) {
            if (!mount) return;
            if (before >= 3) ClearMount(mount, true);
            const auto& content = PresentationContent::Get();
            const PieceShape* shape = content.PieceFor(d->ItemType);
            std::string modelName = d->name == "gift_turkishFlag" && p.className == "Rogue" && !d->modelPrefab_assasin.empty()
                                        ? d->modelPrefab_assasin : d->modelPrefab;
            SceneObject& w = SceneObject::Create(modelName, &mount->transform());
            w.SetLayer(kPieceLayer);
            auto& r = w.AddComponent<Renderer>();
            r.mesh = shape ? shape->mesh : "Cube";
            Color c = content.Family(d->ItemKind.empty() ? "OTHER" : d->ItemKind);
            r.material().SetColorMain(c);
            r.material().SetColor("_BaseColor", c);
            if (shape) {
                w.transform().SetLocalPosition(shape->offset);
                w.transform().SetLocalScale(shape->size);
            }
            auto& glow = w.AddComponent<ItemArtiOzellikleri>();
            // Leaves before the weapon type is written, so a cosmetic piece does not change the
            // fighting stance.
            if (d->kozmetik) return;
            if (anim) {
                anim->weaponType = WeaponTypeOf(d->ItemKind, d->isCrossBow, &anim->WeaponTypeString);
                if (anim->animator) anim->animator->SetInteger("WEAPONTYPE", anim->weaponType);
            }
            if (auto* snd = SoundManager::Find()) snd->lootCal(true);
            glow.itemArti = s.item.arti;
            glow.ElementalBonus[0] = s.item.effect1;
            glow.ElementalBonus[1] = s.item.effect2;
            glow.isUniqueAndShining = d->isUnique;
            glow.itemClass = d->ItemClass;
            // Last, because the sparks depend on the fields filled in above.
            glow.setItem(false);
            return;
        }
        if (d->ItemType == "taki") return;
        std::string mesh = d->name;
        // Training clothes share one mesh name per class and level: a mage's piece of itemLevel
        // "5" becomes "ka_mage_5", and "ka_mage_5_1" once the human nation is added.
        if (mesh.find("training") != std::string::npos)
            mesh = std::string(p.className == "Warrior" ? "ka_war" : p.className == "Mage" ? "ka_mage" : p.className == "Priest" ? "ka_pri" : "ka_tu") +
                   "_" + d->itemLevel;
        ShowArmour(pool, reg, *model, e.requiredCategory, mesh + "_" + nation, s.item.arti);
    } catch (const std::exception& ex) {
        Log::Error("HATAAAAA: " + std::string(ex.what()));
    }
}

// Returns true once the clan signs have been dealt with and false while the caller should try
// again, as for a player without a clan or a clan whose data is not there.
bool ClanKollukSet(Player& p) {
    auto* anim = p.GetComponent<CharacterAnimation>();
    const std::string& clan = p.guildName.Get();
    if (clan.empty() || (anim && anim->clanKollukSetted)) return anim && anim->clanKollukSetted;
    ClanManager* cm = ClanManager::Find();
    if (!cm) return false;
    auto it = cm->Clans.find(clan);
    if (it == cm->Clans.end()) {
        // Passes the unknown name on and gives up for now; LateUpdate comes back 2 s later.
        cm->clanEkle(clan);
        return false;
    }
    // Set before anything is drawn, so an unknown grade or a missing mount does not lead to
    // endless retries.
    if (anim) anim->clanKollukSetted = true;
    const ClanGrades& g = it->second;
    // The grade comes from the web: only grades the symbol table has are shown.
    static const Color kGrades[] = {{0.6f, 0.6f, 0.6f, 1}, {0.8f, 0.5f, 0.2f, 1}, {0.75f, 0.75f, 0.8f, 1},
                                    {1, 0.84f, 0, 1}, {0.3f, 0.9f, 1, 1}, {0.9f, 0.3f, 1, 1}};
    auto grade = ClanWeb::Decimal(g.grade);
    // Six colours allow grades 0 to 5. Text that is no number gives an empty result and ends in
    // the warning.
    if (grade && *grade >= 0 && *grade < static_cast<int>(std::size(kGrades))) {
        if (SceneObject* gradePos = MountPoint(p, "Grade")) {
            ClearMount(gradePos, true);
            SceneObject& sym = SceneObject::Create("symbol_" + std::to_string(*grade), &gradePos->transform());
            auto& r = sym.AddComponent<Renderer>();
            r.mesh = "Sphere";
            r.material().SetColorMain(kGrades[*grade]);
            sym.transform().SetLocalScale({0.28f, 0.28f, 0.08f});
        }
    } else {
        Log::Warning("clan " + clan + " has a grade outside the symbol table: " + g.grade);
    }
    if (g.pelerin.PelerinVar || p.GM.Get() == 2 || p.King.Get() == 1) {
        if (SceneObject* pelerin = MountPoint(p, "Pelerin")) {
            ClearMount(pelerin, true);
            SceneObject& cape = SceneObject::Create("CapesTwoSided", &pelerin->transform());
            SceneObject& side = SceneObject::Create(p.nation.Get() == 2 ? "Cape2" : "Cape1", &cape.transform());
            auto& r = side.AddComponent<Renderer>();
            r.mesh = "Cube";
            // Gold for GM 2 or King 1 takes precedence over the clan's own colour, and those two
            // get a cape even if the clan has none.
            Color c = (p.GM.Get() == 2 || p.King.Get() == 1) ? Color{0.85f, 0.7f, 0.1f, 1} : g.pelerin.PelerinColor;
            r.material().SetColorMain(c);
            side.transform().SetLocalPosition({0, -0.45f, 0});
            side.transform().SetLocalScale({0.9f, 1.1f, 0.06f});
        }
    }
    return true;
}

void RegisterEquipmentComponents() {
    // Both types are registered together, so the first name answers for the pair.
    if (Scene::IsRegistered("EquipmentManager")) return;
    Scene::RegisterComponent<EquipmentManager>("EquipmentManager");
    Scene::RegisterComponent<ParlamaManager>("ParlamaManager");
}
