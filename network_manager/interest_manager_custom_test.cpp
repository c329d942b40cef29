#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "entities/npc.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/fast_sync.h"
#include "net/network_server.h"
#include "network_manager/interest_manager_custom.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/random.h"
#include "platform/engine/scene_object.h"

namespace {

class Interest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        server_ = std::make_unique<NetworkServer>();
        server_->StartWithoutTransport();
        im_ = std::make_unique<InterestManagerCustom>(*server_);
    }
    void TearDown() override {
        server_.reset();
        conns_.clear();
        Engine::ResetForTests();
    }
    // A player object owned by a fresh connection, registered at its position.
    Player& AddPlayer(const std::string& name, Vector3 pos, int zone = 0, uint8_t gm = 0) {
        SceneObject& o = SceneObject::Create(name);
        auto& id = o.AddComponent<NetworkIdentity>();
        id.observerZone = zone;
        auto& p = o.AddComponent<Player>();
        o.AddComponent<PlayerScripts>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        p.GM = gm;
        o.transform().SetPosition(pos);
        conns_.push_back(std::make_unique<NetworkConnectionToClient>(*server_, static_cast<int>(conns_.size()) + 1,
                                                                     TransportLimits{}));
        server_->AddPlayerForConnection(*conns_.back(), o);
        im_->UpdateObserverLocation(*conns_.back(), pos);
        return p;
    }
    NetworkIdentity& AddMonster(Vector3 pos, int zone = 0) {
        SceneObject& o = SceneObject::Create("Mob");
        auto& id = o.AddComponent<NetworkIdentity>();
        id.observerZone = zone;
        o.AddComponent<Npc>();
        o.transform().SetPosition(pos);
        return id;
    }
    std::unordered_set<NetworkConnectionToClient*> Observers(NetworkIdentity& id) {
        im_->RefreshObservers();
        ObserverSet s;
        s.Clear();
        im_->OnRebuildObservers(id, s);
        return {s.begin(), s.end()};
    }
    NetworkConnectionToClient* Conn(std::size_t i) { return conns_.at(i).get(); }

    std::unique_ptr<NetworkServer> server_;
    std::unique_ptr<InterestManagerCustom> im_;
    std::vector<std::unique_ptr<NetworkConnectionToClient>> conns_;
};

TEST_F(Interest, CellsTruncateTowardZero) {
    EXPECT_EQ(im_->resolution(), 20);
    EXPECT_EQ(im_->ProjectToGrid({19.9f, 0, 0}), (GridCell{0, 0}));
    EXPECT_EQ(im_->ProjectToGrid({-19.9f, 0, 0}), (GridCell{0, 0}));
    EXPECT_EQ(im_->ProjectToGrid({20, 0, 0}), (GridCell{1, 0}));
    EXPECT_EQ(im_->ProjectToGrid({-20, 0, -41}), (GridCell{-1, -2}));
    EXPECT_EQ(im_->ProjectToGrid({1e30f, 0, 0}).x, INT32_MAX / 20);
}

TEST_F(Interest, RegistrationMovesOnlyWithTheCell) {
    AddPlayer("A", {5, 0, 5});
    const auto* reg = im_->RegistrationOf(1);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->lastObservedGrids.size(), 25u);
    EXPECT_EQ(reg->lastObservedGrids.front(), (GridCell{-2, -2}));
    EXPECT_EQ(reg->lastObservedGrids[1], (GridCell{-2, -1}));
    std::size_t cells = im_->grid.cellCount();
    im_->UpdateObserverLocation(*Conn(0), {6, 0, 6});
    EXPECT_EQ(im_->grid.cellCount(), cells);
    im_->UpdateObserverLocation(*Conn(0), {25, 0, 5});  // cell (1, 0)
    EXPECT_FALSE(im_->grid.Contains({-2, 0}, Conn(0)));
    EXPECT_TRUE(im_->grid.Contains({3, 0}, Conn(0)));
    EXPECT_TRUE(im_->grid.Contains({-1, 0}, Conn(0)));
    im_->RemoveConnection(*Conn(0));
    EXPECT_FALSE(im_->grid.Contains({1, 0}, Conn(0)));
}

