/*
 * Loads skill definitions from JSON assets and carries out the casts of each skill type. The first
 * call of dict() parses the assets, keys them by name hash and turns names into pointers; later
 * calls return the same registry until it is reset. A cast is split in three: CheckTarget may
 * replace the caster's target, CheckDistance fills in a destination, and Apply deals damage,
 * heals, gives buffs or orders projectiles. For targeted skills these steps hand results on
 * through the caster's target, so their order matters. Area skills search around a centre instead.
 * Definitions hold no state of a running cast.
 */
#include "entities/scriptable_skill.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "entities/entity.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "foundation/definition_json.h"
#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "foundation/text_replace.h"
#include "foundation/utils.h"
#include "net/network_identity.h"
#include "platform/assets/assets.h"
#include "platform/engine/arith.h"
#include "platform/engine/log.h"
#include "platform/engine/numbers.h"
#include "platform/engine/random.h"

namespace {

// Must name the same types as the branches in FromJson. This list decides which assets dict() asks
// for, so a type added only there would not be loaded into the registry.
const AssetTypes kSkillTypes{"AreaBuffSkill",   "PartyBuffSkill",    "TargetBuffSkill",
                             "AreaHealSkill",   "TargetHealSkill",   "AreaDamageSkill",
                             "TargetDamageSkill", "TargetProjectileSkill", "CommandSkill"};

// Owns the definitions and the index over them. The index holds bare pointers into owned. A null
// cache means not built yet, which differs from a built registry without entries.
struct SkillState {
    std::vector<std::unique_ptr<ScriptableSkill>> owned;
    std::unique_ptr<std::unordered_map<int32_t, const ScriptableSkill*>> cache;
};

// Created on first use, so a call made while other globals are still being set up finds it ready.
SkillState& State() {
    static SkillState s;
    return s;
}

// Straight distance between two entities (the colliders' closest distance
// once the physics stand-in offers it).
float DistanceBetween(const Entity& a, const Entity& b) { return Vector3::Distance(a.position(), b.position()); }

// Passes null through, so a caller can hand in a target it has not tested.
Player* AsPlayer(Entity* e) { return e ? e->As<Player>() : nullptr; }

// Null counts as not alive, which lets callers skip a separate null test.
bool Alive(const Entity* e) { return e && e->health() > 0; }

// A player without scripts counts as NOPVP, and EnemyByMode then sees no enemy for it.
PVPTYPE ModeOf(const Player& p) { return p.scripts ? p.scripts->pvpType() : PVPTYPE::NOPVP; }

// Two parties are the same when their first member is the same. A player without a party matches
// nobody, not even another player without one, so in PARTY mode two such players are enemies.
bool SameParty(const Player& a, const Player& b) {
    return !a.PartyMembers().empty() && !b.PartyMembers().empty() && a.PartyMembers().front() == b.PartyMembers().front();
}

// The PvP-mode enemy rule between two players.
bool EnemyByMode(const Player& caster, const Player& t) {
    // Only the caster's mode counts, the other player's is not asked. The answer can therefore
    // differ by direction: a caster in EVERYONE mode sees an enemy in a NOPVP player, who sees
    // none in return.
    switch (ModeOf(caster)) {
        case PVPTYPE::NATION: return t.nation.Get() != caster.nation.Get();
        case PVPTYPE::PARTY: return !SameParty(caster, t);
        case PVPTYPE::CLAN: return t.guildName.Get() != caster.guildName.Get();
        case PVPTYPE::EVERYONE: return true;
        case PVPTYPE::NOPVP: return false;
    }
    // Reached by a mode that none of the cases name; it is treated as no enemy.
    return false;
}

// Compares the exact runtime classes. An object of a class derived from the other's class does not
// match, unlike with dynamic_cast.
bool SameClass(const Entity& a, const Entity& b) { return typeid(a) == typeid(b); }

// For skills that need player data. Throws for another kind of caster; the callers do this first,
// before they change anything.
Player& RequirePlayer(Entity& caster, const std::string& skill) {
    auto* p = dynamic_cast<Player*>(&caster);
    if (!p) throw std::logic_error(skill + " needs a player caster");
    return *p;
}

// The Skill is made from the definition alone, so the level of the cast is not handed on. The
// callers here all pass a coefficient of 1.
void DamageCall(const ScriptableSkill& skill, Entity& caster, Entity& receiver, float coefficient) {
    caster.DealDamageAt(receiver, &caster, Skill(skill), coefficient);
}

// The buff carries the caster's name and not a pointer to it, so the caster need not outlive the
// buff.
void GiveBuff(const BuffSkill& def, int32_t level, Entity& caster, Entity& receiver) {
    receiver.AddOrRefreshBuff(Buff(def, level, caster.entityName()));
}

// Points the destination at the caster's target, or at the caster when it
// has none; returns the target.
Entity* AimAtTarget(Entity& caster, Vector3& destination) {
    // The destination is written in both cases, so a caller may read it even when the result is
    // null.
    Entity* t = caster.target();
    destination = t ? t->position() : caster.position();
    return t;
}

// Aims at the target and tells whether it stands within the range.
bool TargetWithin(Entity& caster, float range, Vector3& destination) {
    // Without a target the result is false, yet the destination has been set to the caster's own
    // position. A distance equal to the range still counts as within.
    Entity* t = AimAtTarget(caster, destination);
    return t && DistanceBetween(caster, *t) <= range;
}

// Makes the receiver the caster's target; a cast needs it alive.
bool RetargetAlive(Entity& caster, Entity* receiver) {
    // A null receiver clears the caster's target and gives false. The target is read back after
    // setting, so the answer is about what the caster really holds.
    caster.SetTarget(receiver);
    return Alive(caster.target());
}

// Without an OverlapSphere hook the scan finds nobody, and area skills then reach no one, the
// caster included. Entries may be null, so callers test each.
std::vector<Entity*> AreaScan(Vector3 centre, float radius) {
    const auto& hooks = EntityHooks::Current();
    if (!hooks.OverlapSphere) return {};
    return hooks.OverlapSphere(centre, radius, "");
}

// An empty effect id means the skill has no end effect. On the server the call goes out once for
// each observing connection; an object nobody observes sends nothing.
void StandardSpawnEffect(const std::string& effectId, Entity& target) {
    if (effectId.empty()) return;
    const NetworkIdentity* id = target.GetComponent<NetworkIdentity>();
    // Without a network identity, or off the server, there are no observers to walk through, so
    // one call is made without a connection.
    if (!id || !id->isServer()) {
        target.TargetCastEndEffect(nullptr, effectId);
        return;
    }
    for (const auto& [cid, conn] : id->observers()) target.TargetCastEndEffect(conn, effectId);
}

}  // namespace

