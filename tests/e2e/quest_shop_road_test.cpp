// Quests and the NPC shop with real processes on "rizador": a mage buys potions in the
// merchant's buy window by pointer events, takes the goblin hunt in the hunter's quest panel,
// kills goblins with the progress notice counting each kill, hands the quest in with a chosen
// reward, drags its loot into the selling panel and sells it less the king's tax, and finds the
// quest completed and the reward in its bag after a reconnect. A SIGKILL right after a
// completion leaves the quest active and unpaid, its gather items back in the bag.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <optional>

#include "client/hud/hud_panels.h"
#include "entities/npc.h"
#include "entities/player.h"
#include "foundation/dil.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/npc_shop.h"
#include "items/npc_shop_panels.h"
#include "network_manager/login_road_calls.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/prefs/prefs.h"
#include "platform/sql/test_database.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "server/db/database.h"
#include "server/db/server_settings.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/nation_steps.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"
#include "world/quests/player_quests.h"
#include "world/quests/quest_panels.h"
#include "world/npcs/npc_behaviour.h"
#include "world/travel/travel.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr uint64_t kHunterNpc = 20010, kMerchantNpc = 20011;
constexpr const char* kQuest = "quest_goblin_cull";
constexpr int32_t kTax = 4;

template <class A> void Send(Player& p, const char* name, const A& a) { p.SendCommand(play::PlayerCall(name), name, a); }

// Pieces of that item in tradable (not bound) slots.
int32_t FreeCount(const Player& p, const std::string& item) {
    int32_t n = 0;
    for (const ItemSlot& s : p.onlyOwnerSync->inventory)
        if (s.amount > 0 && s.item.name() == item && s.item.cantTradable == 0) n += s.amount;
    return n;
}

