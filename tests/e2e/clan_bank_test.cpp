// The clan bank with two real map servers of "rizador" on one database: a player founds a clan
// at the clan NPC and takes a member in; after reconnecting, the master drags a ring into the
// clan bank through the panel on channel 1; the member, on channel 2, opens the clan bank and
// finds it there.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "items/bank.h"
#include "items/bank_panel.h"
#include "items/drag_routing.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/sql/test_database.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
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
constexpr uint64_t kClanNpcSceneId = 20062;

class ClanBankRoad : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (!IsSkipped()) e2e::AppendAdminToServerIni(*folder_);
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        play::DriverTest::TearDown();
    }
    Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name, uint16_t port) {
        return play::Enter(c, account, name, port);
    }
    // Every client gone, the client engine fresh.
    void Leave(std::vector<std::unique_ptr<ClientConnection>*> cs) {
        Utils::ClientLocalPlayerHook() = nullptr;
        for (auto* c : cs) c->reset();
        e2e::PumpUntil([] { return false; }, 1s);
        Engine::ResetForTests();
        e2e::PrepareClientProcess();
    }
};

void Send(Player& me, const char* name, const auto&... args) { me.SendCommand(play::PlayerCall(name), name, args...); }

Player* Named(ClientConnection& c, const std::string& name) {
    for (auto& [netId, id] : c.client().spawned())
        if (Player* p = id->GetComponent<Player>(); p && p->entityName() == name) return p;
    return nullptr;
}

int32_t SlotOf(const Player& p, const std::string& item) {
    for (int32_t i = 0; i < 28 && i < static_cast<int32_t>(p.onlyOwnerSync->inventory.size()); ++i) {
        const ItemSlot& s = p.onlyOwnerSync->inventory[static_cast<size_t>(i)];
        if (s.amount > 0 && s.item.name() == item) return i;
    }
    return -1;
}

// Walks to the scene NPC and targets it.
NpcBehaviour* GoTo(ClientConnection& c, Player& me, uint64_t sceneId) {
    NetworkIdentity* id = nullptr;
    if (!e2e::PumpUntil([&] { return (id = play::SceneObjectOnClient(c, sceneId)) != nullptr; }, kWait)) {
        std::string seen;
        for (auto& [netId, sid] : c.client().spawned()) seen += std::to_string(sid->sceneId) + " ";
        ADD_FAILURE() << "NPC " << sceneId << " not spawned; at " << me.transform().position().x << ","
                      << me.transform().position().z << "; seen " << seen;
        return nullptr;
    }
    auto* npc = id->GetComponent<NpcBehaviour>();
    if (!play::WalkTo(me, npc->transform().position() + Vector3{-1.5f, 0, 0}, 4.0f)) {
        ADD_FAILURE() << "could not walk to " << sceneId;
        return nullptr;
    }
    Send(me, "CmdSetTarget", id);
    if (!e2e::PumpUntil([&] { return me.target() == npc; }, kWait)) {
        ADD_FAILURE() << "NPC " << sceneId << " not targeted";
        return nullptr;
    }
    return npc;
}

