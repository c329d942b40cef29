// The Lunar War with real processes on the shipped "rizador", "event", "zerararo" and "emc".
//
// The war starts from its timetable entry on "rizador"; the nation maps open their entries and
// send the players of their own nation who stand in the entry area, while an enemy standing
// there stays. On the event map each arrives at its nation's base, sees the war's scoreboard,
// is held by its closed gate and walks out when it opens; the warders of the other nation fall
// to it, a kill scores for its nation, the keeper appears only then and falls too: its nation
// loses, and the notice reaches every map that has players. The winner travels to the enemy's
// home map, the loser cannot; the game master's close sends everyone home, the enemies on the
// nation map 3 s after.
//
// On SQLite the processes share one preference file on one host. On PostgreSQL the nation
// maps run as a second host: their own data folder and preference files, listening on
// 127.0.0.2 only, with every key of the war crossing through the database.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "chat/ui_chat.h"
#include "events/wars/wars.h"
#include "foundation/dil.h"
#include "platform/prefs/encrypted_prefs.h"
#include "tests/e2e/wars_support.h"

namespace {

using namespace wars_road;

constexpr int kEventTimeScale = 8;
constexpr uint64_t kOrkKeeper = 34102, kOrkWarderWest = 34105, kOrkWarderEast = 34106, kEnemyMapGate = 34107;
const Vector3 kEntryArea{128, 0, 80};
const Vector3 kHumanBase{60, 0, 130}, kVazezBase{180, 0, 130};
const Vector3 kBeforeElfGate{86, 0, 130}, kPastElfGate{98, 0, 130};

// True when a TCP connection to the address is accepted.
bool Accepts(const std::string& host, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class LunarRoad : public WarsProcesses {
protected:
    // A player whose connection leaves the scene's own objects alone: the client keeps the
    // event map's scene loaded for the players of several maps in this process, a nation map's
    // objects are not those, and a connection that closes takes the objects it matched with it.
    Player* EnterUnmatched(Client& c, const std::string& account, const std::string& name, uint16_t port,
                           const std::string& host, uint8_t nation) {
        c = play::Connect(account, "pw " + account, port, host);
        if (!play::EnterLobby(*c, nation)) return nullptr;
        return play::SelectCharacter(*c, name, nation);
    }
    // One chat panel for every player of this process.
    static UIChat& ChatPanel() {
        SceneObject& o = SceneObject::Create("ChatPanel");
        auto& ui = o.AddComponent<UIChat>();
        ui.contentFull = Handle<SceneObject>(&SceneObject::Create("Full", &o.transform()));
        ui.content = Handle<SceneObject>(&SceneObject::Create("Compact", &o.transform()));
        ui.messageInput = Handle<InputField>(&SceneObject::Create("Input", &o.transform()).AddComponent<InputField>());
        return ui;
    }
    static int Lines(UIChat& panel, const std::string& text) {
        int n = 0;
        if (SceneObject* full = panel.contentFull.Get())
            for (Transform* t : full->transform().children())
                n += t->sceneObject().GetComponent<UIChatEntry>()->message.message == text;
        return n;
    }
    // Walks towards the goal until the map sends the player away (its connection closes); the
    // player's object goes with the connection, so it is not touched after that.
    static bool WalkUntilSent(Player& me, ClientConnection& c, Vector3 goal) {
        auto last = std::chrono::steady_clock::now();
        auto lastReport = last;
        return e2e::PumpUntil([&] {
            if (!c.connected()) return true;
            const auto now = std::chrono::steady_clock::now();
            const float dt = std::chrono::duration<float>(now - last).count();
            last = now;
            const Vector3 here = me.transform().position();
            Vector3 to = goal - here;
            to.y = 0;
            if (const float left = to.magnitude(); left > 0.5f)
                me.transform().SetPosition(here + to / left * std::min(4.0f * dt, left));
            if (now - lastReport >= 100ms) {
                lastReport = now;
                play::Mover(me).SendCmdMoveLocal();
            }
            return false;
        }, 30s);
    }
    static bool TargetAndAsk(Player& me, ClientConnection& c, uint64_t npcSceneId, const char* call) {
        NetworkIdentity* npc = nullptr;
        if (!e2e::PumpUntil([&] { return (npc = play::SceneObjectOnClient(c, npcSceneId)) != nullptr; }, 15s))
            return false;
        me.SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", npc);
        e2e::PumpUntil([] { return false; }, 500ms);
        me.SendCommand(play::PlayerCall(call), call);
        return true;
    }
};

TEST_P(LunarRoad, FromItsTimetableEntryThroughBothNationMapsToTheKeeperAndEveryoneHome) {
    const std::string nationHost = database() ? "127.0.0.2" : "127.0.0.1";
    const std::string nationData = database() ? SecondHost() : std::string();
    e2e::GameProcess riz, event, zer, emc;
    uint16_t rizPort = 0, eventPort = 0;
    Client cAdmin, cEla, cOrk, cEve, cKid;
    Player* admin = MapsAndGameMaster(riz, event, rizPort, eventPort, cAdmin, kEventTimeScale);
    ASSERT_NE(admin, nullptr);
    const uint16_t zerPort = StartMap(zer, "zerararo", 1, nationData), emcPort = StartMap(emc, "emc", 1, nationData);
    ASSERT_TRUE(zerPort && emcPort) << zer.output() << emc.output();
    if (database()) {
        EXPECT_TRUE(Accepts("127.0.0.2", zerPort));
        EXPECT_FALSE(Accepts("127.0.0.1", zerPort)) << "the second host listens on its own address only";
        EXPECT_FALSE(Accepts("127.0.0.2", eventPort));
    }

    // Ela and Eve of nation 1 (home "emc"), Ork of nation 2 (home "zerararo"), all raised.
    Player* ela = Enter(cEla, "elaacc", "Ela", rizPort, "rizador", true, 1);
    Player* ork = Enter(cOrk, "orkacc", "Ork", rizPort, "rizador", true, 2);
    Player* eve = Enter(cEve, "eveacc", "Eve", rizPort, "rizador", true, 1);
    Player* kid = Enter(cKid, "kidacc", "Kid", rizPort, "rizador", true, 2);  // stays at level 2
    ASSERT_TRUE(ela && ork && eve && kid) << riz.output();
    e2e::PumpUntil([] { return false; }, 3500ms);  // the clients are prepared
    for (const char* who : {"Ela", "Ork", "Eve"}) Gm(*admin, std::string("givelevel ") + who + " 60");
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return ela->level.Get() == 60 && ork->level.Get() == 60 && eve->level.Get() == 60;
    })) << riz.output();

    // The timetable's entry on "rizador" starts the war on the event map, which opens both entries.
    ScheduleSoon(*admin, "LunarWar");
    ASSERT_TRUE(event.WaitFor("Lunar War has started.", 30s)) << riz.output() << event.output();
    ASSERT_TRUE(zer.WaitFor("Lunar War has started.", 15s)) << zer.output();
    ASSERT_TRUE(emc.WaitFor("Lunar War has started.", 15s)) << emc.output();
    cAdmin.reset();
    cEla.reset();
    cOrk.reset();
    cEve.reset();
    cKid.reset();
    ResetClient();
    e2e::PumpUntil([] { return false; }, 1s);  // the logouts are saved
    Scene::LoadSceneNow("event");
    UIChat& panel = ChatPanel();

    // On "zerararo" the enemy Eve is let in while the entry is open and stands in the entry
    // area beside Ork and Kid: only those of the map's nation are sent.
    eve = EnterUnmatched(cEve, "eveacc", "Eve", zerPort, nationHost, 1);
    ork = EnterUnmatched(cOrk, "orkacc", "Ork", zerPort, nationHost, 2);
    kid = EnterUnmatched(cKid, "kidacc", "Kid", zerPort, nationHost, 2);
    ASSERT_TRUE(eve && ork && kid) << zer.output();
    e2e::PumpUntil([] { return false; }, 3500ms);
    ASSERT_TRUE(play::WalkTo(*eve, kEntryArea, 4.0f, 1.0f)) << zer.output();
    ASSERT_TRUE(WalkUntilSent(*ork, *cOrk, kEntryArea + Vector3{0, 0, 2})) << zer.output();
    ASSERT_TRUE(WalkUntilSent(*kid, *cKid, kEntryArea + Vector3{0, 0, -2})) << zer.output();
    EXPECT_EQ(EncryptedPrefs::GetInt("zone"), 6);
    e2e::PumpUntil([] { return false; }, 4s);  // another sending tick
    EXPECT_TRUE(cEve->connected()) << zer.output();
    cOrk.reset();
    cKid.reset();

    // On "emc" Ela is sent the same way.
    ela = EnterUnmatched(cEla, "elaacc", "Ela", emcPort, nationHost, 1);
    ASSERT_NE(ela, nullptr) << emc.output();
    e2e::PumpUntil([] { return false; }, 3500ms);
    ASSERT_TRUE(WalkUntilSent(*ela, *cEla, kEntryArea)) << emc.output();
    EXPECT_EQ(EncryptedPrefs::GetInt("zone"), 6);
    cEla.reset();

    // The event map admits both with the keys their maps wrote, each at its nation's base.
    ela = Enter(cEla, "elaacc", "Ela", eventPort, "event", false, 1);
    ork = Enter(cOrk, "orkacc", "Ork", eventPort, "event", false, 2);
    kid = EnterUnmatched(cKid, "kidacc", "Kid", eventPort, "127.0.0.1", 2);  // killed and gone
    ASSERT_TRUE(ela && ork && kid) << event.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Near(*ela, kHumanBase, 6) && Near(*ork, kVazezBase, 6); }, 15s))
        << event.output();
    cAdmin = play::Connect("boss", "pw boss", eventPort);
    play::LoadMapScene(*cAdmin, "event");
    ASSERT_TRUE(play::EnterLobby(*cAdmin, 1)) << event.output();
    admin = play::SelectCharacter(*cAdmin, "Admin", 1);
    ASSERT_NE(admin, nullptr) << event.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << event.output();
    e2e::PumpUntil([] { return false; }, 3500ms);
    // Gates closed for 80 s of game time (10 s here) from their next closing.
    Gm(*admin, "changeLunarDoorTime 80");

    // The war's scoreboard, without the time left.
    WarsClient& board = WarsClient::FindOrCreate();
    ASSERT_TRUE(e2e::PumpUntil([&] { return board.scoreShown && board.scoreHeader == Dil::Get("dark_moon_war"); }, 20s))
        << event.output();
    EXPECT_FALSE(board.remainTimeShown);

    // Ela's closed gate holds her in the base: the server turns the walk back. Open, she passes.
    ASSERT_TRUE(play::WalkTo(*ela, kBeforeElfGate, 6.0f, 0.5f)) << event.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return board.lunarDoorsClosed; }, 40s)) << event.output();
    EXPECT_FALSE(play::WalkTo(*ela, kPastElfGate, 5.0f, 0.5f, 3s));
    // The server's turn-back reaches the client late on a loaded machine; through the gate she
    // would stay beyond it.
    EXPECT_TRUE(e2e::PumpUntil([&] { return ela->transform().position().x < 92.0f; }, 10s))
        << "walked through a closed gate: x " << ela->transform().position().x;
    ASSERT_TRUE(e2e::PumpUntil([&] { return !board.lunarDoorsClosed; }, 20s)) << event.output();
    EXPECT_TRUE(play::WalkTo(*ela, kPastElfGate, 6.0f, 0.5f, 10s)) << "held by an open gate";

    // The keeper of nation 2 is hidden until both its warders fall to Ela.
    EXPECT_EQ(play::SceneObjectOnClient(*cEla, kOrkKeeper), nullptr);
    ASSERT_TRUE(HitAndFell(*admin, *ela, *cEla, kOrkWarderWest, "160 128")) << event.output();
    e2e::PumpUntil([] { return false; }, 1s);
    EXPECT_EQ(play::SceneObjectOnClient(*cEla, kOrkKeeper), nullptr);
    ASSERT_TRUE(HitAndFell(*admin, *ela, *cEla, kOrkWarderEast, "160 132")) << event.output();

    // Ela kills Kid: a point for nation 1, on the scoreboard and in the game master's announcement.
    Gm(*admin, "summon Kid");
    NetworkIdentity* kidThere = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (kidThere = cEla->client().FindSpawned(kid->netId())) != nullptr; }, 10s));
    Entity& kidBody = *kidThere->GetComponent<Entity>();
    EXPECT_TRUE(play::Attack(*ela, *kidThere, play::SkillIndex(*ela, "mage_normal_attack"),
                             [&] { return kidBody.health() <= 0; }, 30s)) << kidBody.health() << event.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return board.human == 1 && board.vazez == 0; }, 15s)) << event.output();
    Gm(*admin, "lunarWarScores");
    EXPECT_TRUE(e2e::PumpUntil([&] { return Lines(panel, Dil::GetParcali("lunar_war_scores - Ork: 0 - Elf: 1")) > 0; }, 10s));
    cKid.reset();

    ASSERT_TRUE(HitAndFell(*admin, *ela, *cEla, kOrkKeeper, "167 138")) << event.output();

    // Nation 1 has won: the notice reaches the three on the event map and Eve on "zerararo".
    const std::string won = Dil::GetParcali("lunar_winner_elfs");
    EXPECT_TRUE(e2e::PumpUntil([&] { return Lines(panel, won) == 4; }, 15s))
        << Lines(panel, won) << event.output() << zer.output();
    EXPECT_EQ(Lines(panel, Dil::GetParcali("lunar_winner_orks")), 0);

    // At the enemy-map gate Ork, who lost, stays; Ela goes to "zerararo" and is let in.
    Gm(*admin, "tp 119 148");
    Gm(*admin, "summon Ork");
    Gm(*admin, "summon Ela");
    ASSERT_TRUE(TargetAndAsk(*ork, *cOrk, kEnemyMapGate, "CmdTeleportEnemyMap"));
    e2e::PumpUntil([] { return false; }, 2s);
    EXPECT_TRUE(cOrk->connected());
    ASSERT_TRUE(TargetAndAsk(*ela, *cEla, kEnemyMapGate, "CmdTeleportEnemyMap"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cEla->connected(); }, 15s)) << event.output();
    EXPECT_EQ(EncryptedPrefs::GetInt("zone"), 2);
    cEla.reset();
    ela = EnterUnmatched(cEla, "elaacc", "Ela", zerPort, nationHost, 1);
    ASSERT_NE(ela, nullptr) << zer.output();
    e2e::PumpUntil([] { return false; }, 3s);
    EXPECT_TRUE(cEla->connected()) << zer.output();

    // The close: Ork goes home from the event map at once; the entry of "zerararo" closes and
    // 3 s later Ela and Eve, of the other nation, go home too.
    Gm(*admin, "closeLunarWar");
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cOrk->connected(); }, 20s)) << event.output();
    EXPECT_EQ(EncryptedPrefs::GetInt("zone"), 2);
    EXPECT_TRUE(event.WaitFor("Lunar War Kapatıldı", 10s)) << event.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cEla->connected() && !cEve->connected(); }, 20s)) << zer.output();
    EXPECT_EQ(EncryptedPrefs::GetInt("zone"), 3);
    EXPECT_GE(Lines(panel, Dil::GetParcali("lunar_war_has_ended")), 2);
}

E2E_ROAD_ON_BOTH_DRIVERS(LunarRoad);

}  // namespace
