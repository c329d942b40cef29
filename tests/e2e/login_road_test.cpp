// The login road with real processes: a map server started as the operator would, an account
// made with the operator command, and a client that logs in, works the lobby and enters.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include "entities/player.h"
#include "platform/engine/engine.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "entities/player_scripts_client.h"
#include "entities/entity_settings.h"
#include "network_manager/login_road_calls.h"
#include "network_manager/remote_call_table.h"
#include "network_manager/client_connection.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

class LoginRoad : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        e2e::PrepareClientProcess();
        ASSERT_EQ(e2e::CreateAccount(*folder_, "alice", "correct horse"), 0);
    }
    void TearDown() override {
        Database::Reset();
        // Objects left in the scene go while the registries they leave are alive.
        Engine::ResetForTests();
    }

    std::unique_ptr<ClientConnection> Client(const std::string& account, const std::string& password,
                                             uint16_t port, bool charSelect = true) {
        auto c = std::make_unique<ClientConnection>();
        c->account = account;
        c->password = password;
        c->onCharacterSelect = charSelect;
        c->storePreferences = false;
        c->Connect("127.0.0.1", port);
        return c;
    }
    // The one refusal a fresh login gets.
    std::string Refusal(const std::string& account, const std::string& password, uint16_t port,
                        const std::string& version = ClientConnection::kVersion) {
        auto c = std::make_unique<ClientConnection>();
        c->storePreferences = false;
        if (version != ClientConnection::kVersion) {
            // A raw login with another version text.
            c->account = account;
            c->client().OnConnected = [&c, account, password, version] {
                c->client().RegisterHandler<ErrorMsg>([&c](ErrorMsg& m) { c->errors.push_back(m); });
                c->client().Send(LoginMsg{account, password, "", version, 1});
            };
            c->client().Connect("127.0.0.1", port);
        } else {
            c->account = account;
            c->password = password;
            c->Connect("127.0.0.1", port);
        }
        if (!e2e::PumpUntil([&] { return !c->errors.empty(); }, 15s)) return "<none>";
        EXPECT_TRUE(c->errors[0].causesDisconnect) << c->errors[0].text;
        return c->errors[0].text;
    }

    // Logs alice in, makes the named first character (none when empty: the stored one) and enters.
    std::unique_ptr<ClientConnection> Enter(uint16_t port, const std::string& create, e2e::GameProcess& server) {
        auto c = Client("alice", "correct horse", port);
        EXPECT_TRUE(e2e::PumpUntil([&] { return c->isCharactersAvailableOnClient; })) << server.output();
        if (!create.empty()) {
            c->selectNat(1);
            c->CreateCharacter(create, 0, 0);
            EXPECT_TRUE(e2e::PumpUntil([&] { return c->lastCharactersAvailableMessage == 2 && c->nation == 1; }));
        }
        c->SelectCharacter(c->charactersAvailableMsg->characters.at(0).charID, 1);
        EXPECT_TRUE(e2e::PumpUntil([&] { return c->client().localPlayer() != nullptr; })) << server.output();
        return c;
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
};

