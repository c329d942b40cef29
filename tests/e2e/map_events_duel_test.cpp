// The duel arena with real processes on "rizador": two players walk to the arena's duel master,
// make and join a 1-vs-1 duel with a bet of 60,000,000 in the duel panel, fight it out, and the
// winner collects its coin row of 120,000,000 in the auction house.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "events/map_events/map_event_panels.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/input/input.h"
#include "platform/sql/test_database.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/map_events_support.h"
#include "tests/e2e/play_client.h"
#include "trade/auction_panels.h"
#include "world/npcs/npc_behaviour.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

// Runs three duels against a real map server process, while the game clients and the UI live in
// this test process and advance only when the test pumps them. So each step sends a command or
// taps a widget, then pumps until the players' synced fields or the panel show the answer. One
// duel panel serves both players in turn, and Utils::ClientLocalPlayerHook decides for whom it
// acts, so the hook is switched before the panel is used. Final balances and rows are read from
// the database after the server has exited.
constexpr std::chrono::seconds kWait{30};
constexpr uint64_t kDuelMaster = 33001;
constexpr int64_t kBet = 60000000;

// Holds one player's connection and a plain pointer to its Player, which the seat does not own.
// Read me only while c is alive: the tests take what they need from it before they reset c.
struct Seat {
    std::unique_ptr<ClientConnection> c;
    Player* me = nullptr;
};

// Drops the height, so a point written with y 0, such as the arena entrance, compares correctly
// with a player standing on uneven ground.
float Flat(Vector3 a, Vector3 b) { return Vector3::Distance({a.x, 0, a.z}, {b.x, 0, b.z}); }
// The condition is never true, so the full time passes. Unlike a plain sleep, it keeps the clients
// in this process running meanwhile.
void Wait(std::chrono::milliseconds d) { e2e::PumpUntil([] { return false; }, d); }
// A wrong path throws with its name, so the test fails at the missing widget and not on a null
// pointer.
SceneObject& Child(SceneObject& root, const std::string& path) {
    Transform* t = root.transform().Find(path);
    if (!t) throw std::runtime_error("no widget " + path);
    return t->sceneObject();
}

class MapEventsDuel : public play::DriverTest {
protected:
    // A skip raised in the base SetUp ends only that function, so it has to be checked here before
    // the work folder is prepared.
    void SetUp() override {
        play::DriverTest::SetUp();
        if (!IsSkipped()) play::GameMaster::Prepare(*folder_);
    }
    // The hook's lambdas capture a test's local seats by reference. Those are gone once the test
    // body ends, so the hook is cleared before anything else is torn down.
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        play::DriverTest::TearDown();
    }
    // The password must match the "pw " plus account form given to CreateAccount. The map scene is
    // loaded before the character enters it. Callers check me for null, which means the entry
    // failed.
    Seat Enter(const std::string& account, const std::string& name, uint16_t port) {
        Seat s;
        s.c = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*s.c, "rizador");
        s.me = play::EnterWorld(*s.c, name, 2, 1);
        return s;
    }
    // Opens the database for one query and closes it again, so it can also poll while the server
    // is running. No row and a NULL both come back as 0.
    int64_t Scalar(const std::string& q) {
        folder_->OpenDatabase();
        auto v = Database::ExecuteScalar(q);
        int64_t out = v && !v->IsNull() ? v->AsInt64() : 0;
        Database::Reset();
        return out;
    }
    // Walks up to the duel master and targets it.
    void ToDuelMaster(Seat& s, Vector3 offset) { ASSERT_TRUE(map_events::ToNpc(*s.c, *s.me, kDuelMaster, offset)); }
};