// --- registry ---

struct SkillRegistryBuilder {
    // Works in local containers and hands them to the state at the very end. An exception on the
    // way leaves the cache unset, so the next dict() call starts from the beginning.
    static void Build(const std::vector<Asset>& assets, SkillState& s) {
        std::vector<std::unique_ptr<ScriptableSkill>> parsed;
        std::unordered_map<std::string, ScriptableSkill*> byName;
        auto registry = std::make_unique<std::unordered_map<int32_t, const ScriptableSkill*>>();
        for (const Asset& a : assets) {
            std::unique_ptr<ScriptableSkill> def;
            try {
                def = ScriptableSkill::FromJson(nlohmann::json::parse(a.text));
            } catch (const std::exception& e) {
                // Adds the asset's name and path to the error, since a parse error alone would not
                // tell which of many files is broken.
                throw std::runtime_error("skill definition " + a.name + " (" + a.sourcePath + "): " + e.what());
            }
            // The asset's name wins over a "name" in the JSON. It must be set before the hash is
            // taken, and before Link, which uses it in error texts.
            def->name = a.name;
            // The registry is keyed by hash only, so two names with one hash could not both be
            // found. Two assets of the same name end here too, as their hashes are equal.
            if (!registry->emplace(Extensions::GetStableHashCode(def->name), def.get()).second)
                throw std::runtime_error("two skill definitions hash alike: " + def->name);
            byName[def->name] = def.get();
            parsed.push_back(std::move(def));
        }
        // Waits until everything is parsed, so a definition may refer to one that comes later in
        // the list. If A names B as its predecessor and B is parsed second, byName holds both by
        // now.
        for (auto& d : parsed) d->Link(byName);
        // Moving a unique_ptr does not move the object behind it, so the pointers in the registry
        // and those set by Link stay valid.
        for (auto& d : parsed) s.owned.push_back(std::move(d));
        s.cache = std::move(registry);
    }
};

// Loads on the first call and can throw then. The reference holds until ResetForTests drops the
// map; the definitions themselves live on.
const std::unordered_map<int32_t, const ScriptableSkill*>& ScriptableSkill::dict() {
    auto& s = State();
    if (s.cache) return *s.cache;
    std::optional<std::vector<Asset>> assets = BundleManager::LoadAllAssets(kSkillTypes, "skills");
    // The fallback is used only when the bundles give no result at all. A result that is present
    // but empty is taken as it is and builds an empty registry.
    if (!assets) assets = Resources::LoadAll(kSkillTypes);
    SkillRegistryBuilder::Build(*assets, s);
    return *s.cache;
}

// An unknown hash throws instead of giving null, so callers get a usable reference without a test.
// The first lookup may trigger the loading.
const ScriptableSkill& ScriptableSkill::Get(int32_t hash) {
    const auto& d = dict();
    auto it = d.find(hash);
    if (it == d.end()) throw std::out_of_range("no skill definition with hash " + std::to_string(hash));
    return *it->second;
}

const ScriptableSkill& ScriptableSkill::Get(const std::string& name) { return Get(Extensions::GetStableHashCode(name)); }

// Drops the index only. The definitions stay in owned, so references handed out earlier remain
// valid, and the next dict() call adds a new set beside the old one.
void ScriptableSkill::ResetForTests() { State().cache.reset(); }

// Picks the class by "type", then lets that class read its own fields. References to other skills
// are still plain names in the result; their pointers need a later Link call with all definitions
// at hand.
std::unique_ptr<ScriptableSkill> ScriptableSkill::FromJson(const nlohmann::json& j) {
    std::string type = j.value("type", std::string());
    std::unique_ptr<ScriptableSkill> def;
    if (type == "AreaBuffSkill") def = std::make_unique<AreaBuffSkill>();
    else if (type == "PartyBuffSkill") def = std::make_unique<PartyBuffSkill>();
    else if (type == "TargetBuffSkill") def = std::make_unique<TargetBuffSkill>();
    else if (type == "AreaHealSkill") def = std::make_unique<AreaHealSkill>();
    else if (type == "TargetHealSkill") def = std::make_unique<TargetHealSkill>();
    else if (type == "AreaDamageSkill") def = std::make_unique<AreaDamageSkill>();
    else if (type == "TargetDamageSkill") def = std::make_unique<TargetDamageSkill>();
    else if (type == "TargetProjectileSkill") def = std::make_unique<TargetProjectileSkill>();
    else if (type == "CommandSkill") def = std::make_unique<CommandSkill>();
    else throw std::runtime_error("unknown skill definition type \"" + type + "\"");
    def->Read(j);
    // Gives a definition parsed on its own a name. For those loaded by the registry, the asset's
    // name replaces it afterwards.
    if (j.contains("name") && j["name"].is_string()) def->name = j["name"].get<std::string>();
    return def;
}

// Looks the item up by name on each call, so loading skills does not need the items to be loaded
// first. Null means that no item is required.
const ScriptableItem* ScriptableSkill::requiredItem() const {
    if (requiredItemName_.empty()) return nullptr;
    return &ScriptableItem::GetItem(requiredItemName_);
}

