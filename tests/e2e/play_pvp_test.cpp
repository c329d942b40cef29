// Playing against another player with real processes: a map server on a nation-PvP test map
// and two clients of the two nations that walk (one legally, one too fast), fight with a class
// skill until one dies, and see the dead one respawn in its nation's town.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <vector>

#include "entities/player.h"
#include "net/fast_sync.h"
#include "net/remote_calls.h"
#include "platform/engine/engine.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/hunt_steps.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr const char* kMap = "pvptest";
constexpr uint64_t kGoblinSceneId = 40001;

// The other player's copy on this client.
Player* Other(ClientConnection& c) {
    for (auto& [netId, id] : c.client().spawned()) {
        Player* p = id->GetComponent<Player>();
        if (p && !id->isLocalPlayer()) return p;
    }
    return nullptr;
}

Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }
float FlatDistance(Vector3 a, Vector3 b) { return Vector3::Distance(Flat(a), Flat(b)); }

// The HUD that shows cooldowns and damage numbers comes with the client scenes; here the calls
// the clients receive are recorded instead.
struct Received {
    NetworkBehaviour* on;
    int32_t skill;
    float seconds;  // cooldowns
    int32_t amount;  // damage numbers
};
std::vector<Received>& Cooldowns() {
    static std::vector<Received> v;
    return v;
}
std::vector<Received>& DamageTaken() {
    static std::vector<Received> v;
    return v;
}
// The map changes ordered (TargetTeleportTo): recorded, not followed, since both clients share
// this process and a scene change would take the other's objects with it.
std::vector<Received>& MapChanges() {
    static std::vector<Received> v;
    return v;
}

std::vector<Received>& DamageDealt() {
    static std::vector<Received> v;
    return v;
}

void Record(uint16_t id, const std::string& name, const std::string& component,
            std::function<void(NetworkBehaviour&, NetworkReader&)> body) {
    RemoteCallEntry e;
    e.id = id;
    e.name = name;
    e.componentType = component;
    e.kind = RemoteCallKind::TargetRpc;
    e.matches = [](NetworkBehaviour& b) { return dynamic_cast<Entity*>(&b) != nullptr; };
    e.invoke = [body](NetworkBehaviour& b, NetworkReader& r, NetworkConnection*) { body(b, r); };
    // Kept from an earlier test of this process: it records into the same lists.
    if (const RemoteCallEntry* had = RemoteCalls::Find(id); had && had->name == name && had->componentType == component)
        return;
    ASSERT_TRUE(RemoteCalls::Register(std::move(e))) << name;
}

void RecordHudCalls() {
    // The recorders go in first; the features' own bodies fill the rest when the clients connect.
    RemoteCalls::ResetForTests();
    Cooldowns().clear();
    DamageTaken().clear();
    DamageDealt().clear();
    Record(play::PlayerCall("TargetSetCooldownSkill"), "TargetSetCooldownSkill", "Player",
           [](NetworkBehaviour& b, NetworkReader& r) {
               int32_t skill = r.ReadInt();
               float seconds = r.ReadFloat();
               Cooldowns().push_back({&b, skill, seconds, 0});
           });
    MapChanges().clear();
    Record(play::PlayerCall("TargetTeleportTo"), "TargetTeleportTo", "Player",
           [](NetworkBehaviour& b, NetworkReader& r) { MapChanges().push_back({&b, r.ReadInt(), 0, 0}); });
    for (auto [signature, list] : {std::pair{"void Entity::TargetOnDamageReceived(NetworkConnection*,int32_t)", &DamageTaken()},
                                   std::pair{"void Entity::TargetOnDamageReceivedToEnemy(NetworkConnection*,int32_t)",
                                             &DamageDealt()}}) {
        auto* sink = list;
        Record(RemoteCalls::IdFromSignature(signature), signature, "Entity",
               [sink](NetworkBehaviour& b, NetworkReader& r) { sink->push_back({&b, 0, 0, r.ReadInt()}); });
    }
}

int64_t Sum(const std::vector<Received>& v) {
    int64_t s = 0;
    for (const Received& r : v) s += r.amount;
    return s;
}

class PlayPvp : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (!IsSkipped()) RecordHudCalls();
    }
};