TEST_P(MapEventsDuel, ASingleDuelWithABetMadeInThePanelAndCollectedInTheAuctionHouse) {
    for (const char* a : {"alfa", "beta"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    e2e::GameProcess server;
    // Channel 0 holds the auction house.
    const uint16_t port = e2e::StartServer(server, *folder_, "rizador", 0);
    ASSERT_NE(port, 0) << server.output();

    play::GameMaster gm;
    ASSERT_TRUE(gm.Enter(port)) << server.output();
    Seat a = Enter("alfa", "Arda", port);
    ASSERT_NE(a.me, nullptr) << server.output();
    Seat b = Enter("beta", "Bora", port);
    ASSERT_NE(b.me, nullptr) << server.output();
    gm.Gm("givemoney Arda 70000000");
    gm.Gm("givemoney Bora 60000000");
    // Compares with >= because a new character may already own some gold. The exact balances are
    // noted just below, before any bet, and all later sums are relative to them.
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a.me) >= 70000000 && play::Gold(*b.me) >= 60000000; }, kWait))
        << server.output();
    const int64_t goldA = play::Gold(*a.me), goldB = play::Gold(*b.me);
    Wait(5500ms);  // the speed check counts walks once the player is set up
    // The two offsets differ in z, so the players stand at separate spots beside the same NPC.
    ToDuelMaster(a, {1.5f, 0, 0});
    ToDuelMaster(b, {1.5f, 0, 1.5f});

    SceneObject& canvas = play::MakeCanvas();
    ArenaDuelManager& duel = ArenaDuelManager::Create(canvas.transform());
    // Arda makes a single duel with the bet.
    Utils::ClientLocalPlayerHook() = [&] { return a.me; };
    duel.Show();
    play::Tap(Child(duel.sceneObject(), "panel/Create1v1"));
    EXPECT_EQ(duel.vsType->text(), "1v1 Duel");
    EXPECT_FALSE(duel.bet->interactable()) << "the bet waits for its toggle";
    play::Tap(duel.isBet->sceneObject());
    ASSERT_TRUE(duel.bet->interactable());
    play::TypeInto(*duel.bet, std::to_string(kBet));
    play::Tap(Child(duel.sceneObject(), "createRoom/CreateDuel"));
    // The passcode box turning active is the sign that the room exists; its text is not read
    // before that.
    ASSERT_TRUE(e2e::PumpUntil([&] { return duel.passcodeGO->activeInHierarchy(); }, kWait)) << server.output();
    // Kept as a copy, because the same panel is about to be used for Bora.
    const std::string passcode = duel.PassCodeText->text();
    ASSERT_EQ(passcode.size(), 4u);

    // Bora looks the room up, sees the bet and pays it.
    Utils::ClientLocalPlayerHook() = [&] { return b.me; };
    // Arda's turn left this box open on the shared panel.
    duel.passcodeGO->SetActive(false);
    duel.Show();
    play::Tap(Child(duel.sceneObject(), "panel/EnterDuelShow"));
    play::TypeInto(*duel.PassCodeIF, passcode);
    play::Tap(Child(duel.sceneObject(), "EnterRoom/GetDuel"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return duel.duelAmont->activeInHierarchy(); }, kWait)) << server.output();
    // Looks for the digits inside the label, so other words may surround them, but the amount must
    // be written without separators.
    EXPECT_NE(duel.duelPriceText->text().find(std::to_string(kBet)), std::string::npos) << duel.duelPriceText->text();
    play::Tap(Child(duel.sceneObject(), "duelAmont/EnterDuel"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return !duel.EnterRoom->activeInHierarchy() && !duel.duelAmont->activeInHierarchy(); }, kWait))
        << server.output();
    // Exact equality shows that each side paid the stake once and nothing more.
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a.me) == goldA - kBet && play::Gold(*b.me) == goldB - kBet; }, kWait))
        << server.output();
    // Both clients learn the two sides.
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.me->inVsEvent && a.me->VsEventTeam == 1 && b.me->VsEventTeam == 2; }, kWait))
        << server.output();

    // The fight starts 13 s after the join; Arda's attacks land only then.
    Player* boraOnA = play::OtherOnClient(*a.c, "Bora");
    // Bora exists twice here: boraOnA is the copy on Arda's client and serves as the target, while
    // b.me is Bora's own player, whose health tells when the fight is over.
    ASSERT_NE(boraOnA, nullptr);
    const int32_t boraFull = b.me->health();
    int normal = play::SkillIndex(*a.me, "mage_normal_attack");
    ASSERT_GE(normal, 0);
    // The 120 s limit has to cover the countdown before the fight as well as the fight itself.
    ASSERT_TRUE(play::Attack(*a.me, *boraOnA->GetComponent<NetworkIdentity>(), normal, [&] { return b.me->health() == 0; }, 120s))
        << server.output();
    EXPECT_LT(b.me->health(), boraFull);
    // The winner's account holds the coin row; both are moved back to the entrance 5 s later.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        // The pot is paid whole: 2 x 60,000,000 = 120,000,000.
        return Scalar("SELECT count(*) FROM TRADING_SHACK WHERE itemName='REVENUE' AND price=120000000") == 1;
    }, kWait)) << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !a.me->inVsEvent && a.me->VsEventTeam == -1; }, kWait));

    // Arda collects it in the auction house.
    Utils::ClientLocalPlayerHook() = [&] { return a.me; };
    duel.sceneObject().SetActive(false);
    TradingShackUI& shack = TradingShackUI::Create(canvas.transform());
    Wait(400ms);
    // The rows are fetched from the server, so the list is awaited after the tap.
    play::Tap(*Scene::Find("RefreshMyListings"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return shack.myRows.size() == 1; }, kWait)) << server.output();
    play::Tap(shack.myRows[0]->buyButton->sceneObject());
    // With exactly 70,000,000 at the start, Arda has 10,000,000 after the bet and 130,000,000
    // after collecting, which is goldA + kBet.
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a.me) == goldA + kBet; }, kWait)) << server.output();

    server.Signal(SIGTERM);
    // Waits for a clean exit first, so the log and the stored rows checked below include what the
    // shutdown wrote.
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
    EXPECT_EQ(server.output().find("Hata ile"), std::string::npos) << server.output();
    gm.Leave();
    a.c.reset();
    b.c.reset();
    EXPECT_EQ(Scalar("SELECT gold FROM characters_new WHERE name='Arda'"), goldA + kBet);
    EXPECT_EQ(Scalar("SELECT gold FROM characters_new WHERE name='Bora'"), goldB - kBet);
    // Collecting the coins must also remove their row, otherwise they could be taken twice.
    EXPECT_EQ(Scalar("SELECT count(*) FROM TRADING_SHACK"), 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM EVENT_SETTING WHERE setting LIKE 'VS_POT_%'"), 0);
    // The log holds one stake, 60,000,000, not the whole pot.
    EXPECT_EQ(Scalar("SELECT para FROM logs WHERE yol='VS'"), kBet);
}