// Each derived Read calls its base first, so a field added here reaches all skill types. The
// predecessor and the required item are kept as names, because the objects may not exist yet.
void ScriptableSkill::Read(const nlohmann::json& j) {
    ReadField(j, "TreeIndex", TreeIndex);
    ReadField(j, "TreeName", TreeName);
    ReadField(j, "isPassive", isPassive);
    ReadField(j, "dontDelayHPMPRegen", dontDelayHPMPRegen);
    ReadField(j, "followupDefaultAttack", followupDefaultAttack);
    ReadField(j, "toolTip", toolTip);
    ReadField(j, "image", image);
    ReadField(j, "learnDefault", learnDefault);
    ReadField(j, "showCastBar", showCastBar);
    ReadField(j, "cancelCastIfTargetDied", cancelCastIfTargetDied);
    ReadField(j, "CanWalk", CanWalk);
    ReadField(j, "dontStopWhenUsing", dontStopWhenUsing);
    ReadField(j, "OnlyUseOwn", OnlyUseOwn);
    ReadField(j, "DontFollowIfFar", DontFollowIfFar);
    ReadField(j, "ToggleSkill", ToggleSkill);
    ReadField(j, "UseWithOutWait", UseWithOutWait);
    ReadField(j, "AddCooldownEvenWithoutWait", AddCooldownEvenWithoutWait);
    ReadField(j, "predecessor", predecessorName_);
    ReadField(j, "requiresWeapon", requiresWeapon);
    ReadField(j, "requiredLevel", requiredLevel);
    ReadField(j, "requiredItem", requiredItemName_);
    ReadField(j, "RequiredItemCount", RequiredItemCount);
    ReadField(j, "maxLevel", maxLevel);
    ReadField(j, "manaCosts", manaCosts);
    ReadField(j, "castTime", castTime);
    ReadField(j, "damageTime", damageTime);
    ReadField(j, "cooldown", cooldown);
    ReadField(j, "castRange", castRange);
    ReadField(j, "SkillCastSFXID", SkillCastSFXID);
    ReadField(j, "skillEndSFXID", skillEndSFXID);
    ReadField(j, "skillAnimation", skillAnimation);
    ReadField(j, "EkCarpan", EkCarpan);
    ReadField(j, "isDependedHealthAmount", isDependedHealthAmount);
    ReadField(j, "CoefficientByLostHealth", CoefficientByLostHealth);
    ReadField(j, "ARROW", ARROW);
    ReadField(j, "SyncRotationBeforeUse", SyncRotationBeforeUse);
    ReadField(j, "SkillMagicType", SkillMagicType);
}

// An empty name leaves the predecessor as it is. A name that is not in the map throws, so a
// misspelt reference stops the loading instead of showing up later in play.
void ScriptableSkill::Link(const std::unordered_map<std::string, ScriptableSkill*>& byName) {
    if (predecessorName_.empty()) return;
    auto it = byName.find(predecessorName_);
    if (it == byName.end()) throw std::runtime_error(name + ": unknown predecessor " + predecessorName_);
    predecessor = it->second;
}

// Shared by skills that refer to a buff. An empty name is allowed and gives null; owner serves
// only the error text.
const BuffSkill* ScriptableSkill::LinkBuff(const std::unordered_map<std::string, ScriptableSkill*>& byName,
                                           const std::string& buffName, const std::string& owner) {
    if (buffName.empty()) return nullptr;
    auto it = byName.find(buffName);
    // An unknown name and a skill of another kind both end as null here and share one error. Types
    // derived from BuffSkill, such as TargetBuffSkill, pass the cast.
    auto* b = it == byName.end() ? nullptr : dynamic_cast<const BuffSkill*>(it->second);
    if (!b) throw std::runtime_error(owner + ": " + buffName + " is no buff skill definition");
    return b;
}

// Fills the placeholders one after another in a copy of the text, so the definition's own toolTip
// is not changed and can be used again for another level.
std::string ScriptableSkill::ToolTip(int32_t level, bool showRequirements) const {
    std::string t = ReplaceAll(toolTip, "{NAME}", name);
    // The shown level is at least 1, so level 0 reads as 1. The values below are asked for with
    // the level as passed in.
    t = ReplaceAll(t, "{LEVEL}", std::to_string(std::max(1, level)));
    t = ReplaceAll(t, "{CASTTIME}", Utils::PrettySeconds(castTime.Get(level)));
    t = ReplaceAll(t, "{COOLDOWN}", Utils::PrettySeconds(cooldown.Get(level)));
    t = ReplaceAll(t, "{CASTRANGE}", Numbers::FormatCommaFloat(castRange.Get(level)));
    t = ReplaceAll(t, "{MANACOSTS}", std::to_string(manaCosts.Get(level)));
    if (showRequirements) {
        // Shows the requirement of the first level, whatever level the rest of the text describes.
        t += "\n<b><i>Required Level: " + std::to_string(requiredLevel.Get(1)) + "</i></b>\n";
        if (predecessor) t += "<b><i>Required Skill: " + predecessor->name + " </i></b>\n";
    }
    return t;
}

// --- buff skills ---

void BuffSkill::Read(const nlohmann::json& j) {
    ScriptableSkill::Read(j);
    ReadField(j, "BuffType", BuffType);
    ReadField(j, "buffTime", buffTime);
    ReadField(j, "buffsHealthMax", buffsHealthMax);
    ReadField(j, "buffsManaMax", buffsManaMax);
    ReadField(j, "buffsDamage", buffsDamage);
    ReadField(j, "buffsDefense", buffsDefense);
    ReadField(j, "buffsSpeed", buffsSpeed);
    ReadField(j, "buffsHealthMaxPercent", buffsHealthMaxPercent);
    ReadField(j, "buffsManaMaxPercent", buffsManaMaxPercent);
    ReadField(j, "buffsDamagePercent", buffsDamagePercent);
    ReadField(j, "buffsDefensePercent", buffsDefensePercent);
    ReadField(j, "buffsSpeedPercent", buffsSpeedPercent);
    ReadField(j, "buffsHealthPercentPerSecond", buffsHealthPercentPerSecond);
    ReadField(j, "buffsManaPercentPerSecond", buffsManaPercentPerSecond);
    ReadField(j, "buffsHealthPerSecond", buffsHealthPerSecond);
    ReadField(j, "buffsManaPerSecond", buffsManaPerSecond);
    ReadField(j, "GiveDamageEverySecond", GiveDamageEverySecond);
    ReadField(j, "EverySecondDamageCoef", EverySecondDamageCoef);
    ReadField(j, "buffSize", buffSize);
    ReadField(j, "buffHealthAdd", buffHealthAdd);
    ReadField(j, "buffManaAdd", buffManaAdd);
    ReadField(j, "buffStrPoint", buffStrPoint);
    ReadField(j, "buffHpPoint", buffHpPoint);
    ReadField(j, "buffDexPoint", buffDexPoint);
    ReadField(j, "buffIntPoint", buffIntPoint);
    ReadField(j, "buffMpPoint", buffMpPoint);
    ReadField(j, "buffsExpRateAdd", buffsExpRateAdd);
    ReadField(j, "buffsDropRateAdd", buffsDropRateAdd);
    ReadField(j, "buffsCoinRateAdd", buffsCoinRateAdd);
    ReadField(j, "buffsNpRateAdd", buffsNpRateAdd);
    ReadField(j, "buffinVisible", buffinVisible);
    ReadField(j, "buffSeeInvisible", buffSeeInvisible);
    ReadField(j, "deBuff", deBuff);
    ReadField(j, "partyDeBuff", partyDeBuff);
    ReadField(j, "AvoidDeBuff", AvoidDeBuff);
    ReadField(j, "isDeleteBuff", isDeleteBuff);
    ReadField(j, "deleteBuffType", deleteBuffType);
    ReadField(j, "canStackable", canStackable);
    ReadField(j, "maxStack", maxStack);
    ReadField(j, "SetBuffInArea", SetBuffInArea);
    ReadField(j, "AreaBuffRange", AreaBuffRange);
    ReadField(j, "AreaBuff", areaBuffName_);
    ReadField(j, "AdditionalCommandSkill", AdditionalCommandSkill);
    ReadField(j, "DontDamageIfThereIsCommandSkill", DontDamageIfThereIsCommandSkill);
    ReadField(j, "isBlindSkill", isBlindSkill);
    ReadField(j, "buffFireResistance", buffFireResistance);
    ReadField(j, "buffIceResistance", buffIceResistance);
    ReadField(j, "buffLightResistance", buffLightResistance);
    ReadField(j, "buffPosionResistance", buffPosionResistance);
    ReadField(j, "buffFireResistancePercent", buffFireResistancePercent);
    ReadField(j, "buffIceResistancePercent", buffIceResistancePercent);
    ReadField(j, "buffLightResistancePercent", buffLightResistancePercent);
    ReadField(j, "buffPosionResistancePercent", buffPosionResistancePercent);
}