class QuestShopRoad : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (IsSkipped()) return;
        RegisterUIComponents();
        Input::ResetForTests();
        EventSystem::ResetForTests();
        play::GameMaster::Prepare(*folder_);
        ASSERT_EQ(e2e::CreateAccount(*folder_, "hunter", "long bow"), 0);
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        LoginRoadClientHooks::ShowPopup() = nullptr;
        TravelHooks::ResetForTests();
        conn_.reset();
        gm_.Leave();
        play::DriverTest::TearDown();
    }

    Player* Enter(uint16_t port) {
        conn_ = play::Connect("hunter", "long bow", port);
        play::LoadMapScene(*conn_, "rizador");
        me_ = play::EnterWorld(*conn_, "Hunter", 2, 1);
        UseAsLocalPlayer();
        return me_;
    }

    // The panels read the local player through a handle: a connection the server closes takes
    // the player object with it.
    void UseAsLocalPlayer() {
        if (!me_) return;
        Utils::ClientLocalPlayerHook() = [h = Handle<Player>(*me_)] { return h.Get(); };
    }

    // The NPC as the client spawned it; from far away (out of view) the walk goes to where the
    // scene places it first.
    NetworkIdentity& Npc(uint64_t sceneId) {
        NetworkIdentity* id = play::SceneObjectOnClient(*conn_, sceneId);
        if (!id) {
            std::optional<Vector3> at;
            for (NetworkIdentity* placed : Scene::FindComponents<NetworkIdentity>(true))
                if (placed->sceneId == sceneId) at = placed->transform().position();
            if (at) play::WalkTo(*me_, *at, 4.0f, 3.0f, 60s);
        }
        EXPECT_TRUE(e2e::PumpUntil([&] { return (id = play::SceneObjectOnClient(*conn_, sceneId)) != nullptr; }, 15s));
        if (!id) throw std::runtime_error("the NPC did not spawn");
        return *id;
    }
    // A health potion from the starting stack when below half, at most one a second.
    void DrinkWhenLow() {
        if (me_->health() * 2 >= me_->healthMax.Get() || std::chrono::steady_clock::now() - lastPotion_ < 1s) return;
        lastPotion_ = std::chrono::steady_clock::now();
        const auto& bag = me_->onlyOwnerSync->inventory;
        for (size_t i = 0; i < bag.size(); ++i)
            if (bag[i].amount > 0 && bag[i].item.name() == "potion_health" && bag[i].item.cantTradable != 0) {
                Send(*me_, "CmdUseInventoryItem", static_cast<int32_t>(i));
                return;
            }
    }

    // Walks up to the NPC, targets it and stands still (the shop and quest commands need IDLE).
    void GoTo(uint64_t sceneId) {
        NetworkIdentity& npc = Npc(sceneId);
        // From the hunting ground, goblins may follow and hold the walk up a while.
        // (drinking on the way when they bite).
        ASSERT_TRUE(play::WalkTo(*me_, [&] { DrinkWhenLow(); return npc.transform().position(); }, 4.0f, 1.5f, 90s))
            << "health " << me_->health() << " state " << static_cast<int>(me_->state()) << " distance "
            << Vector3::Distance(me_->transform().position(), npc.transform().position()) << server_.output();
        // Asked again until the server's target comes back.
        auto asked = std::chrono::steady_clock::time_point{};
        ASSERT_TRUE(e2e::PumpUntil([&] {
            if (me_->target() == npc.GetComponent<Entity>()) return true;
            if (std::chrono::steady_clock::now() - asked > 500ms) {
                asked = std::chrono::steady_clock::now();
                Send(*me_, "CmdSetTarget", &npc);
            }
            return false;
        })) << (me_->target() ? me_->target()->entityName() : "no target") << " state " << int(me_->state()) << " at "
            << Vector3::Distance(me_->transform().position(), npc.transform().position()) << server_.output();
        // The shop and quest commands need her standing on the server: its copy, which the
        // operator's client follows, has caught up with her last step.
        ASSERT_TRUE(e2e::PumpUntil([&] {
            Player* copy = AsTheOperatorSeesHer();
            return me_->state() == StateEnum::IDLE && copy && copy->state() == StateEnum::IDLE &&
                   Vector3::Distance(copy->transform().position(), me_->transform().position()) < 0.3f;
        })) << server_.output();
        play::Frames(5);
    }

    // The hunter's copy on the operator's client.
    Player* AsTheOperatorSeesHer() {
        for (Player* other : Scene::FindComponents<Player>(false))
            if (other != me_ && other->entityName() == "Hunter") return other;
        return nullptr;
    }

    const Quest* Held(const std::string& name = kQuest) const {
        int32_t i = PlayerQuests::GetQuestIndexByName(*me_, name);
        return i < 0 ? nullptr : &me_->onlyOwnerSync->quests[static_cast<size_t>(i)];
    }

    // The hunter's quest list as its dialogue opens it; taps the quest's entry.
    void OpenQuestEntry(UINpcQuests& panel, const std::string& name = kQuest) {
        panel.list->SetActive(true);
        ASSERT_TRUE(e2e::PumpUntil([&] { return std::find(panel.entries.begin(), panel.entries.end(), name) != panel.entries.end(); }))
            << server_.output();
        size_t k = static_cast<size_t>(std::find(panel.entries.begin(), panel.entries.end(), name) - panel.entries.begin());
        ASSERT_NO_FATAL_FAILURE(play::Tap(panel.Buttons()[k]->sceneObject()));
        ASSERT_TRUE(panel.detail->sceneObject().activeSelf());
    }

    // How far from the NPC the hunter stands as the operator's client sees her: the point the
    // map server last accepted for her.
    std::string ServerSideDistance(uint64_t npcSceneId) {
        NetworkIdentity* npc = play::SceneObjectOnClient(*conn_, npcSceneId);
        if (Player* other = AsTheOperatorSeesHer(); other && npc)
            return std::to_string(Vector3::Distance(other->transform().position(), npc->transform().position())) +
                   " (state " + std::to_string(static_cast<int>(other->state())) + ")";
        return "?";
    }

    // The map server's "NPCSELL" rows of the hunter so far.
    int64_t SaleRows() {
        folder_->OpenDatabase();
        auto n = Database::ExecuteScalar("SELECT count(*) FROM logs WHERE yol='NPCSELL' AND kim='Hunter'", {});
        Database::Reset();
        return n ? n->AsInt64() : -1;
    }

    // Takes the quest in the NPC quest panel. A refused accept changes nothing, and a player
    // whose tap did not take taps again; each retry is reported with what the client saw, for
    // a refusal of a player standing idle at the NPC soon after her entry is not understood yet.
    void Accept(UINpcQuests& panel, const std::string& name, uint64_t npcSceneId) {
        std::string seen;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (Held(name)) return;  // an accept that came in late
            ASSERT_NO_FATAL_FAILURE(OpenQuestEntry(panel, name));
            EXPECT_EQ(panel.detail->giveUpButtonText->text(), Dil::Get("accept"));
            ASSERT_NO_FATAL_FAILURE(play::Tap(panel.detail->giveUpButton->sceneObject()));
            if (e2e::PumpUntil([&] { return Held(name) != nullptr; }, 8s)) {
                if (!seen.empty()) std::fprintf(stderr, "quest accept of %s took again:%s\n", name.c_str(), seen.c_str());
                return;
            }
            NetworkIdentity* npc = play::SceneObjectOnClient(*conn_, npcSceneId);
            seen += " [state " + std::to_string(static_cast<int>(me_->state())) + ", target " +
                    (me_->target() ? me_->target()->entityName() : std::string("none")) + ", distance " +
                    (npc ? std::to_string(Vector3::Distance(me_->transform().position(), npc->transform().position())) : "?") +
                    ", as the operator sees her " + ServerSideDistance(npcSceneId) + "]";
        }
        FAIL() << "the accept of " << name << " never took:" << seen << server_.output();
    }

    // Kills goblins until the quest counts `kills` and some sellable loot came in; records each
    // progress line the notice shows.
    void Hunt(int32_t kills, const std::function<bool()>& lootIn, QuestNoticeUI& notice, std::vector<std::string>& lines) {
        const int fireBall = play::SkillIndex(*me_, "mage_fire_ball"), normal = play::SkillIndex(*me_, "mage_normal_attack");
        ASSERT_TRUE(fireBall >= 0 && normal >= 0);
        // Each frame: the notice's line, and a potion when low.
        auto watch = [&] {
            if (notice.shown && (lines.empty() || lines.back() != notice.questGidis)) lines.push_back(notice.questGidis);
            DrinkWhenLow();
        };
        auto end = std::chrono::steady_clock::now() + 240s;
        while (!(Held() && Held()->killed >= kills && lootIn())) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "hunt took too long\n" << server_.output();
            ASSERT_GT(me_->health(), 0) << "the mage died after " << (Held() ? Held()->killed : -1) << " kills";
            // The nearest living goblin.
            MonsterBehaviour* prey = nullptr;
            for (auto& [netId, id] : conn_->client().spawned()) {
                auto* m = id->GetComponent<MonsterBehaviour>();
                if (!m || m->MonsterID != "1001" || m->health() <= 0 || !id->sceneObject().activeInHierarchy()) continue;
                if (!prey || Vector3::Distance(m->transform().position(), me_->transform().position()) <
                                 Vector3::Distance(prey->transform().position(), me_->transform().position()))
                    prey = m;
            }
            if (!prey) {
                e2e::PumpUntil([&] { watch(); return false; }, 500ms);
                continue;
            }
            NetworkIdentity& id = *prey->GetComponent<NetworkIdentity>();
            Handle<MonsterBehaviour> h(*prey);
            auto gone = [&] { watch(); return !h.Get() || h.Get()->health() == 0; };
            play::WalkTo(*me_, [&] { return h.Get() ? h.Get()->transform().position() : me_->transform().position(); }, 4.0f, 5.0f, 20s);
            play::Attack(*me_, id, fireBall, [&] { return gone() || h.Get()->health() < h.Get()->healthMax.Get(); }, 10s);
            if (me_->health() <= 0) continue;
            play::Attack(*me_, id, normal,
                         [&] {
                             if (gone()) return true;
                             if (Vector3::Distance(me_->transform().position(), h.Get()->transform().position()) > 6.0f)
                                 play::WalkTo(*me_, [&] { return h.Get()->transform().position(); }, 4.0f, 4.0f, 5s);
                             return false;
                         },
                         60s);
            if (!h.Get() || h.Get()->health() != 0) continue;
            // The loot: asked a few times while the server rolls it.
            for (int i = 0; i < 4; ++i) {
                Send(*me_, "CollectAllInLoot", &id);
                e2e::PumpUntil([&] { watch(); return false; }, 400ms);
            }
        }
        e2e::PumpUntil([&] { watch(); return false; }, 1500ms);  // the last notice comes 0.6 s after the kill
    }

    // Hands the quest in from the active quest panel by taps (its row, the row's detail, the
    // complete button) and waits for the gold.
    void HandInActive(UIQuests& active, const std::string& quest, int64_t reward, const std::string& where) {
        active.panel->SetActive(true);
        const int64_t gold = play::Gold(*me_);
        const std::string title = QuestPanels::QuestText(quest);
        // A part of the quest's row ("name" button, "detail" button) while it is shown.
        auto row = [&](const char* part) -> SceneObject* {
            for (auto [label, desc] : active.Rows()) {
                if (!label || label->text().find(title) == std::string::npos) continue;
                Transform* r = label->transform().parent()->parent();
                if (Transform* t = r->Find(part); t && t->sceneObject().activeInHierarchy()) return &t->sceneObject();
            }
            return nullptr;
        };
        ASSERT_FALSE(title.empty());
        ASSERT_TRUE(e2e::PumpUntil([&] { return row("name") != nullptr; })) << where << " lists " << title;
        // The panel rebuilds its rows every second: a tap that met a rebuild is made again.
        auto tapUntil = [&](const char* part, const std::function<bool()>& shown) {
            for (int i = 0; i < 5 && !shown(); ++i) {
                if (SceneObject* o = row(part)) play::Tap(*o);
                e2e::PumpUntil(shown, 1500ms);
            }
            return shown();
        };
        ASSERT_TRUE(tapUntil("name", [&] { return row("detail") != nullptr; })) << where;
        ASSERT_TRUE(tapUntil("detail", [&] { return active.detail->CompleteQuestButton->sceneObject().activeInHierarchy(); }))
            << where;
        ASSERT_NO_FATAL_FAILURE(play::Tap(active.detail->CompleteQuestButton->sceneObject())) << where;
        ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*me_) == gold + reward; }))
            << where << ": " << play::Gold(*me_) << " from " << gold;
        EXPECT_NE(Held(quest), nullptr) << "the trade can be made again";
    }

    std::chrono::steady_clock::time_point lastPotion_{};
    e2e::GameProcess server_;
    play::GameMaster gm_;
    std::unique_ptr<ClientConnection> conn_;
    Player* me_ = nullptr;
};