TEST_P(ClanBankRoad, AMastersMoveIsSeenByAMemberOnAnotherServer) {
    e2e::WorkFolder& folder = *folder_;
    for (const char* a : {"boss", "gmacc", "kurtacc", "elaacc"})
        ASSERT_EQ(e2e::CreateAccount(folder, a, std::string("pw ") + a), 0);
    e2e::GameProcess a, b;
    const uint16_t portA = e2e::StartServer(a, folder, "rizador", 1);
    ASSERT_NE(portA, 0) << a.output();
    const uint16_t portB = e2e::StartServer(b, folder, "rizador", 2);
    ASSERT_NE(portB, 0) << b.output();

    std::unique_ptr<ClientConnection> cAdmin, cGm, cKurt, cEla;
    Player* admin = Enter(cAdmin, "boss", "Admin", portA);
    ASSERT_NE(admin, nullptr) << a.output();
    Player* gm = Enter(cGm, "gmacc", "Opera", portA);
    ASSERT_NE(gm, nullptr) << a.output();
    Player* kurt = Enter(cKurt, "kurtacc", "Kurt", portA);
    ASSERT_NE(kurt, nullptr) << a.output();
    Player* ela = Enter(cEla, "elaacc", "Ela", portA);
    ASSERT_NE(ela, nullptr) << a.output();
    Chat::Of(*admin)->OnSubmit("/makegm Opera");
    ASSERT_TRUE(e2e::PumpUntil([&] { return gm->GM.Get() == 2; }, kWait)) << a.output();
    Chat::Of(*gm)->OnSubmit("/gm givemoney Kurt 1000");
    Chat::Of(*gm)->OnSubmit("/gm giveitem Kurt taki_ring 1");
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*kurt) >= 1000 && SlotOf(*kurt, "taki_ring") >= 0; }, kWait)) << a.output();

    // The clan, founded at the clan NPC; the member taken in face to face.
    ASSERT_NE(GoTo(*cKurt, *kurt, kClanNpcSceneId), nullptr) << a.output();
    Send(*kurt, "CmdCreateGuild", std::string("Wolves"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return kurt->guildName.Get() == "Wolves"; }, kWait)) << a.output();
    ASSERT_TRUE(play::WalkTo(*ela, kurt->transform().position() + Vector3{1, 0, 0}, 4.0f));
    Player* elaOnKurt = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (elaOnKurt = Named(*cKurt, "Ela")) != nullptr; }, kWait));
    Send(*kurt, "CmdSetTarget", elaOnKurt->GetComponent<NetworkIdentity>());
    ASSERT_TRUE(e2e::PumpUntil([&] { return kurt->target() == elaOnKurt; }, kWait));
    Send(*kurt, "CmdGuildInviteTarget");
    ASSERT_TRUE(e2e::PumpUntil([&] { return ela->guildInviteFrom.Get() == "Kurt"; }, kWait)) << a.output();
    Send(*ela, "CmdGuildInviteAccept");
    ASSERT_TRUE(e2e::PumpUntil([&] { return ela->guildName.Get() == "Wolves"; }, kWait)) << a.output();
    Leave({&cAdmin, &cGm, &cKurt, &cEla});

    // The master, connected again (a clan change holds the bank until then), at the banker.
    kurt = Enter(cKurt, "kurtacc", "Kurt", portA);
    ASSERT_NE(kurt, nullptr) << a.output();
    Utils::ClientLocalPlayerHook() = [&] { return kurt; };
    // The clan comes with the late parts of the character, loaded twice in the first seconds: a
    // clan bank move before that is lost with the reload.
    e2e::PumpUntil([] { return false; }, 5500ms);
    ASSERT_NE(GoTo(*cKurt, *kurt, kBankerSceneId), nullptr) << a.output();
    Transform& canvas = Scene::CreateFromJson(nlohmann::json{{"name", "BankCanvas"},
                                                             {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}}})
                            .transform();
    BankUI& ui = BankUI::Create(canvas);
    e2e::PumpUntil([] { return false; }, 100ms);
    ui.ShowClanBank();
    ASSERT_TRUE(e2e::PumpUntil([&] { return kurt->clanBank.size() == static_cast<size_t>(Bank::kBankSlots); }, kWait)) << a.output();
    const int32_t ring = SlotOf(*kurt, "taki_ring");
    ASSERT_GE(ring, 0);
    ASSERT_TRUE(e2e::PumpUntil([&] { return ui.BagView(ring) && ui.BagView(ring)->dragAndDropable->dragable && ui.BankView(5); }, kWait));
    auto at = [](UIBankSlot* v) { return v->GetComponent<RectTransform>()->screenPosition(); };
    EventSystem::PointerDown(-1, at(ui.BagView(ring)));
    EventSystem::PointerMove(-1, at(ui.BagView(ring)) + Vector2{30, 0});
    EventSystem::PointerMove(-1, at(ui.BankView(5)));
    EventSystem::PointerUp(-1, at(ui.BankView(5)));
    ASSERT_TRUE(e2e::PumpUntil([&] { return kurt->clanBank[5].amount == 1; }, kWait)) << a.output();
    EXPECT_EQ(kurt->clanBank[5].item.name(), "taki_ring");
    EXPECT_TRUE(e2e::PumpUntil([&] { return SlotOf(*kurt, "taki_ring") == -1; }, kWait));
    Leave({&cKurt});

    // The member on the other map server opens the clan bank and finds the ring.
    ela = Enter(cEla, "elaacc", "Ela", portB);
    ASSERT_NE(ela, nullptr) << b.output();
    e2e::PumpUntil([] { return false; }, 5500ms);  // the clan arrives with the late parts of the character
    ASSERT_NE(GoTo(*cEla, *ela, kBankerSceneId), nullptr) << b.output();
    Send(*ela, "CmdSyncClanBank");
    ASSERT_TRUE(e2e::PumpUntil([&] { return ela->clanBank.size() == static_cast<size_t>(Bank::kBankSlots); }, kWait)) << b.output();
    EXPECT_EQ(ela->clanBank[5].item.name(), "taki_ring");
    // Not the master: a move is refused.
    Send(*ela, "CmdSwapBankInventory", int32_t{5}, int32_t{20}, true);
    e2e::PumpUntil([] { return false; }, 1s);
    EXPECT_EQ(ela->clanBank[5].amount, 1);
    EXPECT_EQ(SlotOf(*ela, "taki_ring"), -1);
}

E2E_ROAD_ON_BOTH_DRIVERS(ClanBankRoad);

}  // namespace
