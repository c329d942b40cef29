#pragma once
// What the end-to-end play tests do as a player would: enter a map with a character, walk by
// reporting positions, pick a target and use skills, all through the real client calls.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "net/fast_sync.h"
#include "net/fixed_call_ids.h"
#include "network_manager/client_connection.h"
#include "movement/network_nav_mesh_agent_rubberbanding.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/nav/nav_components.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"

namespace play {

using namespace std::chrono_literals;

inline uint16_t PlayerCall(const char* name) { return FindFixedCallId("Player", name)->id; }

// The client loads the map it plays on, and knows the networked objects placed in it.
inline void LoadMapScene(ClientConnection& c, const std::string& zone) {
    if (Scene::activeSceneName() != zone) Scene::LoadSceneNow(zone);
    for (NetworkIdentity* id : Scene::FindComponents<NetworkIdentity>(true))
        if (id->sceneId != 0) c.client().RegisterSceneObject(*id);
}

inline std::unique_ptr<ClientConnection> Connect(const std::string& account, const std::string& password,
                                                 uint16_t port, const std::string& host = "127.0.0.1") {
    auto c = std::make_unique<ClientConnection>();
    c->account = account;
    c->password = password;
    c->onCharacterSelect = true;
    c->storePreferences = false;
    c->Connect(host, port);
    return c;
}

// The character list has arrived; the nation is chosen on the account's first login.
inline bool EnterLobby(ClientConnection& c, uint8_t nation) {
    if (!e2e::PumpUntil([&] { return c.isCharactersAvailableOnClient; }, 20s)) return false;
    if (c.charactersAvailableMsg->nation == 0) {
        c.selectNat(nation);
        if (!e2e::PumpUntil([&] { return c.nation == nation; })) return false;
    }
    return true;
}

inline int32_t CharacterId(const ClientConnection& c, const std::string& name) {
    if (!c.charactersAvailableMsg) return 0;
    for (const CharacterPreview& p : c.charactersAvailableMsg->characters)
        if (p.name == name) return p.charID;
    return 0;
}

// Makes the character when the account has none of that name; its id, 0 on failure.
inline int32_t MakeCharacter(ClientConnection& c, const std::string& name, int32_t classIndex) {
    if (int32_t id = CharacterId(c, name)) return id;
    int32_t before = c.lastCharactersAvailableMessage;
    c.CreateCharacter(name, classIndex, 0);
    if (!e2e::PumpUntil([&] { return c.lastCharactersAvailableMessage > before && CharacterId(c, name) != 0; }))
        return 0;
    return CharacterId(c, name);
}

// The local player once it spawned, nullptr on a time-out.
inline Player* SelectCharacter(ClientConnection& c, const std::string& name, uint8_t nation) {
    // This phone has been through the tutorial: a level-1 character is not taken to its start point.
    Prefs::SetInt("tutorial_" + name, 1);
    c.SelectCharacter(CharacterId(c, name), nation);
    if (!e2e::PumpUntil([&] { return c.client().localPlayer() != nullptr; }, 20s)) return nullptr;
    return c.client().localPlayer()->GetComponent<Player>();
}

// Lobby to world in one go.
inline Player* EnterWorld(ClientConnection& c, const std::string& name, int32_t classIndex, uint8_t nation) {
    if (!EnterLobby(c, nation) || MakeCharacter(c, name, classIndex) == 0) return nullptr;
    return SelectCharacter(c, name, nation);
}

// The account's character enters the map: connected with the password "pw " + account, the map
// loaded (an empty zone keeps the scene this process has), made when new.
inline Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name,
                     uint16_t port, int32_t classIndex = 0, uint8_t nation = 1, const std::string& zone = "rizador") {
    c = Connect(account, "pw " + account, port);
    if (!zone.empty()) LoadMapScene(*c, zone);
    return EnterWorld(*c, name, classIndex, nation);
}

