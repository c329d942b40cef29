#pragma once
// The social state of one player that only this feature reads: the party
// switches, the whisper switch, the letters, and the report panel waiting for
// the fee's answer on a client. Kept on the player's object.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

class Player;
class PMReport;

// One letter: an item mailed to the character.
struct LetterClass {
    int32_t letterID = 0;
    std::string itemID;
    int32_t amount = 0;
    std::string sender;
    std::string sendDate;
    bool operator==(const LetterClass&) const = default;
};

class PlayerSocial : public Component {
public:
    // The player's component, added on first use.
    static PlayerSocial& Of(Player& player);

    bool allowParty = true;
    float partyInviteWaitSeconds = 3.0f;
    bool allowWhisper = true;
    std::vector<LetterClass> letters;
    bool lettersLoaded = false;          // server: the letters of this login were read
    bool isLetterSettedClient = false;   // client: the letters text has arrived
    Handle<PMReport> reportPm;           // client: the panel whose report waits for the fee
    bool reportFeeCleared = false;       // server: the fee was found; one report may follow
    std::string webIdentity;             // client: the signed web identity last received
};

// The pieces of s between the separators (one piece for text without any).
std::vector<std::string> SplitText(const std::string& s, char sep);

// Parses a letters text ("itemID,amount,sender,date,id/" records) and appends
// each letter; records of 5 characters or fewer are skipped. Throws on a record
// with fewer than five fields or a non-numeric amount or id, keeping those
// parsed before it.
void ParseLetters(const std::string& text, std::vector<LetterClass>& into);
