// The quest panels in a host-mode process: their buttons reach the server bodies of the same
// player, so a test sees what a person would after each press.
#include "world/quests/quest_panels.h"
#include "world/spawning/spawning.h"

#include "foundation/dil.h"
#include "foundation/utils.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "world/quests/quests_test_fixture.h"

namespace {

// Runs the panels on the QuestTest scene, with the client commands wired to the PlayerQuests
// bodies, so a press changes p_ at once. Only the two completion commands are logged in sent_;
// popup keys go to popups_.
class QuestPanelTest : public QuestTest {
protected:
    // The base comes first because it builds the hunter and the player that the panels read.
    void SetUp() override {
        QuestTest::SetUp();
        NetSide::clientActive = true;
        RegisterUIComponents();
        // Reads p_ at call time through the fixture, so it follows the member rather than a copied
        // pointer.
        Utils::ClientLocalPlayerHook() = [this] { return p_; };
        auto& c = QuestClientCommands::Current();
        c.AcceptQuest = [](Player& p, int32_t i) { PlayerQuests::CmdAcceptQuest(p, i); };
        c.AcceptQuestWithoutNpc = [](Player& p, const std::string& n) { PlayerQuests::CmdAcceptQuestWithoutNpc(p, n); };
        c.DeclineQuest = [](Player& p, const std::string& n) { PlayerQuests::CmdDeclineQuest(p, n); };
        // Logged before it is forwarded, so sent_ shows what the panel asked for even if the
        // server body turns it down.
        c.CompleteQuest = [this](Player& p, int32_t i, int32_t r) {
            sent_.push_back("CmdCompleteQuest " + std::to_string(i) + " " + std::to_string(r));
            PlayerQuests::CmdCompleteQuest(p, i, r);
        };
        c.CompleteQuestWithoutNpc = [this](Player& p, const std::string& n, int32_t r) {
            sent_.push_back("CmdCompleteQuestWithoutNpc " + n + " " + std::to_string(r));
            PlayerQuests::CmdCompleteQuestWithoutNpc(p, n, r);
        };
        c.Popup = [this](const std::string& key) { popups_.push_back(key); };
        canvas_ = &Scene::CreateFromJson({{"name", "Canvas"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}}}).transform();
    }
    // The hook and the commands capture this fixture, so they are dropped before it goes away; the
    // base is torn down last.
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        QuestClientCommands::ResetForTests();
        NetSide::clientActive = false;
        QuestTest::TearDown();
    }
    // Takes the text of the first direct child that has a UIText. Deeper children are not
    // searched, and a button without such a child gives an empty string.
    static std::string LabelOf(Button& b) {
        for (Transform* c : b.transform().children())
            if (auto* t = c->sceneObject().GetComponent<UIText>()) return t->text();
        return "";
    }
    // Joins name and amount as "Wolf=10", so one comparison checks both texts and the slot order.
    static std::vector<std::string> Names(const std::vector<QuestCollectItemSlot*>& slots) {
        std::vector<std::string> out;
        for (auto* s : slots) out.push_back(s->ItemName->text() + "=" + s->ItemAmont->text());
        return out;
    }

    Transform* canvas_ = nullptr;
    std::vector<std::string> sent_, popups_;
};

