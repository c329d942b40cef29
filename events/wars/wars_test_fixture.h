/*
 * Base for war tests that swaps outside decisions for values a test can set. SetUp empties the
 * hooks, registers the feature and then points three WarHooks at sides, inEntry and gateChanges. A
 * test calls Map first to get the scene and its Wars, adds players with Warrior, and afterwards
 * reads the recorded calls, inventories and positions through the helpers.
 */
#pragma once
// A map server scene with the event manager, its wars, the scene points the wars use and the
// game's database (SQLite, schema and starting rows), on the manual clock.
#include <map>
#include <string>

#include "chat/chat_hooks.h"
#include "entities/call_trace.h"
#include "entities/entity_services.h"
#include "events/events_test_fixture.h"
#include "events/wars/wars.h"
#include "foundation/utils.h"
#include "moderation/gm_commands.h"
#include "world/npcs/npc_behaviour.h"
#include "world/travel/travel.h"

class WarsScene : public WithDatabase<> {
protected:
    void SetUp() override {
        WithDatabase<>::SetUp();
        NpcHooks::ResetForTests();
        TravelHooks::ResetForTests();
        ChatHooks::ResetForTests();
        WarHooks::ResetForTests();
        RegisterWarsFeature();
        // The map lookup inserts missing names, so a player the test never listed answers 0 here
        // and false in the next hook.
        WarHooks::Current().OXCevap = [this](const Player& p) { return sides[p.entityName()]; };
        WarHooks::Current().isEnterLunarWar = [this](const Player& p) { return inEntry[p.entityName()]; };
        // Replaces the nav mesh callback that RegisterWarsFeature has just bound, so gate changes
        // are only counted.
        WarHooks::Current().GatesChanged = [this] { ++gateChanges; };
        EntityHooks::Current().ChatTargetAddLogOnlyMessage = [this](Player& p, const std::string& t) {
            hooks_.push_back(p.entityName() + " only " + t);
        };
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        NpcHooks::ResetForTests();
        TravelHooks::ResetForTests();
        ChatHooks::ResetForTests();
        // The hooks bound in SetUp capture this fixture; emptying them keeps later code from
        // calling into a destroyed object.
        WarHooks::ResetForTests();
        WithDatabase<>::TearDown();
    }

    // The map with its manager, wars and points.
    Wars& Map(const std::string& scene) {
        EventSettings& m = Manager(scene);
        manager = &m;
        // The points must exist before the frame step below, so that code run in that step can
        // find them.
        for (const auto& [name, at] : Points()) SceneObject::Create(name).transform().SetPosition(at);
        Wars& w = Wars::Of(m);
        FrameLoop::Step(0.02);
        return w;
    }
    static const std::map<std::string, Vector3>& Points() {
        static const std::map<std::string, Vector3> p{
            {"BDWHumanStart", {60, 0, 40}}, {"BDWVazezStart", {180, 0, 40}}, {"BDWCenter", {120, 0, 40}},
            {"LunarHumanStart", {60, 0, 130}}, {"LunarVazezStart", {180, 0, 130}},
            {"OXInArea", {120, 0, 90}}, {"OXOutArea", {120, 0, 118}}};
        return p;
    }
    // The default level 60 and 1000 points lie above the join window's bar of 55 and 500; pass
    // lower values to test a refusal.
    Player& Warrior(const std::string& name, std::int32_t nation, std::int32_t level = 60, std::int64_t np = 1000) {
        Player& p = MakePlayer(name, "Warrior", level);
        p.nation = nation;
        p.nationalPoint = np;
        p.account = name + "_acc";
        p.healthMax = 1000;
        p.SetHealth(1000);
        return p;
    }
    // Recorded calls to one player's client that start with the prefix.
    static int Sent(const Player& p, const std::string& prefix) { return CallTrace::Count(p.entityName(), prefix); }
    // Counts exact matches, whereas Sent matches by prefix.
    int Calls(const std::string& text) const {
        int n = 0;
        for (const std::string& c : calls) n += c == text;
        return n;
    }
    // Adds up all slots holding the item: stacks of 3 and 2 give 5. The amount is tested first, so
    // the item of an empty slot is not read.
    static std::int32_t Count(Player& p, const std::string& item) {
        std::int32_t n = 0;
        for (const ItemSlot& s : p.onlyOwnerSync->inventory)
            if (s.amount > 0 && s.item.name() == item) n += s.amount;
        return n;
    }
    static Vector3 At(const std::string& point) { return Points().at(point); }
    // The squared distance is compared, so 0.01 means closer than 0.1 units: an offset of 0.05
    // passes, 0.2 does not.
    static bool Near(Vector3 a, Vector3 b) {
        const Vector3 d = a - b;
        return d.x * d.x + d.y * d.y + d.z * d.z < 0.01f;
    }

    // Null until Map has run.
    EventSettings* manager = nullptr;
    std::map<std::string, std::int32_t> sides;
    std::map<std::string, bool> inEntry;
    int gateChanges = 0;
};
