// The banks and paid items with a real map server, the way a player and an operator reach them:
// the administrator makes a game master, whose words give gold, a ring and a premium box; away
// from the banker of "rizador" nothing moves; beside it the player drags the ring onto a bank
// page with the pointer and moves gold with the dialog; the premium box gives its days; a mall
// purchase against the local web double arrives once; coins the operator credits buy a scroll
// in the in-game mall panel. After a restart of the server everything is still there.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "entities/player.h"
#include "net/fast_sync.h"
#include "foundation/utils.h"
#include "items/bank.h"
#include "items/bank_panel.h"
#include "items/drag_routing.h"
#include "items/premium_panels.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/http/test_server.h"
#include "platform/sql/test_database.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "world/npcs/npc_behaviour.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

// Room for a loaded machine: every wait ends as soon as its answer is there.
constexpr auto kWait = std::chrono::seconds(30);

constexpr uint64_t kBankerSceneId = 20031;

class BankRoad : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (IsSkipped()) return;
        web_ = std::make_unique<testhttp::TestHttpServer>();
        e2e::AppendAdminToServerIni(*folder_);
        e2e::AppendWebApiToServerIni(*folder_, web_->Host(), web_->CaFile(), "web_api_secret=mall-key\nweb_api_timeout=120\n");
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        play::DriverTest::TearDown();
    }
    Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name, uint16_t port) {
        return play::Enter(c, account, name, port);
    }
    std::unique_ptr<testhttp::TestHttpServer> web_;
    std::vector<testhttp::RecordedRequest> MallPosts() const {
        std::vector<testhttp::RecordedRequest> out;
        for (const testhttp::RecordedRequest& r : web_->Requests())
            if (r.path == "/pusItemBuy.php") out.push_back(r);
        return out;
    }
};

void Send(Player& me, const char* name, const auto&... args) { me.SendCommand(play::PlayerCall(name), name, args...); }

bool FreshBank(Player& me) {
    PlayerBankState::Of(me).BankSet = false;
    Send(me, "CmdBankSetRequest");
    return e2e::PumpUntil([&] { return PlayerBankState::Of(me).BankSet; }, kWait);
}

int32_t SlotOf(const Player& p, const std::string& item) {
    for (int32_t i = 0; i < 28 && i < static_cast<int32_t>(p.onlyOwnerSync->inventory.size()); ++i) {
        const ItemSlot& s = p.onlyOwnerSync->inventory[static_cast<size_t>(i)];
        if (s.amount > 0 && s.item.name() == item) return i;
    }
    return -1;
}

// A pointer drag from one view to another, as a person's finger does it.
void Drag(UIBankSlot& from, UIBankSlot& to) {
    auto at = [](UIBankSlot& v) { return v.GetComponent<RectTransform>()->screenPosition(); };
    EventSystem::PointerDown(-1, at(from));
    EventSystem::PointerMove(-1, at(from) + Vector2{30, 0});
    EventSystem::PointerMove(-1, at(to));
    EventSystem::PointerUp(-1, at(to));
}