TEST_P(LoginRoad, AccountLobbySelectionAndRestart) {
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_);
    ASSERT_NE(port, 0) << server.output();

    // The refusals of the login, each as its ErrorMsg.
    EXPECT_EQ(Refusal("alice", "correct horse", port, "1.08553/android"), "please_update_your_game");
    EXPECT_EQ(Refusal("bad-name", "x", port), "dont_use_special_characters");
    EXPECT_EQ(Refusal("alice", "wrong", port), "try_again_later");
    EXPECT_EQ(Refusal("nobody", "x", port), "try_again_later");
    // A banned account is told so once it gives its password; a guess learns nothing.
    ASSERT_EQ(e2e::CreateAccount(*folder_, "benned", "its password"), 0);
    e2e::OutsideTheServers(*folder_, "UPDATE accounts SET banned=1 WHERE name='benned'");
    EXPECT_EQ(Refusal("benned", "a guess", port), "try_again_later");
    EXPECT_EQ(Refusal("benned", "its password", port), "account_banned");

    auto c = Client("alice", "correct horse", port);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->isCharactersAvailableOnClient; })) << server.output();
    EXPECT_TRUE(c->charactersAvailableMsg->characters.empty());
    EXPECT_EQ(c->charactersAvailableMsg->nation, 0);
    EXPECT_TRUE(c->nationChoiceShown);

    // A second login of the account while it sits in the lobby.
    EXPECT_EQ(Refusal("alice", "correct horse", port), "try_again_later_suspended");

    c->CreateCharacter("Hero", 0, 1);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->lastCharactersAvailableMessage == 2; })) << server.output();
    ASSERT_EQ(c->charactersAvailableMsg->characters.size(), 1u);
    const CharacterPreview hero = c->charactersAvailableMsg->characters[0];
    EXPECT_EQ(hero.name, "Hero");
    EXPECT_EQ(hero.className, "Warrior");
    EXPECT_EQ(hero.slot, 1);

    c->CreateCharacter("hero", 1, 2);  // the name is taken without regard to case
    ASSERT_TRUE(e2e::PumpUntil([&] { return !c->errors.empty(); }));
    EXPECT_EQ(c->errors.back().text, "character_name_already_exists");
    EXPECT_FALSE(c->errors.back().causesDisconnect);

    // A selection before the nation is chosen names the wrong nation.
    c->SelectCharacter(hero.charID, 2);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->errors.size() == 2; }));
    EXPECT_EQ(c->errors.back().text, "invalid character index");

    c->selectNat(2);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->nation == 2; })) << server.output();
    c->selectNat(1);  // only the first choice counts

    c->SelectCharacter(hero.charID, 2);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->client().localPlayer() != nullptr; })) << server.output();
    NetworkIdentity* me = c->client().localPlayer();
    EXPECT_EQ(me->nation, 2) << "the spawn carries the nation byte";
    Player* p = me->GetComponent<Player>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nation.Get(), 2);
    EXPECT_TRUE(me->isLocalPlayer());
    EXPECT_TRUE(c->errors.size() == 2) << c->errors.back().text;

    // The account plays: a login elsewhere is refused.
    EXPECT_EQ(Refusal("alice", "correct horse", port), "try_again_later_suspended");

    // An orderly stop saves the character and marks it offline.
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20s), 0) << server.output();
    EXPECT_NE(server.output().find("saved and marked offline 1 player(s)"), std::string::npos) << server.output();
    c.reset();
    folder_->OpenDatabase();
    EXPECT_FALSE(Database::IsAccountOnline("alice"));
    EXPECT_EQ(Database::AccountNation("alice"), 2);
    Database::Reset();

    // After a restart the character is there again.
    e2e::GameProcess again;
    port = e2e::StartServer(again, *folder_);
    ASSERT_NE(port, 0) << again.output();
    auto d = Client("alice", "correct horse", port);
    ASSERT_TRUE(e2e::PumpUntil([&] { return d->isCharactersAvailableOnClient; })) << again.output();
    ASSERT_EQ(d->charactersAvailableMsg->characters.size(), 1u);
    EXPECT_EQ(d->charactersAvailableMsg->characters[0].name, "Hero");
    EXPECT_EQ(d->charactersAvailableMsg->nation, 2);
}

