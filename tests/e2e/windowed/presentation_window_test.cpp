// What the server's presentation calls show in the window: a ground effect and the damage
// number over a struck goblin, and the weather of the Cursed Valley, each arriving through the
// call bodies the network runs and checked where the camera projects them.
#include <gtest/gtest.h>

#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player_scripts_client.h"
#include "platform/physics/collider.h"
#include "platform/presentation/camera.h"
#include "platform/render/png_file.h"
#include "platform/render/windowed/window_test_support.h"
#include "presentation/area_effects.h"
#include "presentation/presentation_content.h"
#include "presentation/presentation_feature.h"
#include "presentation/weather_manager.h"

namespace {
using namespace WindowTest;

class PresentationWindow : public Fixture {
protected:
    void BeforeOpen() override {
        RegisterClientPresentation();
        NetSide::clientActive = true;
        NetSide::serverActive = false;
    }
    void TearDown() override {
        NetSide::clientActive = false;
        Fixture::TearDown();
    }
    static void Save(const RgbaImage& img, const std::string& name) {
        if (const char* keep = std::getenv("GAME_KEEP_SCREENSHOTS")) WritePng(std::string(keep) + "/" + name + ".png", img);
    }
    static Vector3 Screen(Vector3 world) { return Camera::main()->WorldToScreenPoint(world); }
};

TEST_F(PresentationWindow, AFireFieldAndTheDamageNumberOverAGoblinThenTheCursedValleysSky) {
    SceneObject& view = SceneObject::Create("Presentation");
    SceneObject::Create("AreaEffectManager", &view.transform()).AddComponent<AreaEffects>();
    SceneObject::Create("WeatherManager", &view.transform()).AddComponent<WeatherManager>();
    SceneObject& g = SceneObject::Create("Goblin");
    g.transform().SetPosition({-3, 0, 4});
    auto& goblin = g.AddComponent<Monster>();
    auto& body = g.AddComponent<CapsuleCollider>();
    body.SetRadius(0.5f);
    body.SetHeight(2.0f);
    body.SetCenter({0, 1, 0});
    FrameLoop::StepFrames(3, 0.02);
    RgbaImage before = Frame();

    // The server's calls as they arrive: a hit on the goblin and the meteor's field beside it.
    Vector3 field{2, 0, 4};
    goblin.TargetDamageToEnemyBody(nullptr, 57);
    goblin.TargetShowAreaEffectBody(nullptr, 3, field);
    FrameLoop::StepFrames(5, 0.02);
    RgbaImage hit = Frame();
    Save(hit, "presentation_fight");

    // The field: a flat glowing disc of the fire colour on the ground where it was sent.
    Vector3 f = Screen(field + Vector3(0, 0.06f, 0));
    ASSERT_GT(f.z, 0);
    auto fiery = [](Rgb p) { return p.r > 180 && p.g > 40 && p.g < 170 && p.b < 90; };
    ScreenRect around{f.x - 20, f.y - 8, 40, 16};
    EXPECT_GT(Share(hit, around, fiery), 0.3) << "fire field at " << f.x << "," << f.y;
    EXPECT_LT(Share(before, around, fiery), 0.05);

    // The number: gold digits risen over the goblin's head.
    const AreaEffects* fx = AreaEffects::Find();
    ASSERT_EQ(fx->numbers.size(), 1u);
    EXPECT_EQ(fx->numbers[0].text, "57");
    Vector3 n = Screen(fx->numbers[0].at + Vector3(0, 0.1f, 0));
    auto gold = [](Rgb p) { return p.r > 215 && p.g > 170 && p.b < 100; };
    ScreenRect label{n.x - 24, n.y - 20, 48, 40};
    EXPECT_GT(Share(hit, label, gold), 0.02) << "number at " << n.x << "," << n.y;
    EXPECT_GT(Share(hit, label, gold), Share(before, label, gold) + 0.02);

    // The number leaves; the Cursed Valley's weather darkens the sky to its own colour.
    FrameLoop::StepFrames(80, 0.02);
    PlayerClientHooks::Current().SetWeather(0);
    RgbaImage cursed = Frame();
    Save(cursed, "presentation_cursed_valley");
    EXPECT_LT(Share(cursed, label, gold), Share(hit, label, gold) - 0.02);
    const WeatherPreset& w = PresentationContent::Get().weather[0];
    ScreenRect sky{static_cast<float>(::Screen::width()) * 0.35f, static_cast<float>(::Screen::height() - 22), static_cast<float>(::Screen::width()) * 0.3f, 18};
    auto skyColour = [&](Rgb p) {
        return std::abs(p.r - static_cast<int>(w.sky.r * 255)) < 30 && std::abs(p.g - static_cast<int>(w.sky.g * 255)) < 30 &&
               std::abs(p.b - static_cast<int>(w.sky.b * 255)) < 30;
    };
    EXPECT_GT(Share(cursed, sky, skyColour), 0.5);
    EXPECT_LT(Share(before, sky, skyColour), 0.05);
}

}  // namespace