// Registrations sit in one array: a connection that leaves hands its place to the last one,
// which is still found by its id and still follows its player.
TEST_F(Interest, ARemovedRegistrationLeavesTheOthersFindable) {
    AddPlayer("A", {5, 0, 5});
    AddPlayer("B", {105, 0, 5});
    AddPlayer("C", {205, 0, 5});
    im_->RemoveConnection(*Conn(0));
    im_->RemoveConnection(*Conn(0));  // a second time: nothing left to remove
    EXPECT_EQ(im_->RegistrationOf(1), nullptr);
    EXPECT_FALSE(im_->grid.Contains({0, 0}, Conn(0)));
    for (int id : {2, 3}) {
        const auto* reg = im_->RegistrationOf(id);
        ASSERT_NE(reg, nullptr) << id;
        EXPECT_EQ(reg->conn, Conn(static_cast<std::size_t>(id - 1)));
        EXPECT_EQ(reg->positionGridded, (GridCell{5 * (id - 1), 0}));
    }
    im_->UpdateObserverLocation(*Conn(2), {305, 0, 5});
    EXPECT_EQ(im_->RegistrationOf(3)->positionGridded, (GridCell{15, 0}));
    EXPECT_FALSE(im_->grid.Contains({10, 0}, Conn(2)));
    EXPECT_TRUE(im_->grid.Contains({17, 0}, Conn(2)));
    AddPlayer("D", {5, 0, 5});
    EXPECT_EQ(im_->RegistrationOf(4)->conn, Conn(3));
    EXPECT_EQ(im_->RegistrationOf(2)->conn, Conn(1));
}

TEST_F(Interest, DistanceZonesPartiesGameMastersAndStalls) {
    Player& a = AddPlayer("A", {0, 0, 0});
    NetworkIdentity& near = AddMonster({45, 0, 0});  // 2 cells away
    NetworkIdentity& far = AddMonster({65, 0, 0});   // 3 cells away
    EXPECT_TRUE(Observers(near).count(Conn(0)));
    EXPECT_FALSE(Observers(far).count(Conn(0)));

    NetworkIdentity& otherZone = AddMonster({0, 0, 0}, 1);
    EXPECT_FALSE(Observers(otherZone).count(Conn(0)));

    Player& gm = AddPlayer("GM", {0, 0, 0}, 1, 2);
    Player& b = AddPlayer("B", {0, 0, 0}, 0);
    NetworkIdentity& bid = *b.GetComponent<NetworkIdentity>();
    auto seen = Observers(bid);
    EXPECT_TRUE(seen.count(Conn(1))) << "a game master sees players of every zone";
    EXPECT_FALSE(Observers(near).count(Conn(1))) << "but monsters only of its own";
    EXPECT_TRUE(seen.count(Conn(0)));
    EXPECT_TRUE(seen.count(Conn(2))) << "the owner";

    // A party member far away in the same zone observes; in another zone it does not.
    Player& c = AddPlayer("C", {500, 0, 500}, 0);
    Player& d = AddPlayer("D", {500, 0, 500}, 1);
    b.party.members = std::vector<std::string>{"B", "C", "D"};
    for (Player* p : {&b, &c, &d}) Player::AddOnline(*p);
    seen = Observers(bid);
    EXPECT_TRUE(seen.count(Conn(3)));
    EXPECT_FALSE(seen.count(Conn(4)));

    // At a market stall a player sees only its own and its party's objects.
    a.GetComponent<FastSync>()->state = static_cast<int32_t>(StateEnum::PAZAR);
    EXPECT_FALSE(Observers(near).count(Conn(0)));
    EXPECT_FALSE(Observers(bid).count(Conn(0)));
    EXPECT_TRUE(Observers(*a.GetComponent<NetworkIdentity>()).count(Conn(0)));
    (void)gm;
    for (Player* p : {&b, &c, &d}) Player::RemoveOnline(*p);
}

TEST_F(Interest, InvisiblePlayersOnNationMaps) {
    Player& ghost = AddPlayer("Ghost", {0, 0, 0});
    Player& friendP = AddPlayer("Friend", {0, 0, 0});
    Player& enemy = AddPlayer("Enemy", {0, 0, 0});
    ghost.nation = 1;
    friendP.nation = 1;
    enemy.nation = 2;
    ghost.isInvisible = true;
    ghost.GetComponent<PlayerScripts>()->PvpType = PVPTYPE::NATION;
    NetworkIdentity& gid = *ghost.GetComponent<NetworkIdentity>();
    auto seen = Observers(gid);
    EXPECT_TRUE(seen.count(Conn(1)));
    EXPECT_FALSE(seen.count(Conn(2)));
    enemy.SeeInvisibles = true;
    EXPECT_TRUE(Observers(gid).count(Conn(2)));
    ghost.GetComponent<PlayerScripts>()->PvpType = PVPTYPE::EVERYONE;
    enemy.SeeInvisibles = false;
    EXPECT_TRUE(Observers(gid).count(Conn(2)));
    ghost.ForceHidden = true;
    seen = Observers(gid);
    EXPECT_EQ(seen.size(), 1u) << "forced hidden: the owner only";
}