TEST_P(LoginRoad, GameSceneLoginSelectsAtOnceAndKillLeavesNoMarker) {
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_);
    ASSERT_NE(port, 0) << server.output();
    auto c = Client("alice", "correct horse", port);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->isCharactersAvailableOnClient; })) << server.output();
    c->selectNat(1);
    c->CreateCharacter("Mage1", 2, 0);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->lastCharactersAvailableMessage == 2 && c->nation == 1; }));
    int32_t id = c->charactersAvailableMsg->characters.at(0).charID;
    c.reset();  // leaves the select scene
    ASSERT_TRUE(e2e::PumpUntil([] { return false; }, 300ms) || true);

    // The game scene: ClientConnectMsg, then the stored selection goes out at once.
    PlayerClientState::ResetForTests();
    EntitySettings::Current().ExpForLevel.clear();
    auto g = Client("alice", "correct horse", port, false);
    g->selectedChr = id;
    g->nation = 1;
    ASSERT_TRUE(e2e::PumpUntil([&] { return g->client().localPlayer() != nullptr; }))
        << server.output() << " connect=" << g->clientConnectReceived << " connected=" << g->connected()
        << " errors=" << g->errors.size() << " spawned=" << g->client().spawned().size();
    EXPECT_TRUE(g->clientConnectReceived);
    EXPECT_FALSE(g->isCharactersAvailableOnClient);
    EXPECT_EQ(g->client().localPlayer()->nation, 1);

    // The client's preparation arrives over the wire and runs its client bodies.
    Player& me = *g->client().localPlayer()->GetComponent<Player>();
    ASSERT_TRUE(e2e::PumpUntil([&] { return PlayerClientState::Current().prepared; })) << server.output();
    EXPECT_FALSE(EntitySettings::Current().ExpForLevel.empty()) << "the level experience table";
    EXPECT_EQ(me.SkillTree.size(), 4u) << "the skill tree";

    // The realm buttons and the channel switch travel as calls on the player's companion.
    std::vector<std::pair<int32_t, int32_t>> realms;
    LoginRoadClientHooks::SetRealms() = [&](int32_t count, int32_t realm) { realms.push_back({count, realm}); };
    PlayerCalls::SendCommand(me, PlayerComp::PlayerScripts, "CmdChangeRealm", int32_t{3});  // no such realm
    PlayerCalls::SendCommand(me, PlayerComp::PlayerScripts, "CmdChangeRealm", int32_t{0});
    PlayerCalls::SendCommand(me, PlayerComp::PlayerScripts, "CmdChangeRealm", int32_t{0});  // within 10 s
    // A refusal popup after them: once it is here, the realm answers are too.
    PlayerCalls::SendCommand(me, PlayerComp::PlayerScripts, "CmdChangeExpEarnStatus", false);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !PlayerClientState::Current().popups.empty(); })) << server.output();
    EXPECT_EQ(PlayerClientState::Current().popups.back(), "only_premium_owners");
    EXPECT_EQ(realms, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}})) << "one change per 10 s";
    LoginRoadClientHooks::SetRealms() = nullptr;

    // A crash: the marker stays in the row until the next start clears it.
    server.Signal(SIGKILL);
    server.Wait(10s);
    g.reset();
    e2e::GameProcess again;
    port = e2e::StartServer(again, *folder_);
    ASSERT_NE(port, 0) << again.output();
    EXPECT_NE(again.output().find("marked 1 character(s) offline"), std::string::npos) << again.output();
    auto d = Client("alice", "correct horse", port);
    ASSERT_TRUE(e2e::PumpUntil([&] { return d->isCharactersAvailableOnClient; })) << again.output();
    EXPECT_TRUE(d->errors.empty());
}

TEST_P(LoginRoad, TwoChannelsOnOneDatabaseShareTheOnlineMarker) {
    // The shipped rows open channels 0, 1 and 2.
    e2e::GameProcess one, two;
    uint16_t p1 = e2e::StartServer(one, *folder_, "rizador", 1);
    ASSERT_NE(p1, 0) << one.output();
    uint16_t p2 = e2e::StartServer(two, *folder_, "rizador", 2);
    ASSERT_NE(p2, 0) << two.output() << one.output();

    auto c = Client("alice", "correct horse", p1);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->isCharactersAvailableOnClient; })) << one.output();
    c->selectNat(1);
    c->CreateCharacter("Walker", 0, 0);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->lastCharactersAvailableMessage == 2 && c->nation == 1; }));
    c->SelectCharacter(c->charactersAvailableMsg->characters.at(0).charID, 1);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->client().localPlayer() != nullptr; })) << one.output();

    EXPECT_EQ(Refusal("alice", "correct horse", p2), "try_again_later_suspended");
}

