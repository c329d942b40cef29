// The item workshop with real processes on "rizador": a game master hands out the pieces with
// GM words; the smith works the anvil's panel by taps (a certain upgrade, then a burnt +9 that a
// second player sees announced), the recycler's panel, the craft-set panel, the element panel
// and the symbol market; the lock panel locks an item with the pass code the web double knows,
// a forged lock command unlocks nothing, and all of it is there again after a reconnect.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "chat/chat.h"
#include "chat/ui_chat.h"
#include "entities/entity.h"
#include "entities/entity_services.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "foundation/utils.h"
#include "items/premium_panels.h"
#include "items/workshop/anvil_panel.h"
#include "items/workshop/break_panel.h"
#include "items/workshop/craft_panel.h"
#include "items/workshop/element_panels.h"
#include "items/workshop/lock_panel.h"
#include "items/workshop/workshop_ui.h"
#include "net/fast_sync.h"
#include "net/fixed_call_ids.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/http/test_server.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "social/web_identity.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace {

constexpr uint64_t kAnvilSceneId = 20041;  // "[Blacksmith] Demir" in rizador

using namespace std::chrono_literals;
using e2e::Driver;

// The web double's answer and the text put into the lock panel both use this constant; the forged
// command must carry a different code.
constexpr const char* kPassCode = "135790";

// The condition counts its own calls: for n = 2 it sees 0 and 1 and answers false, then sees 2 and
// ends the pumping.
void Frames(int n) {
    int i = 0;
    e2e::PumpUntil([&] { return i++ >= n; });
}

void Tap(SceneObject& target) {
    // The object may be destroyed during the two frames before the click, so it is held by handle
    // and looked up again afterwards.
    Handle<SceneObject> h(target);
    Frames(2);
    SceneObject* o = h.Get();
    ASSERT_NE(o, nullptr);
    Input::SetMousePosition(o->GetComponent<RectTransform>()->screenPosition());
    // Press and release fall in different frames, so the input code gets to see the button held
    // down in between. A failed ASSERT above ends this helper but not the test that called it.
    Input::PressMouseButton(0);
    Frames(1);
    Input::ReleaseMouseButton(0);
    Frames(1);
}
void Tap(Component& c) { Tap(c.sceneObject()); }

// Gives the first of the 28 slots that holds the named item, or -1. An arti of -1 accepts any
// level; with 0, a sword of level 1 is passed over even if it lies in an earlier slot. The amount
// is tested as well as the name, so a slot with amount 0 does not match.
int32_t SlotOf(const Player& p, const std::string& name, int32_t arti = -1) {
    for (int32_t i = 0; i < 28; ++i) {
        const ItemSlot& s = p.onlyOwnerSync->inventory[static_cast<size_t>(i)];
        if (s.amount > 0 && s.item.name() == name && (arti < 0 || s.item.arti == arti)) return i;
    }
    return -1;
}

// Builds just the parts set here: the two message lists and the input field. The scene owns the
// panel, so the returned reference is good until the panel's object is destroyed.
UIChat& ChatPanel(const std::string& name) {
    SceneObject& o = SceneObject::Create("ChatPanel" + name);
    auto& ui = o.AddComponent<UIChat>();
    ui.contentFull = Handle<SceneObject>(&SceneObject::Create("Full", &o.transform()));
    ui.content = Handle<SceneObject>(&SceneObject::Create("Compact", &o.transform()));
    ui.messageInput = Handle<InputField>(&SceneObject::Create("Input", &o.transform()).AddComponent<InputField>());
    return ui;
}

// Looks for a part of the text in the full list, not the compact one. Each child must carry a
// UIChatEntry; a list that is gone counts as not having the text.
bool PanelHas(UIChat& ui, const std::string& part) {
    if (SceneObject* full = ui.contentFull.Get())
        for (Transform* t : full->transform().children())
            if (t->sceneObject().GetComponent<UIChatEntry>()->message.message.find(part) != std::string::npos) return true;
    return false;
}