TEST_P(MapEventsDuel, APotLeftByAKilledServerGoesBackToBothSidesOnceAtTheNextStart) {
    for (const char* a : {"alfa", "beta"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    // Equals the gold handed out below, so a player who owned nothing before stands at exactly 0
    // once the stake is paid.
    constexpr int64_t kStake = 1000000;
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_, "rizador", 0);
    ASSERT_NE(port, 0) << server.output();
    play::GameMaster gm;
    ASSERT_TRUE(gm.Enter(port)) << server.output();
    Seat a = Enter("alfa", "Arda", port);
    Seat b = Enter("beta", "Bora", port);
    ASSERT_TRUE(a.me && b.me) << server.output();
    gm.Gm("givemoney Arda 1000000");
    gm.Gm("givemoney Bora 1000000");
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a.me) >= kStake && play::Gold(*b.me) >= kStake; }, kWait));
    Wait(5500ms);
    ToDuelMaster(a, {1.5f, 0, 0});
    ToDuelMaster(b, {1.5f, 0, 1.5f});
    SceneObject& canvas = play::MakeCanvas();
    // Commands are sent directly in this test. The panel is needed only to receive the passcode,
    // so it must exist before the duel is created.
    ArenaDuelManager& duel = ArenaDuelManager::Create(canvas.transform());
    PlayerCalls::SendCommand(*a.me, PlayerComp::PlayerScripts, "CmdCreateDuel", int32_t{0}, kStake);
    ASSERT_TRUE(e2e::PumpUntil([&] { return duel.passcodeGO->activeInHierarchy(); }, kWait)) << server.output();
    const int32_t pass = std::stoi(duel.PassCodeText->text());
    PlayerCalls::SendCommand(*b.me, PlayerComp::PlayerScripts, "CmdEnterDuel", pass);
    ASSERT_TRUE(e2e::PumpUntil([&] { return b.me->inVsEvent && play::Gold(*b.me) == 0; }, kWait)) << server.output();

    // The map server dies with both bets in the pot; its next start pays each side back once.
    server.Signal(SIGKILL);
    server.Wait(30s);
    gm.Leave();
    a.c.reset();
    b.c.reset();
    // One pot row stands for both stakes.
    EXPECT_EQ(Scalar("SELECT count(*) FROM EVENT_SETTING WHERE setting LIKE 'VS_POT_%'"), 1);
    // The first start pays the stakes back and removes the pot row; the second must find nothing
    // to pay. A repeated refund would make the counts below 2 instead of 1.
    for (int run = 0; run < 2; ++run) {
        e2e::GameProcess again;
        port = e2e::StartServer(again, *folder_, "rizador", 0);
        ASSERT_NE(port, 0) << again.output();
        again.Signal(SIGTERM);
        ASSERT_EQ(again.Wait(30s), 0) << again.output();
    }
    // The refund arrives as a coin row under the account name, not as gold on the character.
    EXPECT_EQ(Scalar("SELECT count(*) FROM TRADING_SHACK WHERE itemName='REVENUE' AND price=1000000 AND owner='alfa'"), 1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM TRADING_SHACK WHERE itemName='REVENUE' AND price=1000000 AND owner='beta'"), 1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM EVENT_SETTING WHERE setting LIKE 'VS_POT_%'"), 0);
}

