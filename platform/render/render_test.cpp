/*
 * Checks, without a window or a sound device, what the outputs would be handed. Scenes are made
 * from JSON, BuildDrawList turns them into a DrawList, and the cases look at its matrices,
 * instance groups and UI batches. Other cases try the atlas, the primitive meshes and the
 * recording sound output. The engine's state sits behind static calls, so the fixture resets it
 * before every case.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/nav/navmesh.h"
#include "platform/physics/physics.h"
#include "platform/presentation/presentation.h"
#include "platform/render/draw_list.h"
#include "platform/render/meshes.h"
#include "platform/render/sound_output.h"
#include "platform/render/ui_atlas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/widgets.h"

namespace {
using nlohmann::json;

class RenderTest : public ::testing::Test {
protected:
    // Screen size, quality level, listener volume and providers are shared by the whole process.
    // Without the resets a case would see what the one before it left, such as the low quality
    // level or the muted listener set below.
    void SetUp() override {
        Engine::ResetForTests();
        Screen::ResetForTests();
        Input::ResetForTests();
        EventSystem::ResetForTests();
        QualitySettings::ResetForTests();
        AudioListener::ResetForTests();
        WorldVisuals::ResetForTests();
        RegisterUIComponents();
        RegisterPresentationComponents();
        Physics::RegisterComponents();
        NavMesh::RegisterComponents();
    }
    // In nlohmann's braces a list made up of pairs that start with a string becomes an object and
    // other lists become arrays. The extra braces around the component and the material make each
    // an array of one object.
    static json Shape(const std::string& name, const std::string& mesh, std::vector<float> pos) {
        return {{"name", name},
                {"transform", {{"position", pos}}},
                {"components", {{{"type", "Renderer"}, {"mesh", mesh}, {"materials", {{{"color", "#ff0000"}}}}}}}};
    }
    static json CameraAt(std::vector<float> pos, std::vector<float> rot) {
        return {{"name", "Cam"}, {"tag", "MainCamera"}, {"transform", {{"position", pos}, {"rotation", rot}}}, {"components", {{{"type", "Camera"}}}}};
    }
};

// Projects the same points by hand through the list's matrices and through the Camera, so that the
// picture and the game's own screen positions cannot drift apart unnoticed.
TEST_F(RenderTest, TheProjectionPutsPointsWhereTheCameraDoes) {
    Scene::CreateFromJson(CameraAt({1, 6, -9}, {30, 15, 0}));
    UiAtlas atlas;
    DrawList list;
    BuildDrawList(list, atlas);
    ASSERT_TRUE(list.hasCamera);
    Camera* cam = Camera::main();
    Mat4 vp = list.projection * list.view;
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(3, 1, 4), Vector3(-5, 2, 10)}) {
        auto c = vp.Apply(p);
        // Dividing by w gives -1 to 1 across the screen, which becomes pixels: -1 is 0, 0 is half
        // the width and 1 the full width.
        float sx = (c[0] / c[3] * 0.5f + 0.5f) * static_cast<float>(Screen::width());
        float sy = (c[1] / c[3] * 0.5f + 0.5f) * static_cast<float>(Screen::height());
        Vector3 s = cam->WorldToScreenPoint(p);
        EXPECT_NEAR(sx, s.x, 0.05f);
        EXPECT_NEAR(sy, s.y, 0.05f);
        // Perspective puts a 1 at (3, 2), so w is the depth in view space, the same value as the z
        // of the screen point.
        EXPECT_NEAR(c[3], s.z, 1e-3f);
    }
}

TEST_F(RenderTest, TheWorldIsOneGroupPerPrimitiveAndFarThingsAreLeftOut) {
    Scene::CreateFromJson(CameraAt({0, 5, -10}, {20, 0, 0}));
    // A grid of 20 columns, x from -20 to 18, and 15 rows, z from 0 to 28. The remainder of i by 3
    // deals out 100 of each shape.
    for (int i = 0; i < 300; ++i)
        Scene::CreateFromJson(Shape("S" + std::to_string(i), i % 3 == 0 ? "Capsule" : i % 3 == 1 ? "Cube" : "MonsterSphere",
                                    {static_cast<float>(i % 20) * 2.0f - 20, 0.5f, static_cast<float>(i / 20) * 2.0f}));
    Scene::CreateFromJson(Shape("Far", "Cube", {0, 0, 400}));
    Scene::CreateFromJson({{"name", "Ground"}, {"components", {{{"type", "NavMeshGround"}, {"size", {50, 0, 50}}}}}});
    UiAtlas atlas;
    DrawList list;
    BuildDrawList(list, atlas);
    EXPECT_EQ(list.WorldObjectCount(), 301);  // the 300 and the ground; the far cube is past the draw distance
    EXPECT_EQ(list.world[static_cast<std::size_t>(Primitive::Sphere)].size(), 100u);
    // One blob for each of the 300 shapes; the ground and the cube at 400 have none.
    EXPECT_EQ(list.shadowBlobs.size(), 300u);
    EXPECT_EQ(list.DrawCalls(), 5);  // capsules, cubes, spheres, the plane, the shadows
    EXPECT_EQ(list.world[1].front().color, Color(1, 0, 0, 1));

    QualitySettings::SetShadows(ShadowQuality::Disable);
    QualitySettings::SetQualityLevel(0);
    Scene::CreateFromJson(Shape("Mid", "Cube", {0, 0, 80}));
    // The same list is filled a second time, so BuildDrawList has to drop the old contents: if it
    // appended, the blobs would still be there and the count would pass 301.
    BuildDrawList(list, atlas);
    EXPECT_TRUE(list.shadowBlobs.empty());
    EXPECT_EQ(list.WorldObjectCount(), 301);  // the low level draws 60 m: the cube at 80 m is left out too
}

TEST_F(RenderTest, ProvidersAddShapesAndTexts) {
    Scene::CreateFromJson(CameraAt({0, 5, -10}, {20, 0, 0}));
    SceneObject& mob = Scene::CreateFromJson({{"name", "Mob"}, {"transform", {{"position", {2, 0, 3}}}}});
    // The provider is called while the list is being built and reads the mob's position then. It
    // holds mob by reference, so the object has to exist whenever a list is built.
    WorldVisuals::AddProvider([&](DrawList& l) {
        WorldVisuals::AddShape(l, mob, Primitive::Capsule, {2, 1, 2}, Color::green(), 0, {0, 1, 0});
        l.worldTexts.push_back({mob.transform().position() + Vector3(0, 2.5f, 0), "<color=#ff0000>Kurt</color>", Color::white(), 18});
    });
    UiAtlas atlas;
    DrawList list;
    BuildDrawList(list, atlas);
    ASSERT_EQ(list.world[static_cast<std::size_t>(Primitive::Capsule)].size(), 1u);
    // Refers into the list's own vector, so the list must not be rebuilt while m is in use.
    const Mat4& m = list.world[static_cast<std::size_t>(Primitive::Capsule)][0].model;
    EXPECT_FLOAT_EQ(m.at(0, 0), 2.0f);  // the size scales the shape
    EXPECT_FLOAT_EQ(m.at(1, 3), 1.0f);  // lifted by the offset
    EXPECT_FALSE(list.ui.empty());      // the name is drawn as text over the mob
}

TEST_F(RenderTest, SpriteTilesCarryTheNamesInitials) {
    // The expected values show the rule: an itemicon or skillicon prefix does not count, both _
    // and - part words, letters become upper case and a digit can be an initial.
    struct Case {
        const char* sprite;
        const char* initials;
    } cases[] = {{"itemicon_demir_kilic", "DK"}, {"skillicon_fireball", "F"}, {"panel-back", "PB"}, {"x", "X"}, {"_9lives", "9"}};
    for (const auto& c : cases) EXPECT_EQ(UiAtlas::Initials(c.sprite), c.initials) << c.sprite;
    EXPECT_EQ(UiAtlas::TileColor("a"), UiAtlas::TileColor("a"));
    EXPECT_FALSE(UiAtlas::TileColor("itemicon_a") == UiAtlas::TileColor("itemicon_b"));
    UiAtlas atlas;
    const AtlasRect& r = atlas.Sprite("itemicon_demir_kilic");
    EXPECT_EQ(r.w, UiAtlas::kTile);
    // Compares addresses, not contents: the second call has to return the stored entry, and the
    // first reference has to be still good.
    EXPECT_EQ(&atlas.Sprite("itemicon_demir_kilic"), &r);  // made once
    // The glyph checks are left out where no fonts could be loaded, so the case does not depend on
    // the machine's fonts.
    if (atlas.fontsLoaded()) {
        EXPECT_GT(atlas.GlyphFor(U'Ş', 20, false).advance, 5);
        EXPECT_GT(atlas.GlyphFor(U'登', 20, false).rect.w, 5);  // from the CJK font
    }
}

TEST_F(RenderTest, TheHudIsOneBatchUntilAClipChanges) {
    std::vector<json> rows;
    // Thirty rows of height 20 add up to the content's 600, six times the 100 that the scroll view
    // shows.
    for (int i = 0; i < 30; ++i)
        rows.push_back({{"name", "R" + std::to_string(i)},
                        {"components", {{{"type", "RectTransform"}, {"sizeDelta", {200, 20}}}, {{"type", "Text"}, {"text", "row"}}}}});
    Scene::CreateFromJson(
        {{"name", "Canvas"},
         {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}},
         {"children",
          {{{"name", "Bar"}, {"components", {{{"type", "RectTransform"}, {"sizeDelta", {200, 20}}}, {{"type", "Image"}, {"imageType", "Filled"}, {"fillAmount", 0.25}}}}},
           {{"name", "Scroll"},
            {"components", {{{"type", "RectTransform"}, {"sizeDelta", {200, 100}}}, {{"type", "ScrollRect"}, {"content", "Content"}}}},
            {"children", {{{"name", "Content"}, {"components", {{{"type", "RectTransform"}, {"sizeDelta", {200, 600}}}, {{"type", "VerticalLayoutGroup"}}}}, {"children", rows}}}}},
           {{"name", "After"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Image"}}}}}}}});
    // Runs one frame first, so that the layout group has its turn before positions are read.
    FrameLoop::Step(0.02);
    UiAtlas atlas;
    DrawList list;
    BuildDrawList(list, atlas);
    ASSERT_EQ(list.uiBatches.size(), 3u);  // before the list, inside it (clipped), after it
    EXPECT_FALSE(list.uiBatches[0].clipped);
    EXPECT_TRUE(list.uiBatches[1].clipped);
    EXPECT_FALSE(list.uiBatches[2].clipped);
    // The filled bar covers a quarter of its width.
    const UiVertex* v = &list.ui[list.uiBatches[0].first];
    // A quarter of the bar's width of 200 is 50. The first two vertices are the ends of one
    // horizontal edge.
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 50.0f);
    // Rows wholly outside the clip rectangle are not sent at all.
    EXPECT_LT(list.uiBatches[1].count, 30u * 3u * 6u);
}

TEST_F(RenderTest, PrimitivesAreClosedAndSizedAsNamed) {
    struct Case {
        Primitive p;
        float height;
    } cases[] = {{Primitive::Cube, 1}, {Primitive::Capsule, 2}, {Primitive::Sphere, 1}, {Primitive::Plane, 0}, {Primitive::Quad, 1}};
    for (const auto& c : cases) {
        MeshData m = MakePrimitive(c.p);
        float lo = 1e9f, hi = -1e9f;
        // A vertex is eight floats with y at offset 1. The capsule runs from -1 to 1, its radius
        // of 0.5 plus a lift of 0.5 each way, and the plane has no height at all.
        for (std::size_t i = 0; i < m.vertexCount(); ++i) {
            lo = std::min(lo, m.vertices[i * 8 + 1]);
            hi = std::max(hi, m.vertices[i * 8 + 1]);
        }
        EXPECT_NEAR(hi - lo, c.height, 1e-4f) << static_cast<int>(c.p);
        for (auto idx : m.indices) ASSERT_LT(idx, m.vertexCount());
    }
    EXPECT_EQ(PrimitiveForMesh("MonsterCapsule"), Primitive::Capsule);
    EXPECT_EQ(PrimitiveForMesh("Terrain"), Primitive::Plane);
    // A name that fits no shape falls back to the cube.
    EXPECT_EQ(PrimitiveForMesh("sword_01"), Primitive::Cube);
}

// The recording output plays nothing and lists what the scene started.
TEST_F(RenderTest, SoundFollowsSourcesMuteAndTheListener) {
    SceneObject& o = Scene::CreateFromJson(
        {{"components", {{{"type", "AudioSource"}, {"clip", "music"}, {"loop", true}, {"playOnAwake", true}, {"volume", 0.5}}}}});
    auto out = MakeRecordingSoundOutput();
    out->Update();
    ASSERT_EQ(out->played().size(), 1u);
    EXPECT_EQ(out->played()[0].clip, "music");
    EXPECT_TRUE(out->played()[0].loop);
    EXPECT_FLOAT_EQ(out->played()[0].volume, 0.5f);
    out->Update();
    EXPECT_EQ(out->played().size(), 1u);  // still the same play
    AudioListener::SetVolume(0);
    o.GetComponent<AudioSource>()->PlayOneShot("hit", 0.5f);
    out->Update();
    ASSERT_EQ(out->played().size(), 2u);
    EXPECT_EQ(out->played()[1].volume, 0.0f);  // muted by the listener

    auto tone = MakeTone("hit", 0.1f);
    // 0.1 s at 44100 samples a second is 4410 for each of two channels, so this also holds
    // MakeTone to those defaults.
    EXPECT_EQ(tone.size(), 4410u * 2);
    EXPECT_EQ(tone.front(), 0);  // fades in
    int loudest = 0;
    // Widened to int before abs, as the negative of -32768 does not fit 16 bits.
    for (auto s : tone) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    EXPECT_GT(loudest, 3000);
}

}  // namespace
