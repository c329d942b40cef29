/*
 * Runs a pet as a server state machine and ties it to its owner. SummonPet creates the object,
 * sets the owner and then spawns it; from there UpdateServer hands each turn to the handler of the
 * current state, which returns the next one. The handlers communicate through the target and the
 * synchronized current skill index: Idle or Moving chooses a skill, a later Idle turn starts it,
 * and Casting finishes it. The owner's side finds its pet through a component on the player
 * object, which is cleared before or along with the pet's destruction.
 */
#include "world/pets/pet_behaviour.h"

#include "world/pets/fighting_steps.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_combat.h"
#include "entities/player_skill_use.h"
#include "entities/scriptable_skill.h"
#include "foundation/definition_json.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_components.h"
#include "platform/physics/collider.h"

namespace {

// The pet of a player, kept on the player's object.
class PetOwnerState : public Component {
public:
    Handle<PetBehaviour> pet;
};

// An object with a server goes through that server's Destroy; one without is removed from the
// scene directly.
void DestroyNetworked(SceneObject& o) {
    if (auto* id = o.GetComponent<NetworkIdentity>(); id && id->server()) id->server()->Destroy(o);
    else Scene::Destroy(o);
}

}  // namespace

PetBehaviour::PetBehaviour(const nlohmann::json& j) {
    int32_t lvl = level.Get();
    ReadField(j, "level", lvl);
    level = lvl;
    ReadField(j, "maxLevel", maxLevel);
    if (j.contains("experienceMax")) ReadField(j, "experienceMax", experienceMax);
    ReadField(j, "returnDistance", returnDistance);
    ReadField(j, "followDistance", followDistance);
    ReadField(j, "teleportDistance", teleportDistance);
    ReadField(j, "deathTime", deathTime);
    ReadField(j, "revivePrice", revivePrice);
    int32_t hp = _healthMax.baseValue;
    ReadField(j, "healthMax", hp);
    _healthMax.baseValue = hp;
    int32_t dmg = _damage.baseValue;
    ReadField(j, "damage", dmg);
    _damage.baseValue = dmg;
    std::vector<std::string> skillNames;
    ReadField(j, "skills", skillNames);
    // Only the templates are kept here; the usable skills are built from them in OnStartServer.
    for (const std::string& n : skillNames) skillTemplates.push_back(&ScriptableSkill::Get(n));
    // The order matches the bits listed in the header, from ownerNetId at 16 to autoAttack at 128,
    // so a field moved here changes its bit.
    SyncFields({&ownerNetId, &experience_, &defendOwner, &autoAttack});
}

Player* PetBehaviour::Owner() const { return owner.Get(); }

void PetBehaviour::SetOwner(Player& p) {
    owner = Handle<Player>(p);
    if (auto* id = p.GetComponent<NetworkIdentity>()) ownerNetId = id->netId();
}

// --- experience ---

void PetBehaviour::SetExperience(int64_t v) {
    // A lower or equal value is stored as it is, with 0 as the floor, and leaves the level alone.
    if (v <= experience_.Get()) {
        experience_ = std::max<int64_t>(v, 0);
        return;
    }
    int64_t e = v;
    Player* o = Owner();
    // Without an owner the limit is 0, so the pet gains no level and the value is only capped
    // below.
    int32_t ownerLevel = o ? o->level.Get() : 0;
    // The need is read again for each level. At level 3 with an owner of level 4, 100 experience
    // pays 30 for level 4 and leaves 70; the owner's level then stops the loop.
    while (e >= experienceMax.Get(level.Get()) && level.Get() < maxLevel && level.Get() < ownerLevel) {
        e -= experienceMax.Get(level.Get());
        level = level.Get() + 1;
        Hooks("OnLevelUp_");
    }
    // What the loop could not spend is cut to the present level's need: the 70 left at level 4
    // becomes 40, which keeps ExperiencePercent at 1 or below.
    e = std::min(e, experienceMax.Get(level.Get()));
    experience_ = e;
}

