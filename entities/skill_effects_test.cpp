/*
 * Checks how projectile and buff effects move, hit and end, by driving the frame loop by hand.
 * Each test builds its scene first and then calls FrameLoop::Step or StepFrames, since flight and
 * removal are read after a step. Contacts do not wait for physics: the tests call OnTriggerEnter
 * themselves with the collider to be hit. An object that can no longer be found by name counts as
 * removed.
 */
#include "entities/skill_effects.h"

#include "entities/entity_test_fixture.h"

namespace {

class SkillEffects : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        SkillEffectHooks::ResetForTests();
        // Projectile() hands out this same skill, so its settings row is filled before each test.
        EntitySettings::Current().SkillsTable["warrior_slash"].EkCarpan = 150.0f;
    }
    // Caster, target and skill are set before the next frame step, so the component has them when
    // it starts. With a null target the caller must also set IsToAnyPosition and TargetPosition.
    ProjectileSkillEffect& Projectile(const std::string& name, Vector3 at, Entity& caster, Entity* target) {
        SceneObject& o = SceneObject::Create(name);
        o.transform().SetPosition(at);
        auto& p = o.AddComponent<ProjectileSkillEffect>();
        p.SetCaster(&caster);
        p.SetTarget(target);
        p.mySkill = &ScriptableSkill::Get(std::string("warrior_slash"));
        return p;
    }
    // The lookup goes by name, so objects alive in the same test need different names.
    static bool Gone(const std::string& name) { return Scene::Find(name) == nullptr; }
};

TEST_F(SkillEffects, PointFlightStepsAndPassesThroughOrStopsAtFirstHit) {
    Player& c = MakePlayer("C");
    c.m_sTotalHit = 100;
    Monster& a = MakeMonster("a", 100000);
    Monster& b = MakeMonster("b", 100000);
    auto& colA = a.sceneObject().AddComponent<SphereCollider>();
    auto& colB = b.sceneObject().AddComponent<SphereCollider>();
    ProjectileSkillEffect& p = Projectile("arrow", {}, c, nullptr);
    p.IsToAnyPosition = true;
    p.TargetPosition = {0, 0, 30};
    FrameLoop::Step(0.02);  // start: one step at once, then one tick
    // Two moves in this one Step: 2 * 0.6 = 1.2.
    EXPECT_NEAR(p.transform().position().z, 1.2f, 1e-4f);  // 0.6 per 0.02 s tick at speed 1
    p.OnTriggerEnter(colA);
    p.OnTriggerEnter(colB);
    EXPECT_LT(a.health(), 100000);
    EXPECT_LT(b.health(), 100000);
    EXPECT_FALSE(Gone("arrow"));

    ProjectileSkillEffect& q = Projectile("bolt", {}, c, nullptr);
    q.IsToAnyPosition = true;
    q.TargetPosition = {0, 0, 30};
    q.DestroyOnFirstHit = true;
    // The arrow has already hurt b, so the bolt is measured against the health b has now.
    int32_t bBefore = b.health();
    q.OnTriggerEnter(colA);
    q.OnTriggerEnter(colB);
    EXPECT_EQ(b.health(), bBefore);
    FrameLoop::Step(0.02);
    EXPECT_TRUE(Gone("bolt"));
    // An "ArrowBlock" stops the first one; so does arrival.
    SceneObject& wall = SceneObject::Create("wall");
    wall.SetTag("ArrowBlock");
    p.OnTriggerEnter(wall.AddComponent<SphereCollider>());
    FrameLoop::Step(0.02);
    EXPECT_TRUE(Gone("arrow"));
}

TEST_F(SkillEffects, HomingHitDealsOnlyOnALivingTarget) {
    Player& c = MakePlayer("C");
    c.m_sTotalHit = 100;
    Monster& alive = MakeMonster("alive", 100000);
    alive.transform().SetPosition({0, 0, 3});
    Projectile("hit", {}, c, &alive);
    FrameLoop::StepFrames(10, 0.02);
    EXPECT_TRUE(Gone("hit"));
    EXPECT_LT(alive.health(), 100000);

    // Dies in flight: nothing on arrival, still removed.
    Monster& dying = MakeMonster("dying", 100000);
    dying.transform().SetPosition({0, 0, 3});
    Projectile("late", {}, c, &dying);
    dying.SetHealth(0);
    FrameLoop::StepFrames(10, 0.02);
    EXPECT_TRUE(Gone("late"));
    // Health is already 0 and could not show a late hit, so the damage record is checked instead.
    EXPECT_EQ(dying.damageFromPlayers.count("C"), 0u);

    // A tower shot deals nothing on arrival.
    Monster& wall = MakeMonster("wall", 100000);
    wall.transform().SetPosition({0, 0, 3});
    Projectile("tower", {}, c, &wall).IsTowerDamage = true;
    FrameLoop::StepFrames(10, 0.02);
    EXPECT_TRUE(Gone("tower"));
    EXPECT_EQ(wall.health(), 100000);

    // A target 60 units or more away ends the flight at the next server step.
    Monster& far = MakeMonster("far", 100000);
    far.transform().SetPosition({0, 0, 10});
    Projectile("lost", {}, c, &far);
    FrameLoop::Step(0.02);
    // At 10 units the flight goes on, which leaves the distance as the reason for the removal
    // below.
    EXPECT_FALSE(Gone("lost"));
    far.transform().SetPosition({0, 0, 80});
    FrameLoop::Step(0.02);
    EXPECT_TRUE(Gone("lost"));
    EXPECT_EQ(far.health(), 100000);
}

TEST_F(SkillEffects, BuffEffectLivesItsRemainingTime) {
    Player& c = MakePlayer("C");
    SceneObject& o = SceneObject::Create("glow");
    auto& e = o.AddComponent<BuffSkillEffect>();
    e.SetTarget(&c);
    e.lastRemainingTime = 1.0f;
    // 0.9 s is short of the 1.0 s lifetime and 1.1 s is past it. Neither check lands on 1.0, where
    // rounding of the 0.1 steps would decide.
    FrameLoop::StepFrames(9, 0.1);
    EXPECT_FALSE(Gone("glow"));
    FrameLoop::StepFrames(2, 0.1);
    EXPECT_TRUE(Gone("glow"));
}

}  // namespace
