// Pets on the manual clock: levelling, target choice, following and warping, the skill turn,
// the owner's enemy rule, summoning from the bag and dismissal.
#include "world/pets/pet_behaviour.h"

#include <nlohmann/json.hpp>

#include "foundation/utils.h"
#include "world/world_test_fixture.h"

namespace {

// Offers two ways to a pet: the PetWolf template for tests that summon through an item, and
// MakePet for tests that need chosen settings or a chosen place. The owner starts at level 12,
// above the level limits used in most tests.
class PetTest : public WorldScene {
protected:
    void SetUp() override {
        WorldScene::SetUp();
        // The guards let SetUp run once per test in the same process without registering a
        // component name twice.
        if (!Scene::IsRegistered("NetworkIdentity")) Scene::RegisterComponent<NetworkIdentity>("NetworkIdentity");
        if (!Scene::IsRegistered("FastSync")) Scene::RegisterComponent<FastSync>("FastSync");
        if (!Scene::IsRegistered("OnlyOwnerSync")) Scene::RegisterComponent<OnlyOwnerSync>("OnlyOwnerSync");
        RegisterPetFeature();
        // SummonPet refuses an item whose prefab has no template, so the summoning tests depend on
        // this one.
        Scene::RegisterTemplate("PetWolf", nlohmann::json::parse(R"({"name":"PetWolf","components":[
            {"type":"NetworkIdentity"},{"type":"FastSync"},{"type":"OnlyOwnerSync"},
            {"type":"Pet","healthMax":500,"maxLevel":10,"skills":["monster_attack"]}]})"));
        owner_ = &MakePlayer("Owner", "Warrior", 12);
    }

    // Builds the pet by hand, so ActivePet does not know it until a test calls SetActivePet. The
    // owner is set before the first frame, since a pet without one destroys itself. The three
    // default skills give the turn order something to go round.
    PetBehaviour& MakePet(Player& owner, nlohmann::json settings = nlohmann::json::object(), Vector3 at = {}) {
        SceneObject& o = SceneObject::Create("Pet");
        o.transform().SetPosition(at);
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        if (!settings.contains("skills")) settings["skills"] = {"monster_attack", "monster_attack", "monster_attack"};
        if (!settings.contains("healthMax")) settings["healthMax"] = 500;
        auto& pet = o.AddComponent<PetBehaviour>(settings);
        pet.SetOwner(owner);
        pet.OnStartServer();
        FrameLoop::Step(0.02);
        return pet;
    }
    // UpdateServer only returns the next state. Storing it is the caller's part, and without that
    // each step would run the same handler again.
    static StateEnum Step(PetBehaviour& pet) {
        StateEnum s = pet.UpdateServer();
        pet.fastSync->state = static_cast<int32_t>(s);
        return s;
    }

    Player* owner_ = nullptr;
};

// 100 experience pays the 30 for level 3 and leaves 70. The owner's level 4 stops the climb, and
// the rest is cut to the 40 needed at level 4, which makes the percentage exactly 1.
TEST_F(PetTest, ExperienceLevelsUpToTheOwnersLevelAndIsCapped) {
    owner_->level = 4;
    auto& pet = MakePet(*owner_, {{"level", 3}, {"maxLevel", 5}});
    pet.SetExperience(100);  // 30 needed at level 3
    EXPECT_EQ(pet.level.Get(), 4);
    EXPECT_EQ(pet.experience(), 40) << "70 left, capped to the need at level 4";
    EXPECT_FLOAT_EQ(pet.ExperiencePercent(), 1.0f);
    pet.SetExperience(-5);
    EXPECT_EQ(pet.experience(), 0);
    EXPECT_EQ(pet.level.Get(), 4) << "no level loss";
    owner_->level = 12;
    // 40 of the 1000 pay for level 5; there maxLevel stops the climb, although the owner's level
    // 12 would allow more.
    pet.SetExperience(1000);
    EXPECT_EQ(pet.level.Get(), 5) << "the pet's own maximum";
}