float PetBehaviour::ExperiencePercent() const {
    int64_t need = experienceMax.Get(level.Get());
    // The test for a need of 0 also keeps the division below from dividing by zero.
    if (experience_.Get() == 0 || need == 0) return 0;
    return static_cast<float>(experience_.Get()) / static_cast<float>(need);
}

// --- start ---

void PetBehaviour::Awake() {
    Pet::Awake();
    Hooks("Awake_");
}

void PetBehaviour::OnStartServer() {
    Pet::OnStartServer();
    healthMax = _healthMax.baseValue;
    SetHealth(healthMax.Get());
    SetMana(manaMax);
    // skills and skillsUsing are filled in step, one entry per template, and cleared first so that
    // a second start does not double them.
    skills.clear();
    skillsUsing.clear();
    for (const ScriptableSkill* t : skillTemplates) {
        skills.emplace_back(*t);
        skillsUsing.push_back(false);
    }
    Hooks("OnStartServer_");
}

void PetBehaviour::Start() {
    Pet::Start();
    // Stays null on a pet without an agent; the movement steps accept that and then skip the
    // navigation calls.
    if (!navAgent) navAgent = GetComponent<NavMeshAgent>();
    Hooks("Start_");
}

void PetBehaviour::LateUpdate() {
    Pet::LateUpdate();
    Hooks("LateUpdate_");
}

void PetBehaviour::OnDestroy() {
    Pet::OnDestroy();
    Hooks("OnDestroy_");
}

// --- targets ---

bool PetBehaviour::CanAttack(Entity& other) const {
    if (health() == 0 || other.health() == 0 || &other == this) return false;
    // Monsters are accepted before the owner is looked up, so they need no PvP rule. Of the rest
    // only players and pets can pass, and they need a living link to the owner.
    if (dynamic_cast<Monster*>(&other)) return true;
    Player* o = Owner();
    if (!o) return false;
    if (!dynamic_cast<Player*>(&other) && !dynamic_cast<PetBehaviour*>(&other)) return false;
    return IsEnemyOfOwner(*o, other);
}

void PetBehaviour::OnAggro(Entity& entity) {
    // Only the server changes the target, and only for something the pet may attack. The hooks
    // below run in either case, so a hook must not assume that the entity became the target.
    if (NetSide::serverActive && CanAttack(entity)) FightingSteps::TakeTargetOnAggro(*this, entity);
    Utils::InvokeMany("Pet", this, "OnAggro_", entity);
}

// A pet's own hit: its damage against the target's defence, credited to its owner.
void PetBehaviour::DealDamageAt(Entity& target, Entity* caster, const Skill& skill, float katsayi) {
    if (!ServerOnly("void Pet::DealDamageAt(Entity,Entity,Skill,float)")) return;
    HitAt(target, skill, katsayi);
    Utils::InvokeMany("Pet", this, "DealDamageAt_", target, caster, skill);
}

