/*
 * Decides whether a player may use an inventory item and applies the effect to the player's slots,
 * stats and surroundings. CanUse and Use are reached through the UsableItem hooks and pick their
 * branch by the item's dynamic type. For items other than equipment the level check sits in CanUse
 * alone, so it has to be asked before Use. Slots are changed by copying an ItemSlot, altering the
 * copy and writing it back with SyncList::Set. Effects that change derived stats end with
 * SetAbility.
 */
#include "entities/usable_items.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "entities/entity_services.h"
#include "entities/player.h"
#include "entities/player_skill_use.h"
#include "entities/scriptable_skill.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"

namespace UsableItems {
namespace {

// Indexes into player.equipment and player.equipmentInfo. They must agree with the order of
// locations in the class templates, since the hand rules in CanEquip look at exactly these two.
constexpr size_t kRightHand = 6;
constexpr size_t kLeftHand = 8;

// Prefers the cached component pointer and falls back to a lookup. The result is nullptr when the
// player has no such component, so callers test it or go through SlotAt first.
const SyncList<ItemSlot>* Bag(const Player& p) {
    const OnlyOwnerSync* o = p.onlyOwnerSync ? p.onlyOwnerSync : p.GetComponent<OnlyOwnerSync>();
    return o ? &o->inventory : nullptr;
}
SyncList<ItemSlot>* Bag(Player& p) {
    OnlyOwnerSync* o = p.onlyOwnerSync ? p.onlyOwnerSync : p.GetComponent<OnlyOwnerSync>();
    return o ? &o->inventory : nullptr;
}

// The inventory slot at a (possibly hostile) index, nullptr when out of range.
const ItemSlot* SlotAt(const Player& p, int32_t index) {
    const auto* bag = Bag(p);
    if (!bag || index < 0 || static_cast<size_t>(index) >= bag->size()) return nullptr;
    return &(*bag)[static_cast<size_t>(index)];
}

// The first slot of the main page holding that item, -1 when none.
int32_t InventorySearch(const Player& p, const std::string& name) {
    // Slots past the main page are not searched. An amount of 0 counts as empty, whatever item the
    // slot still names.
    const auto* bag = Bag(p);
    if (!bag) return -1;
    size_t end = std::min<size_t>(bag->size(), Entity::kMainInventorySlots);
    for (size_t i = 0; i < end; ++i)
        if ((*bag)[i].amount > 0 && (*bag)[i].item.name() == name) return static_cast<int32_t>(i);
    return -1;
}

// Takes one from the slot when it still holds that item; false otherwise.
bool ConsumeOne(Player& p, int32_t index, const std::string& name) {
    const ItemSlot* held = SlotAt(p, index);
    // The name is compared because the slot may have changed hands since the index was chosen; a
    // different item there must not be used up.
    if (!held || held->amount <= 0 || held->item.name() != name) return false;
    ItemSlot s = *held;
    s.DecreaseAmount(1);
    Bag(p)->Set(static_cast<size_t>(index), s);
    return true;
}

// Gives nullptr both for an empty location and for a worn item that is no EquipmentItem, so one
// test covers both.
const EquipmentItem* EquippedDefinition(const Player& p, size_t slot) {
    const ItemSlot* s = p.Equipped(slot);
    return s ? dynamic_cast<const EquipmentItem*>(&s->item.data()) : nullptr;
}

// Compares whole pieces between commas, without trimming spaces: "HelmetW,WeaponW" is read as
// characters 0 to 6 and 8 to 14, so it matches "WeaponW" but not "Weapon". An empty list still
// yields one empty piece, which would match an empty wanted string; CanEquip therefore rules out
// an empty required category before calling.
bool HasCategory(const std::string& categories, const std::string& wanted) {
    size_t start = 0;
    while (start <= categories.size()) {
        size_t end = categories.find(',', start);
        if (end == std::string::npos) end = categories.size();
        if (categories.compare(start, end - start, wanted) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Adds in 64 bits and then limits the result to the int32 range: 2147483600 + 100 gives 2147483647
// instead of wrapping to a negative number. It knows nothing of a player's maximum health or mana.
int32_t AddClamped(int32_t a, int64_t b) {
    int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void CastEffect(Player& p, const std::string& effect) { p.TargetCastEndEffect(p.connectionToClient(), effect); }

}  // namespace

void Register() {
    UsableItem::behaviours().CanUse = CanUse;
    UsableItem::behaviours().Use = Use;
}

bool CanUse(const UsableItem& item, Player& player, int32_t inventoryIndex) {
    // Equipment returns here and never reaches the plain level test; its minLevel is judged in
    // CanEquip for each location.
    if (const auto* equipment = dynamic_cast<const EquipmentItem*>(&item))
        return FindEquipableSlotFor(*equipment, player, inventoryIndex) != -1;
    return player.level.Get() >= item.minLevel;
}

void Use(const UsableItem& item, Player& player, int32_t inventoryIndex) {
    if (const auto* e = dynamic_cast<const EquipmentItem*>(&item)) UseEquipment(*e, player, inventoryIndex);
    else if (const auto* potion = dynamic_cast<const PotionItem*>(&item)) UsePotion(*potion, player, inventoryIndex);
    else if (const auto* pack = dynamic_cast<const PackItem*>(&item)) UsePack(*pack, player, inventoryIndex);
    else if (const auto* scroll = dynamic_cast<const MonsterScrollItem*>(&item))
        UseMonsterScroll(*scroll, player, inventoryIndex);
}

// --- equipment ---

int32_t FindEquipableSlotFor(const EquipmentItem& item, const Player& player, int32_t inventoryIndex) {
    // The lowest accepting index wins, even if something is worn there. A ring that fits both 10
    // and 11 goes to 10 and swaps with what is on it.
    for (size_t i = 0; i < player.equipment.size(); ++i)
        if (CanEquip(item, player, inventoryIndex, static_cast<int32_t>(i))) return static_cast<int32_t>(i);
    return -1;
}

// Reads two definitions: the category, minLevel and hand flags come from item, while the level
// floors and stat requirements come from what actually lies in the inventory slot. Every rule must
// hold; the first one broken answers false.
bool CanEquip(const EquipmentItem& item, const Player& player, int32_t inventoryIndex, int32_t equipmentIndex) {
    const ItemSlot* slot = SlotAt(player, inventoryIndex);
    if (!slot || slot->amount <= 0) return false;
    // The two lists are separate, and the target is used to index equipmentInfo below, so it must
    // lie inside both.
    if (equipmentIndex < 0 || static_cast<size_t>(equipmentIndex) >= player.equipment.size() ||
        static_cast<size_t>(equipmentIndex) >= player.equipmentInfo.size())
        return false;
    const auto target = static_cast<size_t>(equipmentIndex);
    const ScriptableItem& held = slot->item.data();
    const int32_t level = player.level.Get();

    if (item.ItemKind == "SHIELD") {
        if (target != kLeftHand) return false;
        const EquipmentItem* right = EquippedDefinition(player, kRightHand);
        if (player.Equipped(kRightHand) && right && right->ItemKind == "SHIELD") return false;
    }

    // A name containing "taki" or "kc_" skips these three floors only; item.minLevel further down
    // still applies.
    if (held.name.find("taki") == std::string::npos && held.name.find("kc_") == std::string::npos) {
        // The floors add up, so the highest one counts: a unique item of ItemClass 1 needs level
        // 60, not 25.
        if (held.isUnique && level < 60) return false;
        if (held.ItemClass == 0 && level < 55) return false;
        if (held.ItemClass == 1 && level < 25) return false;
    }

    const ItemStatSource& table = ItemStatSource::Current();
    // A stat equal to the requirement is enough. A table answer of -1 asks for nothing as long as
    // the stat is not below it.
    if (player.strStat() < table.GetItemReqSTR(held.ItemID) || player.dexStat() < table.GetItemReqDEX(held.ItemID) ||
        player.inttStat() < table.GetItemReqINT(held.ItemID) || player.mpStat() < table.GetItemReqMP(held.ItemID))
        return false;

    const EquipmentInfo& info = player.equipmentInfo[target];
    // Kept until the end because the hand rules below can still refuse a matching category. A
    // location without a required category accepts nothing.
    bool accepts = level >= item.minLevel && !info.requiredCategory.empty() && HasCategory(item.category, info.requiredCategory);

    // These flags describe the item being put on. The first two need a location marked for their
    // hand and the opposite hand empty; the third needs only the right location and ignores the
    // other hand.
    if (item.onlySagEl && (!info.sagEl || player.Equipped(kLeftHand))) return false;
    if (item.onlySolEl && (!info.solEl || player.Equipped(kRightHand))) return false;
    if (item.onlySagElNotBlockOtherHand && !info.sagEl) return false;
    // The reverse direction: an item already worn may claim both hands. A bow with onlySolEl in
    // the left hand keeps a sword out of the right one, although the sword itself asks nothing of
    // the left.
    if (target == kRightHand) {
        const EquipmentItem* left = EquippedDefinition(player, kLeftHand);
        if (left && left->onlySolEl) return false;
    }
    if (target == kLeftHand) {
        const EquipmentItem* right = EquippedDefinition(player, kRightHand);
        if (right && right->onlySagEl) return false;
    }
    return accepts;
}

void UseEquipment(const EquipmentItem& item, Player& player, int32_t inventoryIndex) {
    int32_t target = FindEquipableSlotFor(item, player, inventoryIndex);
    // A found target also proves that the bag exists and that the index points at a filled slot,
    // since CanEquip checks both. That is why neither is tested again below.
    if (target == -1) return;
    auto* bag = Bag(player);
    // Both slots are copied before either is written, or the first Set would lose the worn item.
    // If nothing was worn, the empty slot moves into the bag and clears the place the item came
    // from.
    ItemSlot fromBag = (*bag)[static_cast<size_t>(inventoryIndex)];
    ItemSlot worn = player.equipment[static_cast<size_t>(target)];
    player.equipment.Set(static_cast<size_t>(target), fromBag);
    bag->Set(static_cast<size_t>(inventoryIndex), worn);
    // What is worn feeds the derived stats.
    player.SetAbility();
}

// --- potions ---

void UsePotion(const PotionItem& item, Player& player, int32_t inventoryIndex) {
    // Both refusals return before any effect, so a refused potion stays in the bag. The active
    // types are joined with commas and searched as one text.
    if (!item.CantUseIfBuffTypeActive.empty()) {
        std::string types;
        for (const Buff& b : player.buffs) types += b.data().BuffType + ",";
        if (types.find(item.CantUseIfBuffTypeActive) != std::string::npos) return;
    }
    const BuffSkill* grant = nullptr;
    if (item.UseBuff) {
        std::string names;
        for (const Buff& b : player.buffs) names += b.name() + ",";
        // This looks for the potion's own name among the active buffs, not for the name in
        // item.Buff.
        if (names.find(item.name) != std::string::npos) return;
        // Resolved before any effect, so that a content fault leaves the player as it was.
        grant = dynamic_cast<const BuffSkill*>(&ScriptableSkill::Get(item.Buff));
        if (!grant) throw std::runtime_error("potion " + item.name + ": " + item.Buff + " is no buff skill");
    }
    // The client effect goes out only together with a positive amount, so a potion without healing
    // shows none.
    if (item.usageHealth > 0) {
        player.SetHealth(AddClamped(player.health(), item.usageHealth));
        CastEffect(player, "HPPotion");
    }
    if (item.usageMana > 0) {
        player.SetMana(AddClamped(player.mana(), item.usageMana));
        CastEffect(player, "ManaPotion");
    }
    player.SetExperience(player.experience() + item.usageExperience);
    if (item.usageKummandMinutes > 0) {
        player.kummandLeft = AddClamped(player.kummandLeft, item.usageKummandMinutes);
        CastEffect(player, "KummandPotion");
    }
    // The hook may be unset and may also answer that the player has no pet; in both cases this
    // part is skipped.
    if (auto& activePet = SkillUseHooks::Current().activePet) {
        if (Entity* pet = activePet(player)) pet->SetHealth(AddClamped(pet->health(), item.usagePetHealth));
    }
    // Granted at level 1 with the drinker as caster, and before SetAbility so that the
    // recomputation already sees the buff.
    if (grant) player.AddOrRefreshBuff(Buff(*grant, 1, player.entityName()));
    player.SetAbility();
    ConsumeOne(player, inventoryIndex, item.name);
}

// --- packs ---

void UsePack(const PackItem& item, Player& player, int32_t inventoryIndex) {
    // The pack is found by name on the main page, and inventoryIndex plays no part.
    int32_t packSlot = InventorySearch(player, item.name);
    // One free slot is asked for per gift, whatever its amount. The pack is still in the bag at
    // this point, so its own slot does not count: three gifts need three other free slots. A
    // missing pack gets the same message as a full bag.
    if (player.InventorySlotsFree() < static_cast<int32_t>(item.PacketContents.size()) || packSlot == -1) {
        if (auto& log = EntityHooks::Current().ChatTargetAddLogOnlyMessage) log(player, "dont_have_space_inventory");
        return;
    }
    ConsumeOne(player, packSlot, item.name);
    for (const PackItemGift& gift : item.PacketContents) {
        Item given(*gift.item);
        given.arti = gift.arti;
        // With no duration lastTime is left as the new Item has it, and the gift does not expire.
        if (gift.duration > 0) given.lastTime = Dates::FormatLocal(Dates::AddDays(Dates::Now(), gift.duration));
        // Drawn inside the loop so that each gift gets an identifier of its own.
        given.IdentifyID = Utils::RandomIdenfier(7);
        given.cantTradable = 1;
        if (gift.StatType != 0) given.bonus = gift.StatType;
        player.InventoryAdd(given, gift.amount);
    }
}

// --- monster scrolls ---

void UseMonsterScroll(const MonsterScrollItem& item, Player& player, int32_t inventoryIndex) {
    // A stale index must not summon for free.
    const ItemSlot* held = SlotAt(player, inventoryIndex);
    if (!held || held->amount <= 0 || held->item.name() != item.name) return;
    NetworkIdentity* playerId = player.GetComponent<NetworkIdentity>();
    // A scroll that would summon nothing is kept.
    bool summons = false;
    // The first pass only checks and warns, so the decision to keep the scroll falls before
    // anything is spawned. An entry with a known template but an amount of 0 does not count as a
    // summon.
    for (const MonsterScrollSpawn& spawn : item.spawns) {
        if (spawn.monster.empty()) continue;
        if (!Scene::TemplateExists(spawn.monster)) {
            Log::Warning("monster scroll " + item.name + ": no monster template " + spawn.monster);
            continue;
        }
        summons = summons || spawn.amount > 0;
    }
    if (!summons) return;
    for (const MonsterScrollSpawn& spawn : item.spawns) {
        // Skipped without a word, because the first pass has already logged it.
        if (spawn.monster.empty() || !Scene::TemplateExists(spawn.monster)) continue;
        for (int32_t i = 0; i < spawn.amount; ++i) {
            // The flat offset's y goes to world z, so monsters appear at the player's height. A
            // multiplier of 5 keeps them within 5 units.
            Vector2 offset = Random::insideUnitCircle() * spawn.distanceMultiplier;
            Vector3 at = player.position();
            at.x += offset.x;
            at.z += offset.y;
            SceneObject& monster = Scene::Instantiate(spawn.monster, at, Quaternion::identity);
            monster.SetName(spawn.monster);
            NetworkIdentity* id = monster.GetComponent<NetworkIdentity>();
            if (id && playerId && playerId->server()) {
                // The zone is copied first so that it is in place when Spawn is called. Without an
                // identity on both sides or without a server, the monster is only placed in the
                // scene.
                id->observerZone = playerId->observerZone;
                playerId->server()->Spawn(monster);
            }
        }
    }
    // One scroll is taken per use, however many monsters came.
    ConsumeOne(player, inventoryIndex, item.name);
}

}  // namespace UsableItems