// The pet stands at the origin with a target 10 away, so the limit is 8. An attacker exactly at 8
// does not take over because the comparison is strict; one at 7.9 does.
TEST_F(PetTest, AnAttackerTakesOverOnlyWhenClearlyNearer) {
    auto& pet = MakePet(*owner_);
    Monster& current = MakeMonster("Current");
    current.transform().SetPosition({10, 0, 0});
    pet.OnAggro(current);
    ASSERT_EQ(pet.target(), &current);
    Monster& at8 = MakeMonster("At8");
    at8.transform().SetPosition({8.0f, 0, 0});
    pet.OnAggro(at8);
    EXPECT_EQ(pet.target(), &current);
    Monster& at79 = MakeMonster("At79");
    at79.transform().SetPosition({0, 0, 7.9f});
    pet.OnAggro(at79);
    EXPECT_EQ(pet.target(), &at79);
}

TEST_F(PetTest, FarFromTheOwnerItWarpsAndAtReturnDistanceItWalksBack) {
    owner_->transform().SetPosition({0, 0, 0});
    Vector3 point = PetDestination(*owner_);
    // 31 is just beyond the teleport distance of 30, and the warp has to work from both states.
    for (StateEnum from : {StateEnum::IDLE, StateEnum::MOVING}) {
        auto& pet = MakePet(*owner_, nlohmann::json::object(), point + Vector3{31, 0, 0});
        pet.fastSync->state = static_cast<int32_t>(from);
        EXPECT_EQ(Step(pet), StateEnum::IDLE);
        EXPECT_LT(Vector3::Distance(pet.position(), point), 0.01f) << static_cast<int>(from);
    }
    // 26 lies between the return distance of 25 and the teleport distance of 30, so the pet walks.
    auto& pet = MakePet(*owner_, nlohmann::json::object(), point + Vector3{26, 0, 0});
    Monster& m = MakeMonster("Prey");
    // One unit from the pet, so only the pull back to the owner can explain why it is not
    // attacked.
    m.transform().SetPosition(point + Vector3{27, 0, 0});
    pet.OnAggro(m);
    EXPECT_EQ(Step(pet), StateEnum::MOVING);
    EXPECT_EQ(pet.target(), nullptr) << "walking back drops the target";
}

TEST_F(PetTest, ItFightsTheOwnersTargetAndTheDamageCountsForTheOwner) {
    owner_->transform().SetPosition({0, 0, 0});
    auto& pet = MakePet(*owner_, {{"damage", 400}}, PetDestination(*owner_));
    // PetAggro reaches the pet through ActivePet, so the link has to be set by hand here.
    SetActivePet(*owner_, &pet);
    // Health far above what one hit of a pet with damage 400 takes away, so the monster survives
    // and the loop sees the first loss.
    Monster& m = MakeMonster("Prey", 100000);
    m.transform().SetPosition(pet.position() + Vector3{1, 0, 0});
    pet.autoAttack = false;
    CombatHooks::Current().PetAggro(*owner_, m);
    EXPECT_EQ(pet.target(), nullptr);
    pet.autoAttack = true;
    CombatHooks::Current().PetAggro(*owner_, m);
    ASSERT_EQ(pet.target(), &m);
    // Ends at the first hit, or after 200 steps of 0.05, which is 10 seconds on the manual clock,
    // so a pet that does not attack fails the test instead of hanging it.
    for (int i = 0; i < 200 && m.health() == 100000; ++i) {
        Step(pet);
        FrameLoop::Step(0.05);
    }
    EXPECT_LT(m.health(), 100000);
    EXPECT_GT(m.damageFromPlayers["Owner"], 0) << "credited to the owner";
}

TEST_F(PetTest, SkillsAreTakenInTurnAfterTheLastOne) {
    auto& pet = MakePet(*owner_);
    // A cooldown 100 seconds ahead makes the skill fail the readiness check for the whole test.
    auto block = [&](size_t i) { pet.skills[i].cooldownEnd = Time::timeAsDouble() + 100; };
    pet.lastSkill = 1;
    EXPECT_EQ(pet.NextSkill(), 2);
    block(1);
    block(2);
    // From lastSkill 1 the order is 2, 0, 1: 2 is blocked, so the search wraps round to 0.
    EXPECT_EQ(pet.NextSkill(), 0);
    block(0);
    EXPECT_EQ(pet.NextSkill(), -1);
}