// The base resolves the predecessor first; an override that left out this call would leave it
// null.
void BuffSkill::Link(const std::unordered_map<std::string, ScriptableSkill*>& byName) {
    ScriptableSkill::Link(byName);
    AreaBuff = LinkBuff(byName, areaBuffName_, name);
}

// Works on the finished base text, so buff placeholders are filled in there as well, including any
// in the requirement lines added at its end.
std::string BuffSkill::ToolTip(int32_t level, bool showRequirements) const {
    std::string t = ScriptableSkill::ToolTip(level, showRequirements);
    t = ReplaceAll(t, "{BUFFTIME}", Utils::PrettySeconds(buffTime.Get(level)));
    t = ReplaceAll(t, "{BUFFSHEALTHMAX}", std::to_string(buffsHealthMax.Get(level)));
    t = ReplaceAll(t, "{BUFFSMANAMAX}", std::to_string(buffsManaMax.Get(level)));
    t = ReplaceAll(t, "{BUFFSDAMAGE}", std::to_string(buffsDamage.Get(level)));
    t = ReplaceAll(t, "{BUFFSDEFENSE}", std::to_string(buffsDefense.Get(level)));
    // The value is a fraction and the text wants a whole percentage: 0.05 a second becomes 5.
    t = ReplaceAll(t, "{BUFFSHEALTHPERCENTPERSECOND}",
                   std::to_string(Arith::RoundToInt(buffsHealthPercentPerSecond.Get(level) * 100.0f)));
    t = ReplaceAll(t, "{BUFFSMANAPERCENTPERSECOND}",
                   std::to_string(Arith::RoundToInt(buffsManaPercentPerSecond.Get(level) * 100.0f)));
    return t;
}

void BuffSkill::SpawnEffect(Entity& target) const { StandardSpawnEffect(skillEndSFXID, target); }

void BuffSkill::GiveBuffWithBonus(int32_t level, Entity& caster, Player& receiver) const {
    GiveBuff(*this, level, caster, receiver);
    // One positive bonus is enough to make the call, and then both values are passed on. With 50
    // health and 0 mana, the receiver is given 50 and 0.
    if (buffHealthAdd > 0 || buffManaAdd > 0) receiver.GiveHealthAndMana(buffHealthAdd, buffManaAdd);
}

void AreaBuffSkill::Read(const nlohmann::json& j) {
    BuffSkill::Read(j);
    ReadField(j, "AreaRange", AreaRange);
}

bool AreaBuffSkill::CheckTarget(Entity&) const { return true; }

// The caster's own position is the destination, so there is no distance to close before the cast.
bool AreaBuffSkill::CheckDistance(Entity& caster, int32_t, Vector3& destination) const {
    destination = caster.position();
    return true;
}

void AreaBuffSkill::Apply(Entity& caster, int32_t skillLevel, bool) const {
    Player& p = RequirePlayer(caster, name);
    // Inside inForgottenTemple the cast ends without any effect; no error is raised.
    if (p.inForgottenTemple) return;
    Vector3 pos = p.position();
    // With kummand set the area lies around the caster, otherwise around the chosen TargetArea.
    // Only x and z come from there, the height is the caster's: a caster at height 2 aiming at
    // (30, 0, 40) scans around (30, 2, 40).
    Vector3 centre = p.kummand.Get() ? pos : Vector3{p.TargetArea.x, pos.y, p.TargetArea.z};
    for (Entity* e : AreaScan(centre, AreaRange)) {
        // Receivers must be attackable, so this area buff goes to opponents and not to friends.
        // The zone test keeps out entities that stand at the same coordinates but in another
        // observer zone.
        if (!e || !p.CanAttack(*e) || e->ObserverZone() != p.ObserverZone() || !Alive(e)) continue;
        // Bosses are passed over here, whereas AreaDamageSkill still hits them.
        if (auto* m = dynamic_cast<Monster*>(e); m && (m->YakindanVurulsun || m->BOSS)) continue;
        GiveBuff(*this, skillLevel, caster, *e);
        SpawnEffect(*e);
    }
}

void PartyBuffSkill::Read(const nlohmann::json& j) {
    BuffSkill::Read(j);
    ReadField(j, "canBuffSelf", canBuffSelf);
    ReadField(j, "canBuffOthers", canBuffOthers);
    ReadField(j, "canBuffEnemies", canBuffEnemies);
}