TEST_F(QuestPanelTest, NpcPanelAcceptsThenCompletesWithTheChosenReward) {
    UINpcQuests& ui = UINpcQuests::Create(*canvas_);
    FrameLoop::Step(0.02);
    // Highest level first, then by name.
    EXPECT_EQ(ui.entries, (std::vector<std::string>{"quest_goblin_blade", "quest_pelt_trade", "quest_wolf_hunt"}));
    // Buttons run parallel to ui.entries, so index 2 is quest_wolf_hunt. The hunter also holds the
    // pelts and the pack, but neither is listed yet.
    ui.Buttons()[2]->onClick.Invoke();
    ASSERT_TRUE(ui.detail->sceneObject().activeSelf());
    EXPECT_EQ(Names(ui.detail->Slots(*ui.detail->collectArea)), (std::vector<std::string>{Dil::Get("hunt") + ": Wolf=10"}));
    // The values come from the fixture's row: 500 experience, 1000 gold printed with a thousands
    // separator, then five potions. This panel puts the items last.
    EXPECT_EQ(Names(ui.detail->Slots(*ui.detail->rewardArea)),
              (std::vector<std::string>{Dil::Get("experience_point") + "=500", Dil::Get("coins") + "=1,000",
                                        Dil::Get("potion_health") + "=5"}));
    // One button serves every stage of the quest here: its text tells whether a press accepts or
    // completes.
    EXPECT_EQ(ui.detail->giveUpButtonText->text(), Dil::Get("accept"));
    ui.detail->giveUpButton->onClick.Invoke();
    EXPECT_TRUE(PlayerQuests::HasActiveQuest(*p_, "quest_wolf_hunt"));
    EXPECT_FALSE(ui.detail->sceneObject().activeSelf());

    // Ten kills meet the hunt's whole count, and the frame step lets the list pick up the new
    // state.
    Kills("1002", 10);
    FrameLoop::Step(0.02);
    // The position is looked up again by name, because the list is rebuilt and the old index 2
    // need not hold.
    const auto it = std::find(ui.entries.begin(), ui.entries.end(), "quest_wolf_hunt");
    Button& entry = *ui.Buttons()[static_cast<size_t>(it - ui.entries.begin())];
    EXPECT_EQ(LabelOf(entry), QuestPanels::QuestText("quest_wolf_hunt") + " [" + Dil::Get("delivery_phase") + "]");
    entry.onClick.Invoke();
    EXPECT_EQ(ui.detail->giveUpButtonText->text(), Dil::Get("complete"));
    ui.detail->giveUpButton->onClick.Invoke();
    // With a reward to choose, the first press only raises the popup. No command leaves the panel,
    // which the single entry in sent_ confirms further down.
    EXPECT_EQ(popups_, (std::vector<std::string>{"select_item_for_complete_quest"}));
    EXPECT_TRUE(ui.detail->sceneObject().activeSelf()) << "no reward chosen: the detail stays";
    ASSERT_EQ(ui.itemSlots.size(), 1u);
    ui.itemSlots[0]->SelectMe();
    // The red name marks the slot that the next press will send as the choice.
    EXPECT_EQ(ui.itemSlots[0]->ItemName->color(), Color::red());
    ui.detail->giveUpButton->onClick.Invoke();
    // The first 0 is the hunt's place in the hunter's own quest list, not in ui.entries, where it
    // began at 2. The second 0 is the first reward item.
    EXPECT_EQ(sent_, (std::vector<std::string>{"CmdCompleteQuest 0 0"}));
    EXPECT_TRUE(PlayerQuests::HasCompletedQuest(*p_, "quest_wolf_hunt"));

    // Out of reach the list hides.
    p_->transform().SetPosition({10, 0, 0});
    FrameLoop::Step(0.02);
    EXPECT_FALSE(ui.list->activeSelf());
}

TEST_F(QuestPanelTest, UpgradableRewardShowsOneLevelAbove) {
    UINpcQuests& ui = UINpcQuests::Create(*canvas_);
    FrameLoop::Step(0.02);
    ui.Buttons()[0]->onClick.Invoke();  // the goblin blade
    ASSERT_EQ(ui.itemSlots.size(), 1u);
    // The blade's row has a reward count of 3. For this item the slot reads it as an upgrade level
    // and shows 3 + 1, not a quantity.
    EXPECT_EQ(ui.itemSlots[0]->ItemAmont->text(), "+4");
}

