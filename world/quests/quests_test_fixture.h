/*
 * Builds the scene shared by the quest tests and offers short helpers that drive the server bodies
 * directly. SetUp resets the quest registries, fills the quest table, then creates the monsters,
 * the hunter and finally the player who targets him. The helpers work on p_ and npc_, so they can
 * be used only after SetUp.
 */
#pragma once
// The shipped quests over a server scene: the hunter with its five quests, a wolf and a goblin,
// the QUEST_TABLE rows as data/sql ships them, and a level 5 player beside the hunter.
#include <nlohmann/json.hpp>

#include "foundation/scriptable_item.h"
#include "foundation/scriptable_quest.h"
#include "world/npcs/npc_behaviour.h"
#include "world/quests/player_quests.h"
#include "world/quests/quest_state.h"
#include "world/world_test_fixture.h"


// Items and counts are parallel lists: {"potion_mana", "scroll_upgrade"} with {5, 1} means five
// potions and one scroll. Rows are active, and without the last arguments they are unbound and
// gather nothing.
inline QuestProperty Row(bool completable, int64_t gold, int64_t exp, std::vector<std::string> items,
                  std::vector<int32_t> counts, bool bound = false, std::string gather = "", int32_t gatherAmount = 0) {
    QuestProperty r;
    r.isActive = true;
    r.Completable = completable;
    r.rewardGold = gold;
    r.rewardExperience = exp;
    r.rewardItems = std::move(items);
    r.rewardItemCounts = std::move(counts);
    r.rewardItemNonTradeable = bound;
    r.gatherItem = std::move(gather);
    r.gatherAmount = gatherAmount;
    return r;
}

class QuestTest : public WorldScene {
protected:
    void SetUp() override {
        WorldScene::SetUp();
        ScriptableQuest::ResetForTests();
        PlayerQuests::ResetForTests();
        PlayerQuests::Register();
        // The rows as data/sql ships them.
        auto& t = ItemServices::Settings().QuestsTable;
        // The table belongs to the shared settings, so rows left by an earlier test are dropped
        // first.
        t.clear();
        t["quest_wolf_hunt"] = Row(true, 1000, 500, {"potion_health"}, {5});
        t["quest_wolf_pelts"] = Row(true, 2000, 1500, {"potion_mana", "scroll_upgrade"}, {5, 1}, true, "gorev_wolf_pelt", 5);
        t["quest_wolf_pack"] = Row(true, 1500, 800, {"potion_health_big", "potion_speed"}, {5, 2});
        t["quest_pelt_trade"] = Row(false, 300, 100, {}, {}, false, "gorev_wolf_pelt", 3);
        t["quest_goblin_blade"] = Row(true, 500, 400, {"sword_warrior"}, {3}, true);
        MakeWorldMonster("Wolf", "1002", {50, 0, 50});
        MakeWorldMonster("Goblin", "1001", {-50, 0, -50});
        SceneObject& o = SceneObject::Create("[Hunter] Selim");
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        npc_ = &o.AddComponent<NpcBehaviour>(nlohmann::json{
            {"quests", {"quest_wolf_hunt", "quest_wolf_pack", "quest_wolf_pelts", "quest_pelt_trade", "quest_goblin_blade"}}});
        npc_->OnStartServer();
        FrameLoop::Step(0.02);
        p_ = &MakePlayer("Hero", "Warrior", 5);
        // The commands that take an index find their quest through the targeted NPC, and the
        // player stands two units along x.
        p_->SetTarget(npc_);
        p_->transform().SetPosition({2, 0, 0});
        p_->SetExperience(0);
    }

    const SyncList<Quest>& Quests() const { return p_->onlyOwnerSync->quests; }
    int64_t HeroGold() const { return p_->onlyOwnerSync->gold.Get(); }
    // Turns a name into the position that the NPC commands expect. The hunt is 0 and the blade 4;
    // an unknown name gives -1.
    int32_t Index(const std::string& name) const {
        for (size_t i = 0; i < npc_->quests.size(); ++i)
            if (npc_->quests[i] == name) return static_cast<int32_t>(i);
        return -1;
    }
    void Accept(const std::string& name) { PlayerQuests::CmdAcceptQuest(*p_, Index(name)); }
    void Complete(const std::string& name, int32_t reward) { PlayerQuests::CmdCompleteQuest(*p_, Index(name), reward); }
    // Counts kills one at a time through the server's own counter; no monster is hurt.
    void Kills(const std::string& id, int n) {
        for (int i = 0; i < n; ++i) PlayerQuests::IncreaseQuestKillCounterFor(*p_, id);
    }
    // Overwrites the slot rather than adding to it, so giving twice to slot 0 keeps only the
    // second stack.
    void Give(const std::string& item, int32_t amount, int32_t slot) {
        auto& inv = p_->onlyOwnerSync->inventory;
        inv.Set(static_cast<size_t>(slot), ItemSlot(Item(ScriptableItem::GetItem(item)), amount));
    }
    // Fills slots 0 to 27 with one sword each, leaving no empty slot for a reward.
    void FillBag() {
        for (int i = 0; i < 28; ++i) Give("sword_warrior", 1, i);
    }
    int Popups(const std::string& key) const {
        return CallTrace::Count(p_->entityName(), "TargetShowPopupMessage(" + key + ")");
    }
    // Completion changes all of these together or none.
    std::tuple<int64_t, int64_t, std::vector<Quest>, std::vector<ItemSlot>> Snapshot() const {
        // Quests and slots are copied one by one, so a snapshot taken before a command does not
        // change with the live lists.
        std::vector<Quest> q;
        for (size_t i = 0; i < Quests().size(); ++i) q.push_back(Quests()[i]);
        std::vector<ItemSlot> bag;
        for (size_t i = 0; i < 28; ++i) bag.push_back(p_->onlyOwnerSync->inventory[i]);
        return {HeroGold(), p_->experience(), q, bag};
    }

    NpcBehaviour* npc_ = nullptr;
    Player* p_ = nullptr;
};