// The periodic pass rebuilds an object only when something it read changed: an idle crowd
// costs no rebuild, while a move, a flag and a newly ready connection are all seen.
TEST_F(Interest, PassesRebuildOnlyWhatChanged) {
    server_->SetInterestManager(im_.get());
    Player& a = AddPlayer("A", {0, 0, 0});
    AddPlayer("B", {5, 0, 5});
    Player& c = AddPlayer("C", {300, 0, 0});
    NetworkIdentity& mob = AddMonster({10, 0, 0});
    server_->Spawn(mob.sceneObject());
    for (std::size_t i = 0; i < 3; ++i) Conn(i)->isReady = true;
    auto pass = [&] {
        for (int f = 0; f < 30; ++f) {
            FrameLoop::Step(0.02);
            im_->Update();
        }
    };
    auto observes = [&](NetworkIdentity& id, std::size_t i) { return id.observers().count(Conn(i)->connectionId) != 0; };
    NetworkIdentity& aid = *a.GetComponent<NetworkIdentity>();
    pass();
    EXPECT_TRUE(observes(mob, 0));
    EXPECT_TRUE(observes(mob, 1));
    EXPECT_FALSE(observes(mob, 2));
    const uint64_t settled = im_->periodicRebuilds();
    pass();
    pass();
    EXPECT_EQ(im_->periodicRebuilds(), settled) << "nothing changed, nothing rebuilt";

    c.transform().SetPosition({15, 0, 0});
    im_->UpdateObserverLocation(*Conn(2), {15, 0, 0});
    pass();
    EXPECT_TRUE(observes(mob, 2));
    EXPECT_TRUE(observes(aid, 2));
    EXPECT_TRUE(observes(*c.GetComponent<NetworkIdentity>(), 0));

    // Opening a stall is a flag of the observer: it stops seeing the others, not itself.
    a.GetComponent<FastSync>()->state = static_cast<int32_t>(StateEnum::PAZAR);
    pass();
    EXPECT_FALSE(observes(mob, 0));
    EXPECT_FALSE(observes(*c.GetComponent<NetworkIdentity>(), 0));
    EXPECT_TRUE(observes(aid, 0));
    EXPECT_TRUE(observes(aid, 1)) << "the others still see the stall keeper";

    // Two cells away: not in the quick check at readiness, but in the neighbourhood after a pass.
    AddPlayer("D", {45, 0, 0});
    server_->SetClientReady(*Conn(3));
    EXPECT_FALSE(observes(mob, 3));
    pass();
    EXPECT_TRUE(observes(mob, 3));

    // A connection that leaves is dropped from both sides of every pair.
    server_->SetClientNotReady(*Conn(1));
    EXPECT_FALSE(observes(mob, 1));
    EXPECT_TRUE(Conn(1)->observing.empty());
    for (auto& [id, conn] : mob.observers()) EXPECT_NE(conn, Conn(1));
}

// A change of an observer's flags looks at all its pairs again, but one it still sees stays as it
// was: not concealed and spawned again (which would move it to the end of the object's list).
TEST_F(Interest, AFlagChangeKeepsThePairsThatStay) {
    server_->SetInterestManager(im_.get());
    Player& a = AddPlayer("A", {5, 0, 5});
    AddPlayer("B", {8, 0, 5});
    NetworkIdentity& near = AddMonster({10, 0, 5});
    NetworkIdentity& far = AddMonster({125, 0, 5});  // six cells off
    server_->Spawn(near.sceneObject());
    server_->Spawn(far.sceneObject());
    Conn(0)->isReady = Conn(1)->isReady = true;
    auto pass = [&] {
        for (int f = 0; f < 30; ++f) {
            FrameLoop::Step(0.02);
            im_->Update();
        }
    };
    auto order = [](const NetworkIdentity& id) {
        std::vector<int> ids;
        for (const auto& [connectionId, conn] : id.observers()) ids.push_back(connectionId);
        return ids;
    };
    pass();
    const std::vector<int> before = order(near);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before.front(), Conn(0)->connectionId);
    a.SeeInvisibles = true;
    pass();
    EXPECT_EQ(order(near), before);
    EXPECT_TRUE(far.observers().empty());
}