TEST_F(QuestPanelTest, BookFiltersSortsAndPrefixes) {
    QuestManager& book = QuestManager::Create(*canvas_);
    // Taking the hunt first removes it from the acceptable list below and gives the full list an
    // entry in progress.
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_wolf_hunt");
    book.GetQuests();
    // Reads the labels afresh on each call, since changing the type replaces the list.
    auto labels = [&] {
        std::vector<std::string> out;
        for (UIText* t : book.Labels()) out.push_back(t->text());
        return out;
    };
    // Only what the player can accept: the pelts (level 5) need the hunt completed.
    EXPECT_EQ(labels(), (std::vector<std::string>{QuestPanels::QuestText("quest_goblin_blade"),
                                                  QuestPanels::QuestText("quest_pelt_trade")}));
    // Type 1 lists all five quests. The level 5 pelts come first with a level suffix, and the hunt
    // keeps its place by name despite the prefix.
    book.changeTypes(1);
    const std::string inProgress = "[" + Dil::Get("in_progress") + "]";
    EXPECT_EQ(labels(), (std::vector<std::string>{QuestPanels::QuestText("quest_wolf_pelts") + " [5Lv.]",
                                                  QuestPanels::QuestText("quest_goblin_blade"),
                                                  QuestPanels::QuestText("quest_pelt_trade"),
                                                  inProgress + QuestPanels::QuestText("quest_wolf_hunt"),
                                                  QuestPanels::QuestText("quest_wolf_pack")}));
    // A book entry shows its rewards items first; its accept button works only when acceptable.
    book.ShowQuest(*PlayerQuests::Definition("quest_wolf_pelts"));
    // The player has the level, but the hunt is only in progress, so the pelts cannot be taken
    // yet.
    EXPECT_FALSE(book.GoToNpcButton->interactable());
    auto rewards = book.detail->Slots(*book.detail->rewardArea);
    // Two item slots, for potion_mana and scroll_upgrade, come before experience and gold. The NPC
    // panel orders them the other way round.
    ASSERT_EQ(rewards.size(), 4u);
    EXPECT_TRUE(rewards[0]->isRewardItem);
    EXPECT_EQ(rewards[2]->ItemName->text(), Dil::Get("experience"));
    // In the book, selecting a slot opens the item's tooltip instead of choosing a reward; index 1
    // is the second item of the row.
    rewards[1]->SelectMe();
    EXPECT_EQ(book.tooltipShown, "scroll_upgrade");
    book.ShowQuest(*PlayerQuests::Definition("quest_goblin_blade"));
    // In the book this button accepts the quest on the spot, without the player going to the
    // hunter.
    book.GoToNpcButton->onClick.Invoke();
    EXPECT_TRUE(PlayerQuests::HasActiveQuest(*p_, "quest_goblin_blade"));
}