TEST_P(QuestShopRoad, BuyHuntHandInSellAndReconnect) {
    // The hunter's nation has a king, who sets the tax; he stays, as the operator does.
    ASSERT_NO_FATAL_FAILURE(play::CrownOnAFirstRun(*folder_, "kingacc", "Arthur"));
    uint16_t port = e2e::StartServer(server_, *folder_);
    ASSERT_NE(port, 0) << server_.output();
    ASSERT_TRUE(gm_.Enter(port)) << server_.output();
    std::unique_ptr<ClientConnection> king;
    ASSERT_NO_FATAL_FAILURE(play::SetTaxAsKing(king, "kingacc", "Arthur", port, kTax)) << server_.output();
    ASSERT_NE(Enter(port), nullptr) << server_.output();
    // Sturdier for the goblins, yet within the 15 levels of them inside which they drop items.
    gm_.Gm("givelevel Hunter 15");
    gm_.Gm("givemoney Hunter 5000");
    ASSERT_TRUE(e2e::PumpUntil([&] { return me_->level.Get() == 15 && play::Gold(*me_) >= 5000; })) << server_.output();
    // The operator stays: a client connection that goes takes the scene objects it shares with
    // the others out of the client's spawned set.

    SceneObject& canvas = play::MakeCanvas();
    // The HUD's log screen, as the zone scene ships it, takes the road's log lines (this
    // in-process client registers no HUD components: the log is added to it here).
    ASSERT_NE(Scene::FindWithTag("LogScreen"), nullptr);
    if (!Scene::FindWithTag("LogScreen")->GetComponent<LogManager>()) Scene::FindWithTag("LogScreen")->AddComponent<LogManager>();
    UINpcTrading& shop = UINpcTrading::Create(canvas.transform());
    UINpcSell& sell = UINpcSell::Create(canvas.transform());
    UINpcQuests& quests = UINpcQuests::Create(canvas.transform());
    QuestNoticeUI& notice = QuestNoticeUI::Create(canvas.transform());

    // The buy window: 20 health potions.
    ASSERT_NO_FATAL_FAILURE(GoTo(kMerchantNpc));
    sell.panel->SetActive(false);
    shop.panel->SetActive(true);  // the merchant's dialogue opens it
    // One button for each of the 19 items the shipped merchant sells.
    ASSERT_TRUE(e2e::PumpUntil([&] { return shop.Buttons().size() == 19; }));
    const int64_t gold0 = play::Gold(*me_);
    ASSERT_NO_FATAL_FAILURE(play::Tap(shop.Buttons()[0]->sceneObject()));
    EXPECT_EQ(shop.selectedIndex, 0);
    ASSERT_NO_FATAL_FAILURE(play::TypeInto(*shop.amount, "20"));
    ASSERT_NO_FATAL_FAILURE(play::Tap(shop.buyButton->sceneObject()));
    const ScriptableItem& potion = ScriptableItem::GetItem(std::string("potion_health"));
    const int64_t unit = NpcShop::TablePrice(NpcShop::SceneItemManager(), potion) >= 0
                             ? NpcShop::TablePrice(NpcShop::SceneItemManager(), potion)
                             : potion.buyPrice;
    ASSERT_TRUE(e2e::PumpUntil([&] { return FreeCount(*me_, "potion_health") == 20; })) << server_.output();
    EXPECT_EQ(play::Gold(*me_), gold0 - 20 * unit);
    shop.panel->SetActive(false);

    // The hunter's panel: take the goblin hunt.
    ASSERT_NO_FATAL_FAILURE(GoTo(kHunterNpc));
    ASSERT_NO_FATAL_FAILURE(Accept(quests, kQuest, kHunterNpc));
    EXPECT_EQ(Held()->killed, 0);

    // The hunt: the notice shows each count; some potions must drop on the way.
    const int32_t looseBefore = FreeCount(*me_, "potion_health") + FreeCount(*me_, "potion_mana");
    std::vector<std::string> lines;
    ASSERT_NO_FATAL_FAILURE(Hunt(
        3, [&] { return FreeCount(*me_, "potion_health") + FreeCount(*me_, "potion_mana") > looseBefore; }, notice, lines));
    std::vector<std::string> counted;
    for (const std::string& l : lines)
        if (l.rfind("Goblin: ", 0) == 0 && std::find(counted.begin(), counted.end(), l) == counted.end()) counted.push_back(l);
    EXPECT_EQ(counted, (std::vector<std::string>{"Goblin: 1/3", "Goblin: 2/3", "Goblin: 3/3"})) << ::testing::PrintToString(lines);

    // Hand it in with the second reward chosen.
    const int64_t goldBeforeReward = play::Gold(*me_);
    ASSERT_NO_FATAL_FAILURE(GoTo(kHunterNpc));
    ASSERT_NO_FATAL_FAILURE(OpenQuestEntry(quests));
    EXPECT_EQ(quests.detail->giveUpButtonText->text(), Dil::Get("complete"));
    QuestCollectItemSlot* second = nullptr;
    for (QuestCollectItemSlot* s : quests.itemSlots)
        if (s->isRewardItem && s->itemIndex == 1) second = s;
    ASSERT_NE(second, nullptr);
    ASSERT_NO_FATAL_FAILURE(play::Tap(second->sceneObject()));
    EXPECT_EQ(quests.selectedIndex, 1);
    ASSERT_NO_FATAL_FAILURE(play::Tap(quests.detail->giveUpButton->sceneObject()));
    ASSERT_TRUE(e2e::PumpUntil([&] { return Held() && Held()->completed && play::BagCount(*me_, "potion_speed") == 2; }))
        << server_.output();
    EXPECT_EQ(play::Gold(*me_), goldBeforeReward + 200);
    EXPECT_EQ(play::BagCount(*me_, "potion_health_big"), 0) << "only the chosen reward";

    // The selling panel: the loose potions (loot and bought) go in by drag and drop.
    ASSERT_NO_FATAL_FAILURE(GoTo(kMerchantNpc));
    sell.panel->SetActive(true);
    int64_t gain = 0, tax = 0;
    int place = 0;
    std::vector<size_t> dragged;
    const float rate = static_cast<float>(kTax);
    for (size_t i = 0; i < me_->onlyOwnerSync->inventory.size(); ++i) {
        const ItemSlot& s = me_->onlyOwnerSync->inventory[i];
        if (s.amount <= 0 || s.item.cantTradable != 0 || (s.item.name() != "potion_health" && s.item.name() != "potion_mana"))
            continue;
        Utils::InvokeMany("Player", me_, "OnDragAndDrop_InventorySlot_NpcSellSlot", std::vector<int32_t>{static_cast<int32_t>(i), place++});
        dragged.push_back(i);
        const int64_t base = NpcShop::SellValue(NpcShop::SceneItemManager(), s.item.data(), s.amount);
        const auto t = static_cast<int64_t>(rate * static_cast<float>(base / 100));
        tax += t;
        gain += base - t;
    }
    ASSERT_GE(place, 1);
    const int64_t goldBeforeSale = play::Gold(*me_);
    // The dragged slots empty (loot that came in late may stand in others). A sale the server
    // did not take changes nothing, and the player drags and taps again; each retry is reported
    // with what the client saw, for the server-side refusal is not understood yet.
    auto sold = [&] {
        return std::all_of(dragged.begin(), dragged.end(), [&](size_t i) { return me_->onlyOwnerSync->inventory[i].amount <= 0; });
    };
    std::string seen;
    for (int attempt = 0; attempt < 3 && !sold(); ++attempt) {
        if (attempt > 0) {
            int again = 0;
            for (size_t i : dragged)
                if (me_->onlyOwnerSync->inventory[i].amount > 0)
                    Utils::InvokeMany("Player", me_, "OnDragAndDrop_InventorySlot_NpcSellSlot",
                                      std::vector<int32_t>{static_cast<int32_t>(i), again++});
        }
        ASSERT_TRUE(e2e::PumpUntil([&] { return sell.sellButton->sceneObject().activeInHierarchy(); }));
        // What the pointer meets over the sell button (another panel's widget would take the tap).
        Graphic* onTop = EventSystem::RaycastTopmost(sell.sellButton->GetComponent<RectTransform>()->screenPosition());
        ASSERT_NO_FATAL_FAILURE(play::Tap(sell.sellButton->sceneObject()));
        if (e2e::PumpUntil(sold, 8s)) break;
        NetworkIdentity& merchant = Npc(kMerchantNpc);
        seen += " [state " + std::to_string(static_cast<int>(me_->state())) + ", target " +
                (me_->target() ? me_->target()->entityName() : std::string("none")) + ", distance " +
                std::to_string(Vector3::Distance(me_->transform().position(), merchant.transform().position())) +
                ", the tap met " + (onTop ? onTop->sceneObject().name() : std::string("nothing")) + ", places set after it " +
                std::to_string(std::count_if(sell.sellIndex.begin(), sell.sellIndex.end(), [](int32_t i) { return i >= 0; })) +
                ", sale rows " + std::to_string(SaleRows()) + ", as the operator sees her " + ServerSideDistance(kMerchantNpc) + "]";
    }
    ASSERT_TRUE(sold()) << "the sale never took:" << seen << server_.output();
    if (!seen.empty()) std::fprintf(stderr, "the NPC sale took again:%s\n", seen.c_str());
    EXPECT_TRUE(e2e::PumpUntil([&] { return play::Gold(*me_) == goldBeforeSale + gain; }))
        << play::Gold(*me_) << " != " << goldBeforeSale << " + " << gain;
    EXPECT_GT(tax, 0) << "the king's tax is taken";

    // Reconnect: the quest is completed and the reward in the bag.
    conn_.reset();
    me_ = nullptr;
    play::Frames(30);
    ASSERT_NE(Enter(port), nullptr) << server_.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return Held() && Held()->completed; })) << server_.output();
    EXPECT_EQ(play::BagCount(*me_, "potion_speed"), 2);
    conn_.reset();
    me_ = nullptr;
    server_.Signal(SIGTERM);
    ASSERT_EQ(server_.Wait(30s), 0) << server_.output();
    EXPECT_EQ(SaleRows(), 1);
}

