/*
 * Checks the visual components without a window by stepping the frame loop by hand and reading
 * their public state or the draw list they fill. The fixture resets the engine, the visual
 * providers and the presentation content before a test, so pools, clocks and tables do not carry
 * over. Time limits are tested by counting frames of 0.02 s, which makes the chosen step counts
 * part of the expectations.
 */
#include <gtest/gtest.h>

#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "platform/engine/engine.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/presentation/audio.h"
#include "platform/render/draw_list.h"
#include "presentation/area_effects.h"
#include "presentation/character_animation.h"
#include "presentation/equipment_visuals.h"
#include "presentation/presentation_content.h"
#include "presentation/sound_manager.h"
#include "presentation/weather_manager.h"

namespace {

class PresentationVisualsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        WorldVisuals::ResetForTests();
        PresentationContent::ResetForTests();
        NetSide::clientActive = true;
        NetSide::serverActive = false;
    }
    // The flag is static and outlives the fixture, so it is put back for whatever test runs next
    // in the process.
    void TearDown() override { NetSide::clientActive = false; }
};

TEST_F(PresentationVisualsTest, SizeCodesStayWithinASizeThatCanBeSeen) {
    // Negative codes are expected to shrink by a tenth per step: -3 gives 1 - 0.3 = 0.7 and -5
    // gives 0.5. By that rule -10 would reach zero, so a floor of 0.3 applies, which also covers
    // -128. Code 0 counts as normal size, and 127 stops at 3.
    struct Case {
        int8_t code;
        float factor;
    } cases[] = {{1, 1.0f}, {0, 1.0f}, {2, 2.0f}, {-3, 0.7f}, {-5, 0.5f}, {-10, 0.3f}, {-128, 0.3f}, {127, 3.0f}};
    for (auto c : cases) EXPECT_FLOAT_EQ(ScaleFactor(c.code), c.factor) << int(c.code);
}

TEST_F(PresentationVisualsTest, APieceGoesBackToThePoolOnceAndAMissingTemplateIsLoggedOnce) {
    auto& pool = SceneObject::Create("Pool").AddComponent<EquipmentManager>();
    SceneObject& model = SceneObject::Create("Human");
    AllMeshVisible& reg = model.AddComponent<AllMeshVisible>();
    reg.rootBone = &model;

    SceneObject* a = pool.GetEquipment("Warrior_stock_ArmorW_1", &model, &model);
    ASSERT_NE(a, nullptr);
    // The model has no child called Spine, so this name cannot be matched when the piece is added
    // as armour.
    a->GetComponent<BoneNamesHolder>()->boneNames = {"Spine"};
    pool.ReturnEquipment(a->name(), a, true);
    a = pool.GetEquipment("Warrior_stock_ArmorW_1", &model, &model);
    reg.AddArmor("ArmorW", a);
    // The root bone has no bone of the piece's name: it is bound to the root instead of nothing.
    ASSERT_EQ(a->GetComponent<BoneNamesHolder>()->bones.size(), 1u);
    EXPECT_EQ(a->GetComponent<BoneNamesHolder>()->bones[0].Get(), &model);

    // Taken out of the registry once: a second removal hands nothing back to the pool.
    pool.ReturnEquipment(a->name(), reg.RemoveArmor("ArmorW"), false);
    // The piece has already left the registry, so this repeat must not store it again. A duplicate
    // entry would let two later requests receive the same object.
    pool.ReturnEquipment(a->name(), reg.RemoveArmor("ArmorW"), false);
    EXPECT_EQ(pool._pool["Warrior_stock_ArmorW_1"].size(), 1u);
    SceneObject* b = pool.GetEquipment("Warrior_stock_ArmorW_1", &model, &model);
    // The pool held one piece and the request before this took it, so this one has to build a new
    // object. That makes two creations in total: the first piece and this one.
    SceneObject* c = pool.GetEquipment("Warrior_stock_ArmorW_1", &model, &model);
    EXPECT_EQ(b, a);
    EXPECT_NE(c, a);
    EXPECT_EQ(pool.created, 2);

    EXPECT_EQ(pool.GetEquipment("Nobody_stock_ArmorW_1", &model, &model), nullptr);
    // The repeated request for an unknown template must again give null and leave a single entry
    // in the record of missing names.
    EXPECT_EQ(pool.GetEquipment("Nobody_stock_ArmorW_1", &model, &model), nullptr);
    EXPECT_EQ(pool.loggedMissing.count("Nobody_stock_ArmorW_1"), 1u);
    EXPECT_TRUE(EquipmentManager::HasTemplate("sword_warrior_1") || !EquipmentManager::HasTemplate("Nobody_stock_ArmorW_1"));
}

