// A monster's death: the killer, the loot, national points, the killers'
// clients and automatic looting, once per life; and its return at the start.
#include <cmath>
#include <cstdlib>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_combat.h"
#include "foundation/mob_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "items/loot.h"
#include "net/fast_sync.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_components.h"
#include "platform/prefs/prefs.h"
#include "server/db/shared_bus.h"
#include "world/monster_behaviour.h"

// Turns one monster's death into rewards on the server, and undoes it when the monster returns.
// OnDeath stops the monster and sets its timers, then DeathRewards picks a killer from the damage
// tallies, grants the loot right, fills the inventory and gold in onlyOwnerSync, pays points and
// lets collectors take the result. HeisDead guards the rewards, so a repeated death call pays
// nothing more until Respawn clears the flag. The order matters: the tallies must still hold this
// life's damage when the killer is chosen, and the loot must be complete before automatic looting
// empties it.
WorldHooks& WorldHooks::Current() {
    static WorldHooks h;
    return h;
}
// The hooks live in one static object, so assigning a fresh one drops whatever an earlier test
// installed.
void WorldHooks::ResetForTests() { Current() = WorldHooks{}; }

// Returns the nation the killer must belong to, or 0 for no restriction. With 30 players against
// 10 the imbalance is 20/40 = 0.5, above the largest possible threshold of 0.3, so the smaller
// nation wins. With 22 against 18 it is 0.1, below the smallest threshold, so nobody is excluded.
int32_t MonsterBehaviour::NationRule() const {
    if (!BOSS || NetSide::sceneName != "cz" || SharedBus::Current().ReadInt("pvpBossLimit") != 1) return 0;
    int32_t b = 0, c = 0;
    for (const auto& [name, p] : Player::onlinePlayers()) {
        if (!p) continue;
        if (p->nation.Get() == 1) ++b;
        else if (p->nation.Get() == 2) ++c;
    }
    float r = Random::Range(0.12f, 0.3f);
    // Keeps the division below from running with nobody of either nation online.
    if (b + c == 0) return 0;
    float imbalance = static_cast<float>(std::abs(b - c)) / static_cast<float>(b + c);
    if (imbalance > r) return b > c ? 2 : 1;
    return 0;
}

void MonsterBehaviour::OnDeath() {
    if (!NetSide::serverActive) {
        Log::Warning("[Server] function 'void Monster::OnDeath()' called when server was not active");
        return;
    }
    try {
        Monster::OnDeath();
        int32_t nationRule = NationRule();
        // Stops the repeating health recovery before the health goes to zero, so that it cannot
        // raise a corpse's health.
        Cancel("HealthRateDuzelt");
        SetHealth(0);
        // Walks backwards because RemoveAt shifts the later entries down. Buffs with "kc_" in
        // their name outlive the death.
        for (size_t i = buffs.size(); i-- > 0;)
            if (buffs[i].name().find("kc_") == std::string::npos) buffs.RemoveAt(i);
        SetAbility();
        float now = Time::time();
        deathTimeEnd = now + deathTime;
        respawnTimeEnd = now + deathTime + respawnTime;
        // The flag is set before the rewards are paid, so a second call pays nothing even if the
        // first one threw halfway. The timers above lie outside the guard and are renewed by each
        // call.
        if (!HeisDead) {
            HeisDead = true;
            // ChooseKiller appends to this list, so sums left from an earlier life would distort
            // the draw.
            MostDamagesCumulative.clear();
            DeathRewards(nationRule);
        }
        StopAgent();
    } catch (...) {
        ReportFault(std::current_exception());
    }
}

void MonsterBehaviour::DeathRewards(int32_t nationRule) {
    if (!onlyOwnerSync) onlyOwnerSync = GetComponent<OnlyOwnerSync>();
    Player* killer = ChooseKiller(nationRule);
    // Without an eligible killer there is no loot right, no loot, no points and no hook call.
    if (!killer || !onlyOwnerSync) return;
    MonsterLootRight::Of(*this).Grant(*killer);
    FillLoot(*killer);
    PayNationalPoints(*killer);
    NotifyKillers(*killer);
}