void PetBehaviour::HitAt(Entity& target, const Skill& skill, float katsayi) {
    const SkillProperty* row = EntitySettings::Current().Skill(skill.data().name);
    // A skill without a settings row, or with a multiplier of 0, does nothing at all: no damage,
    // no aggro and no credit.
    if (!row || row->EkCarpan == 0 || target.health() == 0) return;
    Player* o = Owner();
    auto* tPlayer = dynamic_cast<Player*>(&target);
    if (tPlayer && (tPlayer->SafeArea || tPlayer->GhostMode || tPlayer->state() == StateEnum::MINING)) return;
    double dmg = damage();
    // Defence weakens the hit with diminishing effect, and a negative one counts as 0, so the
    // divisor is at least 240. Damage 400 against defence 0 gives 400 * 200 / 240, cut to 333.
    int32_t x = static_cast<int32_t>(dmg * 200.0 / static_cast<double>(std::max(target.defense(), 0) + 240));
    int32_t amount = 0;
    // A fixed 85 percent plus a random part of up to 30 percent, each cut to a whole number: x =
    // 333 gives 283 to 382.
    if (x >= 1) amount = static_cast<int32_t>(Random::Range(0, x) * 0.3) + static_cast<int32_t>(x * 0.85);
    // EkCarpan acts as a percentage and katsayi as a plain factor: 283 with 150 and 1 becomes 424.
    amount = static_cast<int32_t>(static_cast<float>(amount) * row->EkCarpan / 100.0f * katsayi);
    // The damage is booked to the owner before the health changes, and in full, even when it
    // exceeds the health that is left.
    if (o) {
        if (auto* m = dynamic_cast<Monster*>(&target)) m->AddDamageFromPlayer(*o, amount);
        else if (auto* n = dynamic_cast<Npc*>(&target)) n->AddDamageFromPlayer(*o, amount);
    }
    if (!target.invincible) target.SetHealth(target.health() - amount);
    // The target is told of the pet, not the owner, so the pet is what it may turn against.
    target.OnAggro(*this);
    if (tPlayer) {
        if (tPlayer->scripts) tPlayer->scripts->dealDamageLastTime = Time::time();
        tPlayer->TargetOnDamageReceived(tPlayer->connectionToClient(), amount);
    }
    if (!o) return;
    // These rules run after the health has been lowered, so they see the target as the hit left
    // it.
    if (auto* m = dynamic_cast<Monster*>(&target)) PlayerCombatRules::OnDamageDealtToMonster(*o, *m);
    else if (tPlayer) PlayerCombatRules::OnDamageDealtToPlayer(*o, *tPlayer);
}

void PetBehaviour::OnDeath() {
    if (!ServerOnly("void Pet::OnDeath()")) return;
    Entity::OnDeath();
    // The deadline that Dead waits for; with the default deathTime the body stays for 2 seconds.
    deathTimeEnd = Time::time() + deathTime;
    Hooks("OnDeath_");
}

// --- events and actions ---

int32_t PetBehaviour::currentSkill() const { return fastSync ? fastSync->currentSkill.Get() : -1; }
void PetBehaviour::SetCurrentSkill(int32_t i) {
    if (fastSync) fastSync->currentSkill = i;
}
float PetBehaviour::CurrentCastRange() const {
    int32_t cs = currentSkill();
    return ValidSkill(cs) ? skills[static_cast<size_t>(cs)].castRange() : 0.0f;
}

bool PetBehaviour::EventDeathTimeElapsed() const { return state() == StateEnum::DEAD && Time::time() >= deathTimeEnd; }
bool PetBehaviour::EventTargetDied() const {
    Entity* t = target();
    return t && t->health() == 0;
}
// False as long as no skill is chosen, because there is no range to compare with. A pet with a
// fresh target therefore falls through to ChooseSkill first and walks afterwards.
bool PetBehaviour::EventTargetTooFarToAttack() {
    Entity* t = target();
    int32_t cs = currentSkill();
    if (!t || !ValidSkill(cs)) return false;
    Vector3 dest;
    return !CastCheckDistance(skills[static_cast<size_t>(cs)], dest);
}
bool PetBehaviour::EventTargetTooFarToFollow() const {
    Entity* t = target();
    Player* o = Owner();
    // Measured from the owner's point, not from the pet, so a chase ends when the target leaves
    // the owner's surroundings, however close the pet is to it. The pet's position only selects
    // which point of the target's bounds counts.
    return t && o && Vector3::Distance(PetDestination(*o), ClosestPointOnBounds(*t, position())) > followDistance;
}
bool PetBehaviour::EventNeedReturnToOwner() const {
    Player* o = Owner();
    return o && Vector3::Distance(PetDestination(*o), position()) > returnDistance;
}
bool PetBehaviour::EventNeedTeleportToOwner() const {
    Player* o = Owner();
    return o && Vector3::Distance(PetDestination(*o), position()) > teleportDistance;
}
bool PetBehaviour::EventAggro() const {
    Entity* t = target();
    return t && t->health() > 0;
}
bool PetBehaviour::EventSkillFinished() const {
    int32_t cs = currentSkill();
    return ValidSkill(cs) && skills[static_cast<size_t>(cs)].CastTimeRemaining() == 0;
}
bool PetBehaviour::EventMoveEnd() const { return state() == StateEnum::MOVING && !IsMoving(); }

