/*
 * Drives a monster on the server as a state machine with idle, moving, casting and dead steps, and
 * holds the client bodies of its animation and casting-effect calls. Template values come from
 * JSON, Start looks up the shared tables and the aggro area, and the server step asks the monster
 * table for stats until it gets an answer. After that, a server step copies the nav agent's state
 * into `agent` and runs one state method, which tests its events in a fixed order and returns the
 * next state. OnAggro sets the target, fastSync carries the chosen skill, and lastSkill lets the
 * skills take turns. Damage is tallied per player alongside this and wiped once health is full
 * again.
 */
#include "world/monster_behaviour.h"

#include "world/aggro_area.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "entities/call_trace.h"
#include "entities/entity_settings.h"
#include "entities/npc.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_combat.h"
#include "entities/scriptable_skill.h"
#include "foundation/definition_json.h"
#include "foundation/mob_manager.h"
#include "foundation/scriptable_item.h"
#include "items/item_services.h"
#include "items/loot.h"
#include "movement/network_nav_mesh_agent.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "net/remote_calls.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_components.h"

namespace {

// Sending and registration both use this constant, so the signature text is the same on both sides
// of the call.
constexpr const char* kRpcSendAttackCustomAnimation = "void Monster::RpcSendAttackCustomAnimation(std::string,int32_t)";
constexpr const char* kRpcShowCastingEffect = "void Monster::RpcShowCastingEffect(int32_t)";

// Removes every "(Clone)", searching from the start again after each cut: "Wolf(Clone)(Clone)"
// becomes "Wolf".
std::string WithoutClone(std::string name) {
    const std::string clone = "(Clone)";
    for (size_t at; (at = name.find(clone)) != std::string::npos;) name.erase(at, clone.size());
    return name;
}

// Cast end times are kept in this double clock; the chase, aggro and death timers below compare
// against the float Time::time().
double Now() { return Time::timeAsDouble(); }

}  // namespace

int32_t DrawInt(int32_t a, int32_t b) { return b <= a ? a : Random::Range(a, b); }

MonsterBehaviour::MonsterBehaviour(const nlohmann::json& j) {
    // The level goes through a local that starts from its current value, because the field itself
    // is reached through Get() and assignment.
    int32_t lvl = level.Get();
    ReadField(j, "level", lvl);
    level = lvl;
    ReadField(j, "MonsterID", MonsterID);
    ReadField(j, "moveProbability", moveProbability);
    ReadField(j, "moveDistance", moveDistance);
    ReadField(j, "followDistance", followDistance);
    ReadField(j, "rewardExperience", rewardExperience);
    ReadField(j, "lootGoldMin", lootGoldMin);
    ReadField(j, "lootGoldMax", lootGoldMax);
    ReadField(j, "lootNationalPoint", lootNationalPoint);
    ReadField(j, "dropLevels", dropLevels);
    ReadField(j, "YakindanVurulsun", YakindanVurulsun);
    ReadField(j, "YakindanVurulsunDamage", YakindanVurulsunDamage);
    ReadField(j, "KummandCalismasin", KummandCalismasin);
    ReadField(j, "LootForEveryone", LootForEveryone);
    ReadField(j, "FTMonster", FTMonster);
    ReadField(j, "BOSS", BOSS);
    ReadField(j, "DontAttackToPlayers", DontAttackToPlayers);
    ReadField(j, "isMonsterStoneMonster", isMonsterStoneMonster);
    ReadField(j, "isDungeonMonster", isDungeonMonster);
    ReadField(j, "DontChangeMyAttibirutes", DontChangeMyAttibirutes);
    ReadField(j, "deathTime", deathTime);
    ReadField(j, "respawn", respawn);
    ReadField(j, "respawnTime", respawnTime);
    ReadField(j, "MobMaxHP", MobMaxHP);
    ReadField(j, "MobDamage", MobDamage);
    ReadField(j, "CursedValleyProbability", CursedValleyProbability);
    ReadField(j, "manaMax", manaMax);
    ReadField(j, "speed", speed);
    std::string questItem;
    ReadField(j, "QuestItem", questItem);
    // QuestItem stays null when the settings name no item.
    if (!questItem.empty()) QuestItem = &ScriptableItem::GetItem(questItem);
    std::vector<std::string> skillNames;
    ReadField(j, "skills", skillNames);
    // The order of the names fixes the slot numbers: OnStartServer builds `skills` in this order,
    // and currentSkill and lastSkill are indexes into it.
    for (const std::string& n : skillNames) skillTemplates.push_back(&ScriptableSkill::Get(n));
}