TEST_F(QuestPanelTest, ActivePanelShowsProgressCompletesAnywhereAndGivesUp) {
    UIQuests& ui = UIQuests::Create(*canvas_);
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_wolf_hunt");
    // The order of acceptance fixes the indexes used below: the hunt is quests[0] and the pelt
    // trade quests[1].
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_pelt_trade");
    Kills("1002", 4);
    // One pelt of the three required, placed in bag slot 0; gathering progress is read from the
    // inventory.
    Give("gorev_wolf_pelt", 1, 0);
    FrameLoop::Step(0.02);
    ASSERT_TRUE(ui.panel->activeSelf()) << "opens by itself the first time";
    auto rows = ui.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first->text(), "[+] " + QuestPanels::QuestText("quest_wolf_hunt"));
    EXPECT_EQ(rows[0].second->text(), "Wolf : 4/10");
    EXPECT_EQ(rows[1].second->text(), Dil::Get("gorev_wolf_pelt") + " : 1/3");
    EXPECT_EQ(rows[1].first->color(), ui.OnWayColor);

    // Brings the count from 4 to 10, which makes the completion button appear.
    Kills("1002", 6);
    ui.ShowQuest(p_->onlyOwnerSync->quests[0]);
    ASSERT_TRUE(ui.detail->CompleteQuestButton->sceneObject().activeSelf());
    ui.detail->CompleteQuestButton->onClick.Invoke();
    // The same refusal as at the hunter, but this panel uses its own popup key.
    EXPECT_EQ(popups_, (std::vector<std::string>{"select_reward_for_complete"}));
    // The detail is opened again before a slot is chosen, so the choice belongs to the slots now
    // on show.
    ui.ShowQuest(p_->onlyOwnerSync->quests[0]);
    ui.itemSlots[0]->SelectMe();
    ui.detail->CompleteQuestButton->onClick.Invoke();
    EXPECT_TRUE(PlayerQuests::HasCompletedQuest(*p_, "quest_wolf_hunt"));

    // The pelt trade is still at index 1: completing the hunt does not remove it from the player's
    // list.
    ui.ShowQuest(p_->onlyOwnerSync->quests[1]);
    EXPECT_EQ(ui.detail->giveUpButtonText->text(), "Give Up");
    ui.detail->giveUpButton->onClick.Invoke();
    // Sixty steps of 0.02 s give the request 1.2 s to take effect; the second run gives the panel
    // as long to redraw.
    FrameLoop::StepFrames(60, 0.02);
    EXPECT_FALSE(PlayerQuests::HasQuest(*p_, "quest_pelt_trade"));
    FrameLoop::StepFrames(60, 0.02);
    // The completed hunt is still in the player's data but gets no row, so giving up the trade
    // empties the panel.
    EXPECT_TRUE(ui.Rows().empty());
}

// The route button of an open quest leads to the first spawner of its monster here, or says
// there is none on this map.
TEST_F(QuestPanelTest, TheRouteLeadsToTheSpawnerOfTheQuestsMonster) {
    std::vector<Vector3> routes;
    // Records the target instead of drawing a route, so the test can read the position.
    QuestClientCommands::Current().ShowRoute = [&](Player&, Vector3 at) { routes.push_back(at); };
    UIQuests& ui = UIQuests::Create(*canvas_);
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_wolf_hunt");
    FrameLoop::Step(0.02);
    ui.ShowQuest(p_->onlyOwnerSync->quests[0]);
    Button& route = *ui.detail->goToMissionButton;
    ASSERT_TRUE(route.sceneObject().activeSelf());
    route.onClick.Invoke();
    // The fixture's live wolf at (50, 50) does not count: only a spawner makes a route, and there
    // is none yet.
    EXPECT_EQ(popups_, std::vector<std::string>{"no_monster_in_this_map"});
    EXPECT_TRUE(routes.empty());

    // A ring of another monster, then one of the wolf's id under another template name.
    Scene::RegisterTemplate("Wolf", {{"name", "Wolf"}, {"components", {{{"type", "Monster"}, {"MonsterID", "1002"}}}}});
    Scene::RegisterTemplate("GreyWolf", {{"name", "GreyWolf"}, {"components", {{{"type", "Monster"}, {"MonsterID", "1002"}}}}});
    Scene::RegisterTemplate("Bat", {{"name", "Bat"}, {"components", {{{"type", "Monster"}, {"MonsterID", "1009"}}}}});
    // The bat ring is made first, so taking any first ring would lead to (5, 5). The match has to
    // go through the template's MonsterID.
    for (auto [name, at] : {std::pair<const char*, Vector3>{"Bat", {5, 0, 5}}, {"GreyWolf", {30, 0, 40}}}) {
        SceneObject& ring = SceneObject::Create(std::string(name) + "Ring");
        ring.transform().SetPosition(at);
        ring.AddComponent<MobEditor>(nlohmann::json{{"SpawnMonster", name}});
    }
    // Pressed again without reopening the detail, so the search runs on the press. The rings wait
    // 10 s before spawning, so no monster of theirs exists yet.
    route.onClick.Invoke();
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_FLOAT_EQ(routes[0].x, 30);
    EXPECT_FLOAT_EQ(routes[0].z, 40);
    // Still the one popup from the first press: a route that was found adds none.
    EXPECT_EQ(popups_.size(), 1u);
}

