// Checks before and during a cast, and the cast itself.
#include <algorithm>

#include "entities/entity.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/scriptable_skill.h"
#include "foundation/item.h"
#include "foundation/scriptable_item.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "platform/engine/time.h"

namespace {

// Decides whether an entity may cast a skill and carries the cast out. CastCheckSelf judges
// weapon, readiness, life, mana and required items, while the target and distance checks are
// handed to the skill. Command skills have their own target and range tests, which may change the
// caster's target. CastSkill repeats the self check, takes the items, applies the skill, and then
// charges mana and writes the cooldown into the skills list and, for players, into CooldownEnds.
bool HasCrossbow(const Player& p) {
    const ItemSlot* s = p.Equipped(6);
    if (!s) return false;
    auto* e = dynamic_cast<const EquipmentItem*>(&s->item.data());
    return e && e->isCrossBow;
}

// A count of zero or less needs nothing. A positive count with no item set fails, because there is
// nothing to count.
bool EnoughItems(const Entity& e, const ScriptableSkill& def) {
    if (def.RequiredItemCount <= 0) return true;
    const ScriptableItem* item = def.requiredItem();
    return item && e.InventoryCountWithName(item->name) >= def.RequiredItemCount;
}

}  // namespace

bool Entity::CastCheckSelf(const Skill& skill, bool checkSkillReady) {
    const ScriptableSkill& def = skill.data();
    if (auto* p = dynamic_cast<Player*>(this)) {
        bool crossbow = HasCrossbow(*p);
        bool bow = p->EquippedKind(8) == "BOW";
        bool arrowsOk = crossbow && def.ARROW && EnoughItems(*this, def);
        if (!arrowsOk) {
            // Weapon rules for players: a crossbow in slot 6 refuses skills without ARROW, an
            // ARROW skill otherwise needs a bow in slot 8, and a bow refuses weapon skills that do
            // not use ARROW.
            if (!def.ARROW && crossbow) return false;
            if (def.ARROW && !bow) return false;
            if (!def.ARROW && def.requiresWeapon && bow) return false;
        } else {
            return true;
        }
    }
    if (def.requiresWeapon && !HasCastWeapon()) return false;
    // CastCheckSelfLocal and CastSkill pass false, so for them the cooldown does not decide.
    if (checkSkillReady && !skill.IsReady()) return false;
    if (health() < 1) return false;
    if (mana() < skill.manaCosts()) return false;
    return EnoughItems(*this, def);
}

bool Entity::CastCheckSelfLocal(const Skill& skill, bool) { return CastCheckSelf(skill, false); }

bool Entity::CastCheckTarget(const Skill& skill) { return skill.CheckTarget(*this); }

bool Entity::CastCheckDistance(const Skill& skill, Vector3& destination) {
    return skill.CheckDistance(*this, destination);
}

namespace {
// Parties are compared by their first member. A player without a party shares one with nobody, so
// under PARTY mode two such players are enemies.
bool SameParty(const Player& a, const Player& b) {
    return !a.PartyMembers().empty() && !b.PartyMembers().empty() && a.PartyMembers().front() == b.PartyMembers().front();
}
}  // namespace

bool Entity::CanCastCommandSkill(const CommandSkill& skill) {
    if (skill.CanUseEveryTime) return true;
    if (skill.CanCastSelf) {
        // A skill for the caster alone moves the target to the caster. One that also allows allies
        // keeps the chosen target.
        if (!skill.CanCastAlly) SetTarget(this);
        return true;
    }
    auto* self = dynamic_cast<Player*>(this);
    Entity* t = target();
    auto* tp = dynamic_cast<Player*>(t);
    // Without scripts the mode is NOPVP, under which no player counts as an enemy.
    PVPTYPE mode = self && self->scripts ? self->scripts->pvpType() : PVPTYPE::NOPVP;
    bool enemy = false;
    if (tp && self) {
        switch (mode) {
            case PVPTYPE::NATION: enemy = tp->nation.Get() != self->nation.Get(); break;
            case PVPTYPE::PARTY: enemy = !SameParty(*self, *tp); break;
            case PVPTYPE::CLAN: enemy = tp->guildName.Get() != self->guildName.Get(); break;
            case PVPTYPE::EVERYONE: enemy = true; break;
            case PVPTYPE::NOPVP: enemy = false; break;
        }
    }
    // Allies are players that are not enemies under the caster's PvP mode;
    // an enemy player is never an ally.
    if (skill.CanCastAlly && tp && tp != self && !enemy) return true;
    if (skill.CanCastEnemy) {
        // A monster is a valid enemy target whatever the PvP mode is.
        if (dynamic_cast<Monster*>(t)) return true;
        if (tp && enemy) return true;
    }
    return false;
}