TEST_P(LoginRoad, BadClientsLeaveNothingBehind) {
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_);
    ASSERT_NE(port, 0) << server.output();

    // Garbage on the socket: the server drops the connection.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const unsigned char junk[] = {0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(write(s, junk, sizeof junk), static_cast<ssize_t>(sizeof junk));
    char buf[64];
    EXPECT_LE(read(s, buf, sizeof buf), 0) << "the server closes a connection that sends garbage";
    close(s);

    // A login whose client leaves before the check ends leaves no lobby entry.
    {
        auto c = Client("alice", "correct horse", port);
        e2e::PumpUntil([&] { return c->connected(); });
        e2e::PumpUntil([] { return false; }, 20ms);
    }
    // A refused client that stays connected is closed by the server.
    auto stubborn = std::make_unique<ClientConnection>();
    stubborn->storePreferences = false;
    stubborn->client().OnConnected = [&] {
        stubborn->client().RegisterHandler<ErrorMsg>([&](ErrorMsg& m) { stubborn->errors.push_back(m); });
        stubborn->client().Send(LoginMsg{"alice", "wrong", "", ClientConnection::kVersion, 1});
    };
    stubborn->client().Connect("127.0.0.1", port);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !stubborn->errors.empty(); }, 15s));
    EXPECT_TRUE(e2e::PumpUntil([&] { return !stubborn->client().isConnected(); }, 10s))
        << "the server closes a refused connection after its grace";

    // A player who asks to leave is let go, and saved as it goes.
    {
        auto c = Client("alice", "correct horse", port);
        ASSERT_TRUE(e2e::PumpUntil([&] { return c->isCharactersAvailableOnClient; })) << server.output();
        c->selectNat(1);
        c->CreateCharacter("Leaver", 3, 0);
        ASSERT_TRUE(e2e::PumpUntil([&] { return c->lastCharactersAvailableMessage == 2 && c->nation == 1; }));
        c->SelectCharacter(c->charactersAvailableMsg->characters.at(0).charID, 1);
        ASSERT_TRUE(e2e::PumpUntil([&] { return c->client().localPlayer() != nullptr; })) << server.output();
        c->client().localPlayer()->GetComponent<PlayerScripts>()->SendCommand(0x6581, "CmdDisconnectFromServer");
        EXPECT_TRUE(e2e::PumpUntil([&] { return !c->client().isConnected(); }, 10s)) << server.output();
    }

    // A flood of lobby messages closes the connection.
    auto flood = Client("alice", "correct horse", port);
    ASSERT_TRUE(e2e::PumpUntil([&] { return flood->isCharactersAvailableOnClient; })) << server.output();
    for (int i = 0; i < 50; ++i) flood->DeleteCharacter(12345);
    EXPECT_TRUE(e2e::PumpUntil([&] { return !flood->client().isConnected(); }, 10s));
    flood.reset();

    // After all of it the account logs in as usual.
    e2e::PumpUntil([] { return false; }, 200ms);
    auto c = Client("alice", "correct horse", port);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->isCharactersAvailableOnClient; })) << server.output();
    EXPECT_TRUE(c->errors.empty()) << c->errors.front().text;
}

