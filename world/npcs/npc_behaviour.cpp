/*
 * Drives placed NPCs: settings come from JSON, a state machine steps those at war, and guard
 * towers outside a war fire on a timer. Each server step returns the next state, judged from
 * health, the target and the skill index held in fastSync, so a skill is picked in one step and
 * cast in a later one. Hits build a tally from which a death picks the killer; HeisDead then
 * blocks further payment until ResetNpc. OnStartServer has to run before any fighting, because it
 * builds the skills and fills health. The rest answers the dialogue, translates the shown name and
 * registers the components.
 */
#include "world/npcs/npc_behaviour.h"

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_combat.h"
#include "entities/scriptable_skill.h"
#include "entities/skill_effects.h"
#include "foundation/definition_json.h"
#include "foundation/dil.h"
#include "foundation/scriptable_item.h"
#include "items/bank.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_components.h"
#include "server/db/database.h"
#include "world/pets/fighting_steps.h"
#include "world/pets/pet_behaviour.h"

NpcHooks& NpcHooks::Current() {
    static NpcHooks h;
    return h;
}
// Assigning a fresh struct empties all the hooks at once: deaths then report to nobody and the
// active check goes back to the database.
void NpcHooks::ResetForTests() { Current() = NpcHooks{}; }

NpcBehaviour::NpcBehaviour(const nlohmann::json& j) {
    // Level is read through a plain integer that starts from the current value, so the default
    // survives when ReadField leaves it untouched. healthMax and damage below take the same
    // detour.
    int32_t lvl = level.Get();
    ReadField(j, "level", lvl);
    level = lvl;
    ReadField(j, "welcome", welcome);
    std::vector<std::string> sale;
    ReadField(j, "saleItems", sale);
    // Stores the address of the definition GetItem returns a reference to; the NPC does not own
    // it, so the definition must outlive the NPC.
    for (const std::string& n : sale) saleItems.push_back(&ScriptableItem::GetItem(n));
    ReadField(j, "quests", quests);
    ReadField(j, "TeleportAreas", TeleportAreas);
    ReadField(j, "bank", bank);
    ReadField(j, "offersGuildManagement", offersGuildManagement);
    ReadField(j, "isMagicAnvil", isMagicAnvil);
    ReadField(j, "offersPetRevive", offersPetRevive);
    ReadField(j, "isChaoticGenerator", isChaoticGenerator);
    ReadField(j, "isPremiumCracker", isPremiumCracker);
    ReadField(j, "isDepository", isDepository);
    ReadField(j, "isItemRecycler", isItemRecycler);
    ReadField(j, "isCapeTemplar", isCapeTemplar);
    ReadField(j, "isForgottenTemplar", isForgottenTemplar);
    ReadField(j, "isOXEventer", isOXEventer);
    ReadField(j, "isLunarEnemyGate", isLunarEnemyGate);
    ReadField(j, "isCursedValleyGate", isCursedValleyGate);
    ReadField(j, "isArenaManager", isArenaManager);
    ReadField(j, "isArenaManager2", isArenaManager2);
    ReadField(j, "isCapeManager", isCapeManager);
    ReadField(j, "isStatReset", isStatReset);
    ReadField(j, "isSkillReset", isSkillReset);
    ReadField(j, "isNpSeller", isNpSeller);
    ReadField(j, "isTradingShip", isTradingShip);
    ReadField(j, "isBonding", isBonding);
    ReadField(j, "isNationChange", isNationChange);
    ReadField(j, "isKingNpc", isKingNpc);
    ReadField(j, "isKingElectionNpc", isKingElectionNpc);
    ReadField(j, "NPCID", NPCID);
    ReadField(j, "isGuardTower", isGuardTower);
    ReadField(j, "GuardRange", GuardRange);
    ReadField(j, "BlockHuman", BlockHuman);
    ReadField(j, "BlockVazez", BlockVazez);
    ReadField(j, "IsInWar", IsInWar);
    ReadField(j, "nation", nation);
    ReadField(j, "IsWarder", IsWarder);
    ReadField(j, "IsKeeper", IsKeeper);
    ReadField(j, "lootNationalPoint", lootNationalPoint);
    ReadField(j, "deathTime", deathTime);
    ReadField(j, "respawn", respawn);
    ReadField(j, "respawnTime", respawnTime);
    ReadField(j, "moveProbability", moveProbability);
    ReadField(j, "moveDistance", moveDistance);
    ReadField(j, "followDistance", followDistance);
    ReadField(j, "CanSeenAnyZone", CanSeenAnyZone);
    int32_t hp = _healthMax.baseValue;
    ReadField(j, "healthMax", hp);
    _healthMax.baseValue = hp;
    int32_t dmg = _damage.baseValue;
    ReadField(j, "damage", dmg);
    _damage.baseValue = dmg;
    ReadField(j, "manaMax", manaMax);
    std::vector<std::string> skillNames;
    ReadField(j, "skills", skillNames);
    // Only definitions are collected here. OnStartServer builds the usable skills from them.
    for (const std::string& n : skillNames) skillTemplates.push_back(&ScriptableSkill::Get(n));
}