// --- creation and start ---

void MonsterBehaviour::Awake() {
    // This point is the centre for wandering, the origin of the leash distance and the place the
    // monster walks home to, so it has to be taken before anything moves the monster.
    startPosition = position();
    // This one id keeps its scene name without a prefix.
    if (MonsterID == "990026") return;
    // The suffix is cut before the prefix goes on: "Wolf(Clone)" at level 12 becomes "[Lv12]Wolf",
    // or "[Cursed] Wolf" in the dungeons scene if it is not a dungeon monster.
    std::string base = WithoutClone(sceneObject().name());
    if (NetSide::sceneName == "dungeons" && !isDungeonMonster) sceneObject().SetName("[Cursed] " + base);
    else sceneObject().SetName("[Lv" + std::to_string(level.Get()) + "]" + base);
}

void MonsterBehaviour::OnEnable() {
    isChestHere = false;
    isChestLootedLocal = false;
}

void MonsterBehaviour::OnStartServer() {
    Monster::OnStartServer();
    // The maximum is set first because the next line fills health from it. This is still the
    // template value; FirstPass may replace it with the table's.
    healthMax = MobMaxHP;
    SetHealth(healthMax.Get());
    SetMana(manaMax);
    // Rebuilt from the templates, so a second start does not double the list. skillsUsing gets one
    // flag per skill and must keep the same length and order.
    skills.clear();
    skillsUsing.clear();
    for (const ScriptableSkill* t : skillTemplates) {
        skills.emplace_back(*t);
        skillsUsing.push_back(false);
    }
}

void MonsterBehaviour::Start() {
    Monster::Start();
    try {
        // Pointers that are already set are kept; only the missing ones are looked up on the
        // tagged object.
        if (!dropChances || !mobManager) {
            static const Tag kTables("DropChancesManager");
            if (SceneObject* o = Scene::FindWithTag(kTables)) {
                if (!dropChances) dropChances = o->GetComponent<DropChancesManager>();
                if (!mobManager) mobManager = o->GetComponent<MobManager>();
            }
        }
        if (!navAgent) navAgent = GetComponent<NavMeshAgent>();
        FillRewardRecord();
        const auto& table = ItemServices::Settings().MonstersTable;
        auto it = table.find(MonsterID);
        // A monster that is absent from the settings table counts as aggressive; only an entry
        // with IsNotAggresive set turns this off.
        aggressive = !(it != table.end() && it->second.IsNotAggresive);
        if (Transform* child = transform().Find(kAggroAreaName))
            if (auto* area = child->sceneObject().GetComponent<AggroArea>()) {
                area->ObserverAggro = aggressive;
                aggroArea = area;
            }
    } catch (...) {
        ReportFault(std::current_exception());
    }
}

// --- first pass: the monster table ---

void MonsterBehaviour::FirstPass() {
    // Returning early leaves StartSet false, so UpdateServer calls this again on its next step.
    if (!mobManager) return;
    auto values = mobManager->GetMonsterValues(MonsterID);
    if (!values) return;  // not in the table: ask again next pass
    const auto& [iExp, iLoyalty, iHpPoint, sAc, sDamage, iMoney, lvl] = *values;
    if (navAgent) navAgent->SetEnabled(true);
    // Stone monsters outside dungeons, and monsters told to keep their attributes, hold on to
    // their own experience, loyalty, health and damage. Armour, gold and sLevel come from the
    // table for everyone.
    if (!((isMonsterStoneMonster && !isDungeonMonster) || DontChangeMyAttibirutes)) {
        rewardExperience = iExp;
        iLoyality = iLoyalty;
        MobMaxHP = iHpPoint;
        MobDamage = sDamage;
    }
    healthMax = MobMaxHP;
    // HealthMaxBaseValue is the unbuffed maximum that SetAbility starts from, so it has to follow
    // the table value.
    HealthMaxBaseValue = healthMaxLocal = MobMaxHP;
    // Without a damage of its own it gets a tenth of the maximum health: 5000 gives 500. This must
    // come after MobMaxHP has its final value.
    if (YakindanVurulsun && YakindanVurulsunDamage == 0) YakindanVurulsunDamage = MobMaxHP / 10;
    MobAC = m_sTotalAc = sAc;
    // Gold ranges a tenth either way, in whole numbers: 105 gives 95 to 115, since 105 / 10 is 10.
    lootGoldMax = iMoney + iMoney / 10;
    lootGoldMin = iMoney - iMoney / 10;
    sLevel = lvl;
    // One killed before its first pass (a game master's kill) stays dead.
    if (health() > 0) Entity::Revive(1.0f);
    StartSet = true;
    // Start already filled the record with the template's experience; it is written again because
    // the table may just have changed it.
    FillRewardRecord();
}