void PetBehaviour::DestroySelf() {
    // The link is cleared only if it still points to this pet, so another pet set in the meantime
    // keeps its place.
    if (Player* o = Owner(); o && ActivePet(*o) == this) SetActivePet(*o, nullptr);
    DestroyNetworked(sceneObject());
}

// Target and skill are dropped together: a skill index left behind would count as a request on the
// next Idle turn.
void PetBehaviour::Cancel() {
    SetTarget(nullptr);
    SetCurrentSkill(-1);
}

void PetBehaviour::WalkTo(Vector3 point, float stoppingDistance) {
    FightingSteps::WalkTo(*this, navAgent, point, stoppingDistance);
}

// Both the transform and the agent are moved, so that the agent does not go on from the old place.
void PetBehaviour::WarpTo(Vector3 point) {
    transform().SetPosition(point);
    if (navAgent) navAgent->Warp(point);
}

void PetBehaviour::ClearPath() { FightingSteps::ClearPath(*this, navAgent); }

int32_t PetBehaviour::NextSkill() { return FightingSteps::NextSkill(*this, lastSkill); }

void PetBehaviour::ChooseSkill() {
    // NextSkill may answer -1 while the skills are not ready. That leaves no request pending, and
    // the choice is made again on the next turn.
    if (skills.empty()) Log::Info(entityName() + " has no skills to attack with.");
    else SetCurrentSkill(NextSkill());
}

// --- the state machine ---

StateEnum PetBehaviour::UpdateServer() {
    if (!NetSide::serverActive) {
        Log::Warning("[Server] function 'StateEnum Pet::UpdateServer()' called when server was not active");
        return StateEnum::IDLE;
    }
    // The agent record is refreshed before the handlers run, so they decide on this turn's
    // movement and not on the last one's.
    FightingSteps::SyncAgent(*this, navAgent);
    switch (state()) {
        case StateEnum::IDLE: return Idle();
        case StateEnum::MOVING: return Moving();
        case StateEnum::CASTING: return Casting();
        case StateEnum::DEAD: return Dead();
        default:
            Log::Error("invalid state:" + std::to_string(static_cast<int32_t>(state())));
            return StateEnum::IDLE;
    }
}

// The first event that holds decides the turn, so the order is the priority. The owner test comes
// first because a pet without an owner has nowhere to follow, and death comes before anything that
// could move or cast.
StateEnum PetBehaviour::Idle() {
    if (EventOwnerDisappeared()) {
        DestroySelf();
        return StateEnum::IDLE;
    }
    if (EventDied()) {
        OnDeath();
        SetCurrentSkill(-1);
        return StateEnum::DEAD;
    }
    if (EventTargetDied()) {
        Cancel();
        return StateEnum::IDLE;
    }
    // Must come before the return test, which holds at this distance too: with the default
    // distances a pet 31 away warps, while one 26 away walks.
    if (EventNeedTeleportToOwner()) {
        WarpTo(PetDestination(*Owner()));
        return StateEnum::IDLE;
    }
    if (EventNeedReturnToOwner() || EventTargetTooFarToFollow()) {
        // Without the target dropped here, Moving would turn the pet back to the fight on its next
        // turn.
        Cancel();
        WalkTo(PetDestination(*Owner()), 0);
        return StateEnum::MOVING;
    }
    if (EventTargetTooFarToAttack()) {
        // Stopping at 0.8 of the range leaves a margin for a target that moves: a range of 5 stops
        // the pet at 4.
        WalkTo(ClosestPointOnBounds(*target(), position()), 0.8f * CurrentCastRange());
        return StateEnum::MOVING;
    }
    if (EventSkillRequest()) {
        if (FightingSteps::StartCast(*this, currentSkill())) return StateEnum::CASTING;
        // A refused cast drops target and skill, so the pet does not repeat the same request turn
        // after turn.
        Cancel();
        return StateEnum::IDLE;
    }
    if (EventAggro()) {
        // Only chooses. Range and cast are checked on the next turn, when the skill index is set.
        ChooseSkill();
        return StateEnum::IDLE;
    }
    return StateEnum::IDLE;
}