// Picks the top damager who can see the monster and fits the nation rule; ties go to the earlier
// entry. That choice stands unless a party total or the shared draw below replaces it. Returns
// null when nobody qualifies.
Player* MonsterBehaviour::ChooseKiller(int32_t nationRule) {
    auto fits = [&](const Player& p) { return nationRule == 0 || p.nation.Get() == nationRule; };
    Player* killer = nullptr;
    int32_t d = 0;
    int64_t s = 0;
    for (const auto& [who, dmg] : MostDamages) {
        Player* p = who.Get();
        if (!p) continue;
        if (LootForEveryone) {
            // Summed in 64 bits and clamped on storing, so large tallies cannot wrap to negative
            // values.
            s += dmg;
            MostDamagesCumulative.emplace_back(who, static_cast<int32_t>(std::min<int64_t>(s, INT32_MAX)));
        }
        if (dmg > d && CanPlayerSeeMe(*p) && fits(*p)) {
            killer = p;
            d = dmg;
        }
    }
    if (!LootForEveryone) {
        Player* leader = nullptr;
        int32_t g = 0;
        for (const auto& [who, dmg] : MostDamagesPartyLeader) {
            Player* l = who.Get();
            if (l && fits(*l) && dmg > g) {
                leader = l;
                g = dmg;
            }
        }
        // A party wins only with strictly more than the best single player. Members with 300 and
        // 250 beat a solo 400, and the member with 300 becomes the killer; 200 and 200 only equal
        // it, so the solo player stays.
        if (leader && g > d) {
            Player* best = nullptr;
            int32_t bd = 0;
            for (const auto& [who, dmg] : MostDamages) {
                Player* p = who.Get();
                // The first name in a member list is the leader's, which ties a damager to the
                // winning party.
                if (!p || !fits(*p) || !p->InParty() || p->PartyMembers().front() != leader->entityName()) continue;
                if (dmg > bd && CanPlayerSeeMe(*p)) {
                    best = p;
                    bd = dmg;
                }
            }
            if (best) killer = best;
        }
    } else {
        // Draws a point on the running sums. With damages of 70 and 30 the sums are 70 and 100, so
        // a draw up to 70 picks the first player and a higher one the second. If that player is
        // out of sight or of the wrong nation, the next one who fits takes the place.
        int32_t c = DrawInt(0, static_cast<int32_t>(std::min<int64_t>(s, INT32_MAX)) - 1);
        for (const auto& [who, sum] : MostDamagesCumulative) {
            Player* p = who.Get();
            if (p && sum >= c && CanPlayerSeeMe(*p) && fits(*p)) {
                killer = p;
                break;
            }
        }
    }
    return killer;
}

// Needs onlyOwnerSync to be set, which DeathRewards checks before any loot is rolled.
void MonsterBehaviour::AddDrop(const ScriptableItem& def, int32_t arti, bool nonTradeable) {
    onlyOwnerSync->inventory.Add(MakeDrop(def, arti, nonTradeable));
}

ItemSlot MonsterBehaviour::MakeDrop(const ScriptableItem& def, int32_t arti, bool nonTradeable) {
    Item item(def);
    // An upgradable item always carries its own instance id: the item string stores it.
    item.IdentifyID = def.maxStack > 1 && !def.IsUpgradable ? "q" : Utils::RandomIdenfier(7);
    int32_t amount = 1;
    // The same number means an upgrade level for equipment and a count for other items. With a cap
    // of 7, a sword with 9 drops at level 7, while a potion with 5 drops as a stack of five. Zero
    // leaves a single plain item.
    if (arti >= 1) {
        if (dynamic_cast<const EquipmentItem*>(&def))
            item.arti = std::min(arti, ItemServices::Settings().MaxItemLevelFromDrop);
        else amount = arti;
    }
    if (nonTradeable) item.cantTradable = 1;
    return ItemSlot(item, amount);
}

void MonsterBehaviour::AddNamedDrop(const std::string& name) {
    const ScriptableItem& def = ScriptableItem::GetItem(name);
    // The lookup returns a reference even for an unknown name, so comparing names is what detects
    // a miss.
    if (def.name != name) {
        Log::Warning("no item definition named " + name);
        return;
    }
    AddDrop(def, 0, false);
}

void MonsterBehaviour::ApplyRow(const ScriptableItem* def, float probability, int32_t arti, bool nonTradeable,
                                bool absolute, float dropFactor) {
    // Drawn before the checks, so each row uses one random number, even an absolute row or one
    // without a definition.
    float v = Random::value();
    if (!def) return;
    if (absolute || v < probability * ItemServices::Settings().GlobalDrop * dropFactor) AddDrop(*def, arti, nonTradeable);
}