TEST_P(QuestShopRoad, ASigkillAfterACompletionLeavesTheQuestActiveAndUnpaid) {
    constexpr const char* kPelts = "quest_pelt_trade";
    uint16_t port = e2e::StartServer(server_, *folder_);
    ASSERT_NE(port, 0) << server_.output();
    ASSERT_TRUE(gm_.Enter(port)) << server_.output();
    ASSERT_NE(Enter(port), nullptr) << server_.output();
    gm_.Gm("giveitem Hunter gorev_wolf_pelt 3");
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::BagCount(*me_, "gorev_wolf_pelt") == 3; })) << server_.output();
    SceneObject& canvas = play::MakeCanvas();
    UINpcQuests& quests = UINpcQuests::Create(canvas.transform());
    ASSERT_NO_FATAL_FAILURE(GoTo(kHunterNpc));
    ASSERT_NO_FATAL_FAILURE(Accept(quests, kPelts, kHunterNpc));

    // Out and in again: the quest and the pelts are stored.
    conn_.reset();
    me_ = nullptr;
    play::Frames(30);
    ASSERT_NE(Enter(port), nullptr) << server_.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Held(kPelts) && play::BagCount(*me_, "gorev_wolf_pelt") == 3; })) << server_.output();
    const int64_t gold = play::Gold(*me_);

    // Handed in, then the map server dies before it saves the character.
    ASSERT_NO_FATAL_FAILURE(GoTo(kHunterNpc));
    ASSERT_NO_FATAL_FAILURE(OpenQuestEntry(quests, kPelts));
    ASSERT_NO_FATAL_FAILURE(play::Tap(quests.detail->giveUpButton->sceneObject()));
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::BagCount(*me_, "gorev_wolf_pelt") == 0 && play::Gold(*me_) == gold + 300; }))
        << play::BagCount(*me_, "gorev_wolf_pelt") << " pelts, gold " << play::Gold(*me_) << " from " << gold << ", button "
        << quests.detail->giveUpButtonText->text() << server_.output();
    server_.Signal(SIGKILL);
    ASSERT_EQ(server_.Wait(10s), 128 + SIGKILL);
    conn_.reset();
    me_ = nullptr;
    gm_.Leave();

    port = e2e::StartServer(server_, *folder_);
    ASSERT_NE(port, 0) << server_.output();
    ASSERT_NE(Enter(port), nullptr) << server_.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Held(kPelts) != nullptr; })) << "the quest is still held";
    EXPECT_FALSE(Held(kPelts)->completed);
    EXPECT_EQ(play::BagCount(*me_, "gorev_wolf_pelt"), 3) << "the pelts are back for a completion that was not stored";
    EXPECT_EQ(play::Gold(*me_), gold) << "and it was not paid";
}

