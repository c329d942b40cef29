/*
 * Tests the presentation components as a scene uses them: objects are built from JSON, driven
 * through their methods and the frame loop, and read back, with no window. Much of the state
 * involved (screen, quality, listener, display) belongs to the process, so SetUp resets it before
 * each test and no test depends on what another one left behind.
 */
#include "platform/presentation/presentation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/math/quaternion.h"

namespace {

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        // The expected pixels in the camera test rely on the 1920 x 1080 screen this restores.
        Screen::ResetForTests();
        QualitySettings::ResetForTests();
        AudioListener::ResetForTests();
        Display::ResetForTests();
        RegisterPresentationComponents();
    }
};

TEST_F(PresentationTest, CameraProjectsAndCastsRaysBothWays) {
    // The camera stands 10 up and 10 back and is pitched down by 45 degrees, so its view axis runs
    // through the world origin.
    SceneObject& o = Scene::CreateFromJson({{"name", "Cam"}, {"tag", "MainCamera"},
                                            {"transform", {{"position", {0, 10, -10}}, {"rotation", {45, 0, 0}}}},
                                            {"components", {{{"type", "Camera"}, {"fieldOfView", 60}}}}});
    Camera* cam = Camera::main();
    ASSERT_EQ(cam, o.GetComponent<Camera>());
    // The point the camera looks at lands in the middle of the screen.
    Vector3 s = cam->WorldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(s.x, 960, 1e-3);
    EXPECT_NEAR(s.y, 540, 1e-3);
    // The distance from (0, 10, -10) to the origin: the root of 100 + 100, about 14.14.
    EXPECT_NEAR(s.z, std::sqrt(200.0f), 1e-3);
    // Right of it and nearer lies right of the centre; behind the camera gives z < 0.
    EXPECT_GT(cam->WorldToScreenPoint({2, 0, 0}).x, 960);
    // This point is on the view axis too, as far behind the camera as the origin is in front of
    // it.
    EXPECT_LT(cam->WorldToScreenPoint({0, 20, -20}).z, 0);

    // Round trips for two off-centre pixels and the centre: a point far along the ray must project
    // back to the pixel it was cast from, and a point taken at depth 7 must keep that depth.
    for (Vector2 px : {Vector2(100, 900), Vector2(1700, 80), Vector2(960, 540)}) {
        Ray r = cam->ScreenPointToRay(px);
        Vector3 far = r.GetPoint(25);
        Vector3 back = cam->WorldToScreenPoint(far);
        EXPECT_NEAR(back.x, px.x, 1e-2);
        EXPECT_NEAR(back.y, px.y, 1e-2);
        Vector3 world = cam->ScreenToWorldPoint({px.x, px.y, 7});
        EXPECT_NEAR(cam->WorldToScreenPoint(world).z, 7, 1e-3);
    }

    cam->orthographic = true;
    cam->orthographicSize = 5;
    // Looking straight along z with a half height of 5, the view reaches 5 units up and 5 * 16 /
    // 9, about 8.89, to the right, so the two points below land on the top and right edges.
    o.transform().SetPositionAndRotation({0, 0, -10}, Quaternion::identity);
    EXPECT_NEAR(cam->WorldToScreenPoint({0, 5, 0}).y, 1080, 1e-3);
    EXPECT_NEAR(cam->WorldToScreenPoint({5 * 16.0f / 9.0f, 0, 0}).x, 1920, 1e-2);
    Ray r = cam->ScreenPointToRay({960, 1080});
    // Orthographic rays are parallel: one from the top edge differs from the central one in its
    // origin, not in its direction.
    EXPECT_EQ(r.direction, Vector3(0, 0, 1));
    EXPECT_NEAR(r.origin.y, 5, 1e-4);
    // The camera stays enabled; losing the tag is enough for main() to miss it.
    o.SetTag("Untagged");
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(PresentationTest, AnimatorKeepsParametersAndStates) {
    SceneObject& o = Scene::CreateFromJson(
        {{"components", {{{"type", "Animator"}, {"states", {{{"name", "Idle"}, {"length", 1}}, {{"name", "Greetings3"}, {"length", 2.5}}}}}}}});
    Animator& a = *o.GetComponent<Animator>();
    // No "defaultState" is given, so the first listed state is current.
    EXPECT_EQ(a.currentState(), "Idle");
    a.SetBool("MOVING", true);
    a.SetInteger("GREETINGS", 3);
    a.SetFloat("animMultipler", 1.4f);
    a.SetTrigger("hit");
    EXPECT_TRUE(a.GetBool("MOVING"));
    // This parameter was never set, so it reads as false.
    EXPECT_FALSE(a.GetBool("SIT"));
    EXPECT_EQ(a.GetInteger("GREETINGS"), 3);
    EXPECT_FLOAT_EQ(a.GetFloat("animMultipler"), 1.4f);
    EXPECT_TRUE(a.GetTrigger("hit"));
    a.ResetTrigger("hit");
    EXPECT_FALSE(a.GetTrigger("hit"));
    // This state is not in the list above, and Play must accept it all the same.
    a.Play("char_kamera");
    EXPECT_TRUE(a.IsInState("char_kamera"));
    EXPECT_EQ(a.StateLength("Greetings3"), 2.5f);
    EXPECT_EQ(a.StateLength("none"), 0.0f);
}

TEST_F(PresentationTest, ParticlesSoundsAndMaterials) {
    // Counted from creation, the clip ends at 0.4 s, emission at 1 s and the last particles at 1.5
    // s. The steps below stop at 0.5, 1.2 and 1.6 s, one after each of these ends.
    SceneObject& o = Scene::CreateFromJson({{"components",
                                             {{{"type", "ParticleSystem"}, {"loop", false}, {"duration", 1}, {"startLifetime", 0.5}},
                                              {{"type", "AudioSource"}, {"clip", "struck"}, {"clipLength", 0.4}, {"playOnAwake", true}},
                                              {{"type", "Renderer"}, {"materials", {"cape_elven"}}}}}});
    auto& ps = *o.GetComponent<ParticleSystem>();
    auto& audio = *o.GetComponent<AudioSource>();
    EXPECT_TRUE(ps.isPlaying());  // plays on awake
    EXPECT_TRUE(audio.isPlaying());
    FrameLoop::Step(0.5);
    EXPECT_FALSE(audio.isPlaying());  // the clip has ended
    FrameLoop::Step(0.7);
    EXPECT_FALSE(ps.isPlaying());  // one shot, past its duration
    EXPECT_TRUE(ps.IsAlive());     // the last particles still live
    FrameLoop::Step(0.4);
    EXPECT_FALSE(ps.IsAlive());
    ps.Play();
    // Stopped at once, the system emits no more, but particles may live for another 0.5 s, so it
    // still counts as alive. The start on awake was the first play, hence the count of 2.
    ps.Stop();
    EXPECT_TRUE(ps.IsAlive());
    EXPECT_EQ(ps.playCount(), 2);

    audio.PlayOneShot("skillDolduCal", 0.5f);
    // An empty name is dropped, so the list keeps its single entry.
    audio.PlayOneShot("");
    ASSERT_EQ(audio.oneShots().size(), 1u);
    EXPECT_EQ(audio.oneShots()[0].clip, "skillDolduCal");
    audio.SetVolume(3);
    EXPECT_EQ(audio.volume(), 1.0f);
    AudioListener::SetVolume(0);
    EXPECT_EQ(AudioListener::volume(), 0.0f);

    Renderer& r = *o.GetComponent<Renderer>();
    // Copied before the edits; material() returns a reference, so the changes below reach the
    // renderer but must not reach this copy.
    Material copy = r.material();
    r.material().SetTexture("_Tex2", "symbol_x");
    r.material().SetColor("_Color", {1, 0, 0, 1});
    EXPECT_EQ(r.material().GetTexture("_Tex2"), "symbol_x");
    EXPECT_FALSE(copy.HasProperty("_Tex2"));  // copies are independent
    EXPECT_EQ(copy.color(), Color::white());
    // The layer is set on the object and must show through its renderer.
    o.SetLayer(5);
    EXPECT_EQ(r.layer(), 5);
}

TEST_F(PresentationTest, QualityAndResolution) {
    // The highest level is 3, so 9 is clamped to it.
    QualitySettings::SetQualityLevel(9);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 3);
    QualitySettings::SetGlobalTextureMipmapLimit(3 - 0);
    EXPECT_EQ(QualitySettings::globalTextureMipmapLimit(), 3);
    QualitySettings::SetShadows(ShadowQuality::Disable);
    // The shadow resolution is stored apart from the shadow mode, so it can be changed while
    // shadows are disabled.
    QualitySettings::SetShadowResolution(ShadowResolution::VeryHigh);
    EXPECT_EQ(QualitySettings::shadowResolution(), ShadowResolution::VeryHigh);
    // Half of a 1920 x 1080 screen, as the emergency reset asks.
    Display::SetResolution(960, 540, true);
    EXPECT_EQ(Display::currentResolution(), (Resolution{960, 540}));
    // Display passes the size on to Screen, so both must agree.
    EXPECT_EQ(Screen::width(), 960);
    EXPECT_THROW(Display::SetResolution(0, 540, true), std::invalid_argument);
}

}  // namespace
