#pragma once
// What the entity code needs of the item stat table, the class coefficient
// table and the feature subsystems above it. The tables and features register
// their implementations at start-up; until then the defaults answer as an
// empty table would and the feature calls do nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/katsayi_manager.h"
#include "platform/math/vector.h"

class Entity;
class Player;
class ScriptableItem;
struct Buff;

// The item stat getters (item stat table), by ItemID and grade (arti + 1).
// The defaults are the values for an id that has no row.
class ItemStatSource {
public:
    virtual ~ItemStatSource() = default;
    virtual int32_t GetItemDamage(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemDefense(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemSTR(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemDEX(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemINT(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemHP(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemMP(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemMaxHP(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemMaxMP(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemBonusAmount(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemElementalDamage(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemFireR(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemGlacierR(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemLightR(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemPosionR(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemAxeAc(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemSwordAc(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemDaggerAc(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemBowAc(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemMaceAc(const std::string& id, int32_t grade) const { return 0; }
    virtual int32_t GetItemSpearAc(const std::string& id, int32_t grade) const { return 0; }
    virtual float GetItemDamagePercent(const std::string& id) const { return 0; }
    // Element codes of the row; empty when none (the table's null).
    virtual std::vector<int32_t> GetItemStockElementalDamageTypes(const std::string& id) const { return {}; }
    virtual bool HasStockElementalDamageTypes(const std::string& id) const { return false; }
    virtual int32_t GetItemReqSTR(const std::string& id) const { return -1; }
    virtual int32_t GetItemReqDEX(const std::string& id) const { return -1; }
    virtual int32_t GetItemReqINT(const std::string& id) const { return -1; }
    virtual int32_t GetItemReqMP(const std::string& id) const { return -1; }

    // The registered table; an empty one until something registers.
    static const ItemStatSource& Current();
    static void Register(const ItemStatSource* source);  // nullptr: back to the empty table
    // Registers the item stat table and the class coefficient table of the
    // scene (the object tagged "ItemManager") when it has them.
    static void UseSceneTables();
};

// The class coefficient table: the row of a class code's decimal text.
class ClassCoefficients {
public:
    // nullptr when the table has no row for the code.
    static const Katsayi* Find(const std::string& classCode);
    static void Register(std::function<const Katsayi*(const std::string&)> lookup);
    // A coefficient text as a factor: "," or "." as decimal point, single
    // precision; values above 1 (Hp: 1 or more) are hundred-thousandths.
    static float Parse(const std::string& text, bool isHp, float multiplier = 1.0f);
};

// Calls into the features above this library (chat, logs, events, trading
// shack, physics, interest management, command skills). Unset hooks do nothing.
struct EntityHooks {
    // Chat.TargetAddLog(connection of player, kind, text, target name).
    std::function<void(Player&, int32_t, const std::string&, const std::string&)> ChatTargetAddLog;
    std::function<void(Player&, const std::string&)> ChatTargetAddLogOnlyMessage;
    // Database.InsertLog(actor, other, kind, item id, item name, money).
    std::function<void(const std::string&, const std::string&, const std::string&, const std::string&,
                       const std::string&, int64_t)>
        InsertLog;
    // Database.GetEventIsActive(code) -> 1 when active.
    std::function<int32_t(const std::string&)> GetEventIsActive;
    // Database.ListAnItemOnTradingShack(item code, "GIFT", 0, 0, player).
    std::function<void(const std::string&, const std::string&, int64_t, int64_t, Player&)> ListAnItemOnTradingShack;
    // The gifts of the scene's level gift table for exactly that level, one
    // record of four definitions (warrior, rogue, mage, other) each.
    std::function<std::vector<std::array<const ScriptableItem*, 4>>(int32_t)> LevelGifts;
    // Entities whose colliders on the layer overlap the sphere, once per collider.
    std::function<std::vector<Entity*>(Vector3, float, const std::string& layer)> OverlapSphere;
    // Interest management: rebuild the observers of this object.
    std::function<void(Entity&)> RebuildObservers;
    // Player.UseCommandSkillWithTarget body (command skills feature).
    std::function<void(Player&, const std::string&, Entity*, const Buff&)> UseCommandSkillWithTarget;
    // Player.OnDamageDealtToPlayer follow-ups (combat results feature): PvP kill bookkeeping.
    std::function<void(Player& attacker, Player& target)> OnPvpDamage;
    // Whether a player's hit may land on that target at all (an event's guarded objects).
    std::function<bool(Player& attacker, Entity& target)> PlayerMayHit;
    // Monster.AddDamageFromPlayer / Npc.AddDamageFromPlayer tallies are virtual on the bases.
    // Client presentation: the named effect on an entity (effects feature).
    std::function<void(Entity&, const std::string&, float)> GiveEffectOnMount;
    // Client presentation: a ground effect by number, and a number over a struck enemy.
    std::function<void(Entity&, int32_t, Vector3)> ShowAreaEffect;
    std::function<void(Entity&, int32_t)> DamageToEnemy;
    // Player.GetActivated body (the client's web calls).
    std::function<void(Player&)> GetActivated;
    // The event panels a player gets at game start (an open entering window).
    std::function<void(Player&)> GameStartEventPanels;

    static EntityHooks& Current();
    static void ResetForTests();
};
