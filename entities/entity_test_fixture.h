/*
 * Gives entity tests a small world to run in. SetUp resets shared engine, asset, skill, hook and
 * random state, then installs one coefficient row, a short experience table and eight skill rows.
 * MakePlayer and MakeMonster assemble objects component by component and step the frame loop so
 * that Start runs; Connect can then put a player on a server that is created on first use. Much of
 * this state is process-wide, so TearDown unregisters, shuts down and frees in a fixed order.
 */
#pragma once
// A server scene on the manual clock with players and monsters built by code.
#include <gtest/gtest.h>

#include "entities/call_trace.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/scriptable_skill.h"
#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/assets/assets.h"
#include "platform/engine/application.h"
#include "platform/engine/json.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/nav/navmesh.h"

// A derived fixture that overrides SetUp or TearDown must call these versions too, since the
// resets and the server shutdown happen here.
class EntityScene : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        // The mesh is cached per scene name, and every test's scene has the same name: an earlier
        // test's mesh (or its lack of one) must not stand for this test's ground.
        NavMesh::MarkSceneGeometryChanged();
        BundleManager::UnloadAll();
        Resources::SetRootForTests("");
        ScriptableItem::ResetForTests();
        ScriptableSkill::ResetForTests();
        EntitySettings::ResetForTests();
        EntityHooks::ResetForTests();
        // Puts back the empty table, so the item getters answer their defaults until a test
        // registers a table.
        ItemStatSource::Register(nullptr);
        Random::ResetForTests();
        NetSide::serverActive = true;
        NetSide::clientActive = false;
        NetSide::sceneName = "rizador";
        CallTrace::enabled = true;
        CallTrace::Clear();
        row_.sClass = "105";
        row_.Sword = "0,00950";
        row_.Hp = "0,02000";
        row_.Ac = "0,90000";
        // The same row answers for any class code. The lambda captures this fixture, which is why
        // TearDown unregisters it.
        ClassCoefficients::Register([this](const std::string&) { return &row_; });
        auto& s = EntitySettings::Current();
        // Six entries give the indexes 0 to 5, which matches MaxLevel 5.
        s.ExpForLevel = {0, 100, 200, 400, 800, 1600};
        s.MaxLevel = 5;
        for (const char* name : {"warrior_normal_attack", "warrior_slash", "monster_attack", "rogue_poison",
                                 "warrior_war_cry", "buff_speed", "buff_power", "mage_meteor"}) {
            SkillProperty p;
            p.ManaCost = std::string(name) == "warrior_slash" ? 20 : 0;
            p.Cooldown = std::string(name) == "warrior_slash" ? 5.0f : 0.0f;
            // Names containing "attack" get 100, so warrior_normal_attack and monster_attack do;
            // warrior_slash gets 150 and the rest 0.
            p.EkCarpan = std::string(name).find("attack") != std::string::npos ? 100.0f
                         : std::string(name) == "warrior_slash"                  ? 150.0f
                                                                                 : 0.0f;
            s.SkillsTable[name] = p;
        }
        hooks_.clear();
        // Records lines such as "Name log3 text"; the target name is not kept.
        EntityHooks::Current().ChatTargetAddLog = [this](Player& p, int32_t kind, const std::string& text,
                                                        const std::string& target) {
            hooks_.push_back(p.entityName() + " log" + std::to_string(kind) + " " + text);
        };
    }

    void TearDown() override {
        CallTrace::enabled = false;
        NetSide::serverActive = false;
        // The list is derived from the map, so both are emptied together.
        Player::onlinePlayers().clear();
        Player::onlinePlayersList().clear();
        ClassCoefficients::Register(nullptr);
        // The engine's reset frees the objects without a word to the server.
        if (server_) server_->Shutdown();
        // The server was shut down above while the objects still existed. It is destroyed before
        // the connections because Connect gave it raw pointers to them.
        Engine::ResetForTests();
        server_.reset();
        connections_.clear();
    }

    // Puts the player on the scene's server with a connection of its own, so that the calls that
    // go only to a connected player on a server go out (and are traced).
    void Connect(Player& p) {
        // The server is created by the first Connect, so a test that never connects a player runs
        // without one.
        if (!server_) {
            server_ = std::make_unique<NetworkServer>();
            server_->StartWithoutTransport();
        }
        // The size is read before the push, so the first connection gets id 1 and the second id 2.
        connections_.push_back(std::make_unique<NetworkConnectionToClient>(
            *server_, static_cast<int>(connections_.size()) + 1, TransportLimits{}));
        server_->Spawn(p.sceneObject(), connections_.back().get());
    }

    Player& MakePlayer(const std::string& name, const std::string& className = "Warrior", int32_t level = 1) {
        SceneObject& o = SceneObject::Create(name);
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        auto& own = o.AddComponent<OnlyOwnerSync>();
        for (int i = 0; i < 28; ++i) own.inventory.Add(ItemSlot());
        // With these equal stats a Mage counts as isMage, because mp >= intt, and a Priest is not
        // an int priest, because 50 is below 160.
        own.str = 50;
        own.dex = 50;
        own.hp = 50;
        own.intt = 50;
        own.mp = 50;
        auto& p = o.AddComponent<Player>();
        // Has to be attached before OnStartServer, which looks it up when scripts is unset and
        // starts its controls.
        o.AddComponent<PlayerScripts>();
        p.className = className;
        p.level = level;
        for (int i = 0; i < 20; ++i) p.equipment.Add(ItemSlot());
        for (const char* s : {"warrior_normal_attack", "warrior_slash"}) p.skillTemplates.push_back(&ScriptableSkill::Get(std::string(s)));
        // Enters the player in the online registry under its entityName, so two players sharing
        // one would share a single entry.
        p.OnStartServer();
        // One step of 0.02 seconds is far short of the 0.5 second delay of the respawn point
        // setup, so a test that needs that point must step further.
        FrameLoop::Step(0.02);  // Start
        // Reads className and level, so both must be set before; a Warrior of level 1 gets 'i'.
        p.setClassNumber();
        for (const ScriptableSkill* t : p.skillTemplates) p.skills.emplace_back(*t);
        return p;
    }

    Monster& MakeMonster(const std::string& name, int32_t healthMax = 1000) {
        SceneObject& o = SceneObject::Create(name);
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        auto& m = o.AddComponent<Monster>();
        m.healthMax = healthMax;
        m.skillTemplates.push_back(&ScriptableSkill::Get(std::string("monster_attack")));
        m.OnStartServer();
        FrameLoop::Step(0.02);
        for (const ScriptableSkill* t : m.skillTemplates) m.skills.emplace_back(*t);
        // Comes after the start step, so the monster is handed over at full health whatever that
        // step did.
        m.SetHealth(healthMax);
        return m;
    }

    // The Player settings of a shipped class template (data/templates).
    static nlohmann::json ShippedPlayerSettings(const std::string& className) {
        nlohmann::json t = Json::LoadFile(Application::contentPath() + "/templates/" + className + ".json");
        // The pointers lead into the local document, so the match is returned as a copy.
        for (const nlohmann::json* c : Json::GetObjects(t, "components"))
            if (Json::GetString(*c, "type") == "Player") return *c;
        throw std::runtime_error("the template " + className + " has no Player");
    }
    // Gives the player the equipment locations of its shipped class template.
    static void UseShippedEquipment(Player& p) {
        // Builds a temporary player from the template just to take its equipment table. The loop
        // below only adds slots, so items already worn stay where they are.
        p.equipmentInfo = Player(ShippedPlayerSettings(p.className)).equipmentInfo;
        while (p.equipment.size() < p.equipmentInfo.size()) p.equipment.Add(ItemSlot());
    }

    static const BuffSkill& BuffDef(const std::string& name) {
        // A reference cast throws std::bad_cast when the named skill is not a BuffSkill.
        return dynamic_cast<const BuffSkill&>(ScriptableSkill::Get(name));
    }

    // The registered lookup hands out a pointer to this row, so a test can change a coefficient
    // here and the next Find sees it.
    Katsayi row_;
    std::vector<std::string> hooks_;
    std::vector<std::unique_ptr<NetworkConnectionToClient>> connections_;  // outlive the server
    // Declared after connections_ because members are destroyed in reverse order, which makes the
    // server go first.
    std::unique_ptr<NetworkServer> server_;
};