// Two map servers on one database: the quests cross with their counts from "rizador" to "emc",
// and an operator's QUEST_TABLE change with the reload flag reaches both servers (each pays
// the new reward of the repeatable pelt trade, handed in from the active quest panel); a king
// named in KING_SETTINGS with that reload is marked king as he enters.
TEST_P(QuestShopRoad, QuestsCrossToEmcAndATableReloadReachesBothServers) {
    constexpr const char* kPelts = "quest_pelt_trade";
    constexpr int32_t kRymGate = 2;  // to "emc", for nation 1, no PvP
    constexpr uint64_t kGateKeeperNpc = 20001;
    std::vector<std::string> loaded;
    TravelHooks::Current().LoadScene = [&](const std::string& s) { loaded.push_back(s); };
    ASSERT_EQ(e2e::CreateAccount(*folder_, "kingacc", "pw kingacc"), 0);
    e2e::GameProcess emc;
    uint16_t port = e2e::StartServer(server_, *folder_, "rizador", 1);
    ASSERT_NE(port, 0) << server_.output();
    uint16_t emcPort = e2e::StartServer(emc, *folder_, "emc", 0);
    ASSERT_NE(emcPort, 0) << emc.output();
    ASSERT_TRUE(gm_.Enter(port)) << server_.output();
    ASSERT_NE(Enter(port), nullptr) << server_.output();
    // Old enough for the gate to "emc", with its fee and six pelts for two hand-ins.
    gm_.Gm("givelevel Hunter 40");
    gm_.Gm("givemoney Hunter 20000");
    gm_.Gm("giveitem Hunter gorev_wolf_pelt 6");
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return me_->level.Get() == 40 && play::Gold(*me_) >= 20000 && play::BagCount(*me_, "gorev_wolf_pelt") == 6;
    })) << server_.output();

    SceneObject& canvas = play::MakeCanvas();
    UINpcQuests& npcQuests = UINpcQuests::Create(canvas.transform());
    QuestNoticeUI& notice = QuestNoticeUI::Create(canvas.transform());
    ASSERT_NO_FATAL_FAILURE(GoTo(kHunterNpc));
    for (const char* q : {kQuest, kPelts}) ASSERT_NO_FATAL_FAILURE(Accept(npcQuests, q, kHunterNpc));
    npcQuests.list->SetActive(false);
    npcQuests.detail->sceneObject().SetActive(false);
    std::vector<std::string> lines;
    ASSERT_NO_FATAL_FAILURE(Hunt(1, [] { return true; }, notice, lines));
    const int32_t kills = Held()->killed;
    ASSERT_GE(kills, 1);

    // The character to be crowned waits in the lobby: made first, for a name the king settings
    // hold is taken for new characters. It stays connected while the hunter is on this map, as
    // a connection that goes takes the scene objects it shares out of the client's spawned set.
    std::unique_ptr<ClientConnection> king = play::Connect("kingacc", "pw kingacc", port);
    play::LoadMapScene(*king, "rizador");
    ASSERT_TRUE(play::EnterLobby(*king, 1)) << server_.output();
    ASSERT_NE(play::MakeCharacter(*king, "Arthur", 0), 0) << server_.output();

    // The operator raises the pelt trade's gold and sets the reload flag of every channel by hand,
    // and the election names the king: no game command writes these tables. Each server logs its
    // reload.
    auto reloads = [](e2e::GameProcess& s) {
        size_t n = 0;
        for (size_t at = 0; (at = s.output().find("ALL COFIS REFRESHED", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    const size_t rizBefore = reloads(server_), emcBefore = reloads(emc);
    // The operator edits the quest table.
    e2e::OutsideTheServers(*folder_, "UPDATE QUEST_TABLE SET rewardGold='450' WHERE questName=@q",
                           {{"@q", std::string(kPelts)}});
    // The election, outside the map servers, writes its winner.
    e2e::OutsideTheServers(*folder_, "UPDATE KING_SETTINGS SET king1=@name", {{"@name", std::string("Arthur")}});
    // The operator sets the reload flag.
    e2e::OutsideTheServers(*folder_, "UPDATE CHANNEL_SETTINGS SET RefreshCoefficents=1");
    ASSERT_TRUE(e2e::PumpUntil([&] { return reloads(server_) > rizBefore && reloads(emc) > emcBefore; }, 20s))
        << server_.output() << emc.output();
    Player* arthur = play::SelectCharacter(*king, "Arthur", 1);
    ASSERT_NE(arthur, nullptr) << server_.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return arthur->King.Get() == 1; })) << "the king the reload named" << server_.output();

    // Handed in from the active quest panel, anywhere: the new reward on each server.
    UIQuests& active = UIQuests::Create(canvas.transform());
    ASSERT_NO_FATAL_FAILURE(HandInActive(active, kPelts, 450, "rizador"));
    EXPECT_EQ(play::BagCount(*me_, "gorev_wolf_pelt"), 3);
    active.panel->SetActive(false);

    // Across to "emc" through the gate keeper's panel, the quest panels closed.
    Scene::Destroy(canvas);
    std::vector<std::string> popups;
    LoginRoadClientHooks::ShowPopup() = [&](const std::string& key) { popups.push_back(key); };
    ASSERT_NO_FATAL_FAILURE(GoTo(kGateKeeperNpc));
    TeleportGate* gates = Travel::Gates();
    ASSERT_NE(gates, nullptr);
    auto* keeper = me_->target() ? dynamic_cast<NpcBehaviour*>(me_->target()) : nullptr;
    ASSERT_NE(keeper, nullptr);
    gates->ShowTeleport(keeper->TeleportAreas);  // what the gate keeper's dialogue does
    SceneObject* gate = Scene::Find("TeleportSlot" + std::to_string(kRymGate));
    ASSERT_NE(gate, nullptr);
    ASSERT_NO_FATAL_FAILURE(play::Tap(*gate));
    ASSERT_EQ(gates->simdikiTeleport, kRymGate);
    // The panel's confirm sends for the process's local player, and this process also holds the
    // operator's: the hunter's command goes as the confirm would send it.
    gates->HidePanel();
    Send(*me_, "CmdTeleportTo", kRymGate);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !conn_->connected() && !loaded.empty(); }, 15s))
        << ::testing::PrintToString(popups) << server_.output();
    LoginRoadClientHooks::ShowPopup() = nullptr;
    // The old server stored the zone with the quests in one save and let the character go.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        folder_->OpenDatabase();
        auto rows = Database::ExecuteReader("SELECT zone, online FROM characters_new WHERE name='Hunter'", {});
        Database::Reset();
        return !rows.empty() && rows[0][0].AsInt32() == 3 && rows[0][1].ToText().empty();
    }, 15s)) << server_.output();
    conn_.reset();
    me_ = nullptr;
    king.reset();
    gm_.Leave();
    Engine::ResetForTests();
    e2e::PrepareClientProcess();
    RegisterUIComponents();
    Input::ResetForTests();
    EventSystem::ResetForTests();

    conn_ = play::Connect("hunter", "long bow", emcPort);
    play::LoadMapScene(*conn_, "emc");
    me_ = play::EnterWorld(*conn_, "Hunter", 2, 1);
    ASSERT_NE(me_, nullptr) << emc.output();
    UseAsLocalPlayer();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Held() && Held(kPelts); })) << emc.output();
    EXPECT_EQ(Held()->killed, kills) << "the kill count crossed";
    EXPECT_FALSE(Held()->completed);
    SceneObject& canvas2 = play::MakeCanvas();
    UIQuests& activeThere = UIQuests::Create(canvas2.transform());
    ASSERT_NO_FATAL_FAILURE(HandInActive(activeThere, kPelts, 450, "emc"));
    EXPECT_EQ(play::BagCount(*me_, "gorev_wolf_pelt"), 0);
    conn_.reset();
    me_ = nullptr;
    server_.Signal(SIGTERM);
    emc.Signal(SIGTERM);
    EXPECT_EQ(server_.Wait(30s), 0) << server_.output();
    EXPECT_EQ(emc.Wait(30s), 0) << emc.output();
}

E2E_ROAD_ON_SQLITE(QuestShopRoad);

}  // namespace
