/*
 * Runs the windowed client against a test scene and judges it by the pixels read back, the
 * widgets' state and the audio written. The HUD tests take a widget's rectangle, then measure
 * which share of its pixels passes a colour predicate; the world tests project a position through
 * the camera and read the pixel there. Input is injected as window events and takes effect once
 * the frame loop steps. Rectangles and sampled points count y upward from the bottom of the
 * screen.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/engine/scene.h"
#include "platform/render/ui_atlas.h"
#include "platform/render/windowed/window_test_support.h"

namespace {
using namespace WindowTest;

bool Reddish(Rgb p) { return p.r > 170 && p.g < 70 && p.b < 70; }
bool Dark(Rgb p) { return p.r < 90 && p.g < 90 && p.b < 90; }
bool Bright(Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; }
// All three channels must lie strictly within the tolerance, with the colour's 0 to 1 floats
// scaled to 0 to 255.
bool Near(Rgb p, Color c, int tol = 40) {
    return std::abs(p.r - static_cast<int>(c.r * 255)) < tol && std::abs(p.g - static_cast<int>(c.g * 255)) < tol &&
           std::abs(p.b - static_cast<int>(c.b * 255)) < tol;
}

class WindowHud : public Fixture {};

TEST_F(WindowHud, WidgetsAreDrawnInsideTheirRectangles) {
    RgbaImage img = Frame();
    ASSERT_EQ(img.width, Screen::width());
    ASSERT_EQ(img.height, Screen::height());

    // The bar is filled to three quarters: red on its left part, the dark back on the rest.
    ScreenRect bar = RectOf("HealthBar");
    ScreenRect filled{bar.x, bar.y, bar.width * 0.75f, bar.height};
    ScreenRect empty{bar.x + bar.width * 0.75f, bar.y, bar.width * 0.25f, bar.height};
    // The inset keeps edge pixels out of the count, and the shares stop short of 1 and 0 to leave
    // room for blending at the borders.
    EXPECT_GT(Share(img, Inset(filled, 3), Reddish), 0.95);
    EXPECT_LT(Share(img, Inset(empty, 3), Reddish), 0.05);

    // The label's text is drawn where the label is: gold for the coloured name, white after it.
    ScreenRect label = RectOf("NameLabel");
    EXPECT_GT(Share(img, label, [](Rgb p) { return p.r > 200 && p.g > 160 && p.b < 80; }), 0.01);
    EXPECT_GT(Share(img, label, Bright), 0.01);
    // Under the label's rectangle, nothing of the text leaks below it.
    EXPECT_EQ(Share(img, {label.x, label.y - 12, label.width, 10}, Bright), 0.0);

    // The portrait is the generated tile of its sprite: the tile's colour, initials in white.
    ScreenRect portrait = RectOf("Portrait");
    Color tile = UiAtlas::TileColor("itemicon_demir_kilic");
    // A small patch near the corner shows the plain tile, away from the initials, which are looked
    // for in the middle 40 percent of the portrait.
    EXPECT_GT(Share(img, {portrait.x + 6, portrait.y + 6, 8, 8}, [&](Rgb p) { return Near(p, tile, 30); }), 0.9);
    EXPECT_GT(Share(img, Inset(portrait, portrait.width * 0.3f), Bright), 0.05);

    // The scroll list clips its rows: the rows past its bottom are not drawn below it.
    ScreenRect list = RectOf("List");
    // The strip runs from 30 to 5 pixels below the list and looks for the blue of a row's
    // background, so a single leaking pixel fails it.
    EXPECT_EQ(Share(img, {list.x + 20, list.y - 30, list.width - 40, 25}, [](Rgb p) { return p.b > 2 * p.g && p.r < 80 && p.b > 60; }), 0.0);
    EXPECT_GT(Share(img, Inset(list, 10), Bright), 0.005);  // row texts

    // The HUD goes out in a handful of draws.
    int hudBatches = 0;
    // Batches without vertices are not counted.
    for (const auto& b : Window::lastDrawList().uiBatches) hudBatches += b.count ? 1 : 0;
    EXPECT_LE(hudBatches, 4);
}

TEST_F(WindowHud, TappingAndTypingWorkTheLoginFields) {
    int clicks = 0;
    Scene::Find("LoginButton")->GetComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    ScreenRect name = RectOf("NameInput");
    RgbaImage before = Frame();
    // The band from 60 to 160 leaves out both dark typed text and a light field background, so
    // only the grey counts.
    double placeholder = Share(before, Inset(name, 4), [](Rgb p) { return p.r < 160 && p.r > 60; });
    EXPECT_GT(placeholder, 0.01);  // the grey placeholder

    // Typing goes to the focused field, so the tap has to come first.
    TapWidget("NameInput");
    Type("kahraman");
    auto* field = Scene::Find("NameInput")->GetComponent<InputField>();
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->text(), "kahraman");
    RgbaImage typed = Frame();
    EXPECT_GT(Share(typed, Inset(name, 4), Dark), 0.03);  // dark text and the caret

    Key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "kahrama");

    TapWidget("PasswordInput");
    Type("gizli1");
    auto* pass = Scene::Find("PasswordInput")->GetComponent<InputField>();
    EXPECT_EQ(pass->text(), "gizli1");
    EXPECT_FALSE(field->isFocused());
    // The mask has one star for each of the six characters, while text() above still returns them
    // in clear.
    EXPECT_EQ(pass->displayedText(), "******");
    RgbaImage masked = Frame();
    ScreenRect pr = RectOf("PasswordInput");
    EXPECT_GT(Share(masked, Inset(pr, 4), Dark), 0.01);

    auto* remember = Scene::Find("Remember")->GetComponent<Toggle>();
    ASSERT_TRUE(remember->isOn());
    ScreenRect tr = RectOf("Remember");
    float box = tr.height * 0.7f;
    // The middle of the square tick box: with a height of 40 the box is 28 wide and starts 6 in,
    // so the sample starts at 14.4 and is 11.2 wide, centred on 20.
    ScreenRect check{tr.x + (tr.height - box) * 0.5f + box * 0.3f, tr.y + (tr.height - box) * 0.5f + box * 0.3f, box * 0.4f, box * 0.4f};
    auto green = [](Rgb p) { return p.g > 130 && p.r < 90; };
    EXPECT_GT(Share(masked, check, green), 0.9);
    TapWidget("Remember");
    EXPECT_FALSE(remember->isOn());
    EXPECT_LT(Share(Frame(), check, green), 0.05);

    // The listener was attached at the start, so a count of one also proves that the earlier taps
    // on other widgets did not reach the button.
    TapWidget("LoginButton");
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowHud, TheDropdownOpensOverTheButtonAndChoosesByTap) {
    TapWidget("Language");
    auto* dd = Scene::Find("Language")->GetComponent<Dropdown>();
    ASSERT_TRUE(dd->expanded());
    RgbaImage open = Frame();
    ScreenRect r = RectOf("Language");
    // The list's second row lies over the login button's rectangle, drawn above it.
    ScreenRect row2{r.x, r.y - 2 * r.height, r.width, r.height};
    // The row's text takes some of the area, so 0.6 of light pixels is enough.
    EXPECT_GT(Share(open, Inset(row2, 6), [](Rgb p) { return p.r > 220 && p.g > 220; }), 0.6);
}

class WindowWorld : public Fixture {};

TEST_F(WindowWorld, ShapesStandWhereTheCameraProjectsThem) {
    RgbaImage img = Frame();
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    // Samples the pixel at the object's projected origin, so the shape has to cover its own
    // position.
    auto at = [&](const char* name) {
        Vector3 s = cam->WorldToScreenPoint(Scene::Find(name)->transform().position());
        return PixelAt(img, static_cast<int>(s.x), static_cast<int>(s.y));
    };
    Rgb player = at("Player");
    // The tests compare channels with each other rather than with fixed colours, so lighting may
    // change the brightness without failing them.
    EXPECT_GT(player.b, player.r + 60) << player.r << "," << player.g << "," << player.b;
    Rgb monster = at("Monster");
    EXPECT_GT(monster.r, monster.b + 60) << monster.r << "," << monster.g << "," << monster.b;
    Rgb npc = at("Npc");
    EXPECT_GT(npc.r, npc.b + 60);
    EXPECT_GT(npc.g, npc.b + 40);
    // The ground beside the player, and the sky at the top of the frame.
    Vector3 g = cam->WorldToScreenPoint({-6, 0, -2});
    Rgb ground = PixelAt(img, static_cast<int>(g.x), static_cast<int>(g.y));
    EXPECT_GT(ground.g, ground.r);
    EXPECT_GT(ground.g, ground.b);
    Rgb sky = PixelAt(img, img.width / 2, img.height - 3);
    EXPECT_GT(sky.b, sky.r);
    // The world is batched: one draw per primitive in use, not one per object.
    EXPECT_LE(Window::lastDrawList().DrawCalls() - static_cast<int>(Window::lastDrawList().uiBatches.size()), 7);
}

TEST_F(WindowWorld, ShadowsFollowTheQualitySetting) {
    Camera* cam = Camera::main();
    Vector3 foot = cam->WorldToScreenPoint({0, 0.02f, -0.45f});  // before the player's feet, inside its blob
    // Read while shadows are still on, so this is the darker sample; the same pixel is read again
    // once they are disabled.
    Rgb lit = PixelAt(Frame(), static_cast<int>(foot.x), static_cast<int>(foot.y));
    EXPECT_FALSE(Window::lastDrawList().shadowBlobs.empty());
    QualitySettings::SetShadows(ShadowQuality::Disable);
    Rgb plain = PixelAt(Frame(), static_cast<int>(foot.x), static_cast<int>(foot.y));
    EXPECT_TRUE(Window::lastDrawList().shadowBlobs.empty());
    EXPECT_GT(plain.g, lit.g + 10);  // the shadow darkened the ground
}

TEST_F(WindowWorld, ResolutionScaleShrinksTheFrameAndTheHudFollows) {
    int fullW = Screen::width();
    // The full width is read first because the scale changes Screen itself. The rectangle below is
    // fetched after the new frame, so it is in the reduced pixels.
    QualitySettings::SetResolutionScale(0.5f);
    RgbaImage img = Frame();
    EXPECT_EQ(Screen::width(), fullW / 2);
    EXPECT_EQ(img.width, Screen::width());
    ScreenRect bar = RectOf("HealthBar");
    EXPECT_GT(Share(img, Inset({bar.x, bar.y, bar.width * 0.75f, bar.height}, 2), Reddish), 0.9);
}

TEST_F(WindowWorld, TheScreenshotSwitchWritesThatFrame) {
    // The process id keeps test runs going on at the same time from sharing a file.
    auto path = (std::filesystem::temp_directory_path() / ("window_shot_" + std::to_string(::getpid()) + ".png")).string();
    std::filesystem::remove(path);
    // At count 10 this asks for frame 12: one step must leave no file, and two more reach it
    // whether the counter advances before or after Present.
    Application::SetCommandLine({"game", "-screenshot", path, "-screenshotFrame", std::to_string(Time::frameCount() + 2)});
    Window::ApplyScreenshotSwitches();
    FrameLoop::Step(0.02);
    EXPECT_FALSE(std::filesystem::exists(path));
    FrameLoop::StepFrames(2, 0.02);
    ASSERT_TRUE(std::filesystem::exists(path));
    RgbaImage img = ReadPng(path);
    EXPECT_EQ(img.width, Screen::width());
    ScreenRect bar = RectOf("HealthBar");
    EXPECT_GT(Share(img, Inset({bar.x, bar.y, bar.width * 0.75f, bar.height}, 3), Reddish), 0.95);
    // Setting the variable to a directory keeps a copy for viewing; overwriting lets repeated runs
    // succeed.
    if (const char* keep = std::getenv("GAME_KEEP_SCREENSHOTS")) std::filesystem::copy_file(path, std::string(keep) + "/windowtest.png", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(path);
}

// Sound through SDL's disk driver: what the scene plays reaches the output file.
class WindowSound : public Fixture {
protected:
    // SDL reads these variables when the audio device is opened, so they must be set before the
    // window starts.
    void BeforeOpen() override {
        file_ = (std::filesystem::temp_directory_path() / ("window_sound_" + std::to_string(::getpid()) + ".raw")).string();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
        options_.sound = true;
        if (muted_) AudioListener::SetVolume(0);
    }
    void TearDown() override {
        Fixture::TearDown();
        // The environment outlives the test, so later ones in this process are left with the dummy
        // driver.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::filesystem::remove(file_);
    }
    // Plays for a while in real time and returns the largest sample written.
    int Loudest() {
        // The delays add up to at least 300 ms of real time, which the device needs to write
        // samples, while the game advances by 0.5 s.
        for (int i = 0; i < 25; ++i) {
            FrameLoop::Step(0.02);
            SDL_Delay(12);
        }
        // The sound output is shut down before its file is read, so the test cannot step on with
        // sound after this call.
        Window::Close();
        std::ifstream in(file_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_GT(bytes.size(), 1000u) << "the audio device wrote nothing";
        int loudest = 0;
        // Reads 16-bit samples in the machine's byte order and skips a trailing odd byte. Widening
        // to int first lets -32768 become 32768 without overflow.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::int16_t s;
            std::memcpy(&s, &bytes[i], 2);
            loudest = std::max(loudest, std::abs(static_cast<int>(s)));
        }
        return loudest;
    }
    std::string file_;
    bool muted_ = false;
};

TEST_F(WindowSound, TheScenesMusicAndOneShotsAreHeard) {
    // Start falls back to recording when no mixer opens; checking the name makes that show up here
    // rather than as an empty file.
    ASSERT_STREQ(Window::sound().name(), "mixer");
    Scene::Find("Main Camera")->GetComponent<AudioSource>()->PlayOneShot("skillDolduCal");
    EXPECT_GT(Loudest(), 1000);
}

class WindowSoundMuted : public WindowSound {
protected:
    void BeforeOpen() override {
        // Must precede the base call, which reads the flag to set the volume before the window
        // opens.
        muted_ = true;
        WindowSound::BeforeOpen();
    }
};

TEST_F(WindowSoundMuted, TheMutedSettingSilencesIt) {
    Scene::Find("Main Camera")->GetComponent<AudioSource>()->PlayOneShot("skillDolduCal");
    // Exact silence is expected; the size check in Loudest makes sure that zeros were really
    // written.
    EXPECT_EQ(Loudest(), 0);
}

}  // namespace

namespace {
using namespace WindowTest;

TEST_F(WindowHud, ResizesAndFingersReachTheGame) {
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 640, 360);
    // The new size reaches Screen only when a step pumps the window's events.
    FrameLoop::Step(0.02);
    RgbaImage img = Frame();
    ASSERT_EQ(Screen::width(), 640);
    ASSERT_EQ(Screen::height(), 360);
    ASSERT_EQ(img.width, 640);
    // The canvas scaler follows: the bar keeps its share of the screen and is drawn there.
    ScreenRect bar = RectOf("HealthBar");
    EXPECT_NEAR(bar.width, 330.0f / 3.0f, 1.0f);
    EXPECT_GT(Share(img, Inset({bar.x, bar.y, bar.width * 0.75f, bar.height}, 2), [](Rgb p) { return p.r > 170 && p.g < 70; }), 0.9);

    // A finger on a touch screen taps the button.
    int clicks = 0;
    Scene::Find("LoginButton")->GetComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    ScreenRect b = RectOf("LoginButton");
    SDL_Event e{};
    e.tfinger.fingerId = 7;
    // Finger positions are fractions of the window with y counted down from the top, hence the
    // flip: a button centre at 90 of 360 gives 0.75.
    e.tfinger.x = (b.x + b.width / 2) / static_cast<float>(Screen::width());
    e.tfinger.y = 1.0f - (b.y + b.height / 2) / static_cast<float>(Screen::height());
    e.type = SDL_FINGERDOWN;
    SDL_PushEvent(&e);
    FrameLoop::Step(0.02);
    EXPECT_EQ(Input::touchCount(), 1);
    // The same event is sent again with only its type changed, so the release has the finger id
    // and position of the press. The step between them lets the game see the touch held for a
    // frame.
    e.type = SDL_FINGERUP;
    SDL_PushEvent(&e);
    FrameLoop::Step(0.02);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