TEST_F(PresentationVisualsTest, WeaponKindsGiveTheirAnimatorNumbers) {
    struct Case {
        // The crossbow flag changes the number of a BOW from 1 to 2 but not its text. Kinds
        // without a number of their own, here MACE and SHIELD, share 6 and the text OTHER.
        const char* kind;
        bool crossBow;
        int type;
        const char* text;
    } cases[] = {{"BOW", false, 1, "BOW"}, {"BOW", true, 2, "BOW"}, {"DAGGER", false, 0, "DAGGER"}, {"SWORD", false, 3, "SWORD"},
                 {"AXE", false, 8, "AXE"}, {"STAFF", false, 7, "STAFF"}, {"MACE", false, 6, "OTHER"}, {"SHIELD", false, 6, "OTHER"}};
    for (auto c : cases) {
        std::string text;
        EXPECT_EQ(WeaponTypeOf(c.kind, c.crossBow, &text), c.type) << c.kind;
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(PresentationVisualsTest, GlowPulsesFromLevelSixOnAndNotBelow) {
    SceneObject& o = SceneObject::Create("Glow");
    auto& pm = o.AddComponent<ParlamaManager>();
    FrameLoop::Step(0.02);
    // Index 8 is read below, so at least nine cycles must exist; the fatal assertion stops the
    // test before an out-of-range access.
    ASSERT_GE(pm.cycles.size(), 9u);
    // The extreme start values make the first sample replace both bounds.
    float lo = 1e9f, hi = -1e9f;
    // 400 steps of 0.02 s watch 8 seconds of the pulse. The window has to contain both the lowest
    // and the highest point, because the bounds are compared with the configured ones afterwards;
    // a much longer cycle in the content would need more steps.
    for (int i = 0; i < 400; ++i) {
        FrameLoop::Step(0.02);
        lo = std::min(lo, pm.Brightness(8));
        hi = std::max(hi, pm.Brightness(8));
        EXPECT_EQ(pm.Brightness(5), 0.0f);
    }
    EXPECT_FLOAT_EQ(lo, pm.cycles[8].p.taban);
    EXPECT_FLOAT_EQ(hi, pm.cycles[8].p.tavan);
    // A level beyond the table must read as no glow.
    EXPECT_EQ(pm.Brightness(99), 0.0f);
}

TEST_F(PresentationVisualsTest, AnEffectOnAMountThatGoesAwayReturnsToThePoolAndALifeTimeDoesNotStick) {
    auto& fx = SceneObject::Create("Effects").AddComponent<AreaEffects>();
    SceneObject& goblin = SceneObject::Create("Goblin");
    auto& m = goblin.AddComponent<Monster>();
    FrameLoop::Step(0.02);

    // The 30 s life is far longer than the few frames stepped here, so the effect can leave the
    // live list only because its mount is gone.
    SceneObject* e = fx.GiveEffectOnMount(m, "hit", 30.0f);
    ASSERT_NE(e, nullptr);
    Scene::Destroy(goblin);
    FrameLoop::Step(0.02);
    FrameLoop::Step(0.02);
    EXPECT_TRUE(fx.live.empty());
    ASSERT_EQ(fx.free.size(), 1u);

    // Shown again without a life of its own: the template's 0.4 s, not the 30 s given before.
    SceneObject* again = fx.ShowEffectAt("hit", Vector3::zero, 0);
    // The same object must come back from the pool, otherwise the check for a leftover life time
    // would prove nothing.
    EXPECT_EQ(again, e);
    // 30 frames of 0.02 s are 0.6 s, past the template's 0.4 s but far short of 30 s.
    FrameLoop::StepFrames(30, 0.02);
    EXPECT_TRUE(fx.live.empty());

    // No frame is stepped in this loop, so nothing expires and the ten surplus requests meet a
    // full pool. The live count must stop at the cap.
    for (std::size_t i = 0; i < AreaEffects::kPoolCap + 10; ++i) fx.ShowEffectAt("hit", Vector3::zero, 5);
    EXPECT_EQ(fx.live.size(), AreaEffects::kPoolCap);
    EXPECT_EQ(fx.ShowAreaEffect(-1, Vector3::zero), nullptr);
    EXPECT_EQ(fx.ShowAreaEffect(9999, Vector3::zero), nullptr);
    // Id 0 is a valid first entry, and it must still give an object although the live list is at
    // its cap.
    EXPECT_NE(fx.ShowAreaEffect(0, Vector3::zero), nullptr);
}

TEST_F(PresentationVisualsTest, FloatingNumbersRiseFadeAndLeave) {
    auto& fx = SceneObject::Create("Effects").AddComponent<AreaEffects>();
    FrameLoop::Step(0.02);
    fx.GiveNumberOnPosition("damage", {1, 0, 2}, "57");
    DrawList a;
    // Drawn before another frame is stepped, this list holds the starting height and alpha that
    // the later one is compared with.
    fx.AddNumbers(a);
    ASSERT_EQ(a.worldTexts.size(), 1u);
    EXPECT_EQ(a.worldTexts[0].text, "57");
    // After 0.5 s the number must still exist, higher and fainter; the 60 further frames bring it
    // to 1.7 s, by which time it must be gone.
    FrameLoop::StepFrames(25, 0.02);
    DrawList b;
    fx.AddNumbers(b);
    ASSERT_EQ(b.worldTexts.size(), 1u);
    EXPECT_GT(b.worldTexts[0].position.y, a.worldTexts[0].position.y);
    EXPECT_LT(b.worldTexts[0].color.a, a.worldTexts[0].color.a);
    FrameLoop::StepFrames(60, 0.02);
    EXPECT_TRUE(fx.numbers.empty());
}

TEST_F(PresentationVisualsTest, EveryClipOfAListCanBePlayedAndAnEmptyListIsSilent) {
    // A fixed seed makes the 200 draws repeatable, so a clip that cannot be reached, such as the
    // last of the list, shows up as a missing entry in the set.
    Random::Seed(7);
    std::vector<std::string> clips{"a", "b", "c"};
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) seen.insert(SoundManager::PickClip(clips));
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SoundManager::PickClip({}), "");

    SceneObject& o = SceneObject::Create("Sound");
    auto& s = o.AddComponent<SoundManager>();
    FrameLoop::Step(0.02);
    s.AudioCal("struck");
    s.AudioCal("no_such_kind");
    // The first hit is heard.
    ASSERT_EQ(s.sfx->oneShots().size(), 1u);
    // A search limited to position 0 is a prefix test, because the kind may list several clips and
    // the pick is random.
    EXPECT_EQ(s.sfx->oneShots()[0].clip.rfind("struck", 0), 0u);
}