// Chooses who should get the cast without changing the caster. A target of the same class is
// governed by canBuffOthers alone; canBuffEnemies matters only for another class. A player aiming
// at a monster without canBuffEnemies falls back to itself if canBuffSelf allows it, otherwise to
// null.
Entity* PartyBuffSkill::CorrectedTarget(Entity& caster) const {
    Entity* t = caster.target();
    if (t && t != &caster) {
        if (SameClass(*t, caster)) {
            if (canBuffOthers) return t;
        } else if (caster.CanAttack(*t) && canBuffEnemies) {
            return t;
        }
    }
    return canBuffSelf ? &caster : nullptr;
}

// Not a mere question: the corrected choice becomes the caster's target, and a null choice clears
// it. CheckDistance then measures to that new target.
bool PartyBuffSkill::CheckTarget(Entity& caster) const { return RetargetAlive(caster, CorrectedTarget(caster)); }

bool PartyBuffSkill::CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const {
    return TargetWithin(caster, castRange.Get(skillLevel), destination);
}

void PartyBuffSkill::Apply(Entity& caster, int32_t skillLevel, bool) const {
    Player& p = RequirePlayer(caster, name);
    // Receivers are gathered before anything is given, so buffs and damage start only after the
    // walk over the member names is done. The caster's current target plays no part.
    std::vector<Player*> receivers;
    if (p.InParty()) {
        // Members who are offline, dead or too far away are left out. The limit is the base cast
        // range, which does not change with the skill level.
        for (const std::string& n : p.PartyMembers())
            if (Player* m = Player::FindOnline(n); m && Alive(m) && DistanceBetween(p, *m) <= castRange.baseValue)
                receivers.push_back(m);
    } else {
        receivers.push_back(&p);
    }
    // The row itself is not read; its presence is one of the two conditions for the damage below.
    const SkillProperty* row = EntitySettings::Current().Skill(name);
    for (Player* m : receivers) {
        GiveBuffWithBonus(skillLevel, caster, *m);
        if (EkCarpan > 0 && row) DamageCall(*this, caster, *m, 1.0f);
        SpawnEffect(*m);
    }
}

void TargetBuffSkill::Read(const nlohmann::json& j) {
    BuffSkill::Read(j);
    ReadField(j, "canBuffSelf", canBuffSelf);
    ReadField(j, "canBuffOthers", canBuffOthers);
    ReadField(j, "canBuffEnemies", canBuffEnemies);
    ReadField(j, "ignoreOwnNation", ignoreOwnNation);
    ReadField(j, "canUseDeaths", canUseDeaths);
    ReadField(j, "isDependedByPerctangle", isDependedByPerctangle);
    ReadField(j, "Perctangle", Perctangle);
}

// The order of the tests decides. OnlyUseOwn turns an enemy player into the caster, canUseDeaths
// then keeps the target even if it is dead or null, and the remaining rules look at class and
// attackability. The early returns of the caster do not ask canBuffSelf; only the last line does.
Entity* TargetBuffSkill::CorrectedTarget(Entity& caster) const {
    Player& p = RequirePlayer(caster, name);
    Entity* t = p.target();
    Player* tp = AsPlayer(t);
    if (OnlyUseOwn && tp && EnemyByMode(p, *tp)) return &p;
    if (canUseDeaths) return t;
    // Without canBuffEnemies a monster or enemy player is replaced by the caster, so a helpful
    // buff cast with an opponent selected still lands on its user.
    if (!canBuffEnemies) {
        if (dynamic_cast<Monster*>(t)) return &p;
        if (tp && EnemyByMode(p, *tp)) return &p;
    }
    if (t && t != &p && ((SameClass(*t, p) && canBuffOthers) || (p.CanAttack(*t) && canBuffEnemies))) return t;
    return canBuffSelf ? &p : nullptr;
}

bool TargetBuffSkill::CheckTarget(Entity& caster) const {
    Player& p = RequirePlayer(caster, name);
    // A skill for the dead accepts only a player with health 0 and never replaces the target.
    // Another nation needs canBuffEnemies; the own nation passes unless ignoreOwnNation is set;
    // canBuffOthers is needed for both.
    if (canUseDeaths) {
        Entity* t = p.target();
        Player* tp = AsPlayer(t);
        if (t && t->health() == 0 && tp) {
            if (!canBuffOthers) return false;
            if (canBuffEnemies && tp->nation.Get() != p.nation.Get()) return true;
            if (ignoreOwnNation) return false;
            return tp->nation.Get() == p.nation.Get();
        }
        return false;
    }
    // With OnlyUseOwn the player's selection stays as it is, and Apply works out the real receiver
    // by itself. Otherwise the corrected choice replaces it, possibly with null.
    if (!OnlyUseOwn) p.SetTarget(CorrectedTarget(p));
    Entity* t = p.target();
    Player* tp = AsPlayer(t);
    if (ignoreOwnNation && tp) {
        PVPTYPE mode = ModeOf(p);
        bool event = p.inVsEvent || p.inArena.Get();
        // Gathers the cases that count as the own side: the same team in a versus event, the same
        // nation in NATION mode, and in NOPVP mode everybody as long as neither arena nor event is
        // running. The last group holds the other modes, such as PARTY with a shared party or CLAN
        // with an equal guild name.
        bool own = (p.inVsEvent && p.VsEventTeam == tp->VsEventTeam) ||
                   (mode == PVPTYPE::NATION && p.nation.Get() == tp->nation.Get()) ||
                   (mode == PVPTYPE::NOPVP && !p.inArena.Get() && !p.inVsEvent) ||
                   (mode != PVPTYPE::NATION && (mode != PVPTYPE::NOPVP || event) &&
                    ((mode == PVPTYPE::PARTY && SameParty(p, *tp)) ||
                     (mode == PVPTYPE::CLAN && p.guildName.Get() == tp->guildName.Get()) || mode == PVPTYPE::EVERYONE));
        if (own && canBuffOthers) return false;
    }
    // No target and the caster as target are treated alike: both depend on canBuffSelf.
    if (!t || t == &p) return canBuffSelf;
    return Alive(t);
}