TEST_F(QuestPanelTest, NoticeShowsEachNewCount) {
    QuestNoticeUI& notice = QuestNoticeUI::Create(*canvas_);
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_wolf_hunt");
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_pelt_trade");
    FrameLoop::StepFrames(60, 0.02);  // the first look after 1 s
    Kills("1002", 1);
    notice.LookupQuests();
    // 35 steps make 0.7 s, enough for the notice to appear but well short of its 3 s display.
    FrameLoop::StepFrames(35, 0.02);
    EXPECT_TRUE(notice.shown);
    EXPECT_EQ(notice.questGidis, "Wolf: 1/10");
    // White stands for progress that is not finished; the completed colour is checked with the
    // pelts below.
    EXPECT_EQ(notice.questGidisColor, Color::white());
    FrameLoop::StepFrames(160, 0.02);
    EXPECT_FALSE(notice.shown) << "hidden 3 s later";
    // Three pelts at once jump from 0/3 to 3/3, so the notice shows the final count in the
    // completed colour.
    Give("gorev_wolf_pelt", 3, 0);
    notice.LookupQuests();
    FrameLoop::StepFrames(35, 0.02);
    EXPECT_EQ(notice.questGidis, Dil::Get("gorev_wolf_pelt") + ": 3/3");
    EXPECT_EQ(notice.questGidisColor, notice.completed);

    // A quest taken after the last look shows its first kill too.
    PlayerQuests::CmdAcceptQuestWithoutNpc(*p_, "quest_goblin_blade");
    // The kill target is taken from the quest's definition, so the test does not repeat the
    // goblin's id.
    Kills(PlayerQuests::KillTargetId(*PlayerQuests::Definition("quest_goblin_blade")), 1);
    notice.LookupQuests();
    FrameLoop::StepFrames(35, 0.02);
    EXPECT_EQ(notice.questGidis, "Goblin: 1/5");
}

TEST_F(QuestPanelTest, LevelUpOffersTheQuestsOfTheNewLevel) {
    UINewQuestPanel& offer = UINewQuestPanel::Create(*canvas_);
    UINewQuestPanel::OfferForLevel(offer, 5);
    ASSERT_TRUE(offer.sceneObject().activeSelf());
    // The pelts are the only level 5 quest among the five, so the offer has one candidate.
    EXPECT_EQ(offer.comingQuest.name(), "quest_wolf_pelts");
    EXPECT_EQ(offer.questInMap, "Dizedaro");
    EXPECT_FALSE(offer.acceptButton->interactable()) << "the hunt is not completed";
    auto rewards = offer.detail->Slots(*offer.detail->rewardArea);
    ASSERT_EQ(rewards.size(), 4u);
    // Here experience leads and the items follow, unlike in the book.
    EXPECT_EQ(rewards[0]->ItemName->text(), Dil::Get("experience"));
    rewards[2]->SelectMe();  // the offer's slots do nothing
    // Every level 1 quest in list order: the last one stays on screen.
    UINewQuestPanel::OfferForLevel(offer, 1);
    EXPECT_EQ(offer.comingQuest.name(), "quest_wolf_pack");
    // Shows the blade directly, because the level 1 offer ended on the pack and the test needs a
    // quest the player can accept.
    offer.ShowQuest(Quest(*PlayerQuests::Definition("quest_goblin_blade")));
    EXPECT_TRUE(offer.acceptButton->interactable());
    offer.acceptButton->onClick.Invoke();
    EXPECT_TRUE(PlayerQuests::HasActiveQuest(*p_, "quest_goblin_blade"));
    // Accepting also closes the offer.
    EXPECT_FALSE(offer.sceneObject().activeSelf());
}

}  // namespace