void MonsterBehaviour::FillRewardRecord() {
    // Reuses an existing record, so the repeated call updates it instead of adding a second
    // component.
    MonsterReward* r = GetComponent<MonsterReward>();
    if (!r) r = &sceneObject().AddComponent<MonsterReward>();
    r->rewardExperience = rewardExperience;
    r->FTMonster = FTMonster;
    r->MonsterID = MonsterID;
}

// --- agent ---

void MonsterBehaviour::SyncAgent() {
    if (!navAgent) return;
    // `agent` is a copy of the real nav agent. UpdateServer refreshes it before the state step,
    // and WalkTo does so right after a new order, so that the old path's values don't linger in
    // it.
    agent.isOnNavMesh = navAgent->isOnNavMesh();
    agent.pathPending = navAgent->pathPending();
    agent.remainingDistance = navAgent->remainingDistance();
    agent.stoppingDistance = navAgent->stoppingDistance();
    agent.velocity = navAgent->velocity();
}

void MonsterBehaviour::WalkTo(Vector3 point, float stoppingDistance) {
    // Remembered even when there is no nav agent; CloseIn measures against it how far the target
    // has moved since the last order.
    destination = point;
    agent.stoppingDistance = stoppingDistance;
    if (!navAgent) return;
    navAgent->SetStoppingDistance(stoppingDistance);
    navAgent->SetDestination(point);
    SyncAgent();
}

void MonsterBehaviour::ClearPath() {
    // The copy and the real agent are reset together, otherwise the copy would still describe a
    // path until the next SyncAgent.
    agent.ResetPath();
    if (navAgent) navAgent->ResetPath();
}

void MonsterBehaviour::StopAgent() {
    ClearPath();
    agent.velocity = Vector3::zero;
    if (navAgent) navAgent->SetVelocity(Vector3::zero);
}

// -1 means no skill is chosen. Without fastSync this is what is always read and writes are
// dropped, so such a monster never gets as far as casting.
int32_t MonsterBehaviour::currentSkill() const { return fastSync ? fastSync->currentSkill.Get() : -1; }
void MonsterBehaviour::SetCurrentSkill(int32_t index) {
    if (fastSync) fastSync->currentSkill = index;
}

// --- events ---

bool MonsterBehaviour::EventDied() const { return health() == 0; }
bool MonsterBehaviour::EventTargetDied() const {
    Entity* t = target();
    return t && t->health() == 0;
}
bool MonsterBehaviour::EventTargetDisappeared() const { return target() == nullptr; }
bool MonsterBehaviour::EventTargetTooFarToFollow() const {
    Entity* t = target();
    // The leash is measured from the start point, not from the monster: with followDistance 20, a
    // target whose nearest point lies 25 from the start is too far even if the monster stands
    // beside it.
    return t && Vector3::Distance(startPosition, ClosestPointOnBounds(*t, position())) > followDistance;
}
bool MonsterBehaviour::EventTargetTooFarToAttack() const {
    Entity* t = target();
    int32_t cs = currentSkill();
    // With no skill chosen there is no range to test, so the answer is "not too far"; the state
    // steps then go on to choose a skill first.
    if (!t || !ValidSkill(cs)) return false;
    Vector3 dest;
    return !const_cast<MonsterBehaviour*>(this)->CastCheckDistance(skills[static_cast<size_t>(cs)], dest);
}
bool MonsterBehaviour::EventAggro() const {
    Entity* t = target();
    return t && t->health() > 0;
}
bool MonsterBehaviour::EventSkillRequest() const { return ValidSkill(currentSkill()); }
bool MonsterBehaviour::EventSkillFinished() const {
    int32_t cs = currentSkill();
    return ValidSkill(cs) && skills[static_cast<size_t>(cs)].CastTimeRemaining() == 0;
}
bool MonsterBehaviour::EventMoveEnd() const { return state() == StateEnum::MOVING && !IsMoving(); }
// Scaling by frame time keeps the rate independent of the step length: 0.4 with a step of 0.05 s
// is a chance of 0.02 per step, roughly 0.4 per second.
bool MonsterBehaviour::EventMoveRandomly() const { return Random::value() <= moveProbability * Time::deltaTime(); }