TEST_F(PetTest, PlayersAndPetsAreTargetsOnlyByTheOwnersEnemyRule) {
    auto& pet = MakePet(*owner_);
    owner_->nation = 1;
    Player& sameNation = MakePlayer("Neighbour");
    sameNation.nation = 1;
    EXPECT_FALSE(pet.CanAttack(*owner_));
    EXPECT_FALSE(pet.CanAttack(sameNation)) << "no PvP rule: a pet leaves players in town alone";
    auto& otherPet = MakePet(sameNation);
    // The other pet is judged by its owner, the neighbour, and gets the same answer.
    EXPECT_FALSE(pet.CanAttack(otherPet));
    Monster& m = MakeMonster("Prey");
    EXPECT_TRUE(pet.CanAttack(m));
    // The health test comes before the type test, so even a monster is refused once it is dead.
    m.SetHealth(0);
    EXPECT_FALSE(pet.CanAttack(m));
}

TEST_F(PetTest, APetItemSummonsOnePetThatLeavesWithItsOwner) {
    const ScriptableItem& def = ScriptableItem::GetItem(std::string("pet_wolf"));
    ASSERT_NE(dynamic_cast<const PetItem*>(&def), nullptr);
    owner_->onlyOwnerSync->inventory.Set(3, ItemSlot(Item(def), 1));
    // Level 9 fails and level 10 passes with the same slot, which pins the item's minimum level as
    // inclusive.
    owner_->level = 9;
    EXPECT_FALSE(SummonPet(*owner_, 3)) << "below the item's level";
    owner_->level = 10;
    EXPECT_FALSE(SummonPet(*owner_, 27)) << "an empty slot";
    // Beyond the end of the bag, so the index must be refused before the slot is read.
    EXPECT_FALSE(SummonPet(*owner_, 99));
    ASSERT_TRUE(SummonPet(*owner_, 3));
    PetBehaviour* pet = ActivePet(*owner_);
    ASSERT_NE(pet, nullptr);
    EXPECT_EQ(pet->Owner(), owner_);
    EXPECT_EQ(owner_->onlyOwnerSync->inventory[3].amount, 1) << "the item stays";
    EXPECT_FALSE(SummonPet(*owner_, 3)) << "one pet at a time";
    // The pet does nothing when its owner is gone but go.
    Scene::Destroy(owner_->sceneObject());
    // The pet learns of the loss in its own update, so frames have to run before it is gone.
    FrameLoop::Step(0.02);
    FrameLoop::Step(0.02);
    EXPECT_TRUE(Scene::FindComponents<PetBehaviour>().empty());
}

// The pet's hooks run where the pet's life and fights reach them: once per level gained, at its
// death and at an aggro.
TEST_F(PetTest, ItsHooksRunPerLevelGainedAtDeathAndAtAggro) {
    std::vector<std::string> ran;
    for (const char* prefix : {"OnLevelUp_", "OnDeath_", "OnAggro_", "OnStartServer_"})
        Utils::RegisterMethod("Pet", std::string(prefix) + "Count", [&ran, prefix](std::any, Utils::HookArgs&) { ran.push_back(prefix); });
    owner_->level = 12;
    auto& pet = MakePet(*owner_, {{"level", 1}, {"maxLevel", 10}});
    EXPECT_EQ(ran, std::vector<std::string>{"OnStartServer_"});
    ran.clear();
    // Needs of 10 and 20 make 30: level 1 pays 10, level 2 pays 20, and the pet stands at level 3
    // with nothing left, having run the hook twice.
    pet.SetExperience(pet.experienceMax.Get(1) + pet.experienceMax.Get(2));
    EXPECT_EQ(pet.level.Get(), 3);
    EXPECT_EQ(ran, (std::vector<std::string>{"OnLevelUp_", "OnLevelUp_"}));
    ran.clear();
    Player& other = MakePlayer("Other");
    // The pet may not attack this player, yet the aggro hook still runs.
    pet.OnAggro(other);
    pet.SetHealth(0);
    // Called directly because no server turn runs in between. The single OnDeath_ expected below
    // shows that setting the health to 0 does not run the hook by itself.
    pet.OnDeath();
    EXPECT_EQ(ran, (std::vector<std::string>{"OnAggro_", "OnDeath_"}));
    // The reset also takes away the receivers of the revive slot, so the feature is registered
    // again for the tests that follow.
    Utils::ResetHooksForTests();
    RegisterPetFeature();
}

