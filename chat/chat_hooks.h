#pragma once
// What the chat needs of features that are built beside or after it (parties, clans, the king,
// the quiz events, the chat-server client, the verification dialog, floating numbers and sounds).
// Each hook has a default that reads the fields that exist today; the features replace them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/math/vector.h"

class Chat;
class Player;

// The open question of the math quiz that a shout can answer.
struct ChatQuiz {
    bool SoruEtkinligiAktif = false;
    std::string soruToplam;
    int32_t odulM = 0;
};

struct ChatHooks {
    // Party: membership and member names, leader first.
    std::function<bool(const Player&)> InParty;
    std::function<std::vector<std::string>(const Player&)> PartyMembers;
    // The party's join code (Player.partyCode), 0 without one.
    std::function<int32_t(const Player&)> PartyCode;
    // Clan: membership and member names in the clan record's order.
    std::function<bool(const Player&)> InGuild;
    std::function<std::vector<std::string>(const Player&)> GuildMembers;
    // The nation owning this map (0 elsewhere) and the reload of the king information.
    std::function<int32_t()> MapNation;
    std::function<void()> ReloadKingInfos;
    // Saves every online player (Database.CharacterSaveMany, online, to be saved again).
    std::function<void()> SaveAllPlayers;
    // The scene's quiz, nullptr while the map has none.
    std::function<ChatQuiz*()> Quiz;
    // The GM ("/gm") and sheriff ("/shr") command lines, run by moderation's interpreter.
    std::function<void(Chat&, const std::string&)> GmCommand;
    std::function<void(Chat&, const std::string&)> SheriffCommand;

    // Client: the chat-server client module. Until it exists the lines end in the log.
    std::function<void(const std::string& characterName, const std::string& message)> SendClanMessage;
    // Client: whether the chat-server link is registered (a paid line is asked for only then).
    std::function<bool()> GlobalChatReady;
    // Client: the account-verification gate (true when the account may act).
    std::function<bool(Player&)> IsActivatedTakeAction;
    // Server: whether the account verified its phone, as stored; unset: every account may shout.
    std::function<bool(const std::string& account)> AccountVerified;
    // Client: a floating number ("coins" or "damageReceived") and a sound effect.
    std::function<void(const std::string& style, Vector3 at, const std::string& text)> GiveNumberOnPosition;
    std::function<void(const std::string& sound)> AudioCal;
    std::function<void()> Vibrate;
    // Client: the auto-hunt panel's hit flag (mana spent on a skill) and the GM effect object.
    std::function<void()> MarkAutoHuntHit;
    std::function<void(Player&)> DestroyGMEffect;

    static ChatHooks& Current();
    static void ResetForTests();
};

// Settings of the chat on a map server.
struct ChatSettings {
    // Chat commands a player may send per second; the rest are dropped without a word.
    int32_t linesPerSecond = 10;
    // The administrator character whose client may send "/makegm"; empty: the client's
    // preference "admin_character" names it. No name is built in.
    std::string adminCharacterName;

    static ChatSettings& Current();
    static void ResetForTests();
};
