/*
 * Runs the command skill effects in a test scene set up as a client without a server. Templates
 * are named "fx_" plus the effect name, and Local gives each player the entries that lead from one
 * to the other, so a created object is found as the template's name with "(Clone)". Timers are
 * driven by stepping the frame loop, and navigation is replaced by hooks.
 */
#include "entities/command_skill_effects.h"

#include <nlohmann/json.hpp>

#include "entities/entity_test_fixture.h"
#include "entities/skill_effects.h"
#include "platform/nav/nav_components.h"

namespace {

class ClientEffects : public EntityScene {
protected:
    void SetUp() override {
        // The base set-up runs first, so the flags set after it are the ones the tests see.
        EntityScene::SetUp();
        NetSide::serverActive = false;
        NetSide::clientActive = true;
        // The hooks outlive a test, and those set below capture local variables by reference; the
        // reset keeps them from being called in a later test.
        CommandSkillEffectHooks::ResetForTests();
        for (const char* n : {"WeakMark", "Mark", "BosEffect", "BuzDuvari", "BuzKupu", "Cellat"})
            Scene::RegisterTemplate(std::string("fx_") + n, {{"name", std::string("fx_") + n}});
    }
    Player& Local(const std::string& name) {
        Player& p = MakePlayer(name);
        // Without these entries the look-up would give no usable template, and no effect object
        // would appear.
        for (const char* n : {"WeakMark", "Mark", "BosEffect", "BuzDuvari", "BuzKupu", "Cellat"})
            p.scripts->CustomEffects.push_back({n, std::string("fx_") + n});
        return p;
    }
};

TEST_F(ClientEffects, ConfusionShufflesAndRestoresTheFirstCopy) {
    Player& p = Local("A");
    // Each slot gets its own text, so any change of order shows in the comparison.
    for (size_t i = 0; i < p.skillbar.size(); ++i) p.skillbar[i].reference = "s" + std::to_string(i);
    auto original = p.skillbar;
    CommandSkillEffects::TargetConfuseSkills(*p.scripts);
    EXPECT_NE(p.skillbar, original);  // ten entries: a fixed seed moves some
    FrameLoop::Step(1.0);
    CommandSkillEffects::TargetConfuseSkills(*p.scripts);  // the copy is taken once
    ASSERT_EQ(p.scripts->tempSkillbar.size(), original.size());
    // 1.0 s + 2.2 s = 3.2 s, past the first call's 3 s timer. The bar equals the original only if
    // the second call did not overwrite the saved copy.
    FrameLoop::StepFrames(22, 0.1);
    EXPECT_EQ(p.skillbar, original);
}

TEST_F(ClientEffects, MarksFollowTheMarkedAndCustomEffectsArePlaced) {
    Player& p = Local("A");
    p.transform().SetPosition({5, 0, 5});
    CommandSkillEffects::TargetMarkThePlayer(*p.scripts);
    CommandSkillEffects::TargetMarkThePlayerSelection(*p.scripts);
    SceneObject* weak = Scene::Find("fx_WeakMark(Clone)");
    ASSERT_NE(weak, nullptr);
    EXPECT_EQ(weak->transform().parent(), &p.transform());
    ASSERT_NE(Scene::Find("fx_Mark(Clone)"), nullptr);

    // Turned before the call, because "Cellat" copies the player's angles when it is created; the
    // empty target argument has no effect on it.
    p.transform().SetEulerAngles({0, 45, 0});
    CommandSkillEffects::RpcShowCustomEffect(*p.scripts, "Cellat", {1, 2, 3}, {}, 0, {});
    SceneObject* cellat = Scene::Find("fx_Cellat(Clone)");
    ASSERT_NE(cellat, nullptr);
    EXPECT_EQ(cellat->transform().position(), (Vector3{1, 2, 3}));
    EXPECT_NEAR(cellat->transform().eulerAngles().y, 45.0f, 1e-3f);

    // The ice dome loses its obstacle on every client but the ghost's own.
    Scene::RegisterTemplate("fx_BuzKupu", {{"name", "fx_BuzKupu"}, {"components", {{{"type", "NavMeshObstacle"}}}}});
    // "Other" is not this player's name "A", so the obstacle that the new template carries must be
    // gone.
    CommandSkillEffects::RpcShowCustomEffect(*p.scripts, "BuzKupu", {}, {}, 0, {"Other"});
    SceneObject* dome = Scene::Find("fx_BuzKupu(Clone)");
    ASSERT_NE(dome, nullptr);
    EXPECT_EQ(dome->GetComponent<NavMeshObstacle>(), nullptr);

    // The "BosEffect" template has no components, so this also covers adding the projectile
    // component.
    CommandSkillEffects::RpcShowCustomEffect(*p.scripts, "HayaletMızrak", {0, 0, 0}, {0, 0, 30}, 1, {});
    SceneObject* spear = Scene::Find("fx_BosEffect(Clone)");
    ASSERT_NE(spear, nullptr);
    EXPECT_EQ(spear->GetComponent<LocalProjectileEffect>()->RotationSpeed, (Vector3{0, -500, 0}));
}

TEST_F(ClientEffects, FlashTeleportSnapsAndNeedsAPath) {
    Player& p = Local("A");
    std::vector<Vector3> sent;
    auto& h = CommandSkillEffectHooks::Current();
    h.SamplePosition = [](Vector3 q, float within) -> std::optional<Vector3> {
        EXPECT_EQ(within, 30.0f);
        // Moves the point 25 back along z, so 40 becomes 15 and a snapped point can be told from
        // the one passed in.
        return Vector3{q.x, q.y, q.z - 25};
    };
    bool reachable = true;
    h.CanReachPosition = [&](Player&, Vector3) { return reachable; };
    h.SendFlashTeleport = [&](Player&, Vector3 q) { sent.push_back(q); };
    // Of the three calls only this one sends: the second stops at the scene name, the third at the
    // path test.
    CommandSkillEffects::TargetCanTeleportTo(*p.scripts, {0, 0, 40}, "rizador");
    CommandSkillEffects::TargetCanTeleportTo(*p.scripts, {0, 0, 40}, "dungeons");
    reachable = false;
    CommandSkillEffects::TargetCanTeleportTo(*p.scripts, {0, 0, 40}, "rizador");
    EXPECT_EQ(sent, (std::vector<Vector3>{{0, 0, 15}}));
}

TEST_F(ClientEffects, BlindOverlayHides5sAfterTheLastCall) {
    SceneObject& o = SceneObject::Create("blind");
    o.SetTag("Blind");
    // The tagged object starts without an overlay; this call adds it.
    CommandSkillEffects::TargetBlindSkill(true);
    auto* overlay = o.GetComponent<BlindOverlay>();
    ASSERT_NE(overlay, nullptr);
    FrameLoop::StepFrames(30, 0.1);
    CommandSkillEffects::TargetBlindSkill(true);
    // Now 3 + 4.5 = 7.5 s: the first call's timer would have ended at 5 s, the second's ends at 8
    // s. The last step reaches 8.5 s.
    FrameLoop::StepFrames(45, 0.1);
    EXPECT_TRUE(overlay->shown);
    FrameLoop::StepFrames(10, 0.1);
    EXPECT_FALSE(overlay->shown);
}

}  // namespace