// Splits at commas and keeps the pieces that are whole integers, duplicates included: "2,,x,5"
// gives 2 and 5. std::stoi throws on "x" and on values too large for an int, and the empty catch
// turns both into a skipped piece.
std::vector<int32_t> NpcBehaviour::GateIndices() const {
    std::vector<int32_t> out;
    std::stringstream in(TeleportAreas);
    for (std::string piece; std::getline(in, piece, ',');) {
        if (piece.empty()) continue;
        try {
            size_t used = 0;
            int32_t v = std::stoi(piece, &used);
            // std::stoi stops at the first character that is no digit, so "12a" would pass as 12
            // without this check that the whole piece was used.
            if (used == piece.size()) out.push_back(v);
        } catch (const std::exception&) {
        }
    }
    return out;
}

// Parses TeleportAreas again on each call, so a changed list counts at once and there is no cached
// copy to keep in step.
bool NpcBehaviour::OffersGate(int32_t index) const {
    for (int32_t i : GateIndices())
        if (i == index) return true;
    return false;
}

// --- creation and start ---

void NpcBehaviour::Awake() { startPosition = position(); }

void NpcBehaviour::OnStartServer() {
    Npc::OnStartServer();
    healthMax = _healthMax.baseValue;
    SetHealth(healthMax.Get());
    SetMana(manaMax);
    // Both lists are rebuilt together so that index i means the same skill in each; clearing first
    // keeps a second start from doubling them.
    skills.clear();
    skillsUsing.clear();
    for (const ScriptableSkill* t : skillTemplates) {
        skills.emplace_back(*t);
        skillsUsing.push_back(false);
    }
    // An NPCID of 0 means the NPC has no row to check. Otherwise the first check comes 60 s after
    // the start, not at once.
    if (NPCID != 0) Repeat(60.0f, 60.0f, [this] { ControlIfNPCHide(); }, "ControlIfNPCHide");
}

void NpcBehaviour::Start() {
    Npc::Start();
    if (!navAgent) navAgent = GetComponent<NavMeshAgent>();
    // Only a pure client translates. A host, which is server and client in one, keeps displayName
    // as it was.
    if (NetSide::clientActive && !NetSide::serverActive) TranslateName();
}

