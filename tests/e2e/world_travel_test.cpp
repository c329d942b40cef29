// Travel with real processes: map servers for "rizador" (channel 1) and "cz" (channel 0) on one
// database. A client targets the gate keeper, picks gates in the gate panel by pointer events,
// is refused by the PvP rules with popups, warps inside the map, returns to town, crosses to
// "cz" (pays, reconnects, spawns there) and is still there after a restart of that server.
#include <gtest/gtest.h>

#include "entities/player.h"
#include "network_manager/login_road_calls.h"
#include "network_manager/remote_call_table.h"
#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/sql/test_database.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "server/db/database.h"
#include "server/db/shared_bus.h"
#include "tests/e2e/clan_steps.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/play_client.h"
#include "world/npcs/npc_behaviour.h"
#include "world/travel/travel.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr uint64_t kGateKeeperSceneId = 20001;
constexpr int32_t kPvpGate = 0, kHillsGate = 4;

NetworkIdentity* SceneObjectOnClient(ClientConnection& c, uint64_t sceneId) {
    for (auto& [netId, id] : c.client().spawned())
        if (id->sceneId == sceneId) return id;
    return nullptr;
}

// A press and release at the middle of the widget, a frame each.
void Click(SceneObject& widget) {
    ScreenRect r = widget.GetComponent<RectTransform>()->screenRect();
    Input::SetMousePosition({r.x + r.width / 2, r.y + r.height / 2});
    Input::PressMouseButton(0);
    FrameLoop::RunFrame();
    Input::ReleaseMouseButton(0);
    FrameLoop::RunFrame();
}

struct Row {
    int32_t zone = -1;
    int64_t gold = -1;
    std::string online;
};

Row ReadRow(const e2e::WorkFolder& folder, const std::string& name) {
    folder.OpenDatabase();
    Row row;
    auto rows = Database::ExecuteReader("SELECT zone, gold, online FROM characters_new WHERE name=@name",
                                        {{"@name", name}});
    if (!rows.empty()) {
        row.zone = rows[0][0].AsInt32();
        row.gold = rows[0][1].AsInt64();
        row.online = rows[0][2].ToText();
    }
    Database::Reset();
    return row;
}

class WorldTravel : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        PrepareClient();
        play::GameMaster::Prepare(*folder_);
    }
    // The client process as it starts: its preferences, input, popups and scene loads.
    void PrepareClient() {
        e2e::PrepareClientProcess();
        Input::ResetForTests();
        Screen::ResetForTests();
        LoginRoadClientHooks::ShowPopup() = [this](const std::string& key) { popups_.push_back(key); };
        TravelHooks::ResetForTests();
        TravelHooks::Current().LoadScene = [this](const std::string& s) { loaded_.push_back(s); };
    }
    void TearDown() override {
        LoginRoadClientHooks::ShowPopup() = nullptr;
        TravelHooks::ResetForTests();
        Database::Reset();
        Engine::ResetForTests();
    }
    // Writes a shared preference of the rizador server (its own store, channel 1).
    // A key on the map server's bus (its local store sits in its preference file).
    void ServerPref(const std::string& key, int value) {
        const std::filesystem::path own = Prefs::Path();
        Prefs::UseFile(folder_->prefsFile() + ".1");
        SharedBus::ResetForTests();
        if (value < 0) SharedBus::Current().Delete(key);
        else SharedBus::Current().WriteInt(key, value);
        SharedBus::ResetForTests();
        Prefs::UseFile(own);
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
    std::vector<std::string> popups_;
    std::vector<std::string> loaded_;
};