bool TargetBuffSkill::CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const {
    Entity* t = AimAtTarget(caster, destination);
    // With nothing selected the cast can only fall on the caster, so there is no distance to
    // measure.
    if (!t) return OnlyUseOwn ? true : canBuffSelf;
    // The selected monster or foreign player will not receive this skill, so its distance must not
    // hold up the cast. Only a player of the same nation is measured.
    if (OnlyUseOwn && DontFollowIfFar) {
        auto* tp = AsPlayer(t);
        auto* cp = AsPlayer(&caster);
        if (!tp || (cp && tp->nation.Get() != cp->nation.Get())) return true;
    }
    return DistanceBetween(caster, *t) <= castRange.Get(skillLevel);
}

// Gives the buff after a row of tests, each of which ends the cast silently. The target test, the
// chance draw and the debuff rules also apply when castSelf is set.
void TargetBuffSkill::Apply(Entity& caster, int32_t skillLevel, bool castSelf) const {
    Player& p = RequirePlayer(caster, name);
    // A command skill for the dead is handed over to the player object found online by name,
    // together with an empty Buff. None of the buff logic below runs in that case.
    if (canUseDeaths && !AdditionalCommandSkill.empty()) {
        if (Player* online = Player::FindOnline(p.entityName()))
            online->UseCommandSkillWithTarget(AdditionalCommandSkill, p.target(), Buff());
        return;
    }
    // This call can also change the player's target, so the receiver is worked out only after it.
    if (!CheckTarget(p)) return;
    // Perctangle is the chance of success: at 0.25, a draw of 0.4 ends the cast and a draw of 0.1
    // lets it go on.
    if (isDependedByPerctangle && Random::value() > Perctangle) return;
    Entity* t = CorrectedTarget(p);
    // A debuff must not land on the own side. The caster's mode decides who that is: NOPVP
    // protects all players, the other tests protect the own party, nation or clan, and EVERYONE
    // protects nobody. Bosses are left out in each mode.
    if (deBuff) {
        Player* tp = AsPlayer(t);
        PVPTYPE mode = ModeOf(p);
        if (tp && mode == PVPTYPE::NOPVP) return;
        if (tp && mode == PVPTYPE::PARTY && SameParty(p, *tp)) return;
        if (tp && mode == PVPTYPE::NATION && tp->nation.Get() == p.nation.Get()) return;
        if (tp && mode == PVPTYPE::CLAN && tp->guildName.Get() == p.guildName.Get()) return;
        if (auto* m = dynamic_cast<Monster*>(t); m && m->BOSS) return;
    }
    // The caster gets the buff whatever t is, and without a range test. Only this branch adds the
    // health and mana bonus; a buff on another target goes through plain GiveBuff.
    if (castSelf) {
        GiveBuffWithBonus(skillLevel, p, p);
        SpawnEffect(p);
        return;
    }
    Vector3 dest;
    if (!Alive(t)) return;
    // CheckDistance measures to the caster's target, which can differ from t when OnlyUseOwn is
    // set. So t is made the target for the call and the old selection is put back before the
    // result is used; an early return in between would lose it.
    Entity* saved = p.target();
    p.SetTarget(t);
    // The range is that of level 1, not of skillLevel.
    bool inRange = CheckDistance(p, 1, dest);
    p.SetTarget(saved);
    if (!inRange) return;
    GiveBuff(*this, skillLevel, p, *t);
    SpawnEffect(*t);
}

// --- heal skills ---

void HealSkillTemplate::Read(const nlohmann::json& j) {
    ScriptableSkill::Read(j);
    ReadField(j, "healsHealth", healsHealth);
    ReadField(j, "healsMana", healsMana);
}

std::string HealSkillTemplate::ToolTip(int32_t level, bool showRequirements) const {
    std::string t = ScriptableSkill::ToolTip(level, showRequirements);
    t = ReplaceAll(t, "{HEALSHEALTH}", std::to_string(healsHealth.Get(level)));
    return ReplaceAll(t, "{HEALSMANA}", std::to_string(healsMana.Get(level)));
}

void HealSkillTemplate::SpawnEffect(Entity& target) const { StandardSpawnEffect(skillEndSFXID, target); }

// Adds to the current values and passes the sums on; no upper limit is applied at this point. The
// effect is shown even if the level heals 0.
void HealSkillTemplate::Heal(Entity& receiver, int32_t level) const {
    receiver.SetHealth(receiver.health() + healsHealth.Get(level));
    receiver.SetMana(receiver.mana() + healsMana.Get(level));
    SpawnEffect(receiver);
}

// Selects the caster itself, so an earlier selection is lost once this skill is checked.
bool AreaHealSkill::CheckTarget(Entity& caster) const {
    caster.SetTarget(&caster);
    return true;
}

bool AreaHealSkill::CheckDistance(Entity& caster, int32_t, Vector3& destination) const {
    destination = caster.position();
    return true;
}

// The caster has no special treatment: it is healed because the scan finds it. The radius is the
// cast range, so it follows the skill level.
void AreaHealSkill::Apply(Entity& caster, int32_t skillLevel, bool) const {
    for (Entity* e : AreaScan(caster.position(), castRange.Get(skillLevel))) {
        // Only the caster's exact class is healed, so a player's cast passes over monsters in the
        // circle. The dead are skipped and are not revived this way.
        if (!e || !SameClass(*e, caster) || !Alive(e)) continue;
        Heal(*e, skillLevel);
    }
}

void TargetHealSkill::Read(const nlohmann::json& j) {
    HealSkillTemplate::Read(j);
    ReadField(j, "canHealSelf", canHealSelf);
    ReadField(j, "canHealOthers", canHealOthers);
}

// Anything but another entity of the same class falls back to the caster. With a monster selected,
// a player heals itself if canHealSelf is set; otherwise the result is null.
Entity* TargetHealSkill::CorrectedTarget(Entity& caster) const {
    Entity* t = caster.target();
    if (t && t != &caster && SameClass(*t, caster) && canHealOthers) return t;
    return canHealSelf ? &caster : nullptr;
}

// The corrected choice is stored as the caster's target, and Apply later reads it from there.
bool TargetHealSkill::CheckTarget(Entity& caster) const { return RetargetAlive(caster, CorrectedTarget(caster)); }

bool TargetHealSkill::CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const {
    return TargetWithin(caster, castRange.Get(skillLevel), destination);
}