// --- actions ---

void MonsterBehaviour::CancelTarget() {
    SetTarget(nullptr);
    SetCurrentSkill(-1);
}

void MonsterBehaviour::Leash() {
    // Being led away again must not stack a second timer on a running one. The tick cancels itself
    // once health is above 90%.
    if (!IsInvoking("HealthRateDuzelt")) Repeat(1.0f, 1.0f, [this] { HealthRateDuzelt(); }, "HealthRateDuzelt");
    // Dropping the target before walking matters: with the target kept, the next moving step would
    // test the same leash again.
    CancelTarget();
    WalkTo(startPosition, 0);
}

namespace {
// A chase asks for a new path at most this often while far from its goal, and only when the
// target has moved off the old goal: a request every frame would keep the shared path queue
// full. Near the end of its path it follows every move, or it would stop short of the range.
constexpr float kChasePlanInterval = 0.25f;
constexpr float kChaseGoalDrift = 0.5f;
constexpr float kChaseNear = 1.0f;
constexpr float kChaseNearDrift = 0.05f;
}  // namespace

void MonsterBehaviour::CloseIn() {
    // Needs a target and a valid current skill. ChaseOrLeash ensures both, since
    // EventTargetTooFarToAttack is false without them.
    const Skill& s = skills[static_cast<size_t>(currentSkill())];
    Vector3 goal = ClosestPointOnBounds(*target(), position());
    // Stops at 80% of the cast range, so a range of 10 ends the walk at 8 and leaves some room for
    // the target to step back.
    float stop = s.castRange() * 0.8f;
    // A different stopping distance means the current path served something else, such as
    // wandering or walking home with 0, or a skill of another range. The limits below are then
    // skipped and the chase starts at once.
    if (navAgent && navAgent->isActiveAndEnabled() && stop == navAgent->stoppingDistance()) {
        if (navAgent->pathPending()) return;  // the search under way has the newest goal it can
        // No path counts as nothing remaining, which falls through to a new request, just like a
        // path already walked down to the stopping distance.
        float remaining = navAgent->hasPath() ? navAgent->remainingDistance() : 0.0f;
        float drift = Vector3::Distance(goal, destination);
        if (remaining > stop) {
            // With stop at 8 and 8.5 remaining the end is near, so a drift of 0.05 is enough for a
            // new path. With 20 remaining, both the interval must have passed and the target must
            // have moved at least 0.5.
            if (remaining <= stop + kChaseNear) {
                if (drift < kChaseNearDrift) return;
            } else if (Time::time() < nextChasePlan || drift < kChaseGoalDrift) {
                return;
            }
        }
    }
    nextChasePlan = Time::time() + kChasePlanInterval;
    WalkTo(goal, stop);
}

void MonsterBehaviour::EnterDeath() {
    try {
        OnDeath();
    } catch (...) {
    }
    // Stands outside the try, so the skill is dropped even when OnDeath threw.
    SetCurrentSkill(-1);
}

bool MonsterBehaviour::ChaseOrLeash() {
    // The leash is tested before the attack range. A target beyond the leash is often out of
    // attack range too, and the other order would keep chasing it away from the start point.
    if (EventTargetTooFarToFollow()) {
        Leash();
        return true;
    }
    if (EventTargetTooFarToAttack()) {
        CloseIn();
        return true;
    }
    return false;
}

int32_t MonsterBehaviour::NextSkill() {
    int32_t n = static_cast<int32_t>(skills.size());
    for (int32_t i = 0; i < n; ++i) {
        // Searches in a circle from the slot after the last one cast: with three skills and
        // lastSkill 1 it tries 2, 0, 1. The initial -1 makes the first search begin at 0.
        int32_t idx = (lastSkill + 1 + i) % n;
        if (CastCheckSelf(skills[static_cast<size_t>(idx)], true)) return idx;
    }
    // Nothing is ready, so no skill gets selected, and the idle step asks again as long as the
    // target stays in reach.
    return -1;
}

