// One fight as a player has it on the client: the movement stick walks the new mage to a goblin,
// a tap on the goblin selects it, the skill bar's first slots attack it, the corpse's loot window
// gives the gold; a stronger monster kills the mage and the respawn panel brings it back. A real
// map server and the web service stand-in; this process is the headless client, worked only by
// pointer events at the widgets and at the monsters' places on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "client/hud/control.h"
#include "client/hud/hud_panels.h"
#include "platform/nav/nav_components.h"
#include "platform/physics/physics.h"
#include "platform/ui/event_system.h"
#include "entities/player.h"
#include "foundation/dil.h"
#include "items/loot.h"
#include "items/loot_chest.h"
#include "net/fast_sync.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/presentation/camera.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "presentation/presentation_feature.h"
#include "tests/e2e/client_road_steps.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"

namespace {

using namespace clientroad;

Vector2 Middle(const std::string& widget) {
    SceneObject* o = Shown(widget);
    auto* rt = o ? o->GetComponent<RectTransform>() : nullptr;
    if (!rt) return {};
    const ScreenRect r = rt->screenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// Holds the finger on the movement stick's area and drags it towards the goal until the player is
// within `near` of it (the goal read each frame).
bool WalkWithStick(const std::function<Vector3()>& goal, float near, std::chrono::milliseconds limit = 60s) {
    Player* me = LocalPlayer();
    if (!me || !IsShown("JoystickArea")) return false;
    const Vector2 start = Middle("JoystickArea");
    Input::SetMousePosition(start);
    Input::PressMouseButton(0);
    FrameLoop::RunFrame();
    const bool arrived = Until(
        [&] {
            Player* p = LocalPlayer();
            if (!p) return false;
            const Vector3 at = p->transform().position();
            if (play::FlatDistance(at, goal()) <= near) return true;
            Input::SetMousePosition(start + StickTowards(at, goal()));
            return false;
        },
        limit);
    Input::ReleaseMouseButton(0);
    FrameLoop::RunFrame();
    return arrived;
}

// A tap in the 3D view at the monster's place on the screen.
bool TapOn(const Entity& e) {
    Camera* cam = Camera::main();
    if (!cam) return false;
    const Vector3 s = cam->WorldToScreenPoint(e.transform().position() + Vector3{0, 1, 0});
    if (s.z <= 0 || s.x < 0 || s.y < 0 || s.x > Screen::width() || s.y > Screen::height()) return false;
    Input::SetMousePosition({s.x, s.y});
    Input::PressMouseButton(0);
    FrameLoop::RunFrame();
    Input::ReleaseMouseButton(0);
    FrameLoop::RunFrame();
    return true;
}

class ClientFightRoad : public ClientRoadTest {};

TEST_F(ClientFightRoad, StickTapSkillLootAndRespawnThroughTheHud) {
    const std::filesystem::path dir = folder_->path();
    WebStandIn web;
    ASSERT_TRUE(web.Start(dir)) << web.process.Output();
    e2e::AppendWebApiToServerIni(*folder_, web.host(), web.certificate);
    const uint16_t base = FreeBasePort();
    ASSERT_NE(base, 0);
    e2e::GameProcess map;
    ASSERT_TRUE(StartMap(map, *folder_, base, 1)) << map.output();
    const auto mapUp = std::chrono::steady_clock::now();

    // The client program's own presentation: the follow camera keeps the player in view.
    RegisterClientPresentation();
    StartClient(web.host(), web.certificate, base);
    ThroughTheLauncher();
    LogIn("test", "test");
    ASSERT_TRUE(Until([] { return IsShown("Region_EU"); })) << TextIn("LoginHataText");
    // The map reports its players to the service every 10 s; until then no channel admits.
    e2e::PumpUntil([&] { return std::chrono::steady_clock::now() - mapUp > 12s; }, 30s);
    Tap("Region_EU");
    ASSERT_TRUE(Until([] { return IsShown("Server_Rizador"); }));
    Tap("Server_Rizador");
    ASSERT_TRUE(Until([] { return IsShown("Channel_2"); }));
    Tap("Channel_2/Button");
    ASSERT_TRUE(InScene("serverSec")) << TextIn("ChannelHataText");
    ASSERT_TRUE(Until([] { return IsShown("NationPanel"); }, 30s));
    Tap("NationHuman");
    ASSERT_TRUE(Until([] { return !IsShown("NationPanel") && !IsShown("loadin"); }));
    Tap("Create0");
    Tap("Mage");
    TypeInto("nameInput", "Fighter_1");
    ASSERT_TRUE(Until([] { return Usable("createButton"); }));
    Tap("createButton");
    ASSERT_TRUE(Until([] { return IsShown("Slot0"); }));
    Tap("Slot0");
    Tap("start");
    ASSERT_TRUE(InScene("rizador", 25s));
    ASSERT_TRUE(Until([] { return LocalPlayer() != nullptr; }, 30s)) << map.output();
    ASSERT_TRUE(Until([] { return !IsShown("LoadingScreen"); }, 30s));
    Player* me = LocalPlayer();

    // The status bars show the mage's own state.
    ASSERT_TRUE(Until([] { return TextIn("PlayerName") == "Fighter_1"; }));
    EXPECT_EQ(TextIn("HealthText"), std::to_string(me->health()) + " / " + std::to_string(me->healthMax.Get()));
    auto fill = [](const std::string& name) {
        SceneObject* o = Shown(name);
        auto* i = o ? o->GetComponent<Image>() : nullptr;
        return i ? i->fillAmount() : -1.0f;
    };
    EXPECT_TRUE(Until([&] { return std::fabs(fill("HealthBar") - me->HealthPercent()) < 0.01f; }));

    // The stick walks the mage over to the goblins' place, where the goblin comes into view.
    const Vector3 before = me->transform().position();
    ASSERT_TRUE(WalkWithStick([] { return PlaceOf("Goblin"); }, 8.0f, 20s))
        << "at " << me->transform().position().x << "," << me->transform().position().z;
    EXPECT_GT(play::FlatDistance(before, me->transform().position()), 1.0f);
    MonsterBehaviour* goblin = nullptr;
    ASSERT_TRUE(Until([&] { return (goblin = MonsterNamed("Goblin")) && goblin->health() > 0; }, 30s)) << [] {
        std::string seen;
        for (MonsterBehaviour* m : Scene::FindComponents<MonsterBehaviour>(true))
            seen += m->sceneObject().name() + (m->sceneObject().activeInHierarchy() ? " active " : " inactive ") +
                    std::to_string(m->health()) + " at " + std::to_string(m->transform().position().x) + "," +
                    std::to_string(m->transform().position().z) + "; ";
        return seen;
    }();
    ASSERT_TRUE(WalkWithStick([&] { return goblin->transform().position(); }, 6.0f, 30s));

    // A tap on the goblin where it stands on the screen: the target frame with its health.
    ASSERT_TRUE(Until([&] { return TapOn(*goblin) && me->target() == goblin; }, 10s)) << [&] {
        Camera* cam = Camera::main();
        if (!cam) return std::string("no camera");
        const Vector3 sp = cam->WorldToScreenPoint(goblin->transform().position() + Vector3{0, 1, 0});
        Graphic* ui = EventSystem::RaycastTopmost({sp.x, sp.y});
        std::string hits;
        for (const RaycastHit& h : Physics::RaycastAll(cam->ScreenPointToRay({sp.x, sp.y}), Physics::Infinity, Physics::AllLayers))
            hits += h.collider->sceneObject().name() + "; ";
        return "screen " + std::to_string(sp.x) + "," + std::to_string(sp.y) + "," + std::to_string(sp.z) + " ui " +
               (ui ? ui->sceneObject().name() : "none") + " over " + std::to_string(Utils::IsCursorOverUserInterface()) +
               " hits " + hits + " target " + (me->target() ? me->target()->entityName() : "none");
    }();
    ASSERT_TRUE(Until([&] { return IsShown("TargetPanel") && TextIn("TargetName") == goblin->entityName(); }));
    auto targetHealth = [] {
        SceneObject* o = Shown("TargetHealth");
        auto* s = o ? o->GetComponent<Slider>() : nullptr;
        return s ? s->value() : -1.0f;
    };
    EXPECT_TRUE(Until([&] { return std::fabs(targetHealth() - goblin->HealthPercent()) < 0.01f; }));

    // The fire ball from its slot of the bar: the server's cooldown on the slot, the log line.
    auto slotOf = [&](const std::string& skill) {
        for (size_t k = 0; k < me->skillbar.size(); ++k)
            if (me->skillbar[k].reference == skill) return "SkillBarSlots/" + std::to_string(k);
        return std::string("SkillBarSlots/none");
    };
    ASSERT_TRUE(Until([&] { return Usable(slotOf("mage_fire_ball")); })) << "the mage's skills on the bar";
    const std::string fireBall = slotOf("mage_fire_ball"), normal = slotOf("mage_normal_attack");
    ASSERT_LT(fireBall, "SkillBarSlots/5") << "among the first slots";
    const int32_t full = goblin->health();
    ASSERT_TRUE(Until(
        [&] {
            if (!IsShown(fireBall + "/Cooldown")) Tap(fireBall);
            return IsShown(fireBall + "/Cooldown");
        },
        20s))
        << map.output();
    EXPECT_FALSE(TextIn(fireBall + "/Cooldown").empty());
    ASSERT_TRUE(Until([&] { return goblin->health() < full; }, 20s));
    EXPECT_TRUE(Until([] { return IsShown("LogPanel") && !TextIn("LogText").empty(); }, 20s));

    // The normal attack until the goblin falls.
    ASSERT_TRUE(Until(
        [&] {
            if (goblin->health() == 0) return true;
            if (play::FlatDistance(me->transform().position(), goblin->transform().position()) > 6.0f)
                WalkWithStick([&] { return goblin->transform().position(); }, 4.0f, 10s);
            if (me->target() != goblin) TapOn(*goblin);
            Tap(normal);
            return goblin->health() == 0;
        },
        120s))
        << map.output();
    const int64_t goldBefore = play::Gold(*me);

    // The corpse's loot reaches the killer's client; a tap on the corpse, and again, opens it.
    ASSERT_TRUE(Until([&] { return Loot::HasLoot(*goblin) && MonsterChest::Of(*goblin).isChestHere; }, 20s))
        << "loot " << Loot::HasLoot(*goblin) << " chest " << MonsterChest::Of(*goblin).isChestHere;
    ASSERT_TRUE(WalkWithStick([&] { return goblin->transform().position(); }, 2.0f, 20s));
    ASSERT_TRUE(Until(
        [&] {
            TapOn(*goblin);
            return IsShown("LootPanel");
        },
        15s));
    ASSERT_TRUE(IsShown("LootGold"));
    EXPECT_EQ(TextIn("LootGoldText"), std::to_string(goblin->onlyOwnerSync->gold.Get()));
    Tap("LootGoldButton");
    ASSERT_TRUE(Until([&] { return play::Gold(*me) > goldBefore; }, 15s)) << map.output();
    EXPECT_TRUE(Until([] { return !IsShown("LootGold"); }));

    // The orc is stronger: standing by it the mage dies, and the respawn panel brings it back.
    ASSERT_TRUE(WalkWithStick([] { return PlaceOf("Orc"); }, 8.0f, 60s));
    MonsterBehaviour* orc = nullptr;
    ASSERT_TRUE(Until([&] { return (orc = MonsterNamed("Orc")) && orc->health() > 0; }, 60s)) << map.output();
    ASSERT_TRUE(WalkWithStick([&] { return orc->transform().position(); }, 2.5f, 60s));
    ASSERT_TRUE(Until([&] { return me->health() == 0; }, 150s)) << map.output();
    ASSERT_TRUE(Until([] { return IsShown("RespawnPanel"); }, 10s));
    EXPECT_EQ(TextIn("RespawnHereButtonText").rfind(Dil::Get("respawn_here") + "(", 0), 0u) << TextIn("RespawnHereButtonText");
    EXPECT_FALSE(Usable("RespawnHereButton"));
    Tap("RespawnButton");
    ASSERT_TRUE(Until([&] { return me->health() > 0 && !IsShown("RespawnPanel"); }, 20s)) << map.output();
}

}  // namespace
