// The PvP events with real processes on the shipped "cz" and "rizador": the PK event from its
// scheduled start to its chests, with players of both nations killing each other and the live
// ranking panel; the Arena of Glory from its scheduled start to the gift row of its finish, its
// class pick made in the events panel by pointer.
#include <gtest/gtest.h>

#include <signal.h>

#include <ctime>
#include <fstream>

#include "chat/chat.h"
#include "entities/player.h"
#include "events/event_panels.h"
#include "foundation/dil.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "net/network_reader.h"
#include "net/remote_calls.h"
#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "trade/auction_panels.h"
#include "world/travel/travel.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;
using Client = std::unique_ptr<ClientConnection>;

class PvPEventsRoad : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (IsSkipped()) return;
        e2e::AppendAdminToServerIni(*folder_);
        TravelHooks::ResetForTests();
        TravelHooks::Current().LoadScene = [](const std::string&) {};
        // The features' own bodies come back when the clients connect.
        RemoteCalls::ResetForTests();
    }
    // The map changes ordered to the clients are counted, not followed: the clients share this
    // process, and a victim with few national points is sent to zone 0 at every death.
    static int& MapChanges() {
        static int n = 0;
        return n;
    }
    static void CountMapChanges() {
        MapChanges() = 0;
        RemoteCallEntry e;
        e.id = play::PlayerCall("TargetTeleportTo");
        e.name = "TargetTeleportTo";
        e.componentType = "Player";
        e.kind = RemoteCallKind::TargetRpc;
        e.matches = [](NetworkBehaviour& b) { return dynamic_cast<Entity*>(&b) != nullptr; };
        e.invoke = [](NetworkBehaviour&, NetworkReader& r, NetworkConnection*) {
            r.ReadInt();
            ++MapChanges();
        };
        ASSERT_TRUE(RemoteCalls::Register(std::move(e)));
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        TravelHooks::ResetForTests();
        play::DriverTest::TearDown();
    }
    Player* Enter(Client& c, const std::string& account, const std::string& name, uint8_t nation, uint16_t port,
                  const std::string& zone) {
        if (!c) {
            EXPECT_EQ(e2e::CreateAccount(*folder_, account, "pw " + account), 0);
        }
        c = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*c, zone);
        return play::EnterWorld(*c, name, 2, nation);  // mages
    }
    // The GM's line in its chat, and frames for it to leave.
    static void Gm(Player& gm, const std::string& line) {
        Chat::Of(gm)->OnSubmit("/gm " + line);
        e2e::PumpUntil([] { return false; }, 300ms);
    }
    // A timetable row a few seconds ahead, written by the GM's schedule word.
    static void ScheduleSoon(Player& gm, const std::string& code, int seconds = 3) {
        std::time_t at = std::time(nullptr) + seconds;
        std::tm t{};
        localtime_r(&at, &t);
        Gm(gm, "scheduleEvent " + code + " " + std::to_string(t.tm_sec) + " " + std::to_string(t.tm_hour) + " " +
                   std::to_string(t.tm_min) + " -1");
    }
    // That player's copy on a client.
    static NetworkIdentity* CopyOf(ClientConnection& c, const std::string& name) {
        for (auto& [netId, id] : c.client().spawned())
            if (Player* p = id->GetComponent<Player>(); p && p->entityName() == name && !id->isLocalPlayer()) return id;
        return nullptr;
    }
    // The attacker's normal attack until the victim's own client sees it dead.
    static bool Kill(Player& attacker, ClientConnection& ac, Player& victim) {
        NetworkIdentity* target = nullptr;
        if (!e2e::PumpUntil([&] { return (target = CopyOf(ac, victim.entityName())) != nullptr; }, 15s)) return false;
        int normal = play::SkillIndex(attacker, "mage_normal_attack");
        return normal >= 0 && play::Attack(attacker, *target, normal, [&] { return victim.health() == 0; }, 90s);
    }
    // Asked again until it takes: a request before the server has the death is dropped.
    static bool Respawn(Player& p) {
        auto last = std::chrono::steady_clock::time_point{};
        return e2e::PumpUntil(
            [&] {
                if (p.health() > 0 && p.state() != StateEnum::DEAD) return true;
                if (std::chrono::steady_clock::now() - last > 700ms) {
                    last = std::chrono::steady_clock::now();
                    p.SendCommand(play::PlayerCall("CmdRespawn"), "CmdRespawn");
                }
                return false;
            },
            15s);
    }
    static std::int32_t Count(Player& p, const std::string& item) {
        std::int32_t n = 0;
        for (const ItemSlot& s : p.onlyOwnerSync->inventory)
            if (s.amount > 0 && s.item.name() == item) n += s.amount;
        return n;
    }
    static void Click(SceneObject& o) {
        Input::SetMousePosition(o.GetComponent<RectTransform>()->screenPosition());
        Input::PressMouseButton(0);
        e2e::PumpUntil([] { return false; }, 40ms);
        Input::ReleaseMouseButton(0);
        e2e::PumpUntil([] { return false; }, 40ms);
    }
    static SceneObject& Canvas() {
        return Scene::CreateFromJson({{"name", "Canvas"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}}});
    }
    // This process as a fresh client (the scene of one map at a time).
    static void ResetClient() {
        Engine::ResetForTests();
        e2e::PrepareClientProcess();
    }
    sql::Rows Rows(const std::string& text) {
        folder_->OpenDatabase();
        sql::Rows r = Database::ExecuteReader(text);
        Database::Reset();
        return r;
    }
};