// Has no cast of its own: whenever the pet should fight from where it stands, it goes back to IDLE
// and Idle starts the skill. Exits that end the walk early also clear the path, or the agent would
// carry on.
StateEnum PetBehaviour::Moving() {
    if (EventOwnerDisappeared()) {
        DestroySelf();
        return StateEnum::MOVING;
    }
    if (EventDied()) {
        OnDeath();
        SetCurrentSkill(-1);
        ClearPath();
        return StateEnum::DEAD;
    }
    if (EventMoveEnd()) return StateEnum::IDLE;
    if (EventTargetDied()) {
        Cancel();
        ClearPath();
        return StateEnum::IDLE;
    }
    if (EventNeedTeleportToOwner()) {
        WarpTo(PetDestination(*Owner()));
        return StateEnum::IDLE;
    }
    if (EventTargetTooFarToFollow()) {
        Cancel();
        WalkTo(PetDestination(*Owner()), 0);
        return StateEnum::MOVING;
    }
    if (EventTargetTooFarToAttack()) {
        // Sent again on each turn out of range, so the walk follows a moving target.
        WalkTo(ClosestPointOnBounds(*target(), position()), 0.8f * CurrentCastRange());
        return StateEnum::MOVING;
    }
    // Reached with a live target that is in range or for which no skill is chosen yet. The pet
    // stops, and the next Idle turn casts or walks on.
    if (EventAggro()) {
        ChooseSkill();
        ClearPath();
        return StateEnum::IDLE;
    }
    return StateEnum::MOVING;
}

StateEnum PetBehaviour::Casting() {
    // Turns with the target throughout the cast, before any event can end the turn.
    if (Entity* t = target()) LookAtY(t->position());
    if (EventOwnerDisappeared()) {
        DestroySelf();
        return StateEnum::CASTING;
    }
    if (EventDied()) {
        OnDeath();
        SetCurrentSkill(-1);
        return StateEnum::DEAD;
    }
    int32_t cs = currentSkill();
    // The skill decides whether a lost target breaks the cast; one without this flag runs to its
    // end.
    bool cancels = ValidSkill(cs) && skills[static_cast<size_t>(cs)].cancelCastIfTargetDied();
    if ((!target() || EventTargetDied()) && cancels) {
        Cancel();
        return StateEnum::IDLE;
    }
    if (EventSkillFinished()) {
        // FinishCast uses the index read above and stores it in lastSkill; only then is the
        // request cleared, so the following choice starts at the next skill.
        FightingSteps::FinishCast(*this, cs, lastSkill);
        SetCurrentSkill(-1);
        return StateEnum::IDLE;
    }
    return StateEnum::CASTING;
}

StateEnum PetBehaviour::Dead() {
    // DEAD has no way back to another state here: the pet is destroyed at its deadline, or sooner
    // when the owner goes.
    if (EventOwnerDisappeared() || EventDeathTimeElapsed()) DestroySelf();
    return StateEnum::DEAD;
}

void PetBehaviour::UpdateClient() {
    if (state() == StateEnum::CASTING)
        if (Entity* t = target()) LookAtY(t->position());
    Player* o = Owner();
    ownerNameText = o ? o->entityName() : "?";
    Hooks("UpdateClient_");
}