TEST_P(PlayPvp, WalkWarpFightDeathAndRespawnInTown) {
    e2e::WorkFolder& folder = *folder_;
    ASSERT_EQ(e2e::CreateAccount(folder, "elfa", "green leaf"), 0);
    ASSERT_EQ(e2e::CreateAccount(folder, "orku", "red stone"), 0);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, folder, kMap);
    ASSERT_NE(port, 0) << server.output();

    // The victim has some experience to lose: he wins it on the map's goblin, still at level 1.
    // Both fight with the mage's start kit.
    auto b = play::Connect("orku", "red stone", port);
    play::LoadMapScene(*b, kMap);
    ASSERT_TRUE(play::EnterLobby(*b, 2)) << server.output();
    ASSERT_NE(play::MakeCharacter(*b, "Borg", 2), 0) << server.output();
    Player* bob = play::SelectCharacter(*b, "Borg", 2);
    ASSERT_NE(bob, nullptr) << server.output();
    NetworkIdentity* goblin = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (goblin = play::SceneObjectOnClient(*b, kGoblinSceneId)) != nullptr; }, 20s))
        << server.output();
    ASSERT_NO_FATAL_FAILURE(play::KillWithMageSkills(*bob, *goblin)) << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return bob->experience() > 0; })) << server.output();
    const int64_t won = bob->experience();
    ASSERT_EQ(bob->level.Get(), 1);
    ASSERT_GE(won, 5) << "more than a death at level 1 costs";
    // The goblin's fight is not the one the rest counts.
    for (auto* list : {&Cooldowns(), &DamageTaken(), &DamageDealt(), &MapChanges()}) list->clear();

    auto a = play::Connect("elfa", "green leaf", port);
    ASSERT_TRUE(play::EnterLobby(*a, 1)) << server.output();
    ASSERT_NE(play::MakeCharacter(*a, "Ayla", 2), 0) << server.output();
    Player* ayla = play::SelectCharacter(*a, "Ayla", 1);
    ASSERT_NE(ayla, nullptr) << server.output();

    Player* bobOnA = nullptr;
    Player* aylaOnB = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (bobOnA = Other(*a)) && (aylaOnB = Other(*b)); }, 15s))
        << "each sees the other" << server.output();
    EXPECT_EQ(bobOnA->nation.Get(), 2);
    EXPECT_EQ(aylaOnB->nation.Get(), 1);

    // Legal walks: Bob comes over to the middle of the map, Ayla up to him; each client sees
    // the other arrive where it walked.
    ASSERT_TRUE(play::WalkTo(*bob, Vector3{-8, 0, 0}, 3.0f)) << server.output();
    Vector3 bobAt = bob->transform().position();
    EXPECT_TRUE(e2e::PumpUntil([&] { return FlatDistance(bobOnA->transform().position(), bobAt) < 0.5f; }, 15s))
        << "Ayla's client sees Bob at " << bobOnA->transform().position().x << "," << bobOnA->transform().position().z;
    ASSERT_TRUE(play::WalkTo(*ayla, bobAt + Vector3{-5, 0, 0}, 3.0f)) << server.output();
    Vector3 here = ayla->transform().position();
    EXPECT_TRUE(e2e::PumpUntil([&] { return FlatDistance(aylaOnB->transform().position(), here) < 0.5f; }, 15s))
        << "Bob's client sees Ayla at " << aylaOnB->transform().position().x << "," << aylaOnB->transform().position().z;

    // Too fast: a jump of 60 units is followed by a warp back to where the server has her.
    auto& mover = play::Mover(*ayla);
    ayla->transform().SetPosition(here + Vector3{60, 0, 0});
    mover.SendCmdMoveLocal();
    e2e::PumpUntil([] { return false; }, 200ms);
    mover.SendCmdMoveLocal();
    ASSERT_TRUE(e2e::PumpUntil([&] { return FlatDistance(ayla->transform().position(), here) < 3.0f; }, 10s))
        << "warped back; at " << ayla->transform().position().x << server.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return FlatDistance(aylaOnB->transform().position(), here) < 3.0f; }, 10s));
    here = ayla->transform().position();
    mover.SendCmdMoveLocal();

    // The fight: the fire ball with its cooldown, then normal attacks until Bob falls.
    NetworkIdentity* bobId = bobOnA->GetComponent<NetworkIdentity>();
    int fireBall = play::SkillIndex(*ayla, "mage_fire_ball");
    int normal = play::SkillIndex(*ayla, "mage_normal_attack");
    ASSERT_GE(fireBall, 0);
    ASSERT_GE(normal, 0);
    const int32_t bobFull = bob->health();
    ASSERT_TRUE(play::Attack(*ayla, *bobId, fireBall, [&] { return bob->health() < bobFull; }, 30s))
        << server.output();
    ASSERT_TRUE(e2e::PumpUntil([] { return !Cooldowns().empty(); }));
    EXPECT_EQ(Cooldowns()[0].on, ayla);
    EXPECT_EQ(Cooldowns()[0].skill, fireBall);
    EXPECT_FLOAT_EQ(Cooldowns()[0].seconds, 4.0f) << "the skill table's cooldown";
    // Asking again within the cooldown casts nothing.
    auto askedUntil = std::chrono::steady_clock::now() + 1500ms;
    play::Attack(*ayla, *bobId, fireBall, [&] { return std::chrono::steady_clock::now() > askedUntil; }, 5s);
    ASSERT_TRUE(play::Attack(*ayla, *bobId, normal, [&] { return bob->health() == 0; }, 90s)) << server.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return bob->state() == StateEnum::DEAD && bobOnA->state() == StateEnum::DEAD; }))
        << "both clients see the death";
    EXPECT_GT(ayla->health(), 0);
    // The damage numbers: what Bob was shown he took is what Ayla was shown she dealt, and the
    // hits add up to his health, the last one taking him from above 0 to 0.
    e2e::PumpUntil([] { return false; }, 300ms);
    ASSERT_FALSE(DamageTaken().empty());
    EXPECT_EQ(DamageTaken().size(), DamageDealt().size());
    EXPECT_EQ(Sum(DamageTaken()), Sum(DamageDealt()));
    for (const Received& r : DamageTaken()) {
        EXPECT_EQ(r.on, bob) << "the victim's own client";
        EXPECT_GT(r.amount, 0);
    }
    for (const Received& r : DamageDealt()) EXPECT_EQ(r.on, bobOnA) << "the attacker's copy of the victim";
    EXPECT_GE(Sum(DamageTaken()), bobFull);
    EXPECT_LT(Sum(DamageTaken()) - DamageTaken().back().amount, bobFull);
    // One fire ball only: its cooldown held while Ayla asked again.
    int fireBalls = 0;
    for (const Received& c : Cooldowns()) fireBalls += c.skill == fireBall;
    EXPECT_EQ(fireBalls, 1);

    // A victim with few national points, killed in zone 0, is sent to zone 0 (the map change).
    ASSERT_TRUE(e2e::PumpUntil([] { return !MapChanges().empty(); })) << server.output();
    EXPECT_EQ(MapChanges()[0].on, bob);
    EXPECT_EQ(MapChanges()[0].skill, 0) << "zone 0";

    // Respawn: back at the town of Bob's nation with full health.
    bob->SendCommand(play::PlayerCall("CmdRespawn"), "CmdRespawn");
    ASSERT_TRUE(e2e::PumpUntil([&] { return bob->state() == StateEnum::IDLE && bob->health() > 0; }, 15s))
        << server.output();
    SceneObject* orkTown = Scene::FindWithTag("OrkTeleport");
    ASSERT_NE(orkTown, nullptr);
    const Vector3 town = orkTown->transform().position();
    EXPECT_TRUE(e2e::PumpUntil([&] { return FlatDistance(bob->transform().position(), town) < 4.0f; }))
        << "Bob's client: " << bob->transform().position().x << "," << bob->transform().position().z;
    EXPECT_TRUE(e2e::PumpUntil([&] { return FlatDistance(bobOnA->transform().position(), town) < 4.0f; }))
        << "Ayla's client: " << bobOnA->transform().position().x << "," << bobOnA->transform().position().z;

    // An orderly stop saves both: the killer earned the kill's national points, the victim
    // lost 5% of its level's experience (100 at level 1).
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
    a.reset();
    b.reset();
    folder.OpenDatabase();
    auto row = [](const char* name) {
        return Database::ExecuteReader("SELECT coins, experience FROM characters_new WHERE name=@n", {{"@n", std::string(name)}});
    };
    auto ar = row("Ayla");
    auto br = row("Borg");
    ASSERT_EQ(ar.size(), 1u);
    ASSERT_EQ(br.size(), 1u);
    EXPECT_EQ(ar[0].at(0).AsInt64(), 56);
    EXPECT_EQ(br[0].at(1).AsInt64(), won - 5);
    EXPECT_EQ(br[0].at(0).AsInt64(), 0) << "below 57 national points a death costs none";
    Database::Reset();
}

E2E_ROAD_ON_SQLITE(PlayPvp);

}  // namespace