void MonsterBehaviour::FillLoot(Player& k) {
    const ServerSettings& settings = ItemServices::Settings();
    if (!BOSS) {
        if (!settings.CanDropAnyTime) {
            ChatLogOnly(k, "no_drop_at_this_channel");
            return;
        }
        if (!settings.CanDropWhileKummand && k.kummand.Get()) {
            ChatLogOnly(k, "no_drop_while_kummand_at_this_channel");
            return;
        }
    }
    // Set before the level checks, so a killer too far from the monster's level still gets the
    // gold.
    onlyOwnerSync->gold = DrawInt(lootGoldMin, lootGoldMax);
    int32_t lv = level.Get(), kl = k.level.Get();
    // For a killer of level 20 this accepts monsters of level 15 to 35.
    bool window = lv >= kl - 5 && lv <= kl + 15;
    if (window && DrawInt(0, CursedValleyProbability) == 1) AddNamedDrop("gorev_CursedValleyKey");
    if (window && DrawInt(0, settings.BloodySkullProbability) == 1) AddNamedDrop("gorev_lotteryTicketSeal");
    if (!LootForEveryone && std::abs(kl - lv) > 15) return;
    if (QuestItem && DrawInt(0, 100) <= 24) {
        AddDrop(*QuestItem, 0, false);
        // AddDrop has just appended the quest item, so it is the last slot. This is a copy, hence
        // the Set that writes the changed id back.
        ItemSlot s = onlyOwnerSync->inventory[onlyOwnerSync->inventory.size() - 1];
        s.item.IdentifyID = "q";
        onlyOwnerSync->inventory.Set(onlyOwnerSync->inventory.size() - 1, s);
    }
    auto& f = ItemServices::Current().DropCarpan;
    float dropFactor = f ? f(k) : 1.0f;
    auto row = settings.MonstersTable.find(MonsterID);
    bool onlyCustom = row != settings.MonstersTable.end() && row->second.OnlyCustomDrops;
    if (!onlyCustom && dropChances) {
        for (int32_t n : dropLevels) {
            // Level numbers index the table directly, so those outside it are skipped.
            if (n < 0 || static_cast<size_t>(n) >= dropChances->types.size()) continue;
            for (const ItemDropChance& r : dropChances->types[static_cast<size_t>(n)].dropChances)
                ApplyRow(r.item, r.probability, r.arti, r.NonTradeable, r.Absolute, dropFactor);
        }
    }
    // A failure among the custom rows is logged and leaves the loot already added in place.
    try {
        auto custom = settings.CustomDrops.find(MonsterID);
        if (custom != settings.CustomDrops.end()) {
            for (const CustomDropChance& r : custom->second) {
                const ScriptableItem& def = ScriptableItem::GetItem(r.item);
                ApplyRow(def.name == r.item ? &def : nullptr, r.probability, r.arti, r.NonTradeable, r.Absolute,
                         dropFactor);
            }
        }
    } catch (const std::exception& e) {
        Log::Error(std::string("DROP VERIRKEN HATA: ") + e.what());
    }
}

void MonsterBehaviour::PayNationalPoints(Player& k) {
    if (lootNationalPoint <= 0) return;
    // Each member nearby gets the full amount, not a share, and this runs even when FillLoot
    // stopped early.
    for (Player* m : GetPartyMembersInProximity(k)) {
        m->nationalPoint += lootNationalPoint;
        m->nationalPointMounthly += lootNationalPoint;
        ChatLog(*m, 5, std::to_string(lootNationalPoint));
    }
}

namespace {
bool AutoLoots(const Player& p) { return p.equipment.size() > 5 && p.equipment[5].amount > 0; }
}  // namespace

void MonsterBehaviour::NotifyKillers(Player& k) {
    Loot::TargetRpcOnMonsterDead(k, k, *this);
    // Only the first wearer of a collector takes the loot, the killer being asked before the
    // party.
    bool looted = false;
    auto takeAll = [&](Player& who) {
        Loot::TakeLootItemTarget(who, this, true);
        Loot::TakeLootGoldTarget(who, this);
        looted = true;
    };
    if (AutoLoots(k)) takeAll(k);
    if (k.InParty()) {
        for (Player* m : GetPartyMembersInProximity(k)) {
            if (!looted && AutoLoots(*m)) takeAll(*m);
            Loot::TargetRpcOnMonsterDead(k, *m, *this);
        }
    }
    auto& hook = WorldHooks::Current().PlayerKilledAMonster;
    if (hook) hook(k, *this);
}

void MonsterBehaviour::Respawn() {
    if (!onlyOwnerSync) onlyOwnerSync = GetComponent<OnlyOwnerSync>();
    if (onlyOwnerSync) {
        onlyOwnerSync->gold = 0;
        onlyOwnerSync->inventory.Clear();
    }
    // The agent is warped so that it moves along with the monster; the plain position is the
    // fallback without an agent or when the warp fails.
    if (!navAgent || !navAgent->Warp(startPosition)) transform().SetPosition(startPosition);
    ClearDamageTally();
    HeisDead = false;
    if (auto* r = GetComponent<MonsterReward>()) r->HeisDead2 = false;
    // Ends the previous killer's claim, so it does not carry over into the new life.
    if (auto* right = GetComponent<MonsterLootRight>()) right->Close();
    Entity::Revive(1.0f);
    Show();
    if (MonsterID == "990026") {
        // An exception from the hook is swallowed here, since the monster is already revived at
        // this point.
        try {
            auto& hook = WorldHooks::Current().ElderSoulRespawned;
            if (hook) hook(*this);
        } catch (...) {
        }
    }
}