// A test run on each driver, in its own data folder, with this process as the client.
class DriverTest : public ::testing::TestWithParam<e2e::Driver> {
protected:
    void SetUp() override {
        if (GetParam() == e2e::Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        e2e::PrepareClientProcess();
    }
    void TearDown() override {
        Database::Reset();
        // Objects left in the scene go while the registries they leave are alive.
        Engine::ResetForTests();
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
};

// A networked object of the map scene as the client has it, nullptr before it spawned.
inline NetworkIdentity* SceneObjectOnClient(ClientConnection& c, uint64_t sceneId) {
    for (auto& [netId, id] : c.client().spawned())
        if (id->sceneId == sceneId) return id;
    return nullptr;
}

inline int64_t Gold(const Player& p) { return p.onlyOwnerSync ? p.onlyOwnerSync->gold.Get() : -1; }

inline NetworkNavMeshAgentRubberbanding& Mover(Player& p) {
    auto* m = p.GetComponent<NetworkNavMeshAgentRubberbanding>();
    if (!m) throw std::logic_error("the player template has no movement component");
    return *m;
}

// The distance of two points on the ground, heights left out.
inline float FlatDistance(Vector3 a, Vector3 b) { return Vector3::Distance(Vector3{a.x, 0, a.z}, Vector3{b.x, 0, b.z}); }

// Walks the local player towards the goal at `pace` units per second of real time, reporting
// the position ten times a second, until it is within `near` of the goal (goal read each frame,
// so a moving target can be followed) and the server has taken the last report. A server that
// runs behind real time lets its copy fall behind and warps the player back to it; the walk
// goes on from there. False on a time-out.
inline bool WalkTo(Player& me, const std::function<Vector3()>& goal, float pace, float near,
                   std::chrono::milliseconds limit = 30s) {
    auto& mover = Mover(me);
    const auto until = std::chrono::steady_clock::now() + limit;
    auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()); };
    for (;;) {
        auto last = std::chrono::steady_clock::now();
        auto lastReport = last;
        bool arrived = e2e::PumpUntil(
            [&] {
                auto now = std::chrono::steady_clock::now();
                float dt = std::chrono::duration<float>(now - last).count();
                last = now;
                // A scripted walk goes in straight lines and reports them (the server checks each
                // report); the client's agent would pull the player back onto the mesh each frame.
                if (auto* agent = me.GetComponent<NavMeshAgent>(); agent && agent->enabled()) agent->SetEnabled(false);
                Vector3 here = me.transform().position();
                Vector3 to = goal() - here;
                to.y = 0;
                float remaining = to.magnitude();
                if (remaining <= near) return true;
                float step = std::min(pace * dt, remaining - near * 0.5f);
                me.transform().SetPosition(here + to / remaining * step);
                if (now - lastReport >= 100ms) {
                    lastReport = now;
                    mover.SendCmdMoveLocal();
                }
                return false;
            },
            std::max(left(), 0ms));
        mover.SendCmdMoveLocal();
        if (!arrived) return false;
        // Taken (the server sends back the point its copy now walks to) or warped back.
        const Vector3 at = me.transform().position();
        bool answered = e2e::PumpUntil(
            [&] {
                return Vector3::Distance(mover.acceptedDestination(), at) < 0.01f ||
                       FlatDistance(me.transform().position(), at) > 0.05f;
            },
            std::max(left(), 0ms));
        if (!answered) return false;
        if (FlatDistance(me.transform().position(), at) <= 0.05f) return true;
    }
}

inline bool WalkTo(Player& me, Vector3 goal, float pace, float near = 0.3f, std::chrono::milliseconds limit = 30s) {
    return WalkTo(me, [goal] { return goal; }, pace, near, limit);
}

inline int SkillIndex(const Player& p, const std::string& name) {
    for (size_t i = 0; i < p.skills.size(); ++i)
        if (p.skills[i].name() == name) return static_cast<int>(i);
    return -1;
}