namespace {
// Builds a language key: "Kapı 1" becomes "kapi_1". The dotless ı spans several bytes in UTF-8,
// which the byte-wise tolower below cannot map, so it is replaced as a string first.
std::string KeyOf(std::string text) {
    for (size_t at; (at = text.find("ı")) != std::string::npos;) text.replace(at, std::string("ı").size(), "i");
    for (char& c : text) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

// Tries the whole object name as a key first, then the part before "]". The fallback "no" marks a
// missing key, so a name without an entry stays as it is.
void NpcBehaviour::TranslateName() {
    std::string name = sceneObject().name();
    if (std::string key = KeyOf(name); Dil::Get(key, "no") != "no") name = Dil::Get(key);
    size_t close = name.find(']');
    if (close != std::string::npos) {
        std::string code = name.substr(0, close);
        code.erase(std::remove_if(code.begin(), code.end(), [](char c) { return c == '[' || c == ']'; }), code.end());
        code = KeyOf(code);
        if (Dil::Get(code, "no") != "no") {
            npc_code_name = code;
            // The tail starts at "]" itself, so only the opening bracket is added back: "[Gate
            // Keeper] Ramon" yields the key gate_keeper and keeps "] Ramon".
            name = "[" + Dil::Get(code) + name.substr(close);
        }
    }
    displayName = name;
}

// npc_code_name is filled by TranslateName alone, so before that call, or for a name without a
// known bracketed part, the greeting comes from welcome.
std::string NpcBehaviour::Greeting() const {
    return npc_code_name.empty() ? Dil::Get(welcome) : Dil::Get(npc_code_name + "_desc");
}

// --- tallies and death ---

void NpcBehaviour::AddDamageFromPlayer(Player& player, int32_t amount) {
    int32_t credited = amount;
    // Credit ends at full health. With healthMax 1000 and 700 already tallied, a hit of 900 counts
    // 300. The sum is taken in 64 bits so that a huge hit cannot overflow the comparison.
    if (static_cast<int64_t>(amount) + totalvurus > healthMax.Get()) credited = healthMax.Get() - totalvurus;
    credited = std::max(credited, 0);
    totalvurus += credited;
    Player* who = &player;
    // A party's hits are pooled under its first member, even one who never struck. If that member
    // is not found online, the credit stays with the striking player.
    if (player.InParty())
        if (Player* leader = Player::FindOnline(player.PartyMembers().front())) who = leader;
    for (auto& [p, sum] : MostDamages)
        if (p.Get() == who) {
            sum += credited;
            // The base class gets the striking player, not the leader, but with the cut amount.
            Npc::AddDamageFromPlayer(player, credited);
            return;
        }
    MostDamages.emplace_back(Handle<Player>(*who), credited);
    Npc::AddDamageFromPlayer(player, credited);
}

// Starting from 0 with a strict comparison means entries of zero damage never win and the earlier
// of two equal sums does. Handles that no longer resolve to a player are passed over.
Player* NpcBehaviour::ChooseKiller() const {
    Player* killer = nullptr;
    int32_t best = 0;
    for (const auto& [who, dmg] : MostDamages) {
        Player* p = who.Get();
        if (p && dmg > best) {
            killer = p;
            best = dmg;
        }
    }
    return killer;
}

void NpcBehaviour::OnDeath() {
    if (!ServerOnly("void Npc::OnDeath()")) return;
    Entity::OnDeath();
    deathTimeEnd = Time::time() + deathTime;
    // Both times count from the moment of death: with 30 s and 10 s, a death at 100 s gives 130 s
    // for the end of the body and 140 s for the revival.
    respawnTimeEnd = Time::time() + deathTime + respawnTime;
    // The flag is set before the hooks run and outlives Revive, so one war brings one report and
    // one payment however often the NPC falls.
    if (!HeisDead) {
        HeisDead = true;
        Player* k = ChooseKiller();
        auto& h = NpcHooks::Current();
        if (IsWarder && h.WarderKesildi) h.WarderKesildi(nation, k);
        if (IsKeeper && h.KeeperKesildi) h.KeeperKesildi(nation, k);
        if (k && lootNationalPoint > 0) {
            // Points go to the party members near the credited player, each receiving the full
            // amount rather than a share.
            for (Player* m : GetPartyMembersInProximity(*k)) {
                m->nationalPoint += lootNationalPoint;
                m->nationalPointMounthly += lootNationalPoint;
                ChatLog(*m, 5, std::to_string(lootNationalPoint));
            }
        }
    }
    ClearPath();
    agent.velocity = Vector3::zero;
    if (navAgent) navAgent->SetVelocity(Vector3::zero);
}

// Revival keeps the total and the death flag: a warder or keeper back after 40 s pays and
// reports nothing more until a war starts again (ResetNpc).
void NpcBehaviour::Revive() {
    // Called from Dead, either when the respawn time is over or after ResetNpc. Loot left on the
    // body is cleared so that it does not carry over into the next life.
    resetCharacter = false;
    MostDamages.clear();
    damageFromPlayers.clear();
    if (onlyOwnerSync) {
        onlyOwnerSync->gold = 0;
        onlyOwnerSync->inventory.Clear();
    }
    transform().SetPosition(startPosition);
    // The nav agent is moved along with the transform, so that both agree on the start position.
    if (navAgent) navAgent->Warp(startPosition);
    Entity::Revive(1.0f);
    Show();
}

// A war starts: its death pays and reports once more, credited from a fresh tally.
void NpcBehaviour::ResetNpc() {
    if (!ServerOnly("void Npc::ResetNpc()")) return;
    // Only a request: Dead sees the flag at its next step and revives without waiting for the
    // timer. The living states clear it, so a reset during life does not trigger a revival at a
    // later death.
    resetCharacter = true;
    HeisDead = false;
    totalvurus = 0;
    MostDamages.clear();
    damageFromPlayers.clear();
    Show();
}

// Status 2 hides the NPC, and any other value shows it again if it was hidden. A failing lookup is
// logged and leaves the visibility as it was, so a missing row does not make an NPC vanish.
void NpcBehaviour::ControlIfNPCHide() {
    if (!ServerOnly("void Npc::ControlIfNPCHide()")) return;
    try {
        auto& h = NpcHooks::Current();
        int32_t active = h.GetNpcIsActive ? h.GetNpcIsActive(NPCID) : Database::GetNpcIsActive(NPCID);
        if (active == 2) Hide();
        else if (ForceHidden) Show();
    } catch (const std::exception& e) {
        Log::Warning("NPC list row " + std::to_string(NPCID) + " of " + entityName() + ": " + e.what());
    }
}

void NpcBehaviour::ChangeObserverZone(int32_t zone) {
    if (auto* id = GetComponent<NetworkIdentity>()) id->observerZone = zone;
}

// --- aggro and targets ---

bool NpcBehaviour::CanAttack(Entity& other) const {
    if (health() <= 0 || other.health() <= 0 || &other == this) return false;
    // PlayerBehind resolves a pet to its owner, so the nation rule below applies to pets as well.
    // Targets with no player behind them are refused.
    Player* p = PlayerBehind(other);
    if (!p) return false;
    if (other.ObserverZone() != ObserverZone()) return false;
    return p->nation.Get() != nation;
}

void NpcBehaviour::OnAggro(Entity& entity) {
    if (!NetSide::serverActive || !IsInWar) return;
    if (CanAttack(entity)) FightingSteps::TakeTargetOnAggro(*this, entity);
}

// --- the guard tower ---

std::vector<Player*> NpcBehaviour::GetNearestEnemyPlayers(int32_t) {
    // Returns one player at most: the first match in the order OverlapSphere lists them, with no
    // sorting by distance. The nation compared is the tower's own member; the argument is not
    // read. Without the hook there are no targets.
    auto& overlap = EntityHooks::Current().OverlapSphere;
    if (!overlap) return {};
    for (Entity* e : overlap(position(), static_cast<float>(GuardRange), "Player")) {
        auto* p = dynamic_cast<Player*>(e);
        if (p && p->nation.Get() != nation && !p->isInvisible && p->health() >= 1) return {p};
    }
    return {};
}

// The projectile is optional and flies only when the first skill names an existing template.
// DealDamageTower runs either way, so a tower without skills still hurts.
void NpcBehaviour::OkAt(Player& player) {
    if (!skills.empty())
        if (auto* def = dynamic_cast<const TargetProjectileSkill*>(&skills[0].data());
            def && !def->projectile.empty() && Scene::TemplateExists(def->projectile)) {
            ProjectileOrder o;
            o.projectileTemplate = def->projectile;
            o.target = &player;
            o.caster = this;
            o.damage = 1000;
            o.tower = true;
            o.speed = 0.1f;
            ProjectileSkillEffect::SpawnFromOrder(o);
        }
    DealDamageTower(player);
}

void NpcBehaviour::TowerStep() {
    guardVurduSayac += Time::deltaTime();
    if (guardVurduSayac < 0.05f) return;
    // The counter restarts from zero instead of keeping the excess: with steps of 0.02 s it fires
    // at every third step, when 0.06 s have been counted.
    guardVurduSayac = 0;
    // A tower without a nation joins the side opposed to the one it blocks, and keeps that choice
    // from then on. Blocking humans, who are nation 1, makes it 2.
    if (nation == 0) nation = BlockHuman ? 2 : 1;
    // Hidden players are filtered only here, after the search, so a hidden first find uses up the
    // shot and no other player is hit.
    for (Player* p : GetNearestEnemyPlayers(nation))
        if (p->health() > 0 && !p->ForceHidden) OkAt(*p);
}

// --- the state machine ---

int32_t NpcBehaviour::currentSkill() const { return fastSync ? fastSync->currentSkill.Get() : -1; }
void NpcBehaviour::SetCurrentSkill(int32_t index) {
    if (fastSync) fastSync->currentSkill = index;
}

void NpcBehaviour::SyncAgent() { FightingSteps::SyncAgent(*this, navAgent); }
void NpcBehaviour::WalkTo(Vector3 point, float stoppingDistance) {
    FightingSteps::WalkTo(*this, navAgent, point, stoppingDistance);
}
void NpcBehaviour::ClearPath() { FightingSteps::ClearPath(*this, navAgent); }

void NpcBehaviour::Cancel() {
    SetTarget(nullptr);
    SetCurrentSkill(-1);
}

void NpcBehaviour::GoHome() {
    Cancel();
    WalkTo(startPosition, 0);
}

// Needs a target and a valid skill index, both of which ChaseOrLeash has tested. Stopping at 80%
// of the range, 8 units for a range of 10, leaves room for the target to shift before the cast.
void NpcBehaviour::CloseIn() {
    const Skill& s = skills[static_cast<size_t>(currentSkill())];
    WalkTo(ClosestPointOnBounds(*target(), position()), s.castRange() * 0.8f);
}

// Returns true when it has ordered a walk, and the caller then goes to MOVING. The leash is
// measured from the start position to the target, not to the NPC: with followDistance 20, a target
// 25 units from home is given up. The range test needs a chosen skill, so a fresh target is not
// chased until ChooseSkill has run.
bool NpcBehaviour::ChaseOrLeash() {
    Entity* t = target();
    if (t && Vector3::Distance(startPosition, ClosestPointOnBounds(*t, position())) > followDistance) {
        GoHome();
        return true;
    }
    int32_t cs = currentSkill();
    if (t && ValidSkill(cs)) {
        Vector3 dest;
        if (!CastCheckDistance(skills[static_cast<size_t>(cs)], dest)) {
            CloseIn();
            return true;
        }
    }
    return false;
}

int32_t NpcBehaviour::NextSkill() { return FightingSteps::NextSkill(*this, lastSkill); }

void NpcBehaviour::ChooseSkill() {
    if (!skills.empty()) SetCurrentSkill(NextSkill());
}

void NpcBehaviour::EnterDeath() {
    try {
        OnDeath();
    } catch (...) {
        // The fault is reported but not passed on. If it escaped, Guarded would keep the old state
        // and the death would be run again at the next step.
        ReportFault(std::current_exception());
    }
    SetCurrentSkill(-1);
}

StateEnum NpcBehaviour::UpdateServer() {
    if (!NetSide::serverActive) {
        Log::Warning("[Server] function 'StateEnum Npc::UpdateServer()' called when server was not active");
        return StateEnum::IDLE;
    }
    // Outside a war the state machine is skipped and the state stays as it is. An object named
    // "Guard" is the exception and fights regardless.
    if (!IsInWar && sceneObject().name() != "Guard") {
        if (isGuardTower) TowerStep();
        return state();
    }
    SyncAgent();
    switch (state()) {
        case StateEnum::IDLE: return Idle();
        case StateEnum::MOVING: return Moving();
        case StateEnum::CASTING: return Casting();
        case StateEnum::DEAD: return Dead();
        default:
            Log::Error(std::string("invalid state:") + std::to_string(static_cast<int32_t>(state())));
            return StateEnum::IDLE;
    }
}

// The order of the tests matters: death, then a dead target, then the leash, and only then
// casting. A new target first gets a skill and stays IDLE; the next step walks closer or starts
// the cast.
StateEnum NpcBehaviour::Idle() {
    return Guarded(StateEnum::IDLE, [&] {
        resetCharacter = false;
        if (health() == 0) {
            EnterDeath();
            return StateEnum::DEAD;
        }
        Entity* t = target();
        if (t && t->health() == 0) {
            Cancel();
            return StateEnum::IDLE;
        }
        if (ChaseOrLeash()) return StateEnum::MOVING;
        int32_t cs = currentSkill();
        if (ValidSkill(cs)) {
            if (FightingSteps::StartCast(*this, cs)) return StateEnum::CASTING;
            // A cast that cannot start drops the target too, so the NPC does not retry the same
            // skill on it at every step.
            Cancel();
            return StateEnum::IDLE;
        }
        if (t && t->health() > 0) {
            ChooseSkill();
            return StateEnum::IDLE;
        }
        // Scaling by the step time makes the rate independent of the step length: 0.4 at 0.02 s is
        // a chance of 0.008 per step, about one walk in 2.5 s. Points are drawn around the start
        // position, so wandering does not drift away from it.
        if (Random::value() <= moveProbability * Time::deltaTime()) {
            Vector2 r = Random::insideUnitCircle() * moveDistance;
            WalkTo(Vector3{startPosition.x + r.x, startPosition.y, startPosition.z + r.y}, 0);
            return StateEnum::MOVING;
        }
        return StateEnum::IDLE;
    });
}

StateEnum NpcBehaviour::Moving() {
    return Guarded(StateEnum::MOVING, [&] {
        resetCharacter = false;
        if (health() == 0) {
            EnterDeath();
            ClearPath();
            return StateEnum::DEAD;
        }
        if (!IsMoving()) return StateEnum::IDLE;
        Entity* t = target();
        if (t && t->health() == 0) {
            Cancel();
            ClearPath();
            return StateEnum::IDLE;
        }
        // Tested again at each step, so the path follows a target that keeps moving.
        if (ChaseOrLeash()) return StateEnum::MOVING;
        if (t && t->health() > 0) {
            ChooseSkill();
            ClearPath();
            return StateEnum::IDLE;
        }
        return StateEnum::MOVING;
    });
}

StateEnum NpcBehaviour::Casting() {
    return Guarded(StateEnum::CASTING, [&] {
        resetCharacter = false;
        if (health() == 0) {
            EnterDeath();
            return StateEnum::DEAD;
        }
        int32_t cs = currentSkill();
        // A skill without this flag plays on to its end even if the target dies or disappears.
        bool cancelIfDied = ValidSkill(cs) && skills[static_cast<size_t>(cs)].cancelCastIfTargetDied();
        Entity* t = target();
        if ((!t || t->health() == 0) && cancelIfDied) {
            Cancel();
            return StateEnum::IDLE;
        }
        if (ValidSkill(cs) && skills[static_cast<size_t>(cs)].CastTimeRemaining() == 0) {
            FightingSteps::FinishCast(*this, cs, lastSkill);
            // The target is kept while the skill is cleared, so the next IDLE step chooses another
            // skill for the same enemy.
            SetCurrentSkill(-1);
            return StateEnum::IDLE;
        }
        return StateEnum::CASTING;
    });
}

StateEnum NpcBehaviour::Dead() {
    return Guarded(StateEnum::DEAD, [&] {
        float now = Time::time();
        // Tested before the body is removed, so a pending reset revives the NPC even after
        // deathTimeEnd has passed.
        if (now >= respawnTimeEnd || resetCharacter) {
            Revive();
            return StateEnum::IDLE;
        }
        if (now >= deathTimeEnd) {
            if (respawn) Hide();
            else Scene::Destroy(sceneObject());
        }
        return StateEnum::DEAD;
    });
}

// --- the list and the reach test ---

NpcBehaviour* NpcList::GetNpcByID(const std::string& id) const {
    NpcBehaviour* found = nullptr;
    for (const NpcID& e : Npcs) {
        if (e.ID != id) continue;
        SceneObject* o = Scene::Find(e.npcObject);
        // No early exit: with duplicate IDs the last entry decides, and it yields nullptr if its
        // scene object is not found, even when an earlier one was.
        found = o ? o->GetComponent<NpcBehaviour>() : nullptr;
    }
    return found;
}

// The cast also gives nullptr for a player without a target, so callers have a single result to
// test. A distance equal to interactionRange still counts as in reach.
NpcBehaviour* NpcInReach(Player& p) {
    auto* n = dynamic_cast<NpcBehaviour*>(p.target());
    if (!n || n->health() <= 0 || n->ForceHidden) return nullptr;
    if (ClosestDistance(p, *n) > p.interactionRange) return nullptr;
    return n;
}

void RegisterNpcComponents() {
    // The bank asks at the time of use, so walking away from the banker or choosing another target
    // ends the access.
    BankHooks::Current().BankNpcInReach = [](Player& p) {
        NpcBehaviour* n = NpcInReach(p);
        return n && n->bank;
    };
    // The IsRegistered tests allow this function to be called again without registering a
    // component twice.
    if (!Scene::IsRegistered("Npc")) Scene::RegisterComponent<NpcBehaviour>("Npc");
    if (!Scene::IsRegistered("NpcList"))
        Scene::RegisterComponent("NpcList", [](const nlohmann::json& j) -> std::unique_ptr<Component> {
            auto l = std::make_unique<NpcList>();
            if (j.contains("Npcs"))
                for (const auto& e : j["Npcs"]) {
                    NpcList::NpcID id;
                    ReadField(e, "isim", id.isim);
                    ReadField(e, "ID", id.ID);
                    ReadField(e, "npc", id.npcObject);
                    l->Npcs.push_back(id);
                }
            return l;
        });
}