// Each test runs once per database driver. The fixture prepares the folder, the web double and
// this process as the client side; the tests start the map server themselves, after SetUp has
// written its settings. Several clients can live in this one process, so the hooks and singletons
// they share are cleared again in TearDown.
class WorkshopRoad : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        // Skipping here leaves folder_ and web_ null, and TearDown still runs, which is why it
        // touches neither.
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        // The web double knows the smith's pass code; the map server asks it with its own credential.
        web_ = std::make_unique<testhttp::TestHttpServer>();
        web_->On("POST", "/lockItemPasscode.php", [](const testhttp::RecordedRequest& r) {
            // The right answer starts with a UTF-8 byte-order mark, so a reader that compares the
            // whole body with "yes" would take it for a refusal.
            const bool right = r.Field("username") == "smith" && r.Field("passcode") == kPassCode;
            return testhttp::CannedReply{200, right ? "\xEF\xBB\xBFyes" : "no"};
        });
        e2e::AppendAdminToServerIni(*folder_);
        e2e::AppendWebApiToServerIni(*folder_, web_->Host(), web_->CaFile(), "web_api_secret=map server secret\n");
        // A process gets its environment when it starts, so the seed has to be set before a test
        // launches its server.
        setenv("GAME_RANDOM_SEED", "19", 1);
        e2e::PrepareClientProcess();
        Input::ResetForTests();
        EventSystem::ResetForTests();
        // This address serves the client code in this process; the map server reads its own from
        // the ini file written above.
        WebApi::Current() = {web_->Host(), web_->CaFile(), false};
    }
    void TearDown() override {
        unsetenv("GAME_RANDOM_SEED");
        // The tests' hooks capture local variables by reference. Once the test body has returned
        // those are gone, so a hook left in place would read dead memory at its next call.
        Utils::ClientLocalPlayerHook() = nullptr;
        EntityHooks::Current().GiveEffectOnMount = nullptr;
        Database::Reset();
        Engine::ResetForTests();
    }
    Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name, uint16_t port) {
        return play::Enter(c, account, name, port);
    }
    // Spaced under the chat's lines-per-second budget.
    void Gm(Player& admin, const std::string& words) {
        Chat::Of(admin)->OnSubmit("/gm " + words);
        // The condition is false throughout, so this pumps for the full 150 ms; the eleven gifts
        // of the first test take about 1.65 s. Nothing is checked here, so callers wait for the
        // gifts themselves.
        e2e::PumpUntil([] { return false; }, 150ms);
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
    std::unique_ptr<testhttp::TestHttpServer> web_;
};

