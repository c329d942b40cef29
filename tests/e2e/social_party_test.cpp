// Parties and whispers with real processes: three clients on "rizador" form a party by name,
// share a kill's gold, lose a member who disconnects, change the lead, kick and leave; they
// whisper with audit rows (a 700-unit one too, none with whispers off), pay a report fee and
// get a letter at login. On "cz" a player joins a party by whispering the leader's code.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "social/player_social.h"
#include "social/pm_manager.h"
#include "social/web_identity.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;
using Names = std::vector<std::string>;

constexpr uint64_t kGoblinSceneId = 10001;
constexpr const char* kWebKey = "e2e web key";

NetworkIdentity* SceneObjectOnClient(ClientConnection& c, uint64_t sceneId) {
    for (auto& [netId, id] : c.client().spawned())
        if (id->sceneId == sceneId) return id;
    return nullptr;
}

int64_t Gold(Player& p) { return p.onlyOwnerSync ? p.onlyOwnerSync->gold.Get() : -1; }

void Send(Player& p, const char* name) { p.SendCommand(play::PlayerCall(name), name); }
template <class A> void Send(Player& p, const char* name, const A& a) { p.SendCommand(play::PlayerCall(name), name, a); }
void Whisper(Player& from, const std::string& to, const std::string& text) {
    from.SendCommand(play::PlayerCall("CmdSendWhisper"), "CmdSendWhisper", text, from.entityName(), to);
}

Names Members(const Player& p) { return p.PartyMembers(); }

// The PM area of the client scene: a window template with its texts.
PMManager& MakePMArea() {
    nlohmann::json text = {{"components", {{{"type", "Text"}}}}};
    auto named = [&](const char* n) {
        nlohmann::json o = text;
        o["name"] = n;
        return o;
    };
    nlohmann::json slot = {
        {"name", "Slot"},
        {"active", false},
        {"components", {{{"type", "PM"}}}},
        {"children",
         {{{"name", "Closed"}, {"components", {{{"type", "Image"}}}}}, named("isimClosed"), named("isimOpened"),
          {{"name", "Message"}, {"children", {named("messages")}}}}}};
    SceneObject& o = Scene::CreateFromJson(
        {{"name", "PMs"},
         {"tag", "PMManager"},
         {"components", {{{"type", "PMManager"}, {"parent", "Windows"}, {"pmSlot", "Slot"}}}},
         {"children", {{{"name", "Windows"}}, slot}}});
    return *o.GetComponent<PMManager>();
}

std::string Messages(PMManager& m, const std::string& partner) {
    auto it = m.PMs.find(partner);
    return it == m.PMs.end() ? std::string() : it->second->messages;
}

int64_t PmRows(const std::string& from, const std::string& to) {
    auto v = Database::ExecuteScalar("SELECT count(*) FROM LOGS_PM WHERE kim=@a AND kime=@b", {{"@a", from}, {"@b", to}});
    return v ? v->AsInt64() : -1;
}

class SocialParty : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        std::ofstream(folder_->path() / "server.ini", std::ios::app)
            << "web_key=" << kWebKey << "\nweb_server_name=Dizedaro\n";
        e2e::PrepareClientProcess();
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        Database::Reset();
        Engine::ResetForTests();
    }

    // Lobby to world for a new account with one character.
    Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name,
                  uint16_t port, const std::string& zone, int32_t classIndex = 2) {
        c = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*c, zone);
        return play::EnterWorld(*c, name, classIndex, 1);
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
};