// The quick check at readiness goes by where objects stand at that moment; one that stood there
// only between two passes, and is back where its record has it by the next, is dropped by the
// whole look that follows readiness.
TEST_F(Interest, ReadinessPairsOfObjectsPassingByAreLookedAtAgain) {
    server_->SetInterestManager(im_.get());
    Player& a = AddPlayer("A", {5, 0, 5});
    AddPlayer("B", {85, 0, 5});  // four cells off
    Conn(0)->isReady = true;
    auto frames = [&](int n) {
        for (int f = 0; f < n; ++f) {
            FrameLoop::Step(0.02);
            im_->Update();
        }
    };
    frames(30);
    NetworkIdentity& aid = *a.GetComponent<NetworkIdentity>();
    ASSERT_EQ(aid.observers().count(Conn(1)->connectionId), 0u);
    a.transform().SetPosition({80, 0, 5});
    im_->UpdateObserverLocation(*Conn(0), {80, 0, 5});
    server_->SetClientReady(*Conn(1));
    ASSERT_EQ(aid.observers().count(Conn(1)->connectionId), 1u) << "the quick check sees it next door";
    a.transform().SetPosition({5, 0, 5});
    im_->UpdateObserverLocation(*Conn(0), {5, 0, 5});
    frames(60);
    EXPECT_EQ(aid.observers().count(Conn(1)->connectionId), 0u);
}

// An object rebuilt at once between passes (the end of an invisibility) that walks back to where
// the last pass saw it loses, by the next pass, the observers that the rebuild gave it.
TEST_F(Interest, ARebuildBetweenPassesIsCorrectedByTheNextPass) {
    server_->SetInterestManager(im_.get());
    AddPlayer("A", {5, 0, 5});
    Conn(0)->isReady = true;
    NetworkIdentity& mob = AddMonster({125, 0, 5});  // six cells off
    server_->Spawn(mob.sceneObject());
    auto frames = [&](int n) {
        for (int f = 0; f < n; ++f) {
            FrameLoop::Step(0.02);
            im_->Update();
        }
    };
    auto observed = [&] { return mob.observers().count(Conn(0)->connectionId) != 0; };
    frames(30);
    ASSERT_FALSE(observed());
    mob.transform().SetPosition({10, 0, 5});
    im_->RebuildObserversOf(mob);
    ASSERT_TRUE(observed());
    mob.transform().SetPosition({125, 0, 5});
    frames(60);
    EXPECT_FALSE(observed());
}

// A small map where players and monsters walk, jump, change zones, flags, parties and readiness
// at random frames; after each round has settled, every object's observers must be what a whole
// rebuild of it gives (the rules applied from scratch).
class InterestChanges : public Interest {
protected:
    void SetUp() override {
        Interest::SetUp();
        server_->SetInterestManager(im_.get());
        Random::Seed(1234);
    }

    static Vector3 Somewhere() { return {Random::Range(-90.0f, 90.0f), 0, Random::Range(-90.0f, 90.0f)}; }
    template <class T> T& Pick(std::vector<T>& v) { return v[static_cast<std::size_t>(Random::Range(0, static_cast<int>(v.size())))]; }
    bool Chance(int percent) { return Random::Range(0, 100) < percent; }