TEST_P(PvPEventsRoad, PkEventFromItsTimetableRowToItsChests) {
    CountMapChanges();
    e2e::GameProcess server;
    ASSERT_EQ(e2e::CreateAccount(*folder_, "boss", "pw boss"), 0);
    uint16_t port = e2e::StartServer(server, *folder_, "cz");
    ASSERT_NE(port, 0) << server.output();
    Client cAdmin, cAyla, cBorg, cCem;
    cAdmin = play::Connect("boss", "pw boss", port);
    play::LoadMapScene(*cAdmin, "cz");
    Player* admin = play::EnterWorld(*cAdmin, "Admin", 2, 1);
    ASSERT_NE(admin, nullptr) << server.output();
    Player* ayla = Enter(cAyla, "elfa", "Ayla", 1, port, "cz");
    Player* borg = Enter(cBorg, "orku", "Borg", 2, port, "cz");
    Player* cem = Enter(cCem, "orkb", "Cem", 2, port, "cz");
    ASSERT_TRUE(ayla && borg && cem) << server.output();
    Chat::Of(*admin)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << server.output();

    Gm(*admin, "givelevel Ayla 60");
    ASSERT_TRUE(e2e::PumpUntil([&] { return ayla->level.Get() == 60; })) << server.output();
    ScheduleSoon(*admin, "StartPKEvent");
    ASSERT_TRUE(server.WaitFor("event StartPKEvent starts", 20s)) << server.output();

    // Both nations kill: Ayla kills Borg, then Borg and Cem each kill the game master.
    for (const char* who : {"Ayla", "Borg", "Cem"}) Gm(*admin, std::string("summon ") + who);
    ASSERT_TRUE(Kill(*ayla, *cAyla, *borg)) << server.output();
    ASSERT_TRUE(Respawn(*borg)) << server.output();
    Gm(*admin, "givelevel Borg 60");
    Gm(*admin, "givelevel Cem 60");
    Gm(*admin, "summon Borg");
    ASSERT_TRUE(Kill(*borg, *cBorg, *admin)) << server.output();
    ASSERT_TRUE(Respawn(*admin)) << server.output();
    Gm(*admin, "summon Cem");
    ASSERT_TRUE(Kill(*cem, *cCem, *admin)) << server.output();
    ASSERT_TRUE(Respawn(*admin)) << server.output();
    cCem.reset();  // Cem leaves before the end
    e2e::PumpUntil([] { return false; }, 1500ms);

    // Ayla's live ranking: her nation's side, and the other with Borg online and Cem gone.
    Utils::ClientLocalPlayerHook() = [ayla] { return ayla; };
    LiveRanking& ranking = LiveRanking::Create(Canvas().transform());
    ranking.sceneObject().SetActive(true);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !ranking.loading->activeSelf(); }, 10s)) << server.output();
    auto row = [](SceneObject* side, size_t i) -> SceneObject& { return side->transform().children()[i]->sceneObject(); };
    auto text = [](SceneObject& r, const char* c) { return r.transform().Find(c)->sceneObject().GetComponent<UIText>()->text(); };
    auto online = [](SceneObject& r) {
        return r.transform().Find("Online")->sceneObject().GetComponent<Image>()->color().g == 1.0f;
    };
    EXPECT_EQ(text(row(ranking.ElvenContent, 0), "Name"), "Ayla");
    EXPECT_TRUE(online(row(ranking.ElvenContent, 0)));
    EXPECT_EQ(text(row(ranking.OrcContent, 0), "Name"), "Borg") << "credited first at equal points";
    EXPECT_TRUE(online(row(ranking.OrcContent, 0)));
    EXPECT_EQ(text(row(ranking.OrcContent, 1), "Name"), "Cem");
    EXPECT_FALSE(online(row(ranking.OrcContent, 1))) << "offline, still listed";
    EXPECT_EQ(text(row(ranking.OrcContent, 1), "Level"), "60");
    EXPECT_FALSE(row(ranking.OrcContent, 2).transform().Find("Name")->sceneObject().activeSelf());

    // The end: the first online player of each nation gets a green chest and five red ones.
    ScheduleSoon(*admin, "StopPKEvent");
    ASSERT_TRUE(server.WaitFor("PK event ranking", 20s)) << server.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return Count(*ayla, "crack_redchest") == 5 && Count(*borg, "crack_redchest") == 5; }, 10s))
        << server.output();
    EXPECT_EQ(Count(*ayla, "crack_greenChest"), 1);
    EXPECT_EQ(Count(*borg, "crack_greenChest"), 1);
    EXPECT_EQ(Count(*admin, "crack_redchest"), 0) << "no points, no chest";

    // The chests are stored with their characters.
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
    cAdmin.reset();
    cAyla.reset();
    cBorg.reset();
    sql::Rows inv = Rows("SELECT name, inventory FROM characters_new WHERE name IN ('Ayla', 'Borg', 'Cem') ORDER BY name");
    ASSERT_EQ(inv.size(), 3u);
    EXPECT_NE(inv[0].at(1).AsText().find("I00000091"), std::string::npos) << inv[0].at(1).AsText();
    EXPECT_NE(inv[1].at(1).AsText().find("I00000093"), std::string::npos);
    EXPECT_EQ(inv[2].at(1).AsText().find("I00000093"), std::string::npos) << "Cem had left";
}

