/*
 * Drives the character visuals through real frames: each test changes synchronized fields, steps
 * the loop and reads animator parameters, mount points and materials. The fixture builds one human
 * mage with both nation models, nine equipment slots and one skill, and steps once so that Start
 * and the first full refresh are done before a test begins. Tests add further objects for a server
 * process, clans, the preview and the level-up reaction. NetSide flags and the local-player hook
 * are global, so they are set and put back around the tests that use them.
 */
#include "presentation/character_animation.h"

#include <gtest/gtest.h>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/scriptable_skill.h"
#include "foundation/scriptable_item.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/presentation/animator.h"
#include "platform/render/draw_list.h"
#include "presentation/equipment_visuals.h"
#include "presentation/presentation_content.h"
#include "social/clan_manager.h"
#include "foundation/utils.h"
#include "presentation/character_preview.h"

namespace {

// A mage as the client holds one: both nation models, the presentation objects of the view.
class CharacterAnimationTest : public ::testing::Test {
protected:
    // The resets come first because they clear what earlier tests left. Nation and equipment are
    // filled in before CharacterAnimation is added, so its first frame already has a known nation
    // to dress.
    void SetUp() override {
        Engine::ResetForTests();
        WorldVisuals::ResetForTests();
        PresentationContent::ResetForTests();
        NetSide::clientActive = true;
        NetSide::serverActive = false;
        SceneObject::Create("EquipmentManager").AddComponent<EquipmentManager>();
        SceneObject::Create("ParlamaManager").AddComponent<ParlamaManager>();
        SceneObject& o = SceneObject::Create("Hero");
        SceneObject::Create("Human", &o.transform());
        SceneObject::Create("Vazez", &o.transform()).SetActive(false);
        fast = &o.AddComponent<FastSync>();
        p = &o.AddComponent<Player>();
        p->className = "Mage";
        p->nation = 1;
        p->equipmentInfo.clear();
        // The order is fixed by the indices RefreshLocation uses: 3 is the armour, 6 the
        // right-hand weapon, 8 the left hand.
        for (const char* cat : {"HelmetM", "Necklace", "Earring", "ArmorM", "Earring", "Talisman", "WeaponM", "GlovesM", "ShieldM"}) {
            EquipmentInfo e;
            e.requiredCategory = cat;
            // True for HelmetM, ArmorM and GlovesM, the slots that show a stock piece when empty.
            e.giysi = std::string(cat).find("Helmet") == 0 || std::string(cat).find("Armor") == 0 || std::string(cat).find("Gloves") == 0;
            p->equipmentInfo.push_back(e);
            p->equipment.Add(ItemSlot{});
        }
        p->skills.push_back(Skill(ScriptableSkill::Get(std::string("mage_fire_ball"))));
        anim = &o.AddComponent<CharacterAnimation>();
        FrameLoop::Step(0.02);
    }
    void TearDown() override { NetSide::clientActive = false; }
    // The skill index must be in place before the step, as CastStart reads it in the frame that
    // sees the new state. Two casts in a row need Idle between them, or LateUpdate sees no change.
    void Cast(int skill) {
        fast->currentSkill = skill;
        fast->state = static_cast<int32_t>(StateEnum::CASTING);
        FrameLoop::Step(0.02);
    }
    void Idle() {
        fast->state = static_cast<int32_t>(StateEnum::IDLE);
        FrameLoop::Step(0.02);
    }
    SceneObject* Model() { return CharacterModel(*p); }
    FastSync* fast = nullptr;
    Player* p = nullptr;
    CharacterAnimation* anim = nullptr;
};

// The entry in SkillDetactionTime decides whether a cast may start its animation: it blocks while
// its end lies ahead, and is erased by the delayed call or ignored once its end has passed.
TEST_F(CharacterAnimationTest, ACastPlaysItsAnimationForTheCastTimeAndAStaleEntryDoesNotBlockTheNext) {
    Animator& a = *anim->animator;
    float castTime = p->skills[0].castTime();
    ASSERT_GT(castTime, 0.3f);
    Cast(0);
    EXPECT_TRUE(a.GetBool("CASTING"));
    EXPECT_EQ(a.currentState(), "CASTING");
    EXPECT_TRUE(a.GetBool("Buyu"));
    // 1.5 is the length of the Buyu clip, so the multiplier stretches it over the whole cast.
    EXPECT_FLOAT_EQ(a.GetFloat("BuyuMultipler"), 1.5f / castTime);
    // A second cast while the first still plays does not restart it.
    Idle();
    Cast(0);
    EXPECT_EQ(p->SkillDetactionTime.count(0), 1u);
    // A cast of 2 s would be 100 frames; the 5 extra absorb rounding and the frame the delayed
    // call needs.
    FrameLoop::StepFrames(static_cast<int>(castTime / 0.02f) + 5, 0.02);
    EXPECT_FALSE(a.GetBool("Buyu"));
    EXPECT_EQ(p->SkillDetactionTime.count(0), 0u);

    // The clearing call cancelled: the entry stays, but its end has passed.
    Idle();
    Cast(0);
    // Drops the pending clearing call, which would otherwise reset the bool and erase the entry.
    anim->Cancel();
    // Reset by hand, so that a true value at the end can come only from the new cast.
    a.SetBool("Buyu", false);
    FrameLoop::StepFrames(static_cast<int>(castTime / 0.02f) + 5, 0.02);
    ASSERT_EQ(p->SkillDetactionTime.count(0), 1u);
    Idle();
    Cast(0);
    EXPECT_TRUE(a.GetBool("Buyu"));

    fast->state = static_cast<int32_t>(StateEnum::DEAD);
    FrameLoop::Step(0.02);
    EXPECT_TRUE(a.GetBool("DEAD"));
    EXPECT_FALSE(a.GetBool("CASTING"));
    EXPECT_EQ(a.currentState(), "DEAD");
}

TEST_F(CharacterAnimationTest, TheKitIsWornAtItsMountPointsAndEmptyClothesShowTheStockPieces) {
    FrameLoop::Step(0.02);
    AllMeshVisible* reg = Model()->GetComponent<AllMeshVisible>();
    ASSERT_NE(reg, nullptr);
    ASSERT_NE(reg->armors["ArmorM"].Get(), nullptr);
    EXPECT_EQ(reg->armors["ArmorM"].Get()->name(), "Mage_stock_ArmorM_1");
    // Slots 6 and 8 are both empty, which RefreshLocation reports as -1.
    EXPECT_EQ(anim->animator->GetInteger("WEAPONTYPE"), -1);

    ItemSlot staff{Item(ScriptableItem::GetItem(std::string("staff_mage"))), 1};
    // Level 8 lies in the range from 6 upwards where Brightness can be above 0.
    staff.item.arti = 8;
    ItemSlot armour{Item(ScriptableItem::GetItem(std::string("armor_mage"))), 1};
    // Two slots change in one frame: both are shown and both reach the preview.
    p->equipment.Set(6, staff);
    p->equipment.Set(3, armour);
    // The first refresh put all nine slots in the set; emptying it makes the counts below speak
    // for this frame alone.
    anim->equipmentChangedForPreview.clear();
    FrameLoop::Step(0.02);
    EXPECT_EQ(anim->equipmentChangedForPreview.count(6), 1u);
    EXPECT_EQ(anim->equipmentChangedForPreview.count(3), 1u);
    SceneObject* mount = MountPoint(*p, "SilahR");
    ASSERT_NE(mount, nullptr);
    ASSERT_EQ(mount->transform().children().size(), 1u);
    SceneObject& weapon = mount->transform().children()[0]->sceneObject();
    EXPECT_EQ(weapon.name(), "staff_mage");
    // 7 is the code WeaponTypeOf gives for STAFF.
    EXPECT_EQ(anim->animator->GetInteger("WEAPONTYPE"), 7);
    // The trailing 1 is the human nation, added to the item's name by RefreshLocation.
    EXPECT_EQ(reg->armors["ArmorM"].Get()->name(), "armor_mage_1");
    // +8 glows: the pulse reaches the weapon's material within a few frames.
    float glow = 0;
    // Brightness rises and falls, so the highest value over 200 frames (4 s) is kept rather than
    // the last one.
    for (int i = 0; i < 200; ++i) {
        FrameLoop::Step(0.02);
        glow = std::max(glow, weapon.GetComponent<Renderer>()->material().GetFloat("_Glow"));
    }
    EXPECT_GT(glow, 0.5f);

    // Taking the armour off brings the stock piece back from the pool.
    p->equipment.Set(3, ItemSlot{});
    FrameLoop::Step(0.02);
    EXPECT_EQ(reg->armors["ArmorM"].Get()->name(), "Mage_stock_ArmorM_1");
}

// The component is present here, yet LateUpdate returns at its NetSide check: setEtti stays false
// and no AllMeshVisible is added to the model.
TEST_F(CharacterAnimationTest, AServerProcessBuildsNoVisuals) {
    NetSide::serverActive = true;
    NetSide::clientActive = false;
    SceneObject& o = SceneObject::Create("ServerHero");
    SceneObject::Create("Human", &o.transform());
    auto& sp = o.AddComponent<Player>();
    sp.nation = 1;
    auto& sa = o.AddComponent<CharacterAnimation>();
    FrameLoop::StepFrames(5, 0.02);
    EXPECT_FALSE(sa.setEtti);
    EXPECT_EQ(o.transform().children()[0]->sceneObject().GetComponent<AllMeshVisible>(), nullptr);
}

}  // namespace