// The sections build on each other's inventory and cannot be reordered freely: the anvil raises
// one of two equal swords, the craft consumes the other, and the raised one then gets its element
// and its lock. Scrolls go from 3 to 2 at the anvil and to 7 at the market. The level shown to
// players is arti + 1, so arti 0 is a +1 sword.
TEST_P(WorkshopRoad, AnvilBreakCraftElementSymbolAndLock) {
    for (const char* a : {"boss", "smith", "watcher"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_, "rizador");
    ASSERT_NE(port, 0) << server.output();
    std::unique_ptr<ClientConnection> cAdmin, cSmith, cWatcher;
    Player* admin = Enter(cAdmin, "boss", "Admin", port);
    Player* smith = Enter(cSmith, "smith", "Smith", port);
    Player* watcher = Enter(cWatcher, "watcher", "Watcher", port);
    ASSERT_TRUE(admin && smith && watcher) << server.output();
    UIChat& watcherChat = ChatPanel("Watcher");
    Chat::Of(*watcher)->chat = &watcherChat;
    std::vector<std::string> effects;
    // Records what the client side is told to show as "object:effect", so the test can look for
    // the anvil's effect by its exact text.
    EntityHooks::Current().GiveEffectOnMount = [&](Entity& e, const std::string& effect, float) {
        effects.push_back(e.sceneObject().name() + ":" + effect);
    };

    Chat::Of(*admin)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << server.output();
    for (const char* w : {"giveitem Smith sword_warrior 0", "giveitem Smith scroll_bus 3", "giveitem Smith axe_warrior 8",
                          "giveitem Smith scroll_bus_low 1", "giveitem Smith silah_mattock 1",
                          "giveitem Smith gorev_wolf_pelt 5", "giveitem Smith sword_warrior 0",
                          "giveitem Smith scroll_element_remove 1", "giveitem Smith scroll_element_ice 1",
                          "giveitem Smith gorev_AverdGahSymbol 5", "givemoney Smith 5000"})
        Gm(*admin, w);
    // The words are sent in order, so the last two gifts stand for all those before them.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return smith->InventoryCountWithName("gorev_AverdGahSymbol") == 5 && play::Gold(*smith) >= 5000;
    })) << server.output();
    // The anvil's copy shows effects once it is set up, 5 s after it appears.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        // The anvil is looked up among the smith's connection's objects and may not be there yet,
        // hence the null checks on each round.
        NetworkIdentity* id = play::SceneObjectOnClient(*cSmith, kAnvilSceneId);
        Entity* anvilCopy = id ? id->GetComponent<Entity>() : nullptr;
        return anvilCopy && anvilCopy->everyThingSetted;
    }, 15s));
    // Three players live in this process, so the panels have to be told which of them is the local
    // one.
    Utils::ClientLocalPlayerHook() = [&] { return smith; };
    Transform& canvas = WorkshopUI::Canvas("WorkshopCanvas");

    // The anvil: a +1 sword and a normal scroll, placed by taps: certain.
    MagicAnvil& anvil = MagicAnvil::Create(canvas);
    anvil.sceneObject().SetActive(true);
    Frames(2);
    // The slot number is kept for the checks below. After the upgrade, a new search for arti 0
    // would find the second sword instead.
    const int32_t sword = SlotOf(*smith, "sword_warrior", 0);
    ASSERT_GE(sword, 0);
    // The panel's cells are indexed like the inventory, so a slot number picks the cell to tap.
    Tap(*anvil.Cells()[static_cast<size_t>(sword)]->mySlot);
    Tap(*anvil.Cells()[static_cast<size_t>(SlotOf(*smith, "scroll_bus"))]->mySlot);
    EXPECT_EQ(anvil.percent->text(), "Upgrade Chance: %100");
    Tap(*anvil.upgradeButton);
    ASSERT_TRUE(e2e::PumpUntil([&] { return anvil.newItemArea->sceneObject().activeSelf(); })) << server.output();
    EXPECT_EQ(anvil.newItemArea->artiTXT->text(), "+2");
    EXPECT_TRUE(anvil.SealUpgrated->activeSelf());
    // The slot and the scroll count are read without waiting, so the test also demands that the
    // synced inventory is up to date by the time the panel shows its result.
    EXPECT_EQ(smith->onlyOwnerSync->inventory[static_cast<size_t>(sword)].item.arti, 1);
    EXPECT_EQ(smith->InventoryCountWithName("scroll_bus"), 2);
    EXPECT_TRUE(e2e::PumpUntil([&] {
        return std::find(effects.begin(), effects.end(), "[Blacksmith] Demir:MagicAnvilSuccess") != effects.end();
    }, 3s)) << "the anvil's observers see the effect";
    // The next piece is placed only after this flag has dropped; the limit of 5 s leaves 2 s to
    // spare.
    ASSERT_TRUE(e2e::PumpUntil([&] { return !anvil.itemBasildi; }, 5s)) << "the result stays 3 s";

    // A +9 axe with a low scroll: 10 / 4 thousandths. It burns, and the map hears of it.
    Tap(*anvil.Cells()[static_cast<size_t>(SlotOf(*smith, "axe_warrior"))]->mySlot);
    Tap(*anvil.Cells()[static_cast<size_t>(SlotOf(*smith, "scroll_bus_low"))]->mySlot);
    // 2.5 thousandths are 0.25 percent, which the text shows as 0. The chance is small but not
    // nil, so the burning that follows still rests on the server's roll.
    EXPECT_EQ(anvil.percent->text(), "Upgrade Chance: %0");
    Tap(*anvil.upgradeButton);
    // OnEffect tells that the answer has arrived; Duman1, read after it, tells that the answer was
    // a failure.
    ASSERT_TRUE(e2e::PumpUntil([&] { return anvil.OnEffect->activeSelf(); })) << server.output();
    EXPECT_TRUE(anvil.Duman1->activeSelf()) << "failed";
    EXPECT_TRUE(e2e::PumpUntil([&] { return smith->InventoryCountWithName("axe_warrior") == 0; }));
    // The player's name is enough to recognise the announcement, so its wording can change without
    // breaking the test.
    EXPECT_TRUE(e2e::PumpUntil([&] { return PanelHas(watcherChat, "Smith"); })) << "announced to the second player";
    anvil.sceneObject().SetActive(false);

    // The recycler: the mattock breaks into its table's pieces.
    ItemKirdir& recycler = ItemKirdir::Create(canvas, 1);
    recycler.sceneObject().SetActive(true);
    Frames(2);
    Tap(*recycler.Cells()[static_cast<size_t>(SlotOf(*smith, "silah_mattock"))]->mySlot);
    Tap(*recycler.putInButton);
    Tap(*recycler.breakButton);
    // The break has two accepted results, three of one piece or five of the other, so the test
    // does not depend on which one is drawn.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return smith->InventoryCountWithName("gorev_toz_mavi") == 3 || smith->InventoryCountWithName("gorev_toz_siyah") == 5;
    })) << server.output();
    EXPECT_EQ(smith->InventoryCountWithName("silah_mattock"), 0);
    EXPECT_TRUE(e2e::PumpUntil([&] { return !recycler.itemBasildi && recycler.newItemArea->sceneObject().activeSelf(); }));
    recycler.sceneObject().SetActive(false);

    // A craft set in its panel: five pelts, a +1 sword and 1000 gold make two trinas.
    UICraft& craft = UICraft::Create(canvas);
    // The buttons appear after the panel is created, so they are waited for before the first is
    // tapped; the same goes for the rows of the chosen set.
    ASSERT_TRUE(e2e::PumpUntil([&] { return craft.Buttons().size() == 2; })) << server.output();
    Tap(*craft.Buttons()[0]);
    ASSERT_TRUE(e2e::PumpUntil([&] { return craft.Rows().size() == 2; }));
    EXPECT_TRUE(craft.CraftButton->interactable());
    // Taken right before the tap, so that the difference further down is the fee alone.
    const int64_t goldBefore = play::Gold(*smith);
    Tap(*craft.CraftButton);
    ASSERT_TRUE(e2e::PumpUntil([&] { return smith->InventoryCountWithName("kc_trina") == 2; })) << server.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return craft.Rows().empty(); })) << "the panel heard of the success";
    EXPECT_EQ(smith->InventoryCountWithName("gorev_wolf_pelt"), 0);
    EXPECT_EQ(play::Gold(*smith), goldBefore - 1000);
    craft.sceneObject().SetActive(false);

    // The element: the removal scroll first (a single-element sword keeps its stock element), then ice.
    const int32_t armed = SlotOf(*smith, "sword_warrior", 1);
    // Strictly above 0, so slot 0 is refused as well as -1. Further down, a selectedSlot of 0 is
    // read as the panel's reset state.
    ASSERT_GT(armed, 0);
    UIElementalBonusPanel& element = UIElementalBonusPanel::Create(canvas);
    element.SetPanel(SlotOf(*smith, "scroll_element_remove"), armed);
    Tap(*element.sendButton);
    // effect1 becomes 5 once the element is removed and 2 once ice is on. Waiting for the 5 keeps
    // the ice scroll from being sent while the stock element is still in place.
    ASSERT_TRUE(e2e::PumpUntil([&] { return smith->onlyOwnerSync->inventory[static_cast<size_t>(armed)].item.effect1 == 5; }))
        << server.output();
    element.SetPanel(SlotOf(*smith, "scroll_element_ice"), armed);
    Tap(*element.sendButton);
    ASSERT_TRUE(e2e::PumpUntil([&] { return smith->onlyOwnerSync->inventory[static_cast<size_t>(armed)].item.effect1 == 2; }))
        << server.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return element.selectedSlot == 0; })) << "the answer reset the panel";
    element.sceneObject().SetActive(false);

    // The symbol market: five scrolls for three symbols.
    UISymbolMarket& market = UISymbolMarket::Create(canvas);
    ASSERT_TRUE(e2e::PumpUntil([&] { return market.Offers().size() == 3; })) << server.output();
    Tap(market.Offers()[0]->sceneObject().transform().Find("buy")->sceneObject());
    // The price is three of the five symbols, so two remain. The scrolls are the two left over
    // from the anvil plus the five bought.
    ASSERT_TRUE(e2e::PumpUntil([&] { return smith->InventoryCountWithName("gorev_AverdGahSymbol") == 2; })) << server.output();
    EXPECT_EQ(smith->InventoryCountWithName("scroll_bus"), 7);
    EXPECT_TRUE(e2e::PumpUntil([&] { return !market.loading->activeSelf(); }));
    market.sceneObject().SetActive(false);

    // The lock: the panel checks the code, the server checks it again for its own account.
    EncryptedPrefs::SetString("username", "smith");
    LockItemUI& lock = LockItemUI::Create(canvas);
    Frames(2);
    Tap(*lock.Cell(armed)->button);
    lock.passcode->SetText(kPassCode);
    // The frames between entering the code and tapping the button leave the panel room to run its
    // own check first.
    Frames(30);
    Tap(*lock.button);
    // A cantTradable of 2 is the locked state; the forged command and the reconnect below are both
    // measured against it.
    ASSERT_TRUE(e2e::PumpUntil([&] { return smith->onlyOwnerSync->inventory[static_cast<size_t>(armed)].item.cantTradable == 2; }))
        << server.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return lock.SellPanelResponseButton->interactable(); })) << "bonding_done shown";
    EXPECT_TRUE(e2e::PumpUntil([&] { return lock.Cell(armed)->Locked->activeSelf(); }, 2s));
    // A changed client sends the lock command with a made-up code: nothing unlocks.
    const size_t asked = web_->RequestCount();
    // Sent straight from the player, past the panel and its check. It carries a slot and a code
    // but no account name.
    smith->SendCommand(play::PlayerCall("CmdLockItem"), "CmdLockItem", armed, std::string("000000"));
    ASSERT_TRUE(web_->PollUntilRequests(asked + 1, [] { Frames(1); }));
    Frames(20);
    EXPECT_EQ(smith->onlyOwnerSync->inventory[static_cast<size_t>(armed)].item.cantTradable, 2);
    // The map server's online count shares the double: the last lock check is the one.
    std::string checked;
    // Each match overwrites the one before, so the last lock check in the list remains.
    for (const testhttp::RecordedRequest& r : web_->Requests())
        if (r.path == "/lockItemPasscode.php") checked = r.Field("username");
    EXPECT_EQ(checked, "smith") << "the server's own account";
    lock.sceneObject().SetActive(false);

    // All of it after a reconnect.
    Scene::Destroy(watcherChat.sceneObject());  // its panel goes before its player
    // Gives the destruction of the panel time to finish before the connection takes the watcher's
    // player away.
    Frames(2);
    cAdmin.reset();
    cWatcher.reset();
    cSmith.reset();
    // Keeps pumping after the connections are closed, so the server has a second to notice the
    // leaving and store the characters before the smith returns.
    e2e::PumpUntil([] { return false; }, 1s);
    // The hook still refers to the old smith, whose connection is gone, so it is cleared before
    // the engine is reset.
    Utils::ClientLocalPlayerHook() = nullptr;
    Engine::ResetForTests();
    // The reset wipes the engine's state, so the client side has to be prepared again before
    // connecting.
    e2e::PrepareClientProcess();
    auto again = play::Connect("smith", "pw smith", port);
    play::LoadMapScene(*again, "rizador");
    Player* back = play::EnterWorld(*again, "Smith", 0, 1);
    ASSERT_NE(back, nullptr) << server.output();
    // The owner's data may arrive after the player object, so its pointer is tested before the
    // inventory is counted.
    ASSERT_TRUE(e2e::PumpUntil([&] { return back->onlyOwnerSync && back->InventoryCountWithName("kc_trina") == 2; }))
        << server.output();
    // The slot is searched for again, so the check does not demand that the sword comes back in
    // the same place.
    const int32_t kept = SlotOf(*back, "sword_warrior", 1);
    ASSERT_GE(kept, 0);
    EXPECT_EQ(back->onlyOwnerSync->inventory[static_cast<size_t>(kept)].item.cantTradable, 2);
    EXPECT_EQ(back->onlyOwnerSync->inventory[static_cast<size_t>(kept)].item.effect1, 2);
    EXPECT_EQ(back->InventoryCountWithName("axe_warrior"), 0);
    EXPECT_EQ(back->InventoryCountWithName("gorev_AverdGahSymbol"), 2);
    EXPECT_EQ(back->InventoryCountWithName("scroll_bus"), 7);
}