void MonsterBehaviour::ChooseSkill() {
    if (skills.empty()) Log::Error(entityName() + " has no skills to attack with.");
    else SetCurrentSkill(NextSkill());
}

void MonsterBehaviour::MoveRandomly() {
    // The point lies in a circle around the start position, not the current one, so repeated walks
    // cannot drift away. The circle's y becomes the world's z, and the height stays that of the
    // start.
    Vector2 r = Random::insideUnitCircle() * moveDistance;
    WalkTo(Vector3{startPosition.x + r.x, startPosition.y, startPosition.z + r.y}, 0);
    if (fastSync) fastSync->state = static_cast<int32_t>(StateEnum::MOVING);
}

// --- state machine ---

namespace {
// Names some of the states that UpdateServer has no step for, to make its error message readable;
// the rest print as "?".
const char* StateName(StateEnum s) {
    switch (s) {
        case StateEnum::TRADING: return "TRADING";
        case StateEnum::PAZAR: return "PAZAR";
        case StateEnum::MINING: return "MINING";
        case StateEnum::SIT: return "SIT";
        case StateEnum::SITTING: return "SITTING";
        case StateEnum::STENDUP: return "STENDUP";
        case StateEnum::GREETINGS1: return "GREETINGS1";
        case StateEnum::GREETINGS2: return "GREETINGS2";
        default: return "?";
    }
}
}  // namespace


void MonsterBehaviour::Update() {
    Monster::Update();
    if (!isServerMy || target() || IsWorthUpdating()) return;
    Sleep();
    // An agent standing still has nothing to do either; one still on its way finishes it.
    if (navAgent && !navAgent->hasPath() && !navAgent->pathPending() && navAgent->velocity() == Vector3::zero) {
        navAgent->Sleep();
        if (auto* synced = GetComponent<NetworkNavMeshAgent>()) synced->Sleep();
    }
}

void MonsterBehaviour::WakeUp() {
    // Cheap to call on every hit, because an awake monster returns here. Otherwise it undoes what
    // Update put to sleep: the monster, its agent and the synced agent.
    if (!sleeping()) return;
    Wake();
    if (navAgent) navAgent->Wake();
    if (auto* synced = GetComponent<NetworkNavMeshAgent>()) synced->Wake();
}

void MonsterBehaviour::OnSerialize(NetworkWriter& w, bool initialState) {
    if (initialState) WakeUp();
    Monster::OnSerialize(w, initialState);
}

StateEnum MonsterBehaviour::UpdateServer() {
    if (!NetSide::serverActive) {
        Log::Warning("[Server] function 'StateEnum Monster::UpdateServer()' called when server was not active");
        return StateEnum::IDLE;
    }
    // Runs before the state step, so on the step where the table answers, the monster already acts
    // with its real stats.
    if (!StartSet) FirstPass();
    SyncAgent();
    // Back at full health (regenerated, or healed): earlier hits earn nothing of a later kill.
    if (totalvurus > 0 && health() > 0) controlIsHealthFulled();
    switch (state()) {
        case StateEnum::IDLE: return UpdateServer_IDLE();
        case StateEnum::MOVING: return UpdateServer_MOVING();
        case StateEnum::CASTING: return UpdateServer_CASTING();
        case StateEnum::DEAD: return UpdateServer_DEAD();
        default:
            Log::Error(std::string("invalid state:") + StateName(state()));
            return StateEnum::IDLE;
    }
}


