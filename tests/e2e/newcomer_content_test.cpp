// What a newcomer meets on the shipped "rizador" with a real map server, writing no row: a new
// character of each nation is taken to the tutorial's start, stands there and walks to the edge
// of its area nearest the enemy tower unharmed, and its start kit's upgradable pieces carry
// identifiers of their own (seven letters A to Y, none shared with the other newcomer).
#include <gtest/gtest.h>

#include <set>

#include "entities/player.h"
#include "foundation/item.h"
#include "foundation/scriptable_item.h"
#include "net/fast_sync.h"
#include "platform/prefs/prefs.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "entities/player_calls.h"

namespace {

using namespace std::chrono_literals;

// The shipped tutorial area and the towers that keep each nation out.
const Vector3 kTutorialStart{95, 0, 35};
constexpr float kTutorialRadius = 30;
struct Tower {
    uint8_t nation;
    Vector3 at;
};
constexpr Tower kTowers[] = {{1, {50, 0, 10}}, {2, {190, 0, 150}}};

// The upgradable pieces a player carries and wears.
std::vector<Item> UpgradablePieces(const Player& p) {
    std::vector<Item> out;
    auto take = [&](const SyncList<ItemSlot>& list) {
        for (const ItemSlot& s : list)
            if (s.amount > 0 && s.item.data().IsUpgradable) out.push_back(s.item);
    };
    take(p.equipment);
    if (p.onlyOwnerSync) take(p.onlyOwnerSync->inventory);
    return out;
}

class NewcomerContent : public play::DriverTest {};

TEST_P(NewcomerContent, EachNationStartsTheTutorialOutOfEnemyFireWithItsOwnKitIdentifiers) {
    e2e::WorkFolder& folder = *folder_;
    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, folder, "rizador");
    ASSERT_NE(port, 0) << server.output();
    std::set<std::string> ids;
    size_t pieces = 0;
    std::vector<std::unique_ptr<ClientConnection>> clients;
    for (uint8_t nation : {uint8_t{1}, uint8_t{2}}) {
        const std::string account = "newcomer" + std::to_string(nation), name = "Fresh" + std::to_string(nation);
        SCOPED_TRACE(name);
        ASSERT_EQ(e2e::CreateAccount(folder, account, "first steps"), 0);
        clients.push_back(play::Connect(account, "first steps", port));
        ClientConnection& c = *clients.back();
        play::LoadMapScene(c, "rizador");
        ASSERT_TRUE(play::EnterLobby(c, nation)) << server.output();
        ASSERT_NE(play::MakeCharacter(c, name, 0), 0) << server.output();
        // A phone that has not been through the tutorial: the scene's tutorial asks to be taken in.
        Prefs::SetInt("tutorial_" + name, 0);
        c.SelectCharacter(play::CharacterId(c, name), nation);
        ASSERT_TRUE(e2e::PumpUntil([&] { return c.client().localPlayer() != nullptr; }, 20s)) << server.output();
        Player& me = *c.client().localPlayer()->GetComponent<Player>();
        // The scene's tutorial asks at once; a request in the player's first seconds can be
        // lost, so the phone asks again once the player is set up.
        e2e::PumpUntil([] { return false; }, 6s);
        PlayerCalls::SendCommand(me, PlayerComp::PlayerScripts, "CmdPlayerInTutorial");
        ASSERT_TRUE(e2e::PumpUntil([&] { return play::FlatDistance(me.transform().position(), kTutorialStart) < 2; }, 15s))
            << "not taken to the tutorial: at " << me.transform().position().x << "," << me.transform().position().z
            << server.output();
        ASSERT_TRUE(e2e::PumpUntil([&] { return me.healthMax.Get() > 0 && me.health() == me.healthMax.Get(); }));
        const int32_t full = me.health();
        e2e::PumpUntil([] { return false; }, 2s);  // a tower fires twenty times a second
        EXPECT_EQ(me.health(), full) << "shot at the tutorial's start";

        // To the edge of the area nearest the enemy tower.
        for (const Tower& t : kTowers) {
            if (t.nation == nation) continue;
            Vector3 toward = t.at - kTutorialStart;
            toward.y = 0;
            const Vector3 edge = kTutorialStart + toward / toward.magnitude() * (kTutorialRadius - 2);
            ASSERT_TRUE(play::WalkTo(me, edge, 6.0f, 0.5f)) << server.output();
            e2e::PumpUntil([] { return false; }, 1s);
            EXPECT_EQ(me.health(), full) << "shot at the edge of the tutorial area";
        }

        // The kit's own identifiers.
        std::vector<Item> kit;
        ASSERT_TRUE(e2e::PumpUntil([&] { return !(kit = UpgradablePieces(me)).empty(); })) << server.output();
        for (const Item& it : kit) {
            ASSERT_EQ(it.IdentifyID.size(), 7u) << it.name() << " " << it.IdentifyID;
            for (char ch : it.IdentifyID) EXPECT_TRUE(ch >= 'A' && ch <= 'Y') << it.name() << " " << it.IdentifyID;
            ids.insert(it.IdentifyID);
        }
        pieces += kit.size();
    }
    EXPECT_EQ(ids.size(), pieces) << "a start piece shares its identifier";
}

E2E_ROAD_ON_SQLITE(NewcomerContent);

}  // namespace
