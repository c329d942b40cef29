#pragma once
// Clan renaming with "kc_clanNameChangeScroll": only the master, alone online
// among the members. Scroll, rename (characters, clan row, clan bank), the
// master's save and the queued update are one transaction; the web API is told
// afterwards so that the clan keeps its cape and symbol, and 4 s later the
// master's client returns to character selection to load the clan anew.
#include <string>

class Player;

namespace GuildRename {

constexpr const char* kScroll = "kc_clanNameChangeScroll";
constexpr float kReturnSeconds = 4.0f;

void CmdClanNameChange(Player& p, std::string newName);
// Carries the rename to the web API's clan records (nothing waits for it).
void ChangeClanName(const std::string& newName, const std::string& oldName, const std::string& servername);
// Sends the master back to character selection.
void SyncClanNameChangeWait(Player& p);

// Binds the command (the client's waiting call is bound by the panels).
void RegisterCalls();

}  // namespace GuildRename
