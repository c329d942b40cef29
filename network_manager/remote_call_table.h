#pragma once
// The remote calls of the process: every feature folder binds its bodies through the one binder
// (entities/player_calls.h), then every call of the player's two components still without a
// body gets an entry that refuses it with a warning, so a peer learns nothing and the connection
// stays.
#include <string>
#include <vector>

// Fills the gaps of the table; returns "Component.Call" of each call that has no body yet.
std::vector<std::string> RegisterPlayerCallTable();

// Every feature's remote calls that this build holds, then the table's gaps; both sides call it
// before they connect, so client and server know the same ids.
std::vector<std::string> RegisterAllRemoteCalls();

// The start-up's report of the calls without a body: one line per feature,
// "remote calls without a body, trade (11): Player.CmdTradeRequestSend, ...".
std::vector<std::string> MissingCallLines(const std::vector<std::string>& missing);
