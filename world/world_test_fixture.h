/*
 * Prepares a server scene where tests can spawn monsters, kill them and look at the rewards. Setup
 * resets the item services and world hooks, fixes the tax and drop settings and loads a two-mob
 * table, so results do not hang on earlier tests. A test then makes a monster, credits damage with
 * Hit, calls Kill after it, and reads gold, loot lists or the chat lines gathered in logs_.
 */
#pragma once
// A server scene with monsters of this feature over the entity test scene.
#include <fstream>

#include "entities/entity_test_fixture.h"
#include "foundation/mob_manager.h"
#include "items/item_services.h"
#include "items/loot.h"
#include "platform/engine/log.h"
#include "entities/player_combat.h"
#include "world/monster_behaviour.h"

class WorldScene : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        ItemServices::ResetForTests();
        WorldHooks::ResetForTests();
        auto& s = ItemServices::Settings();
        s.Taxes = {4.0f, 4.0f};
        s.MaxItemLevelFromDrop = 7;
        s.BloodySkullProbability = 1300;
        SceneObject& tables = SceneObject::Create("DropTables");
        tables.SetTag("DropChancesManager");
        mobs_ = &tables.AddComponent<MobManager>();
        drops_ = &tables.AddComponent<DropChancesManager>();
        mobs_->jsonList = "Tables/monsters";
        FrameLoop::Step(0.02);  // the tables' start
        mobs_->Load(R"({"mobs":[
            {"sSid":"1001","strName":"Goblin","sLevel":3,"iExp":40,"iLoyalty":1,"iHpPoint":300,"sAc":10,"sDamage":25,"iMoney":15},
            {"sSid":"1002","strName":"Wolf","sLevel":6,"iExp":90,"iLoyalty":2,"iHpPoint":700,"sAc":20,"sDamage":45,"iMoney":9}]})");
        // Emptied here because a test may call SetUp again on the same fixture, as the weapon slot
        // loop does.
        logs_.clear();
        EntityHooks::Current().ChatTargetAddLogOnlyMessage = [this](Player& p, const std::string& text) {
            logs_.push_back(p.entityName() + " " + text);
        };
    }

    MonsterBehaviour& MakeWorldMonster(const std::string& name, const std::string& id = "1001", Vector3 at = {}) {
        SceneObject& o = SceneObject::Create(name);
        o.transform().SetPosition(at);
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        auto& m = o.AddComponent<MonsterBehaviour>();
        m.MonsterID = id;
        m.level = 3;
        m.skillTemplates.push_back(&ScriptableSkill::Get(std::string("monster_attack")));
        // The id, level and skill are set before this call so that the server start already finds
        // them.
        m.OnStartServer();
        FrameLoop::Step(0.02);  // Start and the first pass
        return m;
    }

    // Credits damage and brings the monster to 0 health.
    static void Hit(MonsterBehaviour& m, Player& p, int32_t amount) { m.AddDamageFromPlayer(p, amount); }
    static void Kill(MonsterBehaviour& m) {
        m.SetHealth(0);
        // One frame lets the monster's update act on the zero health before the test looks at the
        // outcome.
        FrameLoop::Step(0.02);
    }
    static int64_t Gold(Entity& e) { return e.GetComponent<OnlyOwnerSync>()->gold.Get(); }
    static const SyncList<ItemSlot>& LootList(Entity& e) { return e.GetComponent<OnlyOwnerSync>()->inventory; }
    static void Party(std::vector<Player*> members) {
        std::vector<std::string> names;
        // The full list is built before it is handed out, so members A and B both get [A, B],
        // themselves included.
        for (Player* p : members) names.push_back(p->entityName());
        for (Player* p : members) p->party.members = names;
    }

    MobManager* mobs_ = nullptr;
    DropChancesManager* drops_ = nullptr;
    std::vector<std::string> logs_;
};