// A kill before the next save undoes the work whole: the upgrade with its scroll, the break with
// its pieces, the craft with its fee and ingredients.
TEST_P(WorkshopRoad, AKillBeforeTheSaveUndoesTheWorkWhole) {
    for (const char* a : {"boss", "smith"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    // Declared outside the block because cSmith is used again for the second server, after the
    // first server's object is gone.
    std::unique_ptr<ClientConnection> cAdmin, cSmith;
    {
        e2e::GameProcess server;
        uint16_t port = e2e::StartServer(server, *folder_, "rizador");
        ASSERT_NE(port, 0) << server.output();
        Player* admin = Enter(cAdmin, "boss", "Admin", port);
        Player* smith = Enter(cSmith, "smith", "Smith", port);
        ASSERT_TRUE(admin && smith) << server.output();
        Chat::Of(*admin)->OnSubmit("/makegm Admin");
        ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << server.output();
        for (const char* w : {"giveitem Smith sword_warrior 0", "giveitem Smith scroll_bus 3", "giveitem Smith silah_mattock 1",
                              "giveitem Smith gorev_wolf_pelt 5", "giveitem Smith sword_warrior 0", "givemoney Smith 5000"})
            Gm(*admin, w);
        ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*smith) >= 5000; }, 20s)) << server.output();
        // Leaving saves the gifts.
        cAdmin.reset();
        // This leave sets the saved state the whole test compares with: 3 scrolls, arti 0 swords,
        // one mattock, five pelts and no trinas.
        cSmith.reset();
        e2e::PumpUntil([] { return false; }, 1s);
        Engine::ResetForTests();
        e2e::PrepareClientProcess();
        smith = Enter(cSmith, "smith", "Smith", port);
        ASSERT_NE(smith, nullptr) << server.output();
        // Seeing the three scrolls after coming back shows that the saved state was loaded, before
        // anything is changed.
        ASSERT_TRUE(e2e::PumpUntil([&] { return smith->InventoryCountWithName("scroll_bus") == 3; })) << server.output();
        const int64_t gold = play::Gold(*smith);
        const int32_t sword = SlotOf(*smith, "sword_warrior", 0);
        // The three commands go out directly and back to back, without panels or waits between
        // them, to keep all the work inside one interval between saves.
        smith->SendCommand(play::PlayerCall("CmdArtiBas"), "CmdArtiBas", sword, false, int32_t{0});
        smith->SendCommand(play::PlayerCall("CmditemKirdir"), "CmditemKirdir", SlotOf(*smith, "silah_mattock"), int32_t{1});
        // This command belongs to the PlayerScripts component, so it is sent through that
        // component with the id registered for it, unlike the two player commands above.
        smith->scripts->SendCommand(FindFixedCallId("PlayerScripts", "CmdCraft")->id, "CmdCraft", std::string("craft_trina"));
        // All three results must have reached the client before the kill; otherwise the second
        // half would pass simply because the work had not been done. The message prints each value
        // to show which one was missing.
        ASSERT_TRUE(e2e::PumpUntil([&] {
            return smith->onlyOwnerSync->inventory[static_cast<size_t>(sword)].item.arti == 1 &&
                   smith->InventoryCountWithName("silah_mattock") == 0 && smith->InventoryCountWithName("kc_trina") == 2;
        })) << server.output() << "\narti " << smith->onlyOwnerSync->inventory[static_cast<size_t>(sword)].item.arti
            << " mattock " << smith->InventoryCountWithName("silah_mattock") << " trina " << smith->InventoryCountWithName("kc_trina");
        EXPECT_EQ(play::Gold(*smith), gold - 1000);
        // SIGKILL cannot be caught, so the server gets no chance to save on its way out.
        server.Signal(SIGKILL);
        // The old process must have ended before a second server starts on the same folder.
        server.Wait(10s);
        cSmith.reset();
        e2e::PumpUntil([] { return false; }, 300ms);
    }
    Engine::ResetForTests();
    e2e::PrepareClientProcess();
    e2e::GameProcess again;
    uint16_t port = e2e::StartServer(again, *folder_, "rizador");
    ASSERT_NE(port, 0) << again.output();
    Player* back = Enter(cSmith, "smith", "Smith", port);
    ASSERT_NE(back, nullptr) << again.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return back->onlyOwnerSync && back->InventoryCountWithName("scroll_bus") == 3; }))
        << again.output();
    // An arti 0 sword must be there and no arti 1 sword may be; together with the three scrolls
    // this shows the upgrade and its cost undone as one.
    EXPECT_GE(SlotOf(*back, "sword_warrior", 0), 0);
    EXPECT_EQ(SlotOf(*back, "sword_warrior", 1), -1);
    EXPECT_EQ(back->InventoryCountWithName("silah_mattock"), 1);
    // Counts cannot be negative, so a sum of 0 means that neither kind of piece is left.
    EXPECT_EQ(back->InventoryCountWithName("gorev_toz_mavi") + back->InventoryCountWithName("gorev_toz_siyah"), 0);
    EXPECT_EQ(back->InventoryCountWithName("gorev_wolf_pelt"), 5);
    EXPECT_EQ(back->InventoryCountWithName("kc_trina"), 0);
}