    void AddPlayer() {
        Player& p = Interest::AddPlayer("P" + std::to_string(players_.size()), Somewhere());
        Player::AddOnline(p);
        players_.push_back(&p);
        server_->SetClientReady(*conns_.back());
    }
    void AddMonster() {
        NetworkIdentity& id = Interest::AddMonster(Somewhere(), Random::Range(0, 2));
        id.GetComponent<Npc>()->isNpc = true;
        server_->Spawn(id.sceneObject());
        monsters_.push_back(id.netId());
    }
    // Placed in the scene: a scene id, and it never moves.
    void AddSceneNpc() {
        const Vector3 at = Somewhere();
        NetworkIdentity& id = Interest::AddMonster({std::round(at.x), 0, std::round(at.z)}, Random::Range(0, 2));
        id.sceneId = 20000 + npcs_.size();
        Npc& npc = *id.GetComponent<Npc>();
        npc.isNpc = true;
        npc.CanSeenAnyZone = Chance(50);
        server_->Spawn(id.sceneObject());
        npcs_.push_back(&id);
    }
    // As the map server takes a character in: the connection is ready before it has a player,
    // and is registered where the player stands before it is given it.
    void EnterAt(Vector3 at) {
        const std::string name = "P" + std::to_string(players_.size());
        SceneObject& o = SceneObject::Create(name);
        o.AddComponent<NetworkIdentity>();
        Player& p = o.AddComponent<Player>();
        o.AddComponent<PlayerScripts>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        o.transform().SetPosition(at);
        conns_.push_back(std::make_unique<NetworkConnectionToClient>(*server_, static_cast<int>(conns_.size()) + 1,
                                                                     TransportLimits{}));
        NetworkConnectionToClient& conn = *conns_.back();
        server_->SetClientReady(conn);
        im_->UpdateObserverLocation(conn, at);
        server_->AddPlayerForConnection(conn, o);
        Player::AddOnline(p);
        players_.push_back(&p);
    }
    Vector3 NearNpc() {
        const Vector3 at = Pick(npcs_)->transform().position();
        return {at.x + Random::Range(-3.0f, 3.0f), 0, at.z + Random::Range(-3.0f, 3.0f)};
    }
    NetworkIdentity* Monster() {
        if (monsters_.empty()) return nullptr;
        return server_->FindSpawned(Pick(monsters_));
    }
    std::size_t Index(const Player& p) const {
        return static_cast<std::size_t>(std::find(players_.begin(), players_.end(), &p) - players_.begin());
    }

    void MovePlayer(Player& p, Vector3 at) {
        p.transform().SetPosition(at);
        im_->UpdateObserverLocation(*conns_[Index(p)], at);
    }

    void RandomChange() {
        Player& p = *Pick(players_);
        NetworkIdentity& pid = *p.GetComponent<NetworkIdentity>();
        NetworkConnectionToClient& conn = *conns_[Index(p)];
        auto& scripts = *p.GetComponent<PlayerScripts>();
        switch (Random::Range(0, 21)) {
            case 0:
            case 1:
            case 2: {  // a step, often over a border
                Vector3 at = p.transform().position();
                at.x += Random::Range(-25.0f, 25.0f);
                at.z += Random::Range(-25.0f, 25.0f);
                MovePlayer(p, at);
                break;
            }
            case 3: MovePlayer(p, Somewhere()); break;
            case 4:
                if (NetworkIdentity* m = Monster()) {
                    Vector3 at = m->transform().position();
                    at.x += Random::Range(-30.0f, 30.0f);
                    m->transform().SetPosition(Chance(20) ? Somewhere() : at);
                }
                break;
            case 5: pid.observerZone = Random::Range(0, 2); break;
            case 6:
                if (NetworkIdentity* m = Monster()) m->observerZone = Random::Range(0, 2);
                break;
            case 7: p.ForceBlind = Chance(30); break;
            case 8: p.GetComponent<FastSync>()->state = static_cast<int32_t>(Chance(30) ? StateEnum::PAZAR : StateEnum::IDLE); break;
            case 9: p.GM = Chance(30) ? 2 : 0; break;
            case 10:
                p.isInvisible = Chance(50);
                scripts.PvpType = std::vector<PVPTYPE>{PVPTYPE::NOPVP, PVPTYPE::NATION, PVPTYPE::CLAN,
                                                       PVPTYPE::EVERYONE}[static_cast<std::size_t>(Random::Range(0, 4))];
                break;
            case 11:
                p.SeeInvisibles = Chance(30);
                p.nation = static_cast<uint8_t>(Random::Range(1, 3));
                p.guildName = std::vector<std::string>{"", "Wolves", "Owls"}[static_cast<std::size_t>(Random::Range(0, 3))];
                break;
            case 12: {  // a party of two or three, or none
                Player& q = *Pick(players_);
                if (Chance(30) || &q == &p) {
                    p.party.members.reset();
                } else {
                    std::vector<std::string> members{p.entityName(), q.entityName()};
                    if (Chance(50)) members.push_back(Pick(players_)->entityName());
                    p.party.members = members;
                    q.party.members = members;
                }
                break;
            }
            case 13:
                if (conn.isReady) server_->SetClientNotReady(conn);
                else server_->SetClientReady(conn);
                break;
            case 14:
                if (Chance(50) || monsters_.size() < 5) {
                    AddMonster();
                } else if (NetworkIdentity* m = Monster()) {
                    std::erase(monsters_, m->netId());
                    server_->Destroy(m->sceneObject());
                }
                break;
            case 15:
                if (Chance(30)) {  // a scene NPC hidden or shown again by its list row
                    Pick(npcs_)->GetComponent<Entity>()->ForceHidden = Chance(50);
                } else if (NetworkIdentity* m = Monster()) {
                    Entity& e = *m->GetComponent<Entity>();
                    e.ForceHidden = Chance(20);
                    e.CanSeenAnyZone = Chance(30);
                } else {
                    p.ForceHidden = Chance(20);
                }
                break;
            case 16:  // a step whose pairs are still to come, and a monster there replaced by another
                if (NetworkIdentity* m = Monster()) {
                    const Vector3 at = m->transform().position();
                    MovePlayer(p, {at.x + Random::Range(-5.0f, 5.0f), 0, at.z + Random::Range(-5.0f, 5.0f)});
                    ReplaceMonster(*m, at);
                }
                break;
            case 17:  // unspawned while no server is served: a new object takes the gone one's slot
                if (NetworkIdentity* m = Monster()) {
                    server_->SetInterestManager(nullptr);
                    ReplaceMonster(*m, Somewhere());
                    server_->SetInterestManager(im_.get());
                }
                break;
            case 18: {  // far off, then a walk of a few frames up to an NPC
                const Vector3 from = NearNpc();
                MovePlayer(p, {from.x + (Chance(50) ? 150.0f : -150.0f), 0, from.z + Random::Range(-150.0f, 150.0f)});
                std::erase_if(walks_, [&p](const auto& w) { return w.first == &p; });
                walks_.push_back({&p, from});
                break;
            }
            case 19:  // several cells in one frame, ending at an NPC
                for (int jump = Random::Range(1, 4); jump > 0; --jump) MovePlayer(p, Somewhere());
                MovePlayer(p, NearNpc());
                break;
            case 20: EnterAt(NearNpc()); break;
        }
    }