TEST_P(MapEventsDuel, APartyDuelOfThreeAgainstThreeIsWonAfterThreeDeaths) {
    const std::vector<std::string> red{"Rana", "Rifa", "Ruya"}, blue{"Banu", "Beril", "Burcu"};
    for (const auto* side : {&red, &blue})
        for (const std::string& n : *side) ASSERT_EQ(e2e::CreateAccount(*folder_, "acc" + n, "pw acc" + n), 0);
    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, *folder_, "rizador", 0);
    ASSERT_NE(port, 0) << server.output();
    std::map<std::string, Seat> seats;
    for (const auto* side : {&red, &blue})
        for (const std::string& n : *side) {
            seats[n] = Enter("acc" + n, n, port);
            ASSERT_NE(seats[n].me, nullptr) << server.output();
        }
    // Each side's first player leads its party; a leader's invitations go 3 s apart.
    Wait(5500ms);
    // The party grows by one each pass: after i = 1 it has 2 members, after i = 2 it has 3. Only a
    // leader's second invitation needs the pause, as the other side has its own leader.
    for (const auto* side : {&red, &blue})
        for (size_t i = 1; i < side->size(); ++i) {
            if (i > 1) Wait(3200ms);
            Player& lead = *seats[side->front()].me;
            Player& member = *seats[(*side)[i]].me;
            lead.SendCommand(play::PlayerCall("CmdPartyInvite"), "CmdPartyInvite", (*side)[i]);
            // The member must have received the invitation before it can accept it.
            ASSERT_TRUE(e2e::PumpUntil([&] { return member.partyInviteFrom.Get() == side->front(); }, kWait)) << server.output();
            member.SendCommand(play::PlayerCall("CmdPartyInviteAccept"), "CmdPartyInviteAccept");
            ASSERT_TRUE(e2e::PumpUntil([&] { return member.PartyMembers().size() == i + 1; }, kWait)) << server.output();
        }
    ToDuelMaster(seats[red[0]], {1.5f, 0, 0});
    ToDuelMaster(seats[blue[0]], {1.5f, 0, 1.5f});
    SceneObject& canvas = play::MakeCanvas();
    ArenaDuelManager& duel = ArenaDuelManager::Create(canvas.transform());
    // The first argument picks the kind of duel: 1 for parties here, 0 for the single duel above.
    // The second is the bet.
    PlayerCalls::SendCommand(*seats[red[0]].me, PlayerComp::PlayerScripts, "CmdCreateDuel", int32_t{1}, int64_t{0});
    ASSERT_TRUE(e2e::PumpUntil([&] { return duel.passcodeGO->activeInHierarchy(); }, kWait)) << server.output();
    // This concerns blue's leader, who invited last. Red's leader could create the room without a
    // pause, since blue's invitations came in between.
    Wait(3500ms);  // the leader's last invitation holds its risky-action wait
    PlayerCalls::SendCommand(*seats[blue[0]].me, PlayerComp::PlayerScripts, "CmdGetDuel", std::stoi(duel.PassCodeText->text()));
    // Without a bet the room is joined at once; every member of both parties is taken in.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        for (const auto* side : {&red, &blue})
            for (const std::string& n : *side)
                if (!seats[n].me->inVsEvent) return false;
        return true;
    }, kWait)) << [&] {
        // Built only when the wait fails: it prints name:in duel/team/party size for each player,
        // then the panel's error text.
        std::string t;
        for (auto& [n, seat] : seats)
            t += n + ":" + std::to_string(seat.me->inVsEvent) + "/" + std::to_string(seat.me->VsEventTeam) + "/" +
                 std::to_string(seat.me->PartyMembers().size()) + " ";
        return t + duel.HataText->text();
    }() << server.output();

    Seat& attacker = seats[red[0]];
    const int normal = play::SkillIndex(*attacker.me, "mage_normal_attack");
    ASSERT_GE(normal, 0);
    const Vector3 entrance{114, 0, 81};
    for (size_t i = 0; i < blue.size(); ++i) {
        Player* victim = seats[blue[i]].me;
        Player* onAttacker = nullptr;
        // The victim may not have appeared on the attacker's client yet, so its copy there is
        // awaited before it is used as a target.
        ASSERT_TRUE(e2e::PumpUntil([&] { return (onAttacker = play::OtherOnClient(*attacker.c, blue[i])) != nullptr; }, kWait));
        ASSERT_TRUE(play::WalkTo(*attacker.me, [&] { return onAttacker->transform().position() + Vector3{1.5f, 0, 0}; }, 4.0f, 1.0f));
        ASSERT_TRUE(play::Attack(*attacker.me, *onAttacker->GetComponent<NetworkIdentity>(), normal,
                                 [&] { return victim->health() == 0; }, 120s))
            << blue[i] << server.output();
        // Skipped after the third death, which ends the duel. The 6 s outlast the 5 s after which
        // a finished duel sends players back, so a duel ended too early would show in the distance
        // check.
        if (i + 1 < blue.size()) {
            // A death short of the whole side: 6 s later the duel still holds everyone in the arena.
            Wait(6s);
            EXPECT_GT(Flat(attacker.me->transform().position(), entrance), 5.0f) << "after death " << i + 1;
        }
    }
    // The side is beaten: 5 s later everyone is back at the entrance and out of the duel.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return !attacker.me->inVsEvent && Flat(attacker.me->transform().position(), entrance) < 3.0f;
    }, kWait)) << server.output();
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
    EXPECT_EQ(server.output().find("Hata ile"), std::string::npos) << server.output();
}

// TEST_P bodies do not run until their suite is instantiated, so without this line the three tests
// would not be carried out.
E2E_ROAD_ON_SQLITE(MapEventsDuel);

}  // namespace
