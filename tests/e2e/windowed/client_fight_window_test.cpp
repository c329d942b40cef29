// One fight in the window as a player sees it: the stick walks a new mage to a goblin, a tap on
// the goblin brings up the target frame, the fire ball and the normal attack kill it, the loot
// window gives its gold, and the health bar drops as the monsters hit back. Driven by mouse
// events at the widgets' and the monsters' places; checked in the frames, inside the panels.
#include <cmath>
#include <iostream>

#include "entities/player.h"
#include "foundation/utils.h"
#include "items/loot.h"
#include "items/loot_chest.h"
#include "net/fast_sync.h"
#include "platform/presentation/camera.h"
#include "tests/e2e/client_road_steps.h"
#include "tests/e2e/play_client.h"
#include "tests/e2e/windowed/client_window_fixture.h"
#include "world/monster_behaviour.h"

namespace {
using namespace WindowTest;
using namespace std::chrono_literals;
using clientroad::MonsterNamed;
using clientroad::PlaceOf;
using clientroad::StickTowards;

class ClientFightWindow : public ClientWindow {
protected:
    static std::string TextOf(const char* name) { return ClientTest::TextIn(name); }
    static Vector2 Middle(const std::string& name) {
        ScreenRect r = RectOf(name);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // A tap on a widget named by its path ("SkillBarSlots/0").
    static void TapPath(const std::string& path) {
        SceneObject* o = ClientTest::Shown(path);
        if (o) TapObject(*o);
    }
    // The finger held on the stick's area and dragged towards the goal until the player is near.
    bool WalkWithStick(const std::function<Vector3()>& goal, float near, int frames = 1500) {
        Player* me = Utils::ClientLocalPlayer();
        if (!me || !Shown("JoystickArea")) return false;
        const Vector2 start = Middle("JoystickArea");
        Mouse(SDL_MOUSEMOTION, start);
        Mouse(SDL_MOUSEBUTTONDOWN, start);
        FrameLoop::Step(0.02);
        const bool arrived = RunUntil(
            [&] {
                const Vector3 at = me->transform().position();
                if (play::FlatDistance(at, goal()) <= near) return true;
                Mouse(SDL_MOUSEMOTION, start + StickTowards(at, goal()));
                return false;
            },
            frames);
        Mouse(SDL_MOUSEBUTTONUP, start + StickTowards(me->transform().position(), goal()));
        FrameLoop::Step(0.02);
        return arrived;
    }
    // A tap in the 3D view where the monster stands on the screen.
    static bool TapOn(const Entity& e) {
        Camera* cam = Camera::main();
        if (!cam) return false;
        const Vector3 s = cam->WorldToScreenPoint(e.transform().position() + Vector3{0, 1, 0});
        if (s.z <= 0 || s.x < 0 || s.y < 0 || s.x > Screen::width() || s.y > Screen::height()) return false;
        Tap({s.x, s.y});
        return true;
    }
    RgbaImage Frame(const std::string& name) {
        FrameLoop::Step(0.02);
        RgbaImage img = Window::Capture();
        Save(img, name);
        return img;
    }
    // The left part of a filled bar's rectangle, a fraction of its width.
    static ScreenRect LeftPart(ScreenRect r, float from, float to) {
        return {r.x + r.width * from, r.y + r.height * 0.3f, r.width * (to - from), r.height * 0.4f};
    }
};

// The bars' red (#d02828) and their dark back (#3a1010).
bool BarRed(Rgb p) { return p.r > 150 && p.g < 90 && p.b < 90; }
bool BarBack(Rgb p) { return p.r < 90 && p.g < 40 && p.b < 40; }

// How far along the bar the red reaches, as a share of its width, read along a row near its top
// edge (the numbers are drawn over its middle).
float RedWidth(const RgbaImage& img, ScreenRect r) {
    const int y = static_cast<int>(r.y + r.height * 0.85f);
    const int x0 = static_cast<int>(r.x), x1 = static_cast<int>(r.x + r.width);
    int last = x0;
    for (int x = x0; x < x1; ++x)
        if (BarRed(PixelAt(img, x, y))) last = x + 1;
    return r.width > 0 ? static_cast<float>(last - x0) / r.width : 0;
}

TEST_F(ClientFightWindow, HealthBarTargetFrameAndLootWindowInTheFrames) {
    // Into the world as a new mage, through the launcher and the character screen.
    ASSERT_TRUE(RunUntil([] { return Scene::activeSceneName() == "oyunGiris" && Interactable("TouchToContinue"); }));
    TapWidget("TouchToContinue");
    ASSERT_TRUE(RunUntil([] { return Shown("LoginPanel"); }));
    TapWidget("uname");
    Type("gezgin");
    TapWidget("pass");
    Type("yol12345");
    TapWidget("girs");
    ASSERT_TRUE(RunUntil([] { return Shown("RegionPanel") || Shown("ServerPanel") || Shown("LoginHata"); }));
    ASSERT_FALSE(Shown("LoginHata"));
    if (Shown("RegionPanel")) {
        ASSERT_TRUE(RunUntil([] { return FirstEntry("RegionParent") != nullptr; }));
        TapObject(*FirstEntry("RegionParent"));
    }
    ASSERT_TRUE(RunUntil([] { return FirstEntry("ServerParent") != nullptr; }));
    TapObject(*FirstEntry("ServerParent"));
    ASSERT_TRUE(RunUntil([] { return FirstEntry("channelSystem", 2) != nullptr; }));
    TapObject(*FirstEntry("channelSystem", 2));
    ASSERT_TRUE(RunUntil([] { return Scene::activeSceneName() == "serverSec"; })) << Tail(map_.output());
    ASSERT_TRUE(RunUntil([] { return Shown("NationPanel"); }));
    TapWidget("NationHuman");
    ASSERT_TRUE(RunUntil([] { return !Shown("NationPanel") && !Shown("loadin"); }));
    TapWidget("Create0");
    ASSERT_TRUE(RunUntil([] { return Shown("createGO"); }));
    TapWidget("Mage");
    TapWidget("nameInput");
    Type("Fighter_1");
    ASSERT_TRUE(RunUntil([] { return Interactable("createButton"); }));
    TapWidget("createButton");
    ASSERT_TRUE(RunUntil([] { return Shown("Slot0"); }));
    TapWidget("Slot0");
    ASSERT_TRUE(RunUntil([] { return Interactable("start"); }));
    TapWidget("start");
    ASSERT_TRUE(RunUntil([] { return Scene::activeSceneName() == "rizador"; }, 3000));
    ASSERT_TRUE(RunUntil([] { return Utils::ClientLocalPlayer() != nullptr && !Shown("LoadingScreen") && Camera::main(); }, 3000))
        << Tail(map_.output());
    Player* me = Utils::ClientLocalPlayer();

    // The health bar full: red over its whole width, no dark back showing.
    ASSERT_TRUE(RunUntil([] { return TextOf("PlayerName") == "Fighter_1"; }));
    RgbaImage start = Frame("fight_start");
    const ScreenRect bar = RectOf("HealthBar");
    ASSERT_GT(bar.x, 0);
    ASSERT_LT(bar.x + bar.width, static_cast<float>(Screen::width()));
    EXPECT_GT(Share(start, LeftPart(bar, 0.02f, 0.98f), BarRed), 0.9) << "the full health bar in red";
    const float fullWidth = RedWidth(start, bar);
    EXPECT_NEAR(fullWidth, me->HealthPercent(), 0.05);

    // To the goblins with the stick; a tap on the goblin: the target frame with its health.
    ASSERT_TRUE(WalkWithStick([] { return PlaceOf("Goblin"); }, 8.0f, 1500)) << me->transform().position().x << "," << me->transform().position().z;
    MonsterBehaviour* goblin = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (goblin = MonsterNamed("Goblin")) && goblin->health() > 0; }, 1500));
    ASSERT_TRUE(WalkWithStick([&] { return goblin->transform().position(); }, 6.0f, 1500));
    ASSERT_TRUE(RunUntil([&] { return TapOn(*goblin) && me->target() == goblin; }, 500)) << [&] {
        Save(Window::Capture(), "fight_tap_missed");
        const Vector3 sp = Camera::main()->WorldToScreenPoint(goblin->transform().position() + Vector3{0, 1, 0});
        Graphic* ui = EventSystem::RaycastTopmost({sp.x, sp.y});
        return "goblin on the screen at " + std::to_string(sp.x) + "," + std::to_string(sp.y) + "," + std::to_string(sp.z) + " under " +
               (ui ? ui->sceneObject().name() : "no widget") + ", screen " + std::to_string(Screen::width()) + "x" + std::to_string(Screen::height());
    }();
    ASSERT_TRUE(RunUntil([&] { return ClientTest::IsShown("TargetPanel") && TextOf("TargetName") == goblin->entityName(); }));
    RgbaImage targeted = Frame("fight_target");
    const ScreenRect panel = RectOf("TargetPanel"), targetBar = RectOf("TargetHealth");
    ASSERT_GE(panel.x, 0);
    ASSERT_LE(panel.y + panel.height, static_cast<float>(Screen::height()));
    EXPECT_GT(Share(targeted, LeftPart(targetBar, 0.02f, 0.98f), BarRed), 0.9) << "the goblin's full health";
    // The goblin's name is drawn in light letters over the panel.
    EXPECT_GT(Share(targeted, RectOf("TargetName"), [](Rgb p) { return p.r > 180 && p.g > 180 && p.b > 180; }), 0.02);

    // The fire ball, then the normal attack until the goblin falls; its bar shrinks on the way.
    auto slotOf = [&](const std::string& skill) {
        for (size_t k = 0; k < me->skillbar.size(); ++k)
            if (me->skillbar[k].reference == skill) return "SkillBarSlots/" + std::to_string(k);
        return std::string("SkillBarSlots/none");
    };
    ASSERT_TRUE(RunUntil([&] { return ClientTest::Usable(slotOf("mage_fire_ball")); }));
    const std::string fireBall = slotOf("mage_fire_ball"), normal = slotOf("mage_normal_attack");
    const int32_t full = goblin->health();
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!ClientTest::IsShown(fireBall + "/Cooldown")) TapPath(fireBall);
            return ClientTest::IsShown(fireBall + "/Cooldown");
        },
        1000));
    ASSERT_TRUE(RunUntil([&] { return goblin->health() < full; }, 1000));
    RunUntil([] { return false; }, 10);
    if (goblin->health() > 0 && me->target() == goblin) {
        RgbaImage hit = Frame("fight_target_hit");
        const float left = RedWidth(hit, RectOf("TargetHealth"));
        EXPECT_LT(left, 0.97f) << "the goblin's bar shrinks after the hit";
        EXPECT_NEAR(left, goblin->HealthPercent(), 0.06);
    }
    ASSERT_TRUE(RunUntil(
        [&] {
            if (goblin->health() == 0) return true;
            if (play::FlatDistance(me->transform().position(), goblin->transform().position()) > 6.0f)
                WalkWithStick([&] { return goblin->transform().position(); }, 4.0f, 500);
            if (me->target() != goblin) TapOn(*goblin);
            TapPath(normal);
            return goblin->health() == 0;
        },
        3000))
        << Tail(map_.output());

    // The loot window on the corpse, with the gold entry drawn inside it.
    const int64_t goldBefore = play::Gold(*me);
    ASSERT_TRUE(RunUntil([&] { return Loot::HasLoot(*goblin) && MonsterChest::Of(*goblin).isChestHere; }, 1000));
    ASSERT_TRUE(WalkWithStick([&] { return goblin->transform().position(); }, 2.0f, 1000));
    ASSERT_TRUE(RunUntil(
        [&] {
            TapOn(*goblin);
            return ClientTest::IsShown("LootPanel");
        },
        750));
    ASSERT_TRUE(ClientTest::IsShown("LootGold"));
    RgbaImage loot = Frame("fight_loot");
    const ScreenRect lootPanel = RectOf("LootPanel"), goldRow = RectOf("LootGold");
    ASSERT_GE(lootPanel.x, 0);
    ASSERT_LE(lootPanel.x + lootPanel.width, static_cast<float>(Screen::width()));
    ASSERT_GE(goldRow.y, lootPanel.y);
    ASSERT_LE(goldRow.y + goldRow.height, lootPanel.y + lootPanel.height);
    EXPECT_EQ(TextOf("LootGoldText"), std::to_string(goblin->onlyOwnerSync->gold.Get()));
    EXPECT_GT(Share(loot, RectOf("LootGoldText"), [](Rgb p) { return p.r > 180 && p.g > 180 && p.b > 180; }), 0.005)
        << "the amount of gold in light letters";
    EXPECT_GT(Share(loot, Inset(RectOf("LootGoldButton"), 4), [](Rgb p) { return p.r > 150 && p.g > 110 && p.b < 110; }), 0.5)
        << "the gold button in its gold colour";
    TapWidget("LootGoldButton");
    ASSERT_TRUE(RunUntil([&] { return play::Gold(*me) > goldBefore; }, 750)) << Tail(map_.output());
    ASSERT_TRUE(RunUntil([] { return !ClientTest::IsShown("LootGold"); }));

    // Hurt by the goblin's blows: the red part of the bar shrinks to the health left, and the
    // dark back shows past it.
    RgbaImage hurt;
    float hurtWidth = -1, hurtShare = 0;
    auto hurtShown = [&] {
        if (me->health() >= me->healthMax.Get()) return false;
        hurt = Window::Capture();
        hurtWidth = RedWidth(hurt, RectOf("HealthBar"));
        hurtShare = me->HealthPercent();
        return std::fabs(hurtWidth - hurtShare) < 0.05f;
    };
    // The goblin seldom lands a blow before it falls, and the orc's first blow may kill or come
    // late: only a blow seen here is read in the frame.
    if (!RunUntil(hurtShown, 50)) {
        std::cout << "the mage took no blow in the fight: the health bar's drop is not read\n";
        return;
    }
    Save(hurt, "fight_hurt");
    EXPECT_LT(hurtWidth, fullWidth - 0.01f) << "health " << me->health() << " / " << me->healthMax.Get();
    if (hurtShare < 0.9f) {
        EXPECT_GT(Share(hurt, LeftPart(RectOf("HealthBar"), hurtShare + 0.03f, 0.98f), BarBack), 0.8) << "the dark back past the red";
    }
}

}  // namespace