namespace {

TEST_F(CharacterAnimationTest, TheClanCapeAndGradeSymbolShowOnceTheClanIsKnownAndOnlyForKnownGrades) {
    SceneObject& cm = SceneObject::Create("ClanManager");
    cm.SetTag("ClanManager");
    auto& clans = cm.AddComponent<ClanManager>();
    ClanGrades kurt;
    kurt.clanName = "Kurt";
    kurt.grade = "2";
    kurt.pelerin.PelerinVar = true;
    kurt.pelerin.PelerinColor = {0.1f, 0.6f, 0.2f, 1};
    clans.Clans["Kurt"] = kurt;
    ClanGrades odd = kurt;
    // Parses as a number but lies beyond the last index of the symbol table, which is 5.
    odd.grade = "99";
    clans.Clans["Tuhaf"] = odd;

    p->guildName = "Kurt";
    // 20 frames are 0.4 s, enough to pass the 0.2 s at which the first clan attempt is due.
    FrameLoop::StepFrames(20, 0.02);
    ASSERT_TRUE(anim->clanKollukSetted);
    SceneObject* grade = MountPoint(*p, "Grade");
    ASSERT_EQ(grade->transform().children().size(), 1u);
    EXPECT_EQ(grade->transform().children()[0]->sceneObject().name(), "symbol_2");
    SceneObject* cape = MountPoint(*p, "Pelerin");
    ASSERT_EQ(cape->transform().children().size(), 1u);
    // The visible cape is one level deeper, under a parent that is the same for both nations;
    // Cape1 is the human side.
    EXPECT_EQ(cape->transform().children()[0]->children()[0]->sceneObject().name(), "Cape1");

    // A grade the symbol table lacks shows no symbol; the cape still shows.
    SceneObject& o = SceneObject::Create("Other");
    SceneObject::Create("Human", &o.transform());
    o.AddComponent<FastSync>();
    Player& other = o.AddComponent<Player>();
    other.nation = 1;
    other.guildName = "Tuhaf";
    auto& otherAnim = o.AddComponent<CharacterAnimation>();
    FrameLoop::StepFrames(20, 0.02);
    ASSERT_TRUE(otherAnim.clanKollukSetted);
    // MountPoint creates a mount the model lacks, so the point exists here and only its children
    // tell whether a symbol was made.
    EXPECT_TRUE(MountPoint(other, "Grade")->transform().children().empty());
    EXPECT_EQ(MountPoint(other, "Pelerin")->transform().children().size(), 1u);
}

}  // namespace