StateEnum MonsterBehaviour::UpdateServer_IDLE() {
    return Guarded(StateEnum::IDLE, [&] {
        // Death is tested first, so a monster killed while idle neither chases nor casts in the
        // same step. Engaging takes several steps: one picks a skill, the following ones close in
        // until the range fits, then the cast begins.
        if (EventDied()) {
            EnterDeath();
            return StateEnum::DEAD;
        }
        if (EventTargetDied()) {
            CancelTarget();
            return StateEnum::IDLE;
        }
        if (ChaseOrLeash()) return StateEnum::MOVING;
        if (EventSkillRequest()) {
            if (DontAttackToPlayers) return StateEnum::IDLE;
            size_t idx = static_cast<size_t>(currentSkill());
            // Works on a copy that is stored back only after the calls are sent, so a fault in
            // between leaves the slot without a new cast end time.
            Skill skill = skills[idx];
            if (CastCheckSelf(skill, true) && CastCheckTarget(skill)) {
                skill.castTimeEnd = Now() + skill.castTime();
                RpcMakeCastingTrueOnSkill(static_cast<int32_t>(idx), skill.castTime());
                RpcSendAttackCustomAnimation(skill.data().skillAnimation, static_cast<int32_t>(idx));
                if (!skill.data().SkillCastSFXID.empty()) RpcShowCastingEffect(static_cast<int32_t>(idx));
                skills[idx] = skill;
                return StateEnum::CASTING;
            }
            // A failed check drops the target as well as the skill, so the monster needs fresh
            // aggro before it tries again.
            CancelTarget();
            return StateEnum::IDLE;
        }
        if (EventAggro()) {
            // Only selects the skill; the range check and the cast follow in later steps, once the
            // choice can be read back.
            ChooseSkill();
            return StateEnum::IDLE;
        }
        // While it has no target, its aggro area is asked again at most once a second. If that
        // produced a target, the step ends here instead of starting a random walk.
        if (!target() && Time::time() >= nextAggroRecheck) {
            nextAggroRecheck = Time::time() + 1.0f;
            if (AggroArea* area = aggroArea.Get()) area->RecheckOccupants();
            if (target()) return StateEnum::IDLE;
        }
        if (EventMoveRandomly()) {
            MoveRandomly();
            return StateEnum::MOVING;
        }
        return StateEnum::IDLE;
    });
}

StateEnum MonsterBehaviour::UpdateServer_MOVING() {
    return Guarded(StateEnum::MOVING, [&] {
        if (EventDied()) {
            EnterDeath();
            // Without this the agent would keep following its path after death.
            ClearPath();
            return StateEnum::DEAD;
        }
        // Arrival goes back to idle before any target is looked at; the idle step handles the
        // target next.
        if (EventMoveEnd()) return StateEnum::IDLE;
        if (EventTargetDied()) {
            CancelTarget();
            ClearPath();
            return StateEnum::IDLE;
        }
        if (ChaseOrLeash()) return StateEnum::MOVING;
        // Reached with a living target that is in range, or while no skill is chosen yet. Either
        // way the walk is cut short and idle takes over, which resumes the chase if the chosen
        // skill doesn't reach.
        if (EventAggro()) {
            ChooseSkill();
            ClearPath();
            return StateEnum::IDLE;
        }
        return StateEnum::MOVING;
    });
}

StateEnum MonsterBehaviour::UpdateServer_CASTING() {
    try {
        if (EventDied()) {
            EnterDeath();
            return StateEnum::DEAD;
        }
        int32_t cs = currentSkill();
        bool cancelIfDied = ValidSkill(cs) && skills[static_cast<size_t>(cs)].cancelCastIfTargetDied();
        // A lost or dead target breaks off the cast only for skills that ask for it; with other
        // skills the cast runs to its end.
        if ((EventTargetDisappeared() || EventTargetDied()) && cancelIfDied) {
            CancelTarget();
            return StateEnum::IDLE;
        }
        if (EventSkillFinished()) {
            CastSkill(skills[static_cast<size_t>(cs)]);
            // The target is read again because the skill just cast may have killed it.
            Entity* t = target();
            if (!t || t->health() == 0) SetTarget(nullptr);
            // Recorded only when a cast finishes, so a broken-off skill does not use up its turn
            // in NextSkill.
            lastSkill = cs;
            SetCurrentSkill(-1);
            return StateEnum::IDLE;
        }
        return DontAttackToPlayers ? StateEnum::IDLE : StateEnum::CASTING;
    } catch (...) {
        // Guarded is not used here because a monster that must not attack leaves casting without a
        // report, while the others report the fault and keep casting.
        if (DontAttackToPlayers) return StateEnum::IDLE;
        ReportFault(std::current_exception());
        return StateEnum::CASTING;
    }
}

StateEnum MonsterBehaviour::UpdateServer_DEAD() {
    return Guarded(StateEnum::DEAD, [&] {
        float now = Time::time();
        // Coming back is tested before hiding. With respawn on, the steps between deathTimeEnd and
        // respawnTimeEnd each call Hide; without it the object is destroyed at deathTimeEnd.
        if (respawn && now >= respawnTimeEnd) {
            Respawn();
            return StateEnum::IDLE;
        }
        if (now >= deathTimeEnd) {
            if (respawn) Hide();
            else Scene::Destroy(sceneObject());
            return StateEnum::DEAD;
        }
        return StateEnum::DEAD;
    });
}

