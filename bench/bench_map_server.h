#pragma once
// The map server of a login benchmark: a fresh folder with a SQLite server.ini, the engine
// reset onto the real clock, the feature components registered, and the accounts to log in.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "network_manager/client_connection.h"
#include "network_manager/network_manager_mmo.h"
#include "platform/engine/engine.h"
#include "server/db/database.h"

// Errors go to stderr, the rest is dropped. Returns the folder (remove it when done).
inline std::filesystem::path OpenBenchMapServer(const std::string& name) {
    auto folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "server.ini") << "[game]\ndriver=sqlite\nserver=\nlogin_name=\npassword=\ndb_name=game.db\n";
    setenv("GAME_PREFS_PATH", (folder / "prefs.db").c_str(), 1);
    Engine::ResetForTests();
    Time::UseRealClock();
    Log::SetSink([](LogLevel l, const std::string& t) {
        if (l == LogLevel::Error) std::fprintf(stderr, "%s\n", t.c_str());
    });
    RegisterNetworkManagerComponents();
    Application::SetCommandLine({"game", "-doruvida", "-ch", "1", "-port", "0"});
    Application::SetDataPath(folder.string());
    Database::Reset();
    Database::Open(folder.string());
    return folder;
}

// Every bench client connects from 127.0.0.1: the per-address cap would refuse all but the first.
inline void ExemptLoopbackClients(NetworkManagerMMO& m) {
    m.exemptLoopbackFromAddressCap = true;
    TransportGuards g = m.server().transport()->Guards();
    g.exemptLoopback = true;
    m.server().transport()->SetGuards(g);
}

// Accounts PREFIX0, PREFIX1, ... with the password "pw" at the production hash cost, a bank row
// and one Warrior each, shaped by `shape(index, record)`. Returns the character ids in order.
template <class Shape>
std::vector<int32_t> CreateBenchAccounts(const std::string& prefix, int count, Shape shape) {
    std::string stored = Database::HashSecret("pw");
    sql::Transaction tx(Database::Connection());
    for (int i = 0; i < count; ++i) {
        std::string name = prefix + std::to_string(i);
        Database::ExecuteNonQuery("INSERT INTO accounts (name, password, nation) VALUES (@n, @p, 1)",
                                  {{"@n", name}, {"@p", stored}});
        Database::ExecuteNonQuery("INSERT INTO USER_BANK (account, bank, bankMoney) VALUES (@n, '0', 0)",
                                  {{"@n", name}});
        CharacterRecord c;
        c.account = name;
        c.className = "Warrior";
        shape(i, c);
        Database::CharacterSaveOnCreate(c, "", 1);
    }
    tx.Commit();
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i) ids.push_back(Database::CharactersForAccount(prefix + std::to_string(i)).at(0));
    return ids;
}

// The clients' side: a quiet engine on the real clock in an empty game scene.
inline void StartBenchClients() {
    Engine::ResetForTests();
    Time::UseRealClock();
    Log::SetSink([](LogLevel, const std::string&) {});
    RegisterNetworkManagerComponents();
    Scene::LoadEmptyScene("rizador");
}

// A client that logs in to the account and enters the world with its character at once. Only its
// own player object is made here; the others are counted by the server only.
inline std::unique_ptr<ClientConnection> ConnectBenchClient(const std::string& account, int32_t character,
                                                            uint16_t port) {
    auto c = std::make_unique<ClientConnection>();
    c->account = account;
    c->password = "pw";
    c->onCharacterSelect = false;
    c->selectedChr = character;
    c->nation = 1;
    c->storePreferences = false;
    c->Connect("127.0.0.1", port);
    for (std::size_t k = 0; k < c->playerAssetIds.size(); ++k) {
        std::string name = c->playerTemplates[k];
        c->client().RegisterSpawnHandler(c->playerAssetIds[k], [name](const ObjectSpawnMessage& m) -> SceneObject* {
            return m.isLocalPlayer ? &Scene::Instantiate(name, m.position, m.rotation) : nullptr;
        });
    }
    return c;
}

inline bool ReadAll(int fd, void* to, std::size_t n) {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        ssize_t got = read(fd, p, n);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}