TEST_P(WorldTravel, GateKeeperPvpRulesTownAndTheCrossingToCz) {
    e2e::WorkFolder& folder = *folder_;
    ASSERT_EQ(e2e::CreateAccount(folder, "walker", "gate road"), 0);
    e2e::GameProcess riz, cz;
    uint16_t rizPort = e2e::StartServer(riz, folder, "rizador", 1);
    ASSERT_NE(rizPort, 0) << riz.output();
    uint16_t czPort = e2e::StartServer(cz, folder, "cz", 0);
    ASSERT_NE(czPort, 0) << cz.output();

    auto c = play::Connect("walker", "gate road", rizPort);
    play::LoadMapScene(*c, "rizador");
    ASSERT_TRUE(play::EnterLobby(*c, 1)) << riz.output();
    ASSERT_NE(play::MakeCharacter(*c, "Walker", 0), 0) << riz.output();
    Player* raised = play::SelectCharacter(*c, "Walker", 1);
    ASSERT_NE(raised, nullptr) << riz.output();
    ASSERT_NO_FATAL_FAILURE(play::SetUp(*raised));

    // The operator raises Walker to level 40 and gives the money for 300 national points (three
    // purchases of 100 at 100000 each) and 30000 for the fees.
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*raised) >= 0; })) << riz.output();
    const int64_t startGold = play::Gold(*raised);
    // At the envoy, who sells them; before the operator's client joins and takes the map's
    // objects into its own view.
    ASSERT_NO_FATAL_FAILURE(play::AtNpc(*c, *raised, play::kNationEnvoySceneId, riz));
    play::GameMaster gm;
    ASSERT_TRUE(gm.Enter(rizPort)) << riz.output();
    gm.Gm("givelevel Walker 40");
    gm.Gm("givemoney Walker " + std::to_string(330000 - startGold));
    ASSERT_TRUE(e2e::PumpUntil([&] { return raised->level.Get() == 40 && play::Gold(*raised) == 330000; }))
        << play::Describe(*raised) << riz.output();
    for (int bought = 1; bought <= 3; ++bought) {
        raised->SendCommand(play::PlayerCall("CmdBuyNationalPoints"), "CmdBuyNationalPoints");
        ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*raised) == 330000 - bought * 100000; }))
            << play::Describe(*raised) << riz.output();
    }
    raised->SendCommand(play::PlayerCall("CmdSyncNationalPoints"), "CmdSyncNationalPoints");
    ASSERT_TRUE(e2e::PumpUntil([&] { return raised->nationalPoint == 300; })) << raised->nationalPoint << riz.output();
    gm.Leave();
    // Walker logs out (the gifts and points are saved) and comes back alone on this client.
    c.reset();
    ASSERT_TRUE(play::LoggedOut(folder, "Walker")) << riz.output();
    Prefs::Close();
    Engine::ResetForTests();
    PrepareClient();
    c = play::Connect("walker", "gate road", rizPort);
    play::LoadMapScene(*c, "rizador");
    Player* me = play::EnterWorld(*c, "Walker", 0, 1);
    ASSERT_NE(me, nullptr) << riz.output();
    ASSERT_NO_FATAL_FAILURE(play::SetUp(*me));
    EXPECT_EQ(me->level.Get(), 40);

    NetworkIdentity* keeperId = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (keeperId = SceneObjectOnClient(*c, kGateKeeperSceneId)) != nullptr; }))
        << riz.output();
    auto* keeper = keeperId->GetComponent<NpcBehaviour>();
    ASSERT_NE(keeper, nullptr);
    ASSERT_TRUE(play::WalkTo(*me, keeper->transform().position() + Vector3{-1.5f, 0, 0}, 4.0f, 0.3f));
    me->SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", keeperId);
    ASSERT_TRUE(e2e::PumpUntil([&] { return me->target() == keeper; })) << riz.output();

    TeleportGate* gates = Travel::Gates();
    ASSERT_NE(gates, nullptr);
    auto gold = [&] { return me->onlyOwnerSync->gold.Get(); };
    auto pick = [&](int32_t gate) {
        gates->ShowTeleport(keeper->TeleportAreas);  // what the NPC dialogue does for a gate keeper
        SceneObject* slot = Scene::Find("TeleportSlot" + std::to_string(gate));
        if (!slot) return false;
        Click(*slot);
        Click(*Scene::Find("Confirm"));
        return true;
    };

    // The gate list, the level range coloured and the fee shown.
    gates->ShowTeleport(keeper->TeleportAreas);
    EXPECT_EQ(gates->shownGates, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(gates->teleports.size(), 6u);
    EXPECT_EQ(gates->teleports[5].zoneID, 8) << "the Ancient Desert is reached from the town's gate keeper";
    Click(*Scene::Find("TeleportSlot0"));
    EXPECT_EQ(gates->simdikiTeleport, 0);
    const std::string& desc = gates->teleportDescription->text();
    EXPECT_NE(desc.find("<color=#88ed3b>"), std::string::npos) << desc;
    EXPECT_NE(desc.find("10000"), std::string::npos) << desc;
    gates->HidePanel();

    // PvP refusals arrive as popups and change nothing.
    struct Refusal {
        int pvpLimit, pvpLimitCount, czHuman;
        const char* popup;
    };
    for (Refusal r : {Refusal{1, -1, 31, "pvp_full_atm"}, Refusal{1, 5, 6, "pvp_full_atm"}}) {
        ServerPref("pvpLimit", r.pvpLimit);
        ServerPref("pvpLimitCount", r.pvpLimitCount);
        ServerPref("czHuman", r.czHuman);
        popups_.clear();
        ASSERT_TRUE(pick(kPvpGate));
        EXPECT_TRUE(e2e::PumpUntil([&] { return !popups_.empty(); }, 5s)) << riz.output();
        EXPECT_EQ(popups_, (std::vector<std::string>{r.popup}));
        EXPECT_EQ(gold(), 30000);
        EXPECT_TRUE(c->connected());
    }
    ServerPref("pvpLimit", -1);
    ServerPref("pvpLimitCount", -1);
    ServerPref("czHuman", -1);

    // A gate request away from the NPC changes nothing.
    Vector3 atKeeper = me->transform().position();
    ASSERT_TRUE(play::WalkTo(*me, atKeeper + Vector3{0, 0, 10}, 4.0f));
    me->SendCommand(play::PlayerCall("CmdTeleportTo"), "CmdTeleportTo", kPvpGate);
    e2e::PumpUntil([] { return false; }, 1500ms);
    EXPECT_EQ(gold(), 30000);
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(EncryptedPrefs::GetInt("zone"), 0);

    // A same-map gate warps to its point.
    ASSERT_TRUE(play::WalkTo(*me, atKeeper, 4.0f));
    ASSERT_TRUE(pick(kHillsGate));
    EXPECT_TRUE(e2e::PumpUntil([&] { return Vector3::Distance(me->transform().position(), {60, 0, 140}) < 1.0f; }, 5s))
        << riz.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return gold() == 29900; }, 5s));

    // The town return puts the player back within 5 units of the town.
    me->SendCommand(play::PlayerCall("CmdTown"), "CmdTown");
    EXPECT_TRUE(
        e2e::PumpUntil([&] { return Vector3::Distance(me->transform().position(), {120, 0, 80}) <= 5.5f; }, 5s))
        << riz.output();

    // Across to the PvP map: the fee is paid, the zone stored and the connection closed.
    ASSERT_TRUE(play::WalkTo(*me, atKeeper, 4.0f));
    // The town return dropped the target; the keeper comes back into this client's view first.
    ASSERT_TRUE(e2e::PumpUntil(
        [&] {
            if (me->target() == keeper) return true;
            me->SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", keeperId);
            e2e::PumpUntil([] { return false; }, 400ms);
            return me->target() == keeper;
        },
        15s));
    ASSERT_TRUE(pick(kPvpGate));
    ASSERT_TRUE(e2e::PumpUntil([&] { return EncryptedPrefs::GetInt("zone") == 1 && !c->connected(); }, 10s))
        << riz.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !loaded_.empty(); }, 6s));
    EXPECT_EQ(loaded_.front(), "mainScene");
    // The old server saved zone and fee in one row and cleared the online marker.
    Row row;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (row = ReadRow(folder, "Walker")).zone == 1 && row.online.empty(); }, 5s))
        << riz.output();
    EXPECT_EQ(row.gold, 29900 - 10000);
    c.reset();

    // The client reconnects to the server of that map and spawns there.
    Engine::ResetForTests();
    e2e::PrepareClientProcess();
    auto there = play::Connect("walker", "gate road", czPort);
    play::LoadMapScene(*there, "cz");
    Player* onCz = play::EnterWorld(*there, "Walker", 0, 1);
    ASSERT_NE(onCz, nullptr) << cz.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return onCz->onlyOwnerSync->gold.Get() == 19900; }, 5s));
    there.reset();
    e2e::PumpUntil([] { return false; }, 1s);

    // After a restart of the PvP map's server the character is still kept on it.
    cz.Signal(SIGTERM);
    ASSERT_EQ(cz.Wait(30s), 0) << cz.output();
    e2e::GameProcess cz2;
    uint16_t czPort2 = e2e::StartServer(cz2, folder, "cz", 0);
    ASSERT_NE(czPort2, 0) << cz2.output();
    EXPECT_EQ(ReadRow(folder, "Walker").zone, 1);
    Engine::ResetForTests();
    e2e::PrepareClientProcess();
    auto again = play::Connect("walker", "gate road", czPort2);
    play::LoadMapScene(*again, "cz");
    Player* back = play::EnterWorld(*again, "Walker", 0, 1);
    ASSERT_NE(back, nullptr) << cz2.output();
    EXPECT_EQ(back->level.Get(), 40);
}

E2E_ROAD_ON_SQLITE(WorldTravel);

}  // namespace