// --- aggro, attack and tallies ---

void MonsterBehaviour::OnAggro(Entity& entity) {
    if (!NetSide::serverActive) return;
    WakeUp();
    if (!CanAttack(entity)) return;
    Entity* t = target();
    if (!t) {
        SetTarget(&entity);
        return;
    }
    if (t == &entity) return;
    float dNew = Vector3::Distance(entity.position(), position());
    float dOld = Vector3::Distance(t->position(), position());
    // A newcomer must be clearly nearer to take over: with the current target at 10, it has to be
    // closer than 8. This keeps the monster from flipping between two targets at similar
    // distances.
    if (dNew < dOld * 0.8f) SetTarget(&entity);
}

bool MonsterBehaviour::CanAttack(Entity& other) const {
    // Both sides must be alive. Beyond that, only visible players and pets in the monster's own
    // observer zone qualify.
    if (&other == this || other.health() <= 0 || health() <= 0) return false;
    if (other.kind() != EntityKind::Player && other.kind() != EntityKind::Pet) return false;
    return other.ObserverZone() == ObserverZone() && !other.isInvisible;
}

namespace {
void AddTo(std::vector<std::pair<Handle<Player>, int32_t>>& tally, Player& p, int32_t amount) {
    // An attacker already listed has the amount added in place, which preserves the first-hit
    // order.
    for (auto& [who, sum] : tally)
        if (who.Get() == &p) {
            sum += amount;
            return;
        }
    tally.emplace_back(Handle<Player>(p), amount);
}
}  // namespace

void MonsterBehaviour::AddDamageFromPlayer(Player& player, int32_t amount) {
    WakeUp();
    int32_t credited = amount;
    // Credit stops at the maximum health: with 1000 maximum and 900 already credited, a hit of 300
    // counts as 100 and later ones as 0. The sum is made in 64 bits so that a huge hit cannot
    // overflow it.
    if (static_cast<int64_t>(amount) + totalvurus > healthMax.Get()) credited = healthMax.Get() - totalvurus;
    // The maximum can fall below the running total, for example when a health buff ends, which
    // would make the credit negative.
    credited = std::max(credited, 0);
    totalvurus += credited;
    AddTo(MostDamages, player, credited);
    // The first party member is taken as leader and gets the same amount in a separate tally;
    // nothing is added there while that player is not found online.
    if (player.InParty())
        if (Player* leader = Player::FindOnline(player.PartyMembers().front())) AddTo(MostDamagesPartyLeader, *leader, credited);
    Monster::AddDamageFromPlayer(player, credited);
}

int32_t MonsterBehaviour::DamageOf(const Player& player) const {
    for (const auto& [who, sum] : MostDamages)
        if (who.Get() == &player) return sum;
    return 0;
}

void MonsterBehaviour::controlIsHealthFulled() {
    if (health() != healthMax.Get()) return;
    ClearDamageTally();
}

void MonsterBehaviour::ClearDamageTally() {
    MostDamages.clear();
    MostDamagesPartyLeader.clear();
    damageFromPlayers.clear();
    totalvurus = 0;
}

void MonsterBehaviour::HealthRateDuzelt() {
    if (healthRecovery) {
        // Tick started by Leash. With a rate of 0.01 and a maximum of 5000 it adds 0.01 * 5000 *
        // 10 = 500 health.
        float add = HPRecoveryRatePercent * static_cast<float>(healthMax.Get()) * 10.0f;
        SetHealth(health() + static_cast<int32_t>(add));
    }
    if (static_cast<float>(health()) > 0.9f * static_cast<float>(healthMax.Get())) Cancel("HealthRateDuzelt");
}

bool MonsterBehaviour::CanPlayerSeeMe(const Player& player) const {
    try {
        auto& f = ItemServices::Current().Observes;
        // With no visibility hook bound, everyone sees the monster; a hook that throws has the
        // same result plus a warning.
        return f ? f(*this, player) : true;
    } catch (const std::exception& e) {
        Log::Warning(std::string("CAN PLAYER SEE ME BASARISIZ OLDU: ") + e.what());
        return true;
    }
}

bool MonsterBehaviour::HasLoot() const { return Loot::HasLoot(*this); }

void MonsterBehaviour::ChangeObserverZone(int32_t zone) {
    if (auto* id = GetComponent<NetworkIdentity>()) id->observerZone = zone;
}

