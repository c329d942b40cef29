#pragma once
// The nation's king as the end-to-end roads meet him. The election runs outside the map
// servers: its result is the king's character name in KING_SETTINGS, which a map server reads at
// its start. A name the king settings hold is taken for new characters, so the king's
// character is made first.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entities/player_calls.h"
#include "entities/player_scripts_client.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace play {

// Makes the characters (account, name; nation 1, the first class) on a run of the map server
// of its own, stopped before the road's server starts. Accounts log in with "pw " + account.
inline void MakeCharactersOnAFirstRun(const e2e::WorkFolder& folder,
                                      const std::vector<std::pair<std::string, std::string>>& accountAndName,
                                      const std::string& zone = "rizador") {
    e2e::GameProcess first;
    const uint16_t port = e2e::StartServer(first, folder, zone);
    ASSERT_NE(port, 0) << first.output();
    for (const auto& [account, name] : accountAndName) {
        auto c = Connect(account, "pw " + account, port);
        ASSERT_TRUE(EnterLobby(*c, 1)) << first.output();
        ASSERT_NE(MakeCharacter(*c, name, 0), 0) << first.output();
    }
    first.Signal(SIGTERM);
    ASSERT_EQ(first.Wait(std::chrono::seconds(30)), 0) << first.output();
}

// A new account's character, made on a first run, is named king of nation 1 by the election.
inline void CrownOnAFirstRun(const e2e::WorkFolder& folder, const std::string& account, const std::string& name) {
    ASSERT_EQ(e2e::CreateAccount(folder, account, "pw " + account), 0);
    ASSERT_NO_FATAL_FAILURE(MakeCharactersOnAFirstRun(folder, {{account, name}}));
    // The election, run outside the map servers, writes its winner.
    e2e::OutsideTheServers(folder, "UPDATE KING_SETTINGS SET king1=@name", {{"@name", name}});
}

// The king enters the running server and sets his nation's tax as his panel does; `c` keeps his
// connection.
inline void SetTaxAsKing(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name,
                         uint16_t port, int32_t rate) {
    c = Connect(account, "pw " + account, port);
    LoadMapScene(*c, "rizador");
    Player* king = EnterWorld(*c, name, 0, 1);
    ASSERT_NE(king, nullptr);
    ASSERT_TRUE(e2e::PumpUntil([&] { return king->King.Get() == 1; })) << name << " is marked king";
    std::vector<std::string> popups;
    PlayerClientHooks::Current().ShowPopup = [&](const std::string& key) { popups.push_back(key); };
    PlayerCalls::SendCommand(*king, PlayerComp::PlayerScripts, "CmdSetKingSetting", rate, std::string("tax"));
    const bool set = e2e::PumpUntil(
        [&] { return std::find(popups.begin(), popups.end(), "succesfully_setted_tax") != popups.end(); });
    PlayerClientHooks::Current().ShowPopup = nullptr;
    ASSERT_TRUE(set) << ::testing::PrintToString(popups);
}

}  // namespace play
