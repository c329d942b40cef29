/*
 * Finds or adds a player's social component and turns a letters text into LetterClass entries,
 * cutting it first into records and then into fields.
 */
#include "social/player_social.h"

#include <stdexcept>

#include "entities/player.h"

PlayerSocial& PlayerSocial::Of(Player& player) {
    PlayerSocial* s = player.GetComponent<PlayerSocial>();
    return s ? *s : player.sceneObject().AddComponent<PlayerSocial>();
}

namespace {

// Accepts a text only if stoi uses all of it: "12x" stops after two of three characters and
// throws. Text out of range fails the same way, through used = 0.
int32_t Decimal(const std::string& s, const char* what) {
    size_t used = 0;
    int32_t v = 0;
    try {
        v = std::stoi(s, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (s.empty() || used != s.size()) throw std::invalid_argument(std::string("letter ") + what + " \"" + s + "\" is not a number");
    return v;
}

}  // namespace

std::vector<std::string> SplitText(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        // Without a further separator the length is huge and substr stops at the end. "a,,b" gives
        // three pieces, the middle one empty.
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

void ParseLetters(const std::string& text, std::vector<LetterClass>& into) {
    for (const std::string& record : SplitText(text, '/')) {
        // Also skips the empty piece after the final slash.
        if (record.size() <= 5) continue;
        std::vector<std::string> f = SplitText(record, ',');
        if (f.size() < 5) throw std::invalid_argument("letter record \"" + record + "\" has fewer than five fields");
        // The database's order: item id, amount, sender, date, letter id.
        LetterClass l;
        l.itemID = f[0];
        l.amount = Decimal(f[1], "amount");
        l.sender = f[2];
        l.sendDate = f[3];
        l.letterID = Decimal(f[4], "id");
        into.push_back(std::move(l));
    }
}