TEST_P(LoginRoad, LobbyLimitsAndTheClosedEntrance) {
    play::GameMaster::Prepare(*folder_);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_, "rizador", 1, false);
    ASSERT_NE(port, 0) << server.output();

    // A lobby message before any login.
    auto early = std::make_unique<ClientConnection>();
    early->storePreferences = false;
    early->client().OnConnected = [&] {
        early->client().RegisterHandler<ErrorMsg>([&](ErrorMsg& m) { early->errors.push_back(m); });
        CharacterCreateMsg m;
        m.name = "Sneaky";
        early->client().Send(m);
    };
    early->client().Connect("127.0.0.1", port);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !early->errors.empty(); }));
    EXPECT_EQ(early->errors[0].text, "CharacterCreate: not in lobby");
    EXPECT_TRUE(early->errors[0].causesDisconnect);
    early.reset();

    auto c = Client("alice", "correct horse", port);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->isCharactersAvailableOnClient; })) << server.output();
    c->selectNat(1);
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->nation == 1; }));
    auto expectRefusal = [&](const std::string& key) {
        std::size_t before = c->errors.size();
        ASSERT_TRUE(e2e::PumpUntil([&] { return c->errors.size() > before; })) << key;
        EXPECT_EQ(c->errors.back().text, key);
        EXPECT_FALSE(c->errors.back().causesDisconnect);
    };
    c->CreateCharacter("two words", 0, 0);
    expectRefusal("character_name_not_allowed");
    c->CreateCharacter("Classless", 9, 0);
    expectRefusal("character invalid class");
    auto create = [&](const std::string& name, int32_t classIndex, int32_t slot) {
        int before = c->lastCharactersAvailableMessage;
        c->CreateCharacter(name, classIndex, slot);
        ASSERT_TRUE(e2e::PumpUntil([&] { return c->lastCharactersAvailableMessage > before; })) << server.output();
    };
    for (int i = 0; i < 3; ++i) create("Alt" + std::to_string(i), i, i);
    ASSERT_EQ(c->charactersAvailableMsg->characters.size(), 3u);
    // The select screen shows slots 0 to 2, one character each.
    c->CreateCharacter("Alt3", 3, 3);
    expectRefusal("character invalid slot");
    c->CreateCharacter("Alt3", 3, 1);
    expectRefusal("character invalid slot");

    // Three deletions, then the limit; the rows stay and keep their names taken.
    std::vector<int32_t> ids;
    for (const auto& p : c->charactersAvailableMsg->characters) ids.push_back(p.charID);
    c->DeleteCharacter(-1);
    expectRefusal("invalid character index");
    for (int i = 0; i < 2; ++i) {
        int before = c->lastCharactersAvailableMessage;
        c->DeleteCharacter(ids[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(e2e::PumpUntil([&] { return c->lastCharactersAvailableMessage > before; }));
    }
    create("Alt3", 3, 0);  // a freed slot takes a new character
    ASSERT_EQ(c->charactersAvailableMsg->characters.size(), 2u);
    EXPECT_EQ(c->charactersAvailableMsg->characters[1].className, "Priest");
    ids.push_back(c->charactersAvailableMsg->characters[1].charID);
    {
        int before = c->lastCharactersAvailableMessage;
        c->DeleteCharacter(ids[2]);
        ASSERT_TRUE(e2e::PumpUntil([&] { return c->lastCharactersAvailableMessage > before; }));
    }
    EXPECT_EQ(c->charactersAvailableMsg->characters.size(), 1u);
    c->DeleteCharacter(ids[3]);
    expectRefusal("you_reached_character_delete_limit");
    c->CreateCharacter("alt0", 0, 0);
    expectRefusal("character_name_already_exists");

    // The entrance is still closed: only a game master of level 2 enters.
    c->SelectCharacter(ids[3], 1);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !c->connected(); })) << server.output();
    EXPECT_EQ(c->errors.back().text, "server_is_under_maintance");
    EXPECT_TRUE(c->errors.back().causesDisconnect);
    c.reset();
    auto aliceOnline = [&] {
        folder_->OpenDatabase();
        const bool online = Database::IsAccountOnline("alice");
        Database::Reset();
        return online;
    };
    EXPECT_FALSE(aliceOnline()) << "a refused entry leaves no marker";

    // The operator opens the entrance; the administrator makes the character a game master, who
    // leaves, and closes the entrance again.
    e2e::GameProcess op;
    op.Start({"-openEnterance", "-zone", "rizador", "-dataPath", folder_->path().string()},
             {"GAME_PREFS_PATH=" + folder_->prefsFile() + ".1"});
    ASSERT_EQ(op.Wait(30s), 0) << op.output();
    ASSERT_TRUE(server.WaitFor("entrance opened", 10s)) << server.output();
    auto enter = [&] {
        auto c = Client("alice", "correct horse", port, false);
        c->selectedChr = ids[3];
        c->nation = 1;
        EXPECT_TRUE(e2e::PumpUntil([&] { return c->client().localPlayer() != nullptr; })) << server.output();
        return c;
    };
    play::GameMaster admin;
    ASSERT_TRUE(admin.Enter(port)) << server.output();
    {
        auto alt = enter();
        ASSERT_NE(alt->client().localPlayer(), nullptr);
        Player& p = *alt->client().localPlayer()->GetComponent<Player>();
        EXPECT_EQ(p.GM.Get(), 0);
        ASSERT_TRUE(admin.Grant(p)) << server.output();
    }
    ASSERT_TRUE(e2e::PumpUntil([&] { return !aliceOnline(); }, 20s)) << "the logout is saved";
    auto closings = [&] {
        const std::string& out = server.output();
        std::size_t n = 0;
        for (auto at = out.find("entrance closed"); at != std::string::npos; at = out.find("entrance closed", at + 1)) ++n;
        return n;
    };
    const std::size_t closed = closings();
    admin.Gm("closeEnterance");
    ASSERT_TRUE(e2e::PumpUntil([&] { return closings() > closed; })) << server.output();

    // The entrance is closed again: the game master enters.
    auto gm = enter();
    ASSERT_NE(gm->client().localPlayer(), nullptr) << server.output();
    EXPECT_EQ(gm->client().localPlayer()->GetComponent<Player>()->GM.Get(), 2);
}