bool Entity::CanRangeCommandSkill(const CommandSkill& skill) {
    if (!skill.NeedRange) return true;
    Entity* t = target();
    if (!t) {
        // With no target the caster becomes its own target, so the distance is 0.
        SetTarget(this);
        t = this;
    }
    return Vector3::Distance(position(), t->position()) <= skill.Range;
}

void Entity::CastSkill(const Skill& skill, bool noWait) {
    const ScriptableSkill& def = skill.data();
    if (!CastCheckSelf(skill, false)) {
        // An area damage skill used to go on here; a refused caster (dead, out
        // of mana) casts nothing.
        if (!noWait && fastSync) fastSync->currentSkill = -1;
        return;
    }
    if (def.RequiredItemCount > 0) {
        // The items are counted again right before the removal, and they are gone before Apply
        // runs; mana and cooldown follow after it.
        const ScriptableItem* item = def.requiredItem();
        if (!item || InventoryCountWithName(item->name) < def.RequiredItemCount) return;
        InventoryRemove(Item(*item), def.RequiredItemCount);
    }
    def.Apply(*this, skill.level, noWait);

    const SkillProperty* row = EntitySettings::Current().Skill(def.name);
    // A skill without a table row costs nothing and has no cooldown.
    int32_t manaCost = row ? row->ManaCost : 0;
    float cooldown = row ? row->Cooldown : 0.0f;
    if (auto* p = dynamic_cast<Player*>(this)) {
        float manaCoef = p->scripts ? p->scripts->ManaUsageCoef : 1.0f;
        float cdCoef = p->scripts ? p->scripts->CooldownCoef : 1.0f;
        SetMana(mana() - static_cast<int32_t>(manaCoef * static_cast<float>(manaCost)));
        if (EntityHooks::Current().ChatTargetAddLog)
            EntityHooks::Current().ChatTargetAddLog(*p, 2, std::to_string(manaCost), "");
        int32_t index = fastSync ? fastSync->currentSkill.Get() : -1;
        p->TargetSetCooldownSkill(connectionToClient(), index, cooldown * cdCoef);
        // The scaled value is kept so that the end time stored below matches the cooldown sent to
        // the client. A cooldown of 8 with coefficient 0.5 started at time 100 ends at 104.
        cooldown = cooldown * cdCoef;
    } else {
        SetMana(mana() - manaCost);
    }
    // The parameter is const, so the new end time goes into a copy that replaces the whole list
    // entry.
    Skill updated = skill;
    updated.cooldownEnd = static_cast<double>(Time::time()) + static_cast<double>(cooldown);
    // A noWait cast finds its slot by name, because currentSkill need not point at it. An index of
    // -1 or past the end writes nothing to the list, but a player's CooldownEnds entry is still
    // set.
    int32_t index = noWait ? GetSkillIndexByName(def.name) : (fastSync ? fastSync->currentSkill.Get() : -1);
    if (index >= 0 && static_cast<size_t>(index) < skills.size()) skills[static_cast<size_t>(index)] = updated;
    if (auto* p = dynamic_cast<Player*>(this)) p->CooldownEnds[def.name] = static_cast<float>(updated.cooldownEnd);
}

int32_t Entity::GetSkillIndexByName(const std::string& name) {
    if (name.empty()) return -1;
    // The name map is filled on the first lookup and kept while it is not empty, so code that
    // reorders skills has to clear it. For duplicate names emplace keeps the lowest index.
    if (skillIndexByName.empty())
        for (size_t i = 0; i < skills.size(); ++i) skillIndexByName.emplace(skills[i].name(), static_cast<int32_t>(i));
    auto it = skillIndexByName.find(name);
    return it == skillIndexByName.end() ? -1 : it->second;
}

void Entity::ShowAreaEffect(int32_t effectId, Vector3 p) {
    const NetworkIdentity* id = GetComponent<NetworkIdentity>();
    // Without a server identity there are no observers to walk, so the effect is shown once with a
    // null connection.
    if (!id || !id->isServer()) {
        TargetShowAreaEffect(nullptr, effectId, p);
        return;
    }
    for (const auto& [cid, conn] : id->observers()) TargetShowAreaEffect(conn, effectId, p);
}