// The pet's hooks of the prefix (Utils.InvokeMany on "Pet").
void PetBehaviour::Hooks(const char* prefix) { Utils::InvokeMany("Pet", this, prefix); }

// --- the player side ---

Vector3 PetDestination(const Player& owner) {
    // The width used when the owner has no collider. An unrotated owner at the origin then gives
    // the point (-1, 0, 0).
    float width = 1.0f;
    if (auto* c = owner.GetComponent<Collider>()) width = c->bounds().size().x;
    Vector3 right = owner.transform().rotation() * Vector3{1, 0, 0};
    return owner.position() - right * width;
}

PetBehaviour* ActivePet(const Player& owner) {
    auto* s = owner.GetComponent<PetOwnerState>();
    return s ? s->pet.Get() : nullptr;
}

void SetActivePet(Player& owner, PetBehaviour* pet) {
    auto* s = owner.GetComponent<PetOwnerState>();
    // The component is added on first use and then stays; a null pet just empties the handle.
    if (!s) s = &owner.sceneObject().AddComponent<PetOwnerState>();
    s->pet = Handle<PetBehaviour>(pet);
}

Player* PlayerBehind(Entity& e) {
    if (auto* p = dynamic_cast<Player*>(&e)) return p;
    if (auto* pet = dynamic_cast<PetBehaviour*>(&e)) return pet->Owner();
    return nullptr;
}

// A pet is judged by its owner, so a player and that player's pet get the same answer. The owner,
// the owner's own pet and a pet without an owner are no enemies.
bool IsEnemyOfOwner(const Player& owner, Entity& other) {
    Player* t = PlayerBehind(other);
    if (!t || t == &owner) return false;
    return const_cast<Player&>(owner).CanAttack(*t);
}

// The refusals come before the object is created, so only a template that lacks a PetBehaviour
// needs cleaning up. The slot is read and not changed.
bool SummonPet(Player& owner, int32_t index) {
    if (!owner.onlyOwnerSync || index < 0 || index >= static_cast<int32_t>(owner.onlyOwnerSync->inventory.size()))
        return false;
    if (owner.health() <= 0 || ActivePet(owner)) return false;
    const ItemSlot slot = owner.onlyOwnerSync->inventory[static_cast<size_t>(index)];
    if (slot.amount <= 0) return false;
    auto* def = dynamic_cast<const PetItem*>(&slot.item.data());
    if (!def || def->petPrefab.empty() || !Scene::TemplateExists(def->petPrefab)) return false;
    if (owner.level.Get() < def->minLevel) return false;
    SceneObject& o = Scene::Instantiate(def->petPrefab, PetDestination(owner), Quaternion::identity);
    o.SetName(def->petPrefab);
    auto* pet = o.GetComponent<PetBehaviour>();
    if (!pet) {
        Scene::Destroy(o);
        return false;
    }
    // Must precede Spawn: the owner's id is then set when the object goes out, and the first
    // server turn finds an owner instead of destroying the pet.
    pet->SetOwner(owner);
    if (auto* id = o.GetComponent<NetworkIdentity>()) {
        // The pet takes over its owner's observer zone before it is spawned.
        if (auto* oid = owner.GetComponent<NetworkIdentity>()) id->observerZone = oid->observerZone;
        if (auto* server = owner.GetComponent<NetworkIdentity>()->server()) server->Spawn(o);
    }
    SetActivePet(owner, pet);
    return true;
}

// --- commands ---

bool CanUnsummonPet(Player& p) {
    PetBehaviour* pet = ActivePet(p);
    auto ok = [](StateEnum s) { return s == StateEnum::IDLE || s == StateEnum::MOVING; };
    return pet && ok(p.state()) && ok(pet->state());
}