// A logout save that the database refuses (full, read-only, locked) is kept and retried until
// it lands; until then the account stays marked online, then the marker goes. A connection in
// the world has left the lobby: it cannot delete the character it plays.
TEST_P(LoginRoad, AFailedLogoutSaveIsKeptUntilItLandsAndTheWorldIsNoLobby) {
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_);
    ASSERT_NE(port, 0) << server.output();
    auto enter = [&](bool create) { return Enter(port, create ? "Keeper" : "", server); };
    auto c = enter(true);
    int32_t id = c->charactersAvailableMsg->characters.at(0).charID;

    // Every write of the character row fails while the trigger stands.
    folder_->OpenDatabase();
    if (GetParam() == Driver::SQLite) {
        Database::Connection().ExecuteScript(
            "CREATE TRIGGER refuse_save BEFORE UPDATE ON characters_new BEGIN SELECT RAISE(ABORT, 'database or disk "
            "is full'); END");
    } else {
        Database::Connection().ExecuteScript(
            "CREATE FUNCTION refuse_save() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'could not extend file: No "
            "space left on device'; END $$ LANGUAGE plpgsql; CREATE TRIGGER refuse_save BEFORE UPDATE ON "
            "characters_new FOR EACH ROW EXECUTE FUNCTION refuse_save()");
    }
    c.reset();
    ASSERT_TRUE(server.WaitFor("save of Keeper kept", 10s)) << server.output();
    EXPECT_TRUE(Database::IsAccountOnline("alice")) << "the marker stays while the save is pending";
    EXPECT_EQ(Refusal("alice", "correct horse", port), "try_again_later_suspended");

    Database::Connection().ExecuteScript(GetParam() == Driver::SQLite ? "DROP TRIGGER refuse_save"
                                                                      : "DROP TRIGGER refuse_save ON characters_new");
    ASSERT_TRUE(server.WaitFor("kept save of Keeper landed", 15s)) << server.output();
    EXPECT_FALSE(Database::IsAccountOnline("alice"));
    Database::Reset();

    auto again = enter(false);
    again->DeleteCharacter(id);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !again->errors.empty(); })) << server.output();
    EXPECT_EQ(again->errors.back().text, "CharacterDelete: not in lobby");
    again.reset();
    e2e::PumpUntil([] { return false; }, 300ms);
    folder_->OpenDatabase();
    EXPECT_EQ(Database::CharactersForAccount("alice"), std::vector<int32_t>{id}) << "the played character stays";
}

TEST_P(LoginRoad, AHeldDatabaseLockCostsARetriedSaveNotAFrozenServer) {
    if (GetParam() != Driver::SQLite) GTEST_SKIP() << "a file lock of SQLite";
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_);
    ASSERT_NE(port, 0) << server.output();
    auto c = Enter(port, "Holder", server);
    ASSERT_TRUE(c->client().localPlayer() != nullptr) << server.output();

    // Another process holds the write lock while the player leaves.
    folder_->OpenDatabase();
    Database::Connection().ExecuteScript("BEGIN EXCLUSIVE");
    c.reset();
    ASSERT_TRUE(server.WaitFor("save of Holder kept", 10s)) << server.output();
    // The server goes on serving meanwhile: a login (reads only) runs to the lobby.
    auto other = Client("alice", "correct horse", port);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !other->errors.empty() || other->isCharactersAvailableOnClient; }, 15s))
        << server.output();
    EXPECT_EQ(other->errors.at(0).text, "try_again_later_suspended") << "the account stays marked until the save lands";
    other.reset();
    Database::Connection().ExecuteScript("COMMIT");
    Database::Reset();
    ASSERT_TRUE(server.WaitFor("kept save of Holder landed", 15s)) << server.output();
}

E2E_ROAD_ON_BOTH_DRIVERS(LoginRoad);

}  // namespace