// Relies on CheckTarget for the choice of receiver and repeats only the alive test, since the
// target may have died in the meantime. With castSelf the stored target is ignored.
void TargetHealSkill::Apply(Entity& caster, int32_t skillLevel, bool castSelf) const {
    Entity* receiver = castSelf ? &caster : caster.target();
    if (!castSelf && !Alive(receiver)) return;
    if (!receiver) return;
    Heal(*receiver, skillLevel);
}

// --- damage skills ---

void BuffCarryingSkill::Read(const nlohmann::json& j) {
    ScriptableSkill::Read(j);
    ReadField(j, "buff", buffName_);
}

// An empty buff name leaves buff null, which is why the damage skills test the pointer as well as
// their own flag before they give it.
void BuffCarryingSkill::Link(const std::unordered_map<std::string, ScriptableSkill*>& byName) {
    ScriptableSkill::Link(byName);
    buff = LinkBuff(byName, buffName_, name);
}

void AreaDamageSkill::Read(const nlohmann::json& j) {
    BuffCarryingSkill::Read(j);
    ReadField(j, "AreaRange", AreaRange);
    ReadField(j, "AreaSkillEffectID", AreaSkillEffectID);
    ReadField(j, "isHaveBuff", isHaveBuff);
    ReadField(j, "buffProbabilityCarpan", buffProbabilityCarpan);
}

bool AreaDamageSkill::CheckTarget(Entity&) const { return true; }

// The zero vector is a filler and no place to walk to. The true centre is worked out in Apply.
bool AreaDamageSkill::CheckDistance(Entity&, int32_t, Vector3& destination) const {
    destination = Vector3{0, 0, 0};
    return true;
}

void AreaDamageSkill::SpawnEffect(Entity& target) const { StandardSpawnEffect(skillEndSFXID, target); }

void AreaDamageSkill::Apply(Entity& caster, int32_t, bool) const {
    Player* p = AsPlayer(&caster);
    if (p && p->inForgottenTemple) return;
    Vector3 pos = caster.position();
    // Monsters and players with kummand set strike around themselves; other casters strike at
    // their TargetArea, at their own height.
    bool own = dynamic_cast<Monster*>(&caster) || (p && p->kummand.Get());
    Vector3 centre = own ? pos : Vector3{caster.TargetArea.x, pos.y, caster.TargetArea.z};
    for (Entity* e : AreaScan(centre, AreaRange)) {
        if (!e || !caster.CanAttack(*e) || e->ObserverZone() != caster.ObserverZone()) continue;
        if (auto* m = dynamic_cast<Monster*>(e); m && m->YakindanVurulsun) continue;
        // A factor of 0 makes a skill without damage, which still shows its effect and can still
        // give its buff.
        if (EkCarpan != 0) DamageCall(*this, caster, *e, 1.0f);
        SpawnEffect(*e);
        if (isHaveBuff && buff) {
            // The chance grows with the caster's stat: a factor of 2 and a stat of 100 give 200,
            // so a draw of 150 gives the buff and one of 300 does not. A caster that is no player
            // counts with 0, which never exceeds a draw from 0 upwards. Each entity hit gets its
            // own draw.
            int draw = Random::Range(0, 700);
            int32_t intt = p ? p->inttStat() : 0;
            if (buffProbabilityCarpan * static_cast<float>(intt) > static_cast<float>(draw))
                GiveBuff(*buff, 1, caster, *e);
        }
    }
    // Shown once at the centre, even if nobody was hit; -1 stands for no area effect.
    if (AreaSkillEffectID != -1) caster.ShowAreaEffect(AreaSkillEffectID, centre);
}

void TargetDamageSkill::Read(const nlohmann::json& j) {
    BuffCarryingSkill::Read(j);
    ReadField(j, "isHaveBuff", isHaveBuff);
    ReadField(j, "BuffProbability", BuffProbability);
}

bool TargetDamageSkill::CheckTarget(Entity& caster) const {
    Entity* t = caster.target();
    return t && caster.CanAttack(*t);
}

// Sets the destination before any test, so it is filled in when the target is too far away as
// well.
bool TargetDamageSkill::CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const {
    Entity* t = AimAtTarget(caster, destination);
    if (!t) return false;
    float R = castRange.Get(skillLevel);
    auto* cp = AsPlayer(&caster);
    auto* tp = AsPlayer(t);
    // A short range is tripled while a moving player goes after another player outside NOPVP,
    // because the distance between two runners keeps changing. A range of 2 becomes 6, and 6.05
    // with the small margin added below; standing still it is 2.05.
    if (cp && tp && R <= 2.5f && ModeOf(*cp) != PVPTYPE::NOPVP && cp->IsMoving()) R = 3.0f * R;
    return DistanceBetween(caster, *t) <= R + 0.05f;
}

// The common hit effect goes to the caster's connection alone, the skill's own effect to everybody
// observing the target. A skill whose own effect is "norm" skips the second step, so the caster
// does not get it twice.
void TargetDamageSkill::SpawnEffect(Entity& target, Entity& caster) const {
    target.TargetCastEndEffect(caster.connectionToClient(), "norm");
    if (!skillEndSFXID.empty() && skillEndSFXID != "norm") StandardSpawnEffect(skillEndSFXID, target);
}

// Tests only for null. Whether the target may be attacked is asked in CheckTarget, which has to
// come first.
void TargetDamageSkill::Apply(Entity& caster, int32_t, bool) const {
    Entity* t = caster.target();
    if (!t) return;
    SpawnEffect(*t, caster);
    DamageCall(*this, caster, *t, 1.0f);
    // The draw is made only when there is a buff to give. At a probability of 0.3, a draw of 0.2
    // gives it. The buff has level 1, whatever the skill's level.
    if (isHaveBuff && buff && Random::value() < BuffProbability) GiveBuff(*buff, 1, caster, *t);
}

// --- projectiles ---

std::function<void(const ProjectileOrder&)>& TargetProjectileSkill::Spawner() {
    static std::function<void(const ProjectileOrder&)> spawner;
    return spawner;
}

void TargetProjectileSkill::Read(const nlohmann::json& j) {
    BuffCarryingSkill::Read(j);
    ReadField(j, "projectile", projectile);
    ReadField(j, "ProjectileCount", ProjectileCount);
    ReadField(j, "IsToAnyPosition", IsToAnyPosition);
    ReadField(j, "DestroyOnFirstHit", DestroyOnFirstHit);
    ReadField(j, "MaxAngle", MaxAngle);
    ReadField(j, "Distance", Distance);
    ReadField(j, "customEffect", customEffect);
    ReadField(j, "customSpeed", customSpeed);
    ReadField(j, "customScale", customScale);
    ReadField(j, "IsHaveBuff", IsHaveBuff);
}

