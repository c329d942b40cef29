// The client in a window, played as a person does: a map server and the web service stand-in
// run as their own processes; the client runs here, with its real start-up, scenes and window
// (SDL's offscreen driver on Mesa's software OpenGL), driven by mouse and keyboard events at the
// widgets' places, and checked in its frames.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "e2e_programs.h"
#include "client/entry/client_start.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "presentation/entity_visuals.h"
#include "platform/presentation/display_backend.h"
#include "platform/presentation/rendering.h"
#include "platform/render/window_display.h"
#include "platform/render/windowed/window_test_support.h"
#include "presentation/presentation_feature.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/windowed/client_window_fixture.h"

namespace {
using namespace WindowTest;
using namespace std::chrono_literals;

TEST_F(ClientWindow, FromTheLauncherThroughTheCharacterScreenIntoTheWorld) {
    ASSERT_TRUE(RunUntil([] { return Scene::activeSceneName() == "oyunGiris" && Interactable("TouchToContinue"); }));
    TapWidget("TouchToContinue");
    ASSERT_TRUE(RunUntil([] { return Shown("LoginPanel"); }));
    FrameLoop::Step(0.02);
    RgbaImage login = Window::Capture();
    Save(login, "launcher_login");
    // The two fields and the button stand where the widgets are: white fields, a button.
    const auto light = [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    EXPECT_GT(Share(login, Inset(RectOf("uname"), 6), light), 0.5);
    EXPECT_GT(Share(login, Inset(RectOf("pass"), 6), light), 0.5);
    // The launcher's news from the stand-in, its header and text drawn in the entry.
    ASSERT_TRUE(RunUntil([] { return Shown("News_3") && Shown("NoticeText3"); }));
    FrameLoop::Step(0.02);
    login = Window::Capture();
    Save(login, "launcher_login");
    EXPECT_GT(Share(login, Inset(RectOf("News_3"), 4), light), 0.02);
    EXPECT_GT(Share(login, Inset(RectOf("NoticeText3"), 2), light), 0.02);

    TapWidget("uname");
    Type("gezgin");
    TapWidget("pass");
    Type("yol12345");
    RgbaImage typed = Window::Capture();
    FrameLoop::Step(0.02);
    typed = Window::Capture();
    Save(typed, "launcher_typed");
    auto dark = [](Rgb p) { return p.r < 90 && p.g < 90 && p.b < 90; };
    EXPECT_GT(Share(typed, Inset(RectOf("uname"), 6), dark), 0.02);  // the name drawn in the field
    EXPECT_GT(Share(typed, Inset(RectOf("pass"), 6), dark), 0.02);   // the stars
    EXPECT_EQ(Scene::Find("pass")->GetComponent<InputField>()->text(), "yol12345");
    TapWidget("girs");

    ASSERT_TRUE(RunUntil([] { return Shown("RegionPanel") || Shown("ServerPanel") || Shown("LoginHata"); }));
    ASSERT_FALSE(Shown("LoginHata"));
    if (Shown("RegionPanel")) {
        ASSERT_TRUE(RunUntil([] { return FirstEntry("RegionParent") != nullptr; }));
        FrameLoop::Step(0.02);
        Save(Window::Capture(), "launcher_regions");
        TapObject(*FirstEntry("RegionParent"));
    }
    ASSERT_TRUE(RunUntil([] { return FirstEntry("ServerParent") != nullptr; }));
    FrameLoop::Step(0.02);
    Save(Window::Capture(), "launcher_servers");
    TapObject(*FirstEntry("ServerParent"));
    // The list's records are the channels from 0; the map server runs channel 1. The close
    // button is the first button of the list.
    ASSERT_TRUE(RunUntil([] { return FirstEntry("channelSystem", 2) != nullptr; }));
    FrameLoop::Step(0.02);
    Save(Window::Capture(), "launcher_channels");
    TapObject(*FirstEntry("channelSystem", 2));
    ASSERT_TRUE(RunUntil([] { return Scene::activeSceneName() == "serverSec"; })) << Tail(map_.output());

    // The character screen: three slot cards; a new account chooses its nation first.
    ASSERT_TRUE(RunUntil([] { return Shown("NationPanel"); }));
    FrameLoop::Step(0.02);
    RgbaImage slots = Window::Capture();
    Save(slots, "character_screen");
    for (const char* card : {"Create0", "Create1", "Create2"})
        EXPECT_GT(Share(slots, Inset(RectOf(card), 4), light), 0.002) << card << ": its label is drawn";
    TapWidget("NationHuman");
    ASSERT_TRUE(RunUntil([] { return !Shown("NationPanel") && !Shown("loadin"); }));
    TapWidget("Create0");
    ASSERT_TRUE(RunUntil([] { return Shown("createGO"); }));
    TapWidget("Mage");
    TapWidget("nameInput");
    Type("Gezgin_1");
    ASSERT_TRUE(RunUntil([] { return Interactable("createButton"); }));
    TapWidget("createButton");
    ASSERT_TRUE(RunUntil([] { return Shown("Slot0"); }));
    FrameLoop::Step(0.02);
    Save(Window::Capture(), "character_created");

    // Into the world: the local player stands where the camera shows it, under the HUD.
    TapWidget("Slot0");
    ASSERT_TRUE(RunUntil([] { return Interactable("start"); }));
    TapWidget("start");
    ASSERT_TRUE(RunUntil([] { return Scene::activeSceneName() == "rizador"; }, 3000));
    ASSERT_TRUE(RunUntil([] { return Utils::ClientLocalPlayer() != nullptr && !Shown("LoadingScreen") && Camera::main(); }, 3000))
        << Tail(map_.output());
    RunUntil([] { return false; }, 100);
    RgbaImage world = Window::Capture();
    Save(world, "world");
    Player* me = Utils::ClientLocalPlayer();
    Vector3 at = Camera::main()->WorldToScreenPoint(me->transform().position() + Vector3(0, 0.9f, 0));
    ASSERT_GT(at.z, 0);
    Color human = NationColor(1);
    int found = 0;
    // The body shows between the pieces it wears.
    for (int dy = -40; dy <= 40; dy += 2)
        for (int dx = -30; dx <= 30; dx += 2) {
            Rgb p = PixelAt(world, static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy);
            found += p.b > p.r + 40 && p.b > 100 ? 1 : 0;
        }
    EXPECT_GT(found, 15) << "the player's capsule in the human colour at " << at.x << "," << at.y;
    (void)human;
    // What the mage wears: the body armour from the pool on the nation model, drawn over the
    // capsule where the camera projects it, in the piece's own colour.
    SceneObject* armour = Scene::Find("Mage_stock_ArmorM_1");
    if (!armour) armour = Scene::Find("armor_mage_1");
    ASSERT_NE(armour, nullptr) << "no body armour worn";
    EXPECT_EQ(armour->transform().parent()->sceneObject().name(), "Human");
    Vector3 chest = Camera::main()->WorldToScreenPoint(armour->transform().position());
    Rgb worn = PixelAt(world, static_cast<int>(chest.x), static_cast<int>(chest.y));
    Color piece = armour->GetComponent<Renderer>()->material().color();
    EXPECT_GT(worn.r, worn.b + 30) << "the armour's warm colour over the blue body at " << chest.x << "," << chest.y << ": "
                                   << worn.r << "," << worn.g << "," << worn.b << " (piece " << piece.r << "," << piece.g << "," << piece.b << ")";
    // The staff in the right hand, at its mount beside the body.
    SceneObject* staff = Scene::Find("staff_mage");
    ASSERT_NE(staff, nullptr) << "the start kit's staff is not worn";
    EXPECT_EQ(staff->transform().parent()->sceneObject().name(), "SilahR");
    Vector3 hand = Camera::main()->WorldToScreenPoint(staff->transform().position());
    Rgb held = PixelAt(world, static_cast<int>(hand.x), static_cast<int>(hand.y));
    EXPECT_GT(held.r, held.g) << "the staff's purple at " << hand.x << "," << hand.y << ": " << held.r << "," << held.g << "," << held.b;
    // Turn the camera with one finger towards the nearest monster, as a player looks around,
    // and find it drawn where the camera puts it.
    Monster* nearest = nullptr;
    float best = 1e9f;
    for (Monster* m : Scene::FindComponents<Monster>()) {
        float d = (m->transform().position() - me->transform().position()).magnitude();
        if (d < best && m->health() > 0) best = d, nearest = m;
    }
    // The start place of a new character has no monster in the client's area of interest; the
    // shapes of monsters are checked on the window test scene. Here only when one is known.
    if (!nearest || best > 100.0f) {
        std::cout << "no monster within 100 m of the start place: the turn towards one is skipped\n";
        return;
    }
    Vector3 to = nearest->transform().position() - me->transform().position();
    float want = std::atan2(to.x, to.z) * 57.29578f;
    float delta = std::fmod(want - Camera::main()->transform().eulerAngles().y + 540.0f, 360.0f) - 180.0f;
    Vector2 from{static_cast<float>(Screen::width()) * 0.5f, static_cast<float>(Screen::height()) * 0.3f};
    Vector2 end = from + Vector2(delta / 0.3f, 0);
    Mouse(SDL_MOUSEMOTION, from);
    Mouse(SDL_MOUSEBUTTONDOWN, from);
    FrameLoop::Step(0.02);
    for (int i = 1; i <= 10; ++i) {
        Mouse(SDL_MOUSEMOTION, from + (end - from) * (static_cast<float>(i) / 10.0f));
        FrameLoop::Step(0.02);
    }
    Mouse(SDL_MOUSEBUTTONUP, end);
    RunUntil([] { return false; }, 10);
    auto onScreen = [&] {
        Vector3 p = Camera::main()->WorldToScreenPoint(nearest->transform().position() + Vector3(0, 0.8f, 0));
        return p.z > 0 && p.x > 10 && p.y > 10 && p.x < static_cast<float>(Screen::width() - 10) && p.y < static_cast<float>(Screen::height() - 10);
    };
    if (!onScreen()) {
        // Far off, above the frame: tilt the camera up with three fingers (Shift and a drag up).
        SDL_SetModState(KMOD_LSHIFT);
        Mouse(SDL_MOUSEMOTION, from);
        Mouse(SDL_MOUSEBUTTONDOWN, from);
        FrameLoop::Step(0.02);
        for (int i = 1; i <= 10; ++i) {
            Mouse(SDL_MOUSEMOTION, from + Vector2(0, static_cast<float>(Screen::height()) * 0.28f * static_cast<float>(i) / 10.0f));
            FrameLoop::Step(0.02);
        }
        Mouse(SDL_MOUSEBUTTONUP, from + Vector2(0, static_cast<float>(Screen::height()) * 0.28f));
        SDL_SetModState(KMOD_NONE);
        RunUntil([] { return false; }, 10);
    }
    RgbaImage view = Window::Capture();
    Save(view, "world_monster");
    Vector3 ms = Camera::main()->WorldToScreenPoint(nearest->transform().position() + Vector3(0, 0.8f, 0));
    if (!onScreen()) {
        std::cout << "the nearest monster stays out of the frame at " << best << " m: its pixel is not checked\n";
        return;
    }
    Rgb mp = PixelAt(view, static_cast<int>(ms.x), static_cast<int>(ms.y));
    EXPECT_GT(mp.r, mp.b + 20) << nearest->entityName() << " at " << ms.x << "," << ms.y << ": " << mp.r << "," << mp.g << "," << mp.b;
}

}  // namespace