// The revive panel's slot takes a pet item dragged from the bag, nothing else, and a clear.
TEST_F(PetTest, TheReviveSlotTakesOnlyAPetItemFromTheBag) {
    int32_t index = -1;
    // Stands in for the panel: whatever the receivers report ends up in index.
    PetReviveHooks::Current().SetItemIndex = [&](int32_t i) { index = i; };
    owner_->onlyOwnerSync->inventory.Set(2, ItemSlot(Item(ScriptableItem::GetItem(std::string("potion_health"))), 1));
    owner_->onlyOwnerSync->inventory.Set(5, ItemSlot(Item(ScriptableItem::GetItem(std::string("pet_wolf"))), 1));
    auto drop = [&](std::vector<int32_t> slots) {
        Utils::InvokeMany("Player", owner_, "OnDragAndDrop_InventorySlot_NpcPetReviveSlot", slots);
    };
    // The receiver looks only at the first number, the bag slot.
    drop({2, 0});
    EXPECT_EQ(index, -1) << "a potion";
    drop({99, 0});
    drop({7, 0});  // empty
    EXPECT_EQ(index, -1);
    drop({5, 0});
    EXPECT_EQ(index, 5);
    std::vector<int32_t> cleared{0};
    // The clear receiver ignores the slots passed to it and reports -1.
    Utils::InvokeMany("Player", owner_, "OnDragAndClear_NpcPetReviveSlot", cleared);
    EXPECT_EQ(index, -1);
    // The hooks object is shared by the whole process and holds a reference to the local index, so
    // it is emptied before that goes out of scope.
    PetReviveHooks::Current() = {};
}

TEST_F(PetTest, UnsummonOnlyWhileBothAreIdleOrMoving) {
    owner_->onlyOwnerSync->inventory.Set(0, ItemSlot(Item(ScriptableItem::GetItem(std::string("pet_wolf"))), 1));
    ASSERT_TRUE(SummonPet(*owner_, 0));
    FrameLoop::Step(0.02);  // the pet's start
    PetBehaviour* pet = ActivePet(*owner_);
    auto set = [](Entity& e, StateEnum s) { e.fastSync->state = static_cast<int32_t>(s); };
    // Each pair breaks the rule on one side only, twice the owner's and twice the pet's, so
    // neither check can hide behind the other.
    for (auto [ownerState, petState] : {std::pair{StateEnum::SITTING, StateEnum::IDLE},
                                        std::pair{StateEnum::TRADING, StateEnum::IDLE},
                                        std::pair{StateEnum::IDLE, StateEnum::CASTING},
                                        std::pair{StateEnum::MOVING, StateEnum::DEAD}}) {
        set(*owner_, ownerState);
        set(*pet, petState);
        EXPECT_FALSE(CanUnsummonPet(*owner_));
        // Sent although the check has just failed, to show that the command tests the condition
        // itself and keeps the pet.
        CmdPetUnsummon(*owner_);
        EXPECT_EQ(ActivePet(*owner_), pet);
    }
    set(*owner_, StateEnum::MOVING);
    set(*pet, StateEnum::MOVING);
    EXPECT_TRUE(CanUnsummonPet(*owner_));
    CmdPetUnsummon(*owner_);
    EXPECT_EQ(ActivePet(*owner_), nullptr);
    // The link is empty at once, while the object's removal is checked after a frame.
    FrameLoop::Step(0.02);
    EXPECT_TRUE(Scene::FindComponents<PetBehaviour>().empty());
    CmdPetUnsummon(*owner_);  // no pet out: nothing
}

}  // namespace