TEST_P(SocialParty, PartyKillWhispersReportAndLetterOnRizador) {
    e2e::WorkFolder& folder = *folder_;
    for (const char* a : {"alpha", "bravo", "charlie"}) ASSERT_EQ(e2e::CreateAccount(folder, a, std::string("pw ") + a), 0);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, folder, "rizador");
    ASSERT_NE(port, 0) << server.output();

    // A is a mage strong enough for the goblin; B has gold for a report; A has a letter.
    std::unique_ptr<ClientConnection> ca, cb, cc;
    ca = play::Connect("alpha", "pw alpha", port);
    play::LoadMapScene(*ca, "rizador");
    ASSERT_TRUE(play::EnterLobby(*ca, 1)) << server.output();
    ASSERT_NE(play::MakeCharacter(*ca, "Ayla", 2), 0) << server.output();
    play::RaiseCharacter(folder, "Ayla", 15, 200, "staff_mage");
    folder.OpenDatabase();
    Database::ExecuteNonQuery(
        "INSERT INTO CHARACTER_LETTERS (itemID, amount, sender, sentDate, character) VALUES "
        "('sword_warrior', 2, 'Kaldrith', '01.02.2026 10:00', 'Ayla')");
    Database::Reset();
    Player* a = play::SelectCharacter(*ca, "Ayla", 1);
    ASSERT_NE(a, nullptr) << server.output();
    PMManager& pms = MakePMArea();

    cb = play::Connect("bravo", "pw bravo", port);
    ASSERT_TRUE(play::EnterLobby(*cb, 1));
    ASSERT_NE(play::MakeCharacter(*cb, "Bora", 2), 0);
    folder.OpenDatabase();
    Database::ExecuteNonQuery("UPDATE characters_new SET level=10, gold=100001 WHERE name='Bora'");
    Database::Reset();
    Player* b = play::SelectCharacter(*cb, "Bora", 1);
    ASSERT_NE(b, nullptr) << server.output();
    Player* c = Enter(cc, "charlie", "Cem", port, "rizador");
    ASSERT_NE(c, nullptr) << server.output();

    // The letter row and the web identity arrive with the start data.
    ASSERT_TRUE(e2e::PumpUntil([&] { return PlayerSocial::Of(*a).isLetterSettedClient; }, 10s)) << server.output();
    ASSERT_EQ(PlayerSocial::Of(*a).letters.size(), 1u);
    EXPECT_EQ(PlayerSocial::Of(*a).letters[0].itemID, "sword_warrior");
    EXPECT_EQ(PlayerSocial::Of(*a).letters[0].sender, "Kaldrith");
    ASSERT_TRUE(e2e::PumpUntil([&] { return !PlayerSocial::Of(*c).webIdentity.empty(); }, 10s));
    auto claims = WebIdentity::Verify(PlayerSocial::Of(*c).webIdentity, kWebKey, std::time(nullptr));
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->character, "Cem");
    EXPECT_EQ(claims->account, "charlie");

    // A invites B and C by name (3 s apart); they accept; A gets the two code whispers.
    Send(*a, "CmdPartyInvite", std::string("Bora"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return b->partyInviteFrom.Get() == "Ayla"; })) << server.output();
    Send(*b, "CmdPartyInviteAccept");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Members(*a) == Names{"Ayla", "Bora"} && Members(*b) == Members(*a); }))
        << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return pms.PMs.count("[Party]") && Messages(pms, "[Party]").find("\n") != std::string::npos; }));
    const std::string codeLine = Messages(pms, "[Party]");
    EXPECT_NE(codeLine.find("Your party code is "), std::string::npos) << codeLine;
    e2e::PumpUntil([] { return false; }, 3100ms);
    Send(*a, "CmdPartyInvite", std::string("Cem"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->partyInviteFrom.Get() == "Ayla"; })) << server.output();
    Send(*c, "CmdPartyInviteAccept");
    const Names abc{"Ayla", "Bora", "Cem"};
    ASSERT_TRUE(e2e::PumpUntil([&] { return Members(*a) == abc && Members(*b) == abc && Members(*c) == abc; }));
    EXPECT_TRUE(e2e::PumpUntil([&] { return a->isPartyLeader.Get() && !b->isPartyLeader.Get(); }, 5s));

    // A kills the goblin; the gold button splits its gold among the three.
    NetworkIdentity* goblinId = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (goblinId = SceneObjectOnClient(*ca, kGoblinSceneId)) != nullptr; }, 20s));
    auto* goblin = goblinId->GetComponent<MonsterBehaviour>();
    ASSERT_TRUE(e2e::PumpUntil([&] { return goblin->health() > 0 && goblin->health() == goblin->healthMax.Get(); }));
    e2e::PumpUntil([] { return false; }, 2500ms);  // reports count once the player is set up
    ASSERT_TRUE(play::WalkTo(*a, [&] { return goblin->transform().position(); }, 4.0f, 5.0f)) << server.output();
    int normal = play::SkillIndex(*a, "mage_normal_attack");
    ASSERT_GE(normal, 0);
    ASSERT_TRUE(play::Attack(
        *a, *goblinId, normal,
        [&] {
            if (Vector3::Distance(a->transform().position(), goblin->transform().position()) > 6.0f)
                play::WalkTo(*a, [&] { return goblin->transform().position(); }, 4.0f, 4.0f, 5s);
            return goblin->health() == 0;
        },
        90s))
        << server.output();
    const int64_t goldA = Gold(*a), goldB = Gold(*b), goldC = Gold(*c);
    ASSERT_TRUE(play::WalkTo(*a, [&] { return goblin->transform().position(); }, 4.0f, 2.0f, 10s));
    auto asked = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(e2e::PumpUntil(
        [&] {
            if (Gold(*a) > goldA && Gold(*b) > goldB && Gold(*c) > goldC) return true;
            if (std::chrono::steady_clock::now() - asked > 500ms) {
                asked = std::chrono::steady_clock::now();
                a->SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", goblinId);
                Send(*a, "CmdTakeLootGold");
            }
            return false;
        },
        15s))
        << "every member gets a share " << Gold(*a) - goldA << " " << Gold(*b) - goldB << " " << Gold(*c) - goldC
        << server.output();

    // Whispers: one, a 700-unit one, and none while C has whispers off.
    folder.OpenDatabase();
    Whisper(*a, "Cem", "hello Cem");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Messages(pms, "Ayla").find("hello Cem") != std::string::npos; }));
    std::string longest(700, 'w');
    Whisper(*a, "Cem", longest);
    ASSERT_TRUE(e2e::PumpUntil([&] { return Messages(pms, "Ayla").find(longest) != std::string::npos; }));
    EXPECT_EQ(PmRows("Ayla", "Cem"), 2);
    auto last = Database::ExecuteScalar("SELECT esyaId FROM LOGS_PM WHERE kim='Ayla' AND kime='Cem' ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->ToText(), longest);
    Send(*c, "CmdChangeWhisperAllow", false);
    e2e::PumpUntil([] { return false; }, 300ms);
    Whisper(*a, "Cem", "are you there");
    Whisper(*c, "Ayla", "marker");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Messages(pms, "Cem").find("marker") != std::string::npos; }));
    EXPECT_EQ(Messages(pms, "Ayla").find("are you there"), std::string::npos);
    EXPECT_EQ(PmRows("Ayla", "Cem"), 2);

    // Reports: 100,000 gold is refused, 100,001 pays and leaves 1.
    folder.OpenDatabase();
    SceneObject& panel = Scene::CreateFromJson({{"name", "Report"},
                                                {"components", {{{"type", "PMReport"}}}},
                                                {"children", {{{"name", "message"}, {"components", {{{"type", "Text"}}}}}}}});
    PMReport& report = *panel.GetComponent<PMReport>();
    const int64_t bGold = Gold(*b);
    ASSERT_GT(bGold, 100000);
    Utils::ClientLocalPlayerHook() = [&] { return b; };
    report.SendSikayet();
    EXPECT_EQ(report.status, "Please wait...");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Gold(*b) == bGold - 100000; })) << server.output();
    Utils::ClientLocalPlayerHook() = [&] { return c; };
    ASSERT_LE(Gold(*c), 100000);
    report.SendSikayet();
    ASSERT_TRUE(e2e::PumpUntil([&] { return report.status == "You don't have enough gold."; })) << report.status;
    Utils::ClientLocalPlayerHook() = nullptr;
    Database::Reset();

    // B disconnects: A and C keep a party of two.
    cb.reset();
    const Names ac{"Ayla", "Cem"};
    ASSERT_TRUE(e2e::PumpUntil([&] { return Members(*a) == ac && Members(*c) == ac; }, 10s)) << server.output();
    // The lead goes to C; C kicks A: no party of one remains.
    Send(*a, "CmdMakePartyLeader", int32_t{1});
    const Names ca2{"Cem", "Ayla"};
    ASSERT_TRUE(e2e::PumpUntil([&] { return Members(*a) == ca2 && Members(*c) == ca2; })) << server.output();
    Send(*a, "CmdPartyKick", int32_t{1});  // no longer the leader: refused
    e2e::PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(Members(*c), ca2);
    Send(*c, "CmdPartyKick", int32_t{1});
    ASSERT_TRUE(e2e::PumpUntil([&] { return !a->InParty() && !c->InParty(); })) << server.output();
    // A party again, then C leaves it: both are cleared.
    e2e::PumpUntil([] { return false; }, 3100ms);
    Send(*c, "CmdPartyInvite", std::string("Ayla"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return a->partyInviteFrom.Get() == "Cem"; }));
    Send(*a, "CmdPartyInviteAccept");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Members(*a) == ca2; }));
    Send(*c, "CmdPartyLeave");
    ASSERT_TRUE(e2e::PumpUntil([&] { return !a->InParty() && !c->InParty(); })) << server.output();
}