TEST_P(BankRoad, BankPremiumAndMallThroughThePanelsSurviveARestart) {
    e2e::WorkFolder& folder = *folder_;
    for (const char* a : {"boss", "gmacc", "saver"}) ASSERT_EQ(e2e::CreateAccount(folder, a, std::string("pw ") + a), 0);
    web_->Reply("POST", "/pusItemBuy.php", 200, "\xEF\xBB\xBF{ok}|5|0");
    auto server = std::make_unique<e2e::GameProcess>();
    uint16_t port = e2e::StartServer(*server, folder, "rizador", 1);
    ASSERT_NE(port, 0) << server->output();

    std::unique_ptr<ClientConnection> cAdmin, cGm, c;
    Player* admin = Enter(cAdmin, "boss", "Admin", port);
    ASSERT_NE(admin, nullptr) << server->output();
    Player* gm = Enter(cGm, "gmacc", "Opera", port);
    ASSERT_NE(gm, nullptr) << server->output();
    Player* me = Enter(c, "saver", "Saver", port);
    ASSERT_NE(me, nullptr) << server->output();
    Utils::ClientLocalPlayerHook() = [&] { return me; };  // several clients share this process

    // The operator's words: gold, a ring and a gold premium box.
    Chat::Of(*admin)->OnSubmit("/makegm Opera");
    ASSERT_TRUE(e2e::PumpUntil([&] { return gm->GM.Get() == 2; }, kWait)) << server->output();
    Chat::Of(*gm)->OnSubmit("/gm givemoney Saver 5000");
    Chat::Of(*gm)->OnSubmit("/gm giveitem Saver taki_ring 1");
    Chat::Of(*gm)->OnSubmit("/gm giveitem Saver kc_GoldPremium 1");
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return play::Gold(*me) >= 5000 && SlotOf(*me, "taki_ring") >= 0 && SlotOf(*me, "kc_GoldPremium") >= 0;
    }, kWait)) << server->output();
    const int64_t gold = play::Gold(*me);
    const int32_t ring = SlotOf(*me, "taki_ring");

    NetworkIdentity* bankerId = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (bankerId = play::SceneObjectOnClient(*c, kBankerSceneId)) != nullptr; }, kWait));
    auto* banker = bankerId->GetComponent<NpcBehaviour>();

    // Targeted from ten steps away: nothing moves.
    ASSERT_TRUE(play::WalkTo(*me, banker->transform().position() + Vector3{0, 0, 10}, 4.0f));
    Send(*me, "CmdSetTarget", bankerId);
    ASSERT_TRUE(e2e::PumpUntil([&] { return me->target() == banker; }, kWait)) << server->output();
    Send(*me, "CmdSwapInventoryBank", ring, int32_t{30}, false);
    Send(*me, "CmdSwapMoneyInvToBank", int32_t{1000}, false);
    ASSERT_TRUE(FreshBank(*me)) << server->output();
    EXPECT_EQ(me->bank[30].amount, 0);
    EXPECT_EQ(me->bankMoney, 0);
    EXPECT_EQ(play::Gold(*me), gold);

    // Beside the banker: the panel, a pointer drag onto page 2 and the gold dialog.
    ASSERT_TRUE(play::WalkTo(*me, banker->transform().position() + Vector3{-1.5f, 0, 0}, 4.0f));
    Transform& canvas =
        Scene::CreateFromJson(nlohmann::json{{"name", "BankCanvas"},
                                             {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}}})
            .transform();
    BankUI& ui = BankUI::Create(canvas);
    e2e::PumpUntil([] { return false; }, 100ms);
    ui.ShowNormalBank();
    ui.RightButton();
    ASSERT_TRUE(e2e::PumpUntil([&] { return ui.BankView(30) && ui.BagView(ring) && ui.BagView(ring)->dragAndDropable->dragable; }, kWait));
    Drag(*ui.BagView(ring), *ui.BankView(30));
    ui.transfer->SetTransfer(true);
    ui.transfer->amount->SetText("1000");
    ui.transfer->TransferMoney();
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return me->bank.size() > 30 && me->bank[30].amount == 1 && me->bankMoney == 1000 && play::Gold(*me) == gold - 1000;
    }, kWait)) << server->output();
    EXPECT_EQ(me->bank[30].item.name(), "taki_ring");
    EXPECT_EQ(SlotOf(*me, "taki_ring"), -1);
    EXPECT_TRUE(ui.panel->activeSelf());

    // The premium box gives its 31 days; the mall purchase arrives once.
    Send(*me, "CmdCrackPremiumItem", int32_t{0});
    ASSERT_TRUE(e2e::PumpUntil([&] { return me->PremiumType == 1; }, kWait)) << server->output();
    EXPECT_EQ(me->PremiumExpire, 31);
    EXPECT_TRUE(e2e::PumpUntil([&] { return SlotOf(*me, "kc_GoldPremium") == -1; }, kWait));
    const int32_t mana = me->InventoryCountWithName("potion_mana");  // the start kit has some
    Send(*me, "CmdBuyPusItem", std::string("potion_mana"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return me->InventoryCountWithName("potion_mana") == mana + 5; }, 120s)) << server->output();
    // Only the purchase counts: the map server's periodic posts share this double.
    ASSERT_EQ(MallPosts().size(), 1u);
    EXPECT_EQ(MallPosts()[0].Field("username"), "saver");
    EXPECT_EQ(MallPosts()[0].Header("Authorization"), "Bearer mall-key");

    // The in-game mall: the operator credits 250 coins; the panel shows them, and a tap on the
    // 200-coin scroll buys it.
    ui.sceneObject().SetActive(false);
    Chat::Of(*gm)->OnSubmit("/gm givecoins Saver 250");
    UIItemMall& mall = UIItemMall::Create(canvas);
    mall.panel->SetActive(true);
    ASSERT_TRUE(e2e::PumpUntil([&] { return mall.currencyAmountText->text() == "250"; }, kWait)) << server->output();
    ASSERT_EQ(mall.categoryButtons.size(), 2u);
    play::Tap(mall.categoryButtons[1]->sceneObject());
    ASSERT_TRUE(e2e::PumpUntil([&] { return !mall.slots.empty() && mall.slots[0]->unlockButton->interactable(); }, kWait));
    EXPECT_EQ(mall.slots[0]->nameText->text(), "kc_exp_scroll");
    const int32_t scrolls = me->InventoryCountWithName("kc_exp_scroll");
    play::Tap(mall.slots[0]->unlockButton->sceneObject());
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return me->InventoryCountWithName("kc_exp_scroll") == scrolls + 1 && mall.currencyAmountText->text() == "50";
    }, kWait)) << server->output();
    EXPECT_FALSE(mall.slots[0]->unlockButton->interactable()) << "50 coins do not buy it again";

    // A restart of the map server: all of it is still there, the purchase not granted twice.
    Utils::ClientLocalPlayerHook() = nullptr;
    cAdmin.reset();
    cGm.reset();
    c.reset();
    e2e::PumpUntil([] { return false; }, 1s);
    server->Signal(SIGTERM);
    ASSERT_EQ(server->Wait(30s), 0) << server->output();
    server = std::make_unique<e2e::GameProcess>();
    port = e2e::StartServer(*server, folder, "rizador", 1);
    ASSERT_NE(port, 0) << server->output();
    Engine::ResetForTests();
    e2e::PrepareClientProcess();
    auto again = play::Connect("saver", "pw saver", port);
    play::LoadMapScene(*again, "rizador");
    Player* back = play::EnterWorld(*again, "Saver", 0, 1);
    ASSERT_NE(back, nullptr) << server->output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return back->PremiumType == 1; }, kWait)) << server->output();
    EXPECT_GE(back->PremiumExpire, 30);
    ASSERT_TRUE(FreshBank(*back)) << server->output();
    EXPECT_EQ(back->bank[30].item.name(), "taki_ring");
    EXPECT_EQ(back->bankMoney, 1000);
    EXPECT_TRUE(e2e::PumpUntil([&] { return play::Gold(*back) == gold - 1000; }, kWait));
    EXPECT_EQ(back->InventoryCountWithName("potion_mana"), mana + 5);
    EXPECT_EQ(back->InventoryCountWithName("kc_exp_scroll"), scrolls + 1);
    EXPECT_TRUE(e2e::PumpUntil([&] { return back->onlyOwnerSync->mallCoins.Get() == 50; }, kWait));
    EXPECT_EQ(MallPosts().size(), 1u);

    // A burst of bag and bank moves cut by SIGKILL: after the restart the ring exists once and
    // the gold adds up.
    NetworkIdentity* bankerAgain = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (bankerAgain = play::SceneObjectOnClient(*again, kBankerSceneId)) != nullptr; }, kWait));
    ASSERT_TRUE(play::WalkTo(*back, bankerAgain->transform().position() + Vector3{-1.5f, 0, 0}, 4.0f));
    Send(*back, "CmdSetTarget", bankerAgain);
    ASSERT_TRUE(e2e::PumpUntil([&] { return back->target() == bankerAgain->GetComponent<NpcBehaviour>(); }, kWait));
    const int32_t free = SlotOf(*back, "taki_ring") < 0 ? 27 : -1;
    ASSERT_EQ(back->onlyOwnerSync->inventory[27].amount, 0);
    for (int i = 0; i < 20; ++i) {
        if (i % 2 == 0) Send(*back, "CmdSwapBankInventory", int32_t{30}, free, false);
        else Send(*back, "CmdSwapInventoryBank", free, int32_t{30}, false);
        Send(*back, i % 2 ? "CmdSwapMoneyInvToBank" : "CmdSwapMoneyBankToInv", int32_t{100}, false);
    }
    e2e::PumpUntil([] { return false; }, 150ms);
    server->Signal(SIGKILL);
    server->Wait(30s);
    again.reset();
    server = std::make_unique<e2e::GameProcess>();
    port = e2e::StartServer(*server, folder, "rizador", 1);
    ASSERT_NE(port, 0) << server->output();
    Engine::ResetForTests();
    e2e::PrepareClientProcess();
    auto third = play::Connect("saver", "pw saver", port);
    play::LoadMapScene(*third, "rizador");
    Player* after = play::EnterWorld(*third, "Saver", 0, 1);
    ASSERT_NE(after, nullptr) << server->output();
    ASSERT_TRUE(FreshBank(*after)) << server->output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*after) >= 0; }, kWait));
    int32_t rings = after->InventoryCountWithName("taki_ring");
    for (const ItemSlot& s : after->bank)
        if (s.amount > 0 && s.item.name() == "taki_ring") rings += s.amount;
    EXPECT_EQ(rings, 1);
    EXPECT_EQ(play::Gold(*after) + after->bankMoney, gold);
    folder.OpenDatabase();
    EXPECT_GT(Database::ExecuteScalar("SELECT count(*) FROM logs WHERE yol IN ('INV_TO_BANK','BANK_TO_INV')")->AsInt64(), 1)
        << "the burst moved nothing before the kill";
    Database::Reset();
}

E2E_ROAD_ON_SQLITE(BankRoad);

}  // namespace