    // The new monster takes the state slot the old one leaves.
    void ReplaceMonster(NetworkIdentity& m, Vector3 at) {
        std::erase(monsters_, m.netId());
        server_->Destroy(m.sceneObject());
        AddMonster();
        server_->FindSpawned(monsters_.back())->transform().SetPosition(at);
    }

    void Frame() {
        // Walkers report where they stand every frame, 8 m on.
        for (auto& [p, goal] : walks_) {
            Vector3 at = p->transform().position(), to = goal - at;
            to.y = 0;
            const float left = to.magnitude();
            MovePlayer(*p, left <= 8.0f ? goal : at + to / left * 8.0f);
        }
        std::erase_if(walks_, [](const auto& w) { return w.first->transform().position() == w.second; });
        FrameLoop::Step(0.02);
        im_->Update();
        for (auto& c : conns_) c->Flush();
    }

    // What a whole rebuild of the object gives.
    std::set<int> Expected(NetworkIdentity& id) {
        ObserverSet s;
        s.Clear();
        im_->OnRebuildObservers(id, s);
        std::set<int> out;
        for (NetworkConnectionToClient* c : s)
            if (c->isReady) out.insert(c->connectionId);
        if (NetworkConnectionToClient* owner = id.connectionToClient())
            if (owner->isReady) out.insert(owner->connectionId);
        return out;
    }
    static std::set<int> Actual(const NetworkIdentity& id) {
        std::set<int> out;
        for (auto& [cid, c] : id.observers()) out.insert(cid);
        return out;
    }
    static std::string Text(const std::set<int>& s) {
        std::string t;
        for (int i : s) t += std::to_string(i) + " ";
        return t;
    }

    std::vector<Player*> players_;
    std::vector<uint32_t> monsters_;
    std::vector<NetworkIdentity*> npcs_;
    std::vector<std::pair<Player*, Vector3>> walks_;
};