TEST_P(SocialParty, APlayerJoinsByWhisperingThePartyCodeOnCz) {
    e2e::WorkFolder& folder = *folder_;
    for (const char* a : {"leader", "member", "asker"}) ASSERT_EQ(e2e::CreateAccount(folder, a, std::string("pw ") + a), 0);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, folder, "cz");
    ASSERT_NE(port, 0) << server.output();
    std::unique_ptr<ClientConnection> cl, cm, cs;
    Player* l = Enter(cl, "leader", "Lale", port, "cz");
    ASSERT_NE(l, nullptr) << server.output();
    PMManager& pms = MakePMArea();
    Player* m = Enter(cm, "member", "Mert", port, "cz");
    Player* s = Enter(cs, "asker", "Sena", port, "cz");
    ASSERT_TRUE(m && s) << server.output();

    Send(*l, "CmdPartyInvite", std::string("Mert"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return m->partyInviteFrom.Get() == "Lale"; })) << server.output();
    Send(*m, "CmdPartyInviteAccept");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Messages(pms, "[Party]").find("Your party code is ") != std::string::npos; }))
        << server.output();
    const std::string line = Messages(pms, "[Party]");
    const size_t at = line.find("Your party code is ") + std::string("Your party code is ").size();
    const std::string code = line.substr(at, 5);
    ASSERT_EQ(code.size(), 5u) << line;

    // A wrong code does nothing; the right one brings the leader's invitation (once the
    // leader's 3 s invitation wait is over).
    e2e::PumpUntil([] { return false; }, 3100ms);
    Whisper(*s, "Lale", "party 1");
    e2e::PumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(s->partyInviteFrom.Get(), "");
    Whisper(*s, "Lale", "party " + code);
    ASSERT_TRUE(e2e::PumpUntil([&] { return s->partyInviteFrom.Get() == "Lale"; })) << server.output();
    Send(*s, "CmdPartyInviteAccept");
    const Names all{"Lale", "Mert", "Sena"};
    EXPECT_TRUE(e2e::PumpUntil([&] { return Members(*l) == all && Members(*s) == all; })) << server.output();
}

INSTANTIATE_TEST_SUITE_P(Drivers, SocialParty, ::testing::Values(Driver::SQLite, Driver::PostgreSQL),
                         [](const auto& i) { return e2e::DriverName(i.param); });

}  // namespace