// A skill aimed at any position needs no target, so a null or unattackable one does not stop it.
bool TargetProjectileSkill::CheckTarget(Entity& caster) const {
    if (IsToAnyPosition) return true;
    Entity* t = caster.target();
    return t && caster.CanAttack(*t);
}

bool TargetProjectileSkill::CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const {
    if (IsToAnyPosition) {
        destination = caster.position();
        return true;
    }
    return TargetWithin(caster, castRange.Get(skillLevel), destination);
}

// Counts how many projectiles reach the target: the closer it is, the more count. With a base
// range of 10 the limits are 20, 2, 1.6, 1.4 and 1.2, so at distance 1.5 three of five are fired.
// The count never exceeds five, even with a larger ProjectileCount.
int32_t TargetProjectileSkill::TargetedProjectiles(float d, bool single) const {
    int32_t n = single ? 1 : ProjectileCount;
    float R = castRange.baseValue;
    // The first limit is twice the base range, so a target that moved away somewhat during the
    // cast is still hit by one projectile.
    const float limits[5] = {2.0f * R, R / 5.0f, R / 5.0f * 0.8f, R / 5.0f * 0.7f, R / 5.0f * 0.6f};
    int32_t fired = 0;
    for (int32_t k = 0; k < n && k < 5; ++k)
        if (d <= limits[k]) ++fired;
    return fired;
}

// Turns the cast into orders for the spawner in one of three ways: a fixed tower shot, shots that
// follow a target, or a fan of shots to points in space.
void TargetProjectileSkill::Apply(Entity& caster, int32_t, bool) const {
    if (projectile.empty()) {
        Log::Warning(name + ": missing projectile");
        return;
    }
    auto& spawn = Spawner();
    // Recognised by its entity name and handled before the flags are looked at. The order carries
    // a fixed damage and no skill.
    if (caster.entityName() == "Guard Tower") {
        ProjectileOrder o;
        o.projectileTemplate = projectile;
        o.target = caster.target();
        o.caster = &caster;
        o.damage = 2000;
        o.tower = true;
        if (spawn) spawn(o);
        return;
    }
    Player* p = AsPlayer(&caster);
    bool temple = p && p->inForgottenTemple;
    if (!IsToAnyPosition) {
        Entity* t = caster.target();
        if (!t) return;
        auto* m = dynamic_cast<Monster*>(t);
        // One projectile only, however close the target is. It still has to be within the first
        // limit, otherwise none is fired.
        bool single = temple || (m && m->YakindanVurulsun);
        if (!single && ProjectileCount <= 0) return;
        // Measured anew at this moment from the base range, so the level-dependent range of
        // CheckDistance has no influence on the number.
        int32_t n = TargetedProjectiles(Vector3::Distance(caster.position(), t->position()), single);
        for (int32_t k = 0; k < n; ++k) {
            ProjectileOrder o;
            o.projectileTemplate = projectile;
            o.target = t;
            o.caster = &caster;
            o.mySkill = this;
            if (spawn) spawn(o);
        }
        return;
    }
    int32_t count = temple ? 1 : ProjectileCount;
    Vector3 mount = caster.position();
    Vector3 forward = caster.transform().forward();
    for (int32_t i = 0; i < count; ++i) {
        Vector3 dir = forward;
        if (i > 0) {
            // Spreads the shots around the vertical axis. With MaxAngle 60 and five shots, the
            // last one turns by 60 / 4 * 4 - 30 = 30 degrees. The branch needs i > 0 and therefore
            // at least two shots, so count - 1 is never 0. The first shot flies straight ahead.
            float angle = MaxAngle / static_cast<float>(count - 1) * static_cast<float>(i) - MaxAngle / 2.0f;
            dir = Quaternion::Euler(Vector3{0, angle, 0}) * forward;
        }
        ProjectileOrder o;
        o.projectileTemplate = projectile;
        o.caster = &caster;
        o.pointFlight = true;
        o.direction = dir;
        // The end point lies Distance away along the shot's own direction: from (1, 0, 1) along
        // (0, 0, 1) with Distance 10 it is (1, 0, 11).
        o.targetPoint = mount + dir * Distance;
        // Only the first shot of a fan carries the skill, while the buff below is put on each
        // shot. In the targeted case above each order carries the skill.
        if (i == 0) o.mySkill = this;
        o.DestroyOnFirstHit = DestroyOnFirstHit;
        o.speed = customSpeed;
        o.radiusScale = customScale;
        if (IsHaveBuff) o.buff = buff;
        if (spawn) spawn(o);
        // Sent once per shot with that shot's end point and speed. It needs a player with scripts,
        // so other casters fire without it.
        if (!customEffect.empty() && p && p->scripts)
            p->scripts->RpcShowCustomEffect(customEffect, mount, o.targetPoint, o.speed, {});
    }
}

// --- command skills ---

void CommandSkill::Read(const nlohmann::json& j) {
    ScriptableSkill::Read(j);
    ReadField(j, "CommandID", CommandID);
    ReadField(j, "CanCastEnemy", CanCastEnemy);
    ReadField(j, "CanCastAlly", CanCastAlly);
    ReadField(j, "CanCastSelf", CanCastSelf);
    ReadField(j, "NeedRange", NeedRange);
    ReadField(j, "Range", Range);
    ReadField(j, "CanUseEveryTime", CanUseEveryTime);
}

bool CommandSkill::CheckTarget(Entity&) const { return true; }

// Only asks whether there is a target and does not measure how far away it is.
bool CommandSkill::CheckDistance(Entity& caster, int32_t, Vector3& destination) const {
    return AimAtTarget(caster, destination) != nullptr;
}

void CommandSkill::SpawnEffect(Entity& target) const { StandardSpawnEffect(skillEndSFXID, target); }

// The target is read once, so effect and damage go to the same entity even if the caster's
// selection changes in between.
void CommandSkill::Apply(Entity& caster, int32_t, bool) const {
    Entity* t = caster.target();
    if (!t) return;
    SpawnEffect(*t);
    DamageCall(*this, caster, *t, 1.0f);
}