TEST_F(InterestChanges, ObserversFollowingChangesMatchWholeRebuilds) {
    // The scene's NPCs are there before any pass, some even before the manager.
    server_->SetInterestManager(nullptr);
    for (int i = 0; i < 6; ++i) AddSceneNpc();
    server_->SetInterestManager(im_.get());
    for (int i = 0; i < 6; ++i) AddSceneNpc();
    for (int i = 0; i < 16; ++i) AddPlayer();
    for (int i = 0; i < 60; ++i) AddMonster();
    std::size_t pairs = 0;
    for (int round = 0; round < 60; ++round) {
        // Changes land at random frames of a pass, some while the connections are still being
        // brought up to date; the budget is small so that some wait for later frames.
        im_->pairsPerFrame = round % 2 ? 50 : 100000;
        for (int f = 0; f < 30; ++f) {
            const int changes = Random::Range(0, 4);
            for (int c = 0; c < changes; ++c) RandomChange();
            Frame();
        }
        for (int f = 0; f < 80; ++f) Frame();
        for (auto& [netId, id] : server_->spawned()) {
            const std::set<int> want = Expected(*id), have = Actual(*id);
            ASSERT_EQ(have, want) << "round " << round << ", object " << netId << " (" << id->name() << "): observed by "
                                  << Text(have) << "instead of " << Text(want);
            pairs += have.size();
        }
        // Each pair knows its place in the other side's list, after all the swap-removes.
        for (auto& c : conns_) {
            for (uint32_t k = 0; k < c->observing.size(); ++k) {
                const auto& seen = c->observing[k];
                ASSERT_LT(seen.back, seen.identity->observers().size());
                const ObserverEntry& e = seen.identity->observers().begin()[seen.back];
                ASSERT_EQ(e.second, c.get());
                ASSERT_EQ(e.back, k);
            }
        }
        for (auto& [netId, id] : server_->spawned()) {
            uint32_t at = 0;
            for (const ObserverEntry& e : id->observers()) {
                ASSERT_LT(e.back, e.second->observing.size());
                ASSERT_EQ(e.second->observing[e.back].identity, id);
                ASSERT_EQ(e.second->observing[e.back].back, at++);
            }
        }
    }
    EXPECT_GT(pairs, 0u);
    EXPECT_GT(im_->connectionUpdates(), 0u);
}

}  // namespace

// Readiness asks only the objects of the cells near the connection, but finds what asking every
// object finds: objects that walked since the last pass and objects spawned since are there too.
TEST_F(InterestChanges, ReadinessFindsWhatAskingEveryObjectFinds) {
    for (int i = 0; i < 16; ++i) AddPlayer();
    for (int i = 0; i < 120; ++i) AddMonster();
    for (int f = 0; f < 60; ++f) Frame();
    for (uint32_t netId : monsters_) {
        NetworkIdentity& m = *server_->FindSpawned(netId);
        Vector3 at = m.transform().position();
        at.x += Random::Range(-15.0f, 15.0f);
        at.z += Random::Range(-15.0f, 15.0f);
        m.transform().SetPosition(at);
    }
    for (int i = 0; i < 10; ++i) AddMonster();
    for (std::size_t i = 0; i < conns_.size(); ++i) {
        NetworkConnectionToClient& conn = *conns_[i];
        server_->SetClientNotReady(conn);
        MovePlayer(*players_[i], Somewhere());
        server_->SetClientReady(conn);
        std::set<uint32_t> want, have;
        for (auto& [netId, id] : server_->spawned())
            if (id->connectionToClient() == &conn || im_->OnCheckObserver(*id, conn)) want.insert(netId);
        for (const auto& seen : conn.observing) have.insert(seen.identity->netId());
        ASSERT_EQ(have, want) << "connection " << conn.connectionId;
    }
}

// The manager served no server for a while, and objects were spawned meanwhile: the readiness
// check finds them as soon as it serves again, before any pass has placed them.
TEST_F(InterestChanges, ReadinessAfterAReattachFindsObjectsSpawnedMeanwhile) {
    for (int i = 0; i < 4; ++i) AddPlayer();
    for (int f = 0; f < 60; ++f) Frame();
    server_->SetInterestManager(nullptr);
    NetworkIdentity& mob = Interest::AddMonster(players_[0]->transform().position());
    server_->Spawn(mob.sceneObject());
    server_->SetInterestManager(im_.get());
    NetworkConnectionToClient& conn = *conns_[0];
    server_->SetClientNotReady(conn);
    server_->SetClientReady(conn);
    EXPECT_EQ(mob.observers().count(conn.connectionId), 1u);
}