// The summon item on "cz": the client's use of the item (its local command) asks the server,
// which takes one item and calls up the item's group, two wolves, beside the player.
TEST_P(WorkshopRoad, TheSummonItemCallsUpItsGroupOnCz) {
    for (const char* a : {"boss", "caller"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, *folder_, "cz");
    ASSERT_NE(port, 0) << server.output();
    std::unique_ptr<ClientConnection> cAdmin, cCaller;
    cAdmin = play::Connect("boss", "pw boss", port);
    // The scene is loaded once although two players enter, since both clients share this process.
    play::LoadMapScene(*cAdmin, "cz");
    Player* admin = play::EnterWorld(*cAdmin, "Admin", 0, 1);
    cCaller = play::Connect("caller", "pw caller", port);
    Player* caller = play::EnterWorld(*cCaller, "Caller", 0, 1);
    ASSERT_TRUE(admin && caller) << server.output();
    Chat::Of(*admin)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << server.output();
    Gm(*admin, "giveitem Caller gorev_monsterSummon_1 2");
    ASSERT_TRUE(e2e::PumpUntil([&] { return caller->InventoryCountWithName("gorev_monsterSummon_1") == 2; })) << server.output();
    // Counts the monsters the caller's own client has been sent, by object name, so the test
    // proves that the wolves become visible to the player and not just that the server made them.
    auto wolves = [&] {
        int n = 0;
        for (auto& [netId, id] : cCaller->client().spawned())
            if (id->GetComponent<Monster>() && id->sceneObject().name().find("SummonWolf") != std::string::npos) ++n;
        return n;
    };
    // Comparing with an earlier count keeps wolves already in view from being taken for the
    // summoned ones.
    const int before = wolves();
    Utils::ClientLocalPlayerHook() = [&] { return caller; };
    LocalCommands& local = LocalCommands::Create(WorkshopUI::Canvas("LocalCanvas"));
    const int32_t slot = SlotOf(*caller, "gorev_monsterSummon_1");
    ASSERT_GE(slot, 0);
    // The return value covers the client's side; the server's part is shown by the two new wolves
    // and by the item count dropping from 2 to 1.
    ASSERT_TRUE(local.UseItem(*caller, caller->onlyOwnerSync->inventory[static_cast<size_t>(slot)]));
    ASSERT_TRUE(e2e::PumpUntil([&] { return wolves() == before + 2; }, 15s)) << wolves() << server.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return caller->InventoryCountWithName("gorev_monsterSummon_1") == 1; }));
    cAdmin.reset();
    cCaller.reset();
    // SIGTERM lets the server shut down in order, and the exit status 0 is checked. The database
    // is opened after that, so the queries see what the server had written by its end.
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
    folder_->OpenDatabase();
    // Exactly one row: a use logged twice would fail as well as one not logged.
    EXPECT_EQ(Database::ExecuteScalar("SELECT count(*) FROM logs WHERE yol='SUMMON'")->AsInt64(), 1);
    EXPECT_EQ(Database::ExecuteScalar("SELECT count(*) FROM characters_new WHERE name='Caller' AND inventory LIKE '%I00000167%'")->AsInt64(), 1);
    // Closes the connection while the folder still exists; folder_ is destroyed after the test.
    Database::Reset();
}

// Adds the driver's name to each test's name, so a failure shows which database it happened on.
INSTANTIATE_TEST_SUITE_P(Drivers, WorkshopRoad, ::testing::Values(Driver::SQLite, Driver::PostgreSQL),
                         [](const auto& i) { return e2e::DriverName(i.param); });

}  // namespace