TEST_F(PresentationVisualsTest, WeatherNumbersOutsideThePresetsKeepTheWeather) {
    auto& w = SceneObject::Create("Weather").AddComponent<WeatherManager>();
    FrameLoop::Step(0.02);
    EXPECT_TRUE(w.SetWeather(3));
    EXPECT_FALSE(w.SetWeather(-1));
    EXPECT_FALSE(w.SetWeather(99));
    // Both refused numbers must leave the earlier choice in place.
    EXPECT_EQ(w.current, 3);
    DrawList l;
    w.Apply(l);
    const WeatherPreset& p = PresentationContent::Get().weather[3];
    EXPECT_FLOAT_EQ(l.clearColor.r, p.sky.r);
    EXPECT_GT(l.fogEnd, 0.0f);
    EXPECT_LT(l.ambient, 1.0f);
}

}  // namespace

#include "presentation/small_visuals.h"

namespace {

TEST_F(PresentationVisualsTest, AWeaponEffectRefreshedAgainKeepsTheAlphaOfItsClass) {
    SceneObject& weapon = SceneObject::Create("Weapon");
    auto& holder = weapon.AddComponent<Effects>();
    SceneObject& fire = SceneObject::Create("Fire", &weapon.transform());
    auto& ps = fire.AddComponent<ParticleSystem>();
    ps.startColorMin.a = 0.9f;
    ps.startColorMax.a = 0.6f;
    fire.transform().SetLocalScale({2, 2, 2});
    holder.effects[0] = &fire;
    for (int refresh = 0; refresh < 3; ++refresh) {
        // Class 1 keeps (3 - 1) / 3 of the first alpha: 0.9 becomes 0.6 and 0.6 becomes 0.4.
        // Scaling the current value instead would give 0.4 for the first of them on the second
        // refresh.
        holder.ShowEffect(0, 1, 1.0f);
        EXPECT_FLOAT_EQ(ps.startColorMin.a, 0.6f) << refresh;
        EXPECT_FLOAT_EQ(ps.startColorMax.a, 0.4f) << refresh;
    }
    // Class 0 restores the full alpha, and the size comes from the recorded 2, so 2 * 0.5 = 1.
    holder.ShowEffect(0, 0, 0.5f);
    EXPECT_FLOAT_EQ(ps.startColorMin.a, 0.9f);
    EXPECT_EQ(fire.transform().localScale(), Vector3(1, 1, 1));
    holder.ShowEffect(7, 0, 1);  // no such effect type: nothing
    holder.HideEffects();
    EXPECT_FALSE(fire.activeSelf());
}

}  // namespace