TEST_P(PvPEventsRoad, ArenaOfGloryFromItsStartRowToTheGiftOfItsFinish) {
    e2e::GameProcess cz, riz;
    ASSERT_EQ(e2e::CreateAccount(*folder_, "boss", "pw boss"), 0);
    uint16_t czPort = e2e::StartServer(cz, *folder_, "cz");
    ASSERT_NE(czPort, 0) << cz.output();
    uint16_t rizPort = e2e::StartServer(riz, *folder_, "rizador");
    ASSERT_NE(rizPort, 0) << riz.output();
    // The game master's rank is stored with its character before the arena.
    Client cAdmin, cPia, cVex;
    cAdmin = play::Connect("boss", "pw boss", czPort);
    play::LoadMapScene(*cAdmin, "cz");
    Player* admin = play::EnterWorld(*cAdmin, "Admin", 2, 1);
    ASSERT_NE(admin, nullptr) << cz.output();
    Chat::Of(*admin)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << cz.output();
    Player* pia = Enter(cPia, "piaacc", "Pia", 1, czPort, "cz");
    ASSERT_NE(pia, nullptr) << cz.output();

    // The game master schedules the start: ordinary players are thrown off "cz", it stays.
    ScheduleSoon(*admin, "StartArenaOfGlory", 4);
    ASSERT_TRUE(cz.WaitFor("event StartArenaOfGlory starts", 20s)) << cz.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return !cPia->connected(); }, 10s)) << cz.output();
    EXPECT_TRUE(cAdmin->connected());
    cAdmin.reset();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Rows("SELECT autory FROM characters_new WHERE name='Admin'").at(0).at(0).AsInt32() == 2; }, 10s));
    cPia.reset();
    ResetClient();

    // A player on "rizador" finds the arena in the events panel and picks a class by pointer.
    ASSERT_EQ(e2e::CreateAccount(*folder_, "vexacc", "pw vexacc"), 0);
    cVex = play::Connect("vexacc", "pw vexacc", rizPort);
    play::LoadMapScene(*cVex, "rizador");
    EventsManagerUI& panel = EventsManagerUI::Create(Canvas().transform());
    Player* vex = play::EnterWorld(*cVex, "Vex", 2, 2);
    ASSERT_NE(vex, nullptr) << riz.output();
    Utils::ClientLocalPlayerHook() = [vex] { return vex; };
    ASSERT_TRUE(e2e::PumpUntil([&] { return panel.EventsShowButton->activeSelf(); }, 10s)) << "the game start shows it";
    Click(*panel.EventsShowButton);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !panel.ListParent->transform().children().empty() && !panel.loading->activeSelf(); }, 10s))
        << riz.output();
    SceneObject* arena = nullptr;
    for (Transform* t : panel.ListParent->transform().children())
        if (t->sceneObject().GetComponent<EventsListButtonUI>()->eventCode == "GLORY_ARENA") arena = &t->sceneObject();
    ASSERT_NE(arena, nullptr);
    Click(*arena);
    ASSERT_TRUE(e2e::PumpUntil([&] { return panel.EventInfoPanel->activeSelf() && !panel.loading->activeSelf(); }, 10s));
    EXPECT_EQ(panel.EventName->text(), Dil::Get("event_glory_arena"));
    EXPECT_EQ(panel.EventDescrip->text(), Dil::Get("event_glory_arena_desc"));
    EXPECT_EQ(panel.EventMap->text(), Dil::Get("map_cz"));
    Click(*panel.GoToEventButton);
    ASSERT_TRUE(panel.AoGPanel->activeSelf());
    Click(panel.AoGPanel->transform().Find("Mage")->sceneObject());
    // Registered, and sent to zone 1: the client leaves for "cz".
    ASSERT_TRUE(e2e::PumpUntil([&] { return EncryptedPrefs::GetInt("zone") == 1 && !cVex->connected(); }, 10s))
        << riz.output();
    cVex.reset();
    Utils::ClientLocalPlayerHook() = nullptr;
    ResetClient();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Rows("SELECT online FROM characters_new WHERE name='Vex'").at(0).at(0).ToText().empty(); }, 10s));

    // On "cz" the registration gives the stock arena character; the game master comes too.
    RemoteCalls::ResetForTests();
    CountMapChanges();
    cVex = play::Connect("vexacc", "pw vexacc", czPort);
    play::LoadMapScene(*cVex, "cz");
    ASSERT_TRUE(play::EnterLobby(*cVex, 2)) << cz.output();
    vex = play::SelectCharacter(*cVex, "Vex", 2);
    ASSERT_NE(vex, nullptr) << cz.output();
    cAdmin = play::Connect("boss", "pw boss", czPort);
    ASSERT_TRUE(play::EnterLobby(*cAdmin, 1)) << cz.output();
    admin = play::SelectCharacter(*cAdmin, "Admin", 1);
    ASSERT_NE(admin, nullptr) << cz.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return vex->isInGloryArena && play::Gold(*vex) == 50000000; }, 10s)) << cz.output();
    EXPECT_GE(play::SkillIndex(*vex, "mage_normal_attack"), 0) << "the Mage picked";

    // Its trade request goes nowhere: the game master is asked nothing.
    Gm(*admin, "summon Vex");
    NetworkIdentity* gmCopy = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (gmCopy = CopyOf(*cVex, "Admin")) != nullptr; }, 15s));
    vex->SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", gmCopy);
    e2e::PumpUntil([] { return false; }, 500ms);
    vex->SendCommand(play::PlayerCall("CmdTradeRequestSend"), "CmdTradeRequestSend");
    e2e::PumpUntil([] { return false; }, 1500ms);
    EXPECT_EQ(admin->tradeRequestFrom.Get(), "");
    EXPECT_EQ(play::Gold(*vex), 50000000);

    // The stock character fights: it kills the (human) game master and ranks first of its nation.
    ASSERT_TRUE(Kill(*vex, *cVex, *admin)) << cz.output();
    ASSERT_TRUE(Respawn(*admin));
    ScheduleSoon(*admin, "FinishArenaOfGlory", 4);
    ASSERT_TRUE(cz.WaitFor("event FinishArenaOfGlory starts", 20s)) << cz.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return !cVex->connected(); }, 10s)) << "thrown off at the end";
    EXPECT_TRUE(cAdmin->connected()) << "a game master stays";
    sql::Rows gifts = Rows("SELECT owner, ownerName, item, price FROM TRADING_SHACK WHERE itemName = 'GIFT'");
    ASSERT_EQ(gifts.size(), 1u) << cz.output();
    EXPECT_EQ(gifts[0].at(0).AsText(), "vexacc");
    EXPECT_EQ(gifts[0].at(1).AsText(), "Vex");
    EXPECT_EQ(gifts[0].at(2).AsText().substr(0, 9), "I00000091") << "the green chest of place 0";
    EXPECT_EQ(gifts[0].at(3).AsInt64(), 0);
    EXPECT_EQ(Rows("SELECT isActive FROM EVENT_STATUS WHERE event = 'GLORY_ARENA'").at(0).at(0).AsInt32(), 0);
    // The stock character was never stored over the player's own.
    const int64_t goldOwn = Rows("SELECT gold FROM characters_new WHERE name = 'Vex'").at(0).at(0).AsInt64();
    EXPECT_LT(goldOwn, 50000000);
    cVex.reset();
    cAdmin.reset();

    // The gift waits at the auction house, which opens on channel 0: Vex collects it there.
    e2e::GameProcess market;
    const uint16_t marketPort = e2e::StartServer(market, *folder_, "rizador", 0);
    ASSERT_NE(marketPort, 0) << market.output();
    ResetClient();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Rows("SELECT online FROM characters_new WHERE name='Vex'").at(0).at(0).ToText().empty(); }, 20s));
    cVex = play::Connect("vexacc", "pw vexacc", marketPort);
    play::LoadMapScene(*cVex, "rizador");
    ASSERT_TRUE(play::EnterLobby(*cVex, 2)) << market.output();
    vex = play::SelectCharacter(*cVex, "Vex", 2);
    ASSERT_NE(vex, nullptr) << market.output();
    EXPECT_FALSE(vex->isInGloryArena);
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*vex) == goldOwn; })) << "its own character again";
    auto chests = [&] {
        int32_t n = 0;
        for (const ItemSlot& s : vex->onlyOwnerSync->inventory)
            if (s.amount > 0 && s.item.data().ItemID == "I00000091") n += s.amount;
        return n;
    };
    const int32_t had = chests();
    Utils::ClientLocalPlayerHook() = [vex] { return vex; };
    TradingShackUI& shack = TradingShackUI::Create(Canvas().transform());
    e2e::PumpUntil([] { return false; }, 400ms);
    // Asked again until it answers: a request in the first moments after entering goes unanswered.
    auto asked = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(e2e::PumpUntil([&] {
        if (std::chrono::steady_clock::now() - asked > 3s) {
            asked = std::chrono::steady_clock::now();
            Click(*Scene::Find("RefreshMyListings"));
        }
        return shack.myRows.size() == 1;
    }, 30s)) << market.output();
    EXPECT_EQ(shack.myRows[0]->itemOwner->text(), Dil::Get("gift_from_gm"));
    Click(shack.myRows[0]->buyButton->sceneObject());
    ASSERT_TRUE(e2e::PumpUntil([&] { return chests() == had + 1 && shack.myRows.empty(); }, 10s)) << market.output();
    EXPECT_EQ(shack.responseText->text(), Dil::Get("you_succesfully_take_your_item"));
    EXPECT_TRUE(Rows("SELECT id FROM TRADING_SHACK WHERE itemName = 'GIFT'").empty());
    EXPECT_EQ(Rows("SELECT count(*) FROM logs WHERE yol = 'GIFT FROM TS' AND kim = 'vexacc'").at(0).at(0).AsInt64(), 1);
    cVex.reset();
    market.Signal(SIGTERM);
    EXPECT_EQ(market.Wait(30s), 0) << market.output();
}

E2E_ROAD_ON_SQLITE(PvPEventsRoad);

}  // namespace