// Targets the entity and asks for the skill again and again (requests in a state that cannot
// take them are dropped by the server) until `done` holds. False on a time-out.
inline bool Attack(Player& me, NetworkIdentity& target, int skillIndex, const std::function<bool()>& done,
                   std::chrono::milliseconds limit = 60s) {
    auto last = std::chrono::steady_clock::time_point{};
    return e2e::PumpUntil(
        [&] {
            if (done()) return true;
            auto now = std::chrono::steady_clock::now();
            if (now - last < 300ms) return false;
            last = now;
            if (me.target() != target.GetComponent<Entity>())
                me.SendCommand(PlayerCall("CmdSetTarget"), "CmdSetTarget", &target);
            me.SendCommand(PlayerCall("CmdUseSkill"), "CmdUseSkill", int32_t{skillIndex});
            return false;
        },
        limit);
}

// Runs n frames of this process.
inline void Frames(int n) {
    int i = 0;
    e2e::PumpUntil([&] { return i++ >= n; });
}

// A press and release on the middle of a shown widget, a frame each, as a finger would.
inline void Tap(SceneObject& widget) {
    Handle<SceneObject> h(widget);
    Frames(2);  // layouts settle
    SceneObject* o = h.Get();
    ASSERT_NE(o, nullptr) << "the widget went before the tap";
    ASSERT_TRUE(o->activeInHierarchy()) << o->name() << " is not shown";
    Input::SetMousePosition(o->GetComponent<RectTransform>()->screenPosition());
    Input::PressMouseButton(0);
    Frames(1);
    Input::ReleaseMouseButton(0);
    Frames(1);
}

// Focuses the field with a tap and types the text into it.
inline void TypeInto(InputField& field, const std::string& text) {
    field.SetText("");
    Tap(field.sceneObject());
    Input::TypeText(text);
    Frames(1);
}

// A UI canvas scaled to a 1920 x 1080 reference, for the panels a test puts on the client.
inline SceneObject& MakeCanvas(const std::string& name = "Canvas") {
    return Scene::CreateFromJson({{"name", name},
                                  {"components",
                                   {{{"type", "RectTransform"}},
                                    // Over the HUD's stick and bars, as the zone scenes' panel canvas is.
                                    {{"type", "Canvas"}, {"sortingOrder", 10}},
                                    {{"type", "CanvasScaler"},
                                     {"uiScaleMode", "ScaleWithScreenSize"},
                                     {"referenceResolution", {1920, 1080}},
                                     {"matchWidthOrHeight", 1}}}}});
}

// Another player's object as this client has it, nullptr before it spawned.
inline Player* OtherOnClient(ClientConnection& c, const std::string& name) {
    for (auto& [netId, id] : c.client().spawned()) {
        Player* p = id->GetComponent<Player>();
        if (p && !id->isLocalPlayer() && p->entityName() == name) return p;
    }
    return nullptr;
}

// The bag index of the first slot whose item has that name (or identifier), -1 when none.
inline int BagIndex(const Player& p, const std::string& itemName) {
    if (!p.onlyOwnerSync) return -1;
    const auto& bag = p.onlyOwnerSync->inventory;
    for (size_t i = 0; i < bag.size(); ++i)
        if (bag[i].amount > 0 && bag[i].item.name() == itemName) return static_cast<int>(i);
    return -1;
}
inline int BagIndexById(const Player& p, const std::string& identifyId) {
    if (!p.onlyOwnerSync) return -1;
    const auto& bag = p.onlyOwnerSync->inventory;
    for (size_t i = 0; i < bag.size(); ++i)
        if (bag[i].amount > 0 && bag[i].item.IdentifyID == identifyId) return static_cast<int>(i);
    return -1;
}
inline int32_t BagCount(const Player& p, const std::string& itemName) {
    if (!p.onlyOwnerSync) return -1;
    int32_t n = 0;
    for (const ItemSlot& s : p.onlyOwnerSync->inventory)
        if (s.amount > 0 && s.item.name() == itemName) n += s.amount;
    return n;
}

}  // namespace play
