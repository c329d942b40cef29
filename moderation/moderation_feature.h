#pragma once
// Moderation: GM ranks, the GM and sheriff command words, and their bodies.
#include <string>

class Player;

// Who may grant ranks: a character of one account (server.ini [game] "admin_account",
// "admin_character"; empty: nobody). Read on first use; tests set it.
struct ModerationSettings {
    std::string adminAccount;
    std::string adminCharacter;
    bool loaded = false;
    static ModerationSettings& Current();
    static void ResetForTests();
};

namespace Moderation {
// Server bodies of Player.CmdMakeGM and Player.CmdMakeSheriff.
void CmdMakeGM(Player& sender, std::string playerName);
void CmdMakeSheriff(Player& sender, std::string playerName);
// True when the player is the administrator: both the character and its account match.
bool IsAdministrator(const Player& p);
// Closes the player's connection (the disconnect saves it and marks it offline).
void CloseConnection(Player& p);
// The stored mute value of a mute of that many days from today: ddMMyyyy as a number.
int32_t MuteUntil(int32_t days);
}  // namespace Moderation

// The data-tool and debug words (content tables, coefficients, area effect, drop test).
void RegisterGmDataWords();

// Scene component types of the feature (before any scene loads).
void RegisterModerationComponents();
// Binds the rank grants and every GM and sheriff command word; hooks the chat's two command lines.
void RegisterModerationFeature();