namespace {

TEST_F(CharacterAnimationTest, ThePreviewFollowsEverySlotChangedInOneFrame) {
    Utils::ClientLocalPlayerHook() = [this] { return p; };
    SceneObject& o = SceneObject::Create("Preview");
    SceneObject::Create("Human", &o.transform());
    SceneObject::Create("Vazez", &o.transform()).SetActive(false);
    o.AddComponent<FastSync>();
    Player& shown = o.AddComponent<Player>();
    // Left empty so that Dress has to copy the slot descriptions from the local player.
    shown.equipmentInfo.clear();
    o.AddComponent<CharacterAnimation>();
    auto& preview = o.AddComponent<CharacterPreviewObject>();
    FrameLoop::StepFrames(3, 0.02);
    ASSERT_EQ(preview.player, p);

    p->equipment.Set(6, ItemSlot{Item(ScriptableItem::GetItem(std::string("staff_mage"))), 1});
    p->equipment.Set(3, ItemSlot{Item(ScriptableItem::GetItem(std::string("armor_mage"))), 1});
    // A change needs more than one frame: the hero's LateUpdate notes the slot, the preview's next
    // Update copies it, its LateUpdate builds the piece, and the Update after that moves the piece
    // to the preview layer.
    FrameLoop::StepFrames(3, 0.02);
    SceneObject* model = CharacterModel(shown);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetComponent<AllMeshVisible>()->armors["ArmorM"].Get()->name(), "armor_mage_1");
    SceneObject* hand = MountPoint(shown, "SilahR");
    ASSERT_EQ(hand->transform().children().size(), 1u);
    EXPECT_EQ(hand->transform().children()[0]->sceneObject().name(), "staff_mage");
    EXPECT_EQ(hand->transform().children()[0]->sceneObject().layer(), CharacterPreviewObject::kPreviewLayer);
    // The hook captures this fixture and must not outlive it.
    Utils::ClientLocalPlayerHook() = nullptr;
}

}  // namespace

#include "presentation/small_visuals.h"

namespace {

// Level 12 is the first value the reaction sees and serves as the baseline, so shown stays 0. The
// step to 13 counts once, and further frames at 13 add nothing.
TEST_F(CharacterAnimationTest, TheLevelUpReactionFollowsTheSynchronizedLevelAndNotTheFirstOne) {
    Utils::ClientLocalPlayerHook() = [this] { return p; };
    auto& reaction = SceneObject::Create("LevelUp").AddComponent<LevelUpEffects>();
    p->level = 12;
    FrameLoop::StepFrames(10, 0.02);
    EXPECT_EQ(reaction.shown, 0);
    p->level = 13;
    FrameLoop::StepFrames(10, 0.02);
    EXPECT_EQ(reaction.shown, 1);
    FrameLoop::StepFrames(10, 0.02);
    EXPECT_EQ(reaction.shown, 1);
    Utils::ClientLocalPlayerHook() = nullptr;
}

}  // namespace