void MonsterBehaviour::SetAbility() {
    if (m_sACPercent <= 0) m_sACPercent = 100;
    // Starts from the base armour and not from the last total, so repeated calls don't pile buffs
    // up. MobAC 200 at 50 percent gives 100.
    int32_t ac = MobAC * m_sACPercent / 100;
    float acPercent = 0;
    int32_t hpAdd = 0;
    float hpPercent = 0;
    for (const Buff& b : buffs) {
        int32_t d = b.buffsDefense();
        float dp = b.buffsDefensePercent();
        // While deleteDefenseBuff is set, only negative defence values still count, so debuffs
        // stay and bonuses vanish. Health follows the same pattern with its own flag.
        if (!deleteDefenseBuff || d < 0) ac += d;
        if (!deleteDefenseBuff || dp < 0) acPercent += dp;
        int32_t h = b.buffsHealthMax();
        float hp = b.buffsHealthMaxPercent();
        if (!deleteHealthBuff || h < 0) hpAdd += h;
        if (!deleteHealthBuff || hp < 0) hpPercent += hp;
    }
    // The percentage also covers the flat bonuses: base 100 with +20 and 0.5 gives 180.
    m_sTotalAc = static_cast<int32_t>(static_cast<float>(ac) * (1.0f + acPercent));
    // Here the percentage covers the base alone: 1000 with +200 and 0.1 gives 1300, not 1320.
    int32_t hpMax = HealthMaxBaseValue + hpAdd + static_cast<int32_t>(hpPercent * static_cast<float>(HealthMaxBaseValue));
    healthMaxLocal = hpMax;
    // Debuffs can push the result to zero or below; the shared maximum then becomes 10, while
    // healthMaxLocal keeps the raw figure.
    if (NetSide::serverActive) healthMax = hpMax > 0 ? hpMax : 10;
}

// --- calls to observers ---

void MonsterBehaviour::RpcSendAttackCustomAnimation(const std::string& animation, int32_t skillIndex) {
    CallTrace::Record(entityName(),
                      [&] { return "RpcSendAttackCustomAnimation(" + animation + ", " + std::to_string(skillIndex) + ")"; });
    ComponentCalls::SendRpc(*this, kRpcSendAttackCustomAnimation, "RpcSendAttackCustomAnimation", animation, skillIndex);
}

void MonsterBehaviour::RpcShowCastingEffect(int32_t skillIndex) {
    CallTrace::Record(entityName(), [&] { return "RpcShowCastingEffect(" + std::to_string(skillIndex) + ")"; });
    ComponentCalls::SendRpc(*this, kRpcShowCastingEffect, "RpcShowCastingEffect", skillIndex);
}

void MonsterBehaviour::RpcSendAttackCustomAnimationBody(std::string animation, int32_t skillIndex) {
    if (NetSide::serverActive) {
        Log::Error("RPC RpcSendAttackCustomAnimation called on server.");
        return;
    }
    lastCustomAnimation.push_back(animation);
    // An index this client has no skill for gives a wait of 0. When the timer fires it empties the
    // whole list, not just this entry.
    float wait = ValidSkill(skillIndex) ? skills[static_cast<size_t>(skillIndex)].castTime() : 0.0f;
    After(wait, [this] { lastCustomAnimation.clear(); }, "CustomAnimationReset");
}

void MonsterBehaviour::RpcShowCastingEffectBody(int32_t skillIndex) {
    if (NetSide::serverActive) Log::Error("RPC RpcShowCastingEffect called on server.");
}

void MonsterBehaviour::RegisterRemoteCalls() {
    using M = MonsterBehaviour;
    // The lambda's parameters must match, in type and order, the arguments the sender passes to
    // SendRpc.
    ComponentCalls::Client(RemoteCallKind::ClientRpc, kRpcSendAttackCustomAnimation, "RpcSendAttackCustomAnimation",
                           +[](M& m, std::string animation, int32_t skill) { m.RpcSendAttackCustomAnimationBody(animation, skill); });
    ComponentCalls::Client(RemoteCallKind::ClientRpc, kRpcShowCastingEffect, "RpcShowCastingEffect",
                           +[](M& m, int32_t skill) { m.RpcShowCastingEffectBody(skill); });
}

void RegisterWorldComponents() {
    Scene::RegisterComponent<MonsterBehaviour>("Monster");
    Scene::RegisterComponent<AggroArea>("AggroArea");
}