void CmdPetUnsummon(Player& p) {
    if (!CanUnsummonPet(p)) return;
    // The pointer is fetched before the link is cleared, because ActivePet answers null from then
    // on.
    PetBehaviour* pet = ActivePet(p);
    SetActivePet(p, nullptr);
    DestroyNetworked(pet->sceneObject());
}

namespace {

void CmdPetSetAutoAttack(Player& p, bool value) {
    if (PetBehaviour* pet = ActivePet(p)) pet->autoAttack = value;
}
void CmdPetSetDefendOwner(Player& p, bool value) {
    if (PetBehaviour* pet = ActivePet(p)) pet->defendOwner = value;
}
void CmdNpcRevivePet(Player&, int32_t) {}

// Receivers of the revive panel's slot: a pet item dragged from the bag, or the slot cleared.
void RegisterReviveSlot() {
    auto add = [](const std::string& name, std::function<void(Player&, const std::vector<int32_t>&)> body) {
        // Skips a receiver whose exact name is registered, so RegisterPetFeature can run again
        // without a drop being handled twice. The lookup goes by prefix, hence the comparison of
        // the whole name.
        for (const Utils::HookMethod& m : Utils::GetMethodsByPrefix("Player", name))
            if (m.name == name) return;
        Utils::RegisterMethod("Player", name, [body](std::any target, Utils::HookArgs& args) {
            auto* p = std::any_cast<Player*>(&target);
            if (p && *p) body(**p, Utils::HookArg<std::vector<int32_t>>(args, 0));
        });
    };
    auto set = [](int32_t index) {
        // The hook is read at each call, so a panel may set it after registration; while it is
        // empty, drops are ignored.
        if (auto& f = PetReviveHooks::Current().SetItemIndex) f(index);
    };
    add("OnDragAndDrop_InventorySlot_NpcPetReviveSlot", [set](Player& p, const std::vector<int32_t>& slots) {
        // The first entry is the bag index. A negative one is refused before the conversion to
        // size_t, which would turn it into a huge number.
        if (slots.empty() || !p.onlyOwnerSync || slots[0] < 0) return;
        const auto& bag = p.onlyOwnerSync->inventory;
        const size_t i = static_cast<size_t>(slots[0]);
        if (i < bag.size() && bag[i].amount > 0 && dynamic_cast<const PetItem*>(&bag[i].item.data())) set(slots[0]);
    });
    add("OnDragAndClear_NpcPetReviveSlot", [set](Player&, const std::vector<int32_t>&) { set(-1); });
}

}  // namespace

PetReviveHooks& PetReviveHooks::Current() {
    static PetReviveHooks h;
    return h;
}

void RegisterPetFeature() {
    if (!Scene::IsRegistered("Pet")) Scene::RegisterComponent<PetBehaviour>("Pet");
    PlayerCalls::Command(PlayerComp::Player, "CmdPetSetAutoAttack", &CmdPetSetAutoAttack);
    PlayerCalls::Command(PlayerComp::Player, "CmdPetSetDefendOwner", &CmdPetSetDefendOwner);
    PlayerCalls::Command(PlayerComp::Player, "CmdPetUnsummon", &CmdPetUnsummon);
    PlayerCalls::Command(PlayerComp::Player, "CmdNpcRevivePet", &CmdNpcRevivePet);
    RegisterReviveSlot();
    // The result is dropped, so a refused summon passes without notice to the caller.
    ItemServices::Current().UsePetItem = [](Player& p, int32_t index) { SummonPet(p, index); };
    SkillUseHooks::Current().activePet = [](Player& p) -> Entity* { return ActivePet(p); };
    CombatHooks::Current().PetAggro = [](Player& p, Entity& target) {
        // autoAttack gates only the targets handed on by the owner. A direct OnAggro call on the
        // pet does not pass through here, so the pet still answers its own attackers.
        if (PetBehaviour* pet = ActivePet(p); pet && pet->autoAttack.Get()) pet->OnAggro(target);
    };
}
