/*
 * Runs an elimination quiz on the event map and a repeating sum question in chat. Players of the
 * first are names in an in-list or an out-list; asking a question schedules its evaluation, which
 * moves wrong players out, and finishing announces those left and empties both lists. Loops that
 * remove players walk a copy, since each removal edits the list. The math quiz only stores the
 * expected answer and marks the question open.
 */
#include <algorithm>
#include <stdexcept>

#include "entities/player_states.h"
#include "events/wars/wars.h"
#include "events/wars/wars_internal.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "server/db/shared_bus.h"
#include "world/travel/travel.h"

using namespace wars;

namespace {

void MoveTo(Player& p, Vector3 at, std::map<std::string, Vector3>& placed) {
    PlayerStates& s = PlayerStates::Of(p);
    s.start = at;
    s.startSet = true;
    placed[p.entityName()] = at;
    Travel::TeleportPlayer(p, at);
}

// Without a hook the side is 0, the same as the false side, so a player who never stepped on one
// is judged as answering false.
std::int32_t SideOf(const Player& p) {
    auto& side = WarHooks::Current().OXCevap;
    return side ? side(p) : 0;
}

}  // namespace

// --- OX quiz ---

void Wars::AddPlayerToOx(Player& p, bool byGm) {
    const std::string name = p.entityName();
    // Set before the check below, because spectators count as being in the quiz too.
    p.OX = true;
    // Out of the running quiz is out: walking to the NPC again brings a spectator back as one.
    if (!byGm && Listed(ox.OXOutPlayers, name)) {
        MoveTo(p, WarPoint("OXOutArea"), ox.OXStartPosition);
        return;
    }
    if (!Listed(ox.OXInPlayers, name)) ox.OXInPlayers.push_back(name);
    Erase(ox.OXOutPlayers, name);
    MoveTo(p, WarPoint("OXInArea"), ox.OXStartPosition);
}

void Wars::RemovePlayerFromOx(Player& p) {
    const std::string name = p.entityName();
    Erase(ox.OXInPlayers, name);
    if (!Listed(ox.OXOutPlayers, name)) ox.OXOutPlayers.push_back(name);
    MoveTo(p, WarPoint("OXOutArea"), ox.OXStartPosition);
}

void Wars::OXSoruSor(const std::string& soru, std::int32_t OX) {
    ox.lastInt = OX;
    // Each question is judged by its own answer, also when the next one comes within 15 s.
    After(15, [this, OX] { Guarded("OXAnswerQuestion", [this, OX] { OXAnswerQuestion(OX); }); });
    for (auto* list : {&ox.OXInPlayers, &ox.OXOutPlayers})
        for (const std::string& name : std::vector<std::string>(*list))
            if (Player* p = Player::FindOnline(name)) Tell(*p, "TargetSendOXQuestion", soru);
}

void Wars::OXAnswerQuestion(std::int32_t answer) {
    // Walking the list itself would skip the neighbour of each removed player. Names that are
    // offline now are not judged and stay listed.
    for (const std::string& name : std::vector<std::string>(ox.OXInPlayers)) {
        Player* p = Player::FindOnline(name);
        if (p && SideOf(*p) != answer) RemovePlayerFromOx(*p);
    }
    NoticeOnServer(answer == 1 ? "last_question_was_true" : "last_question_was_false");
}

void Wars::FinishOXEvent() {
    std::string text = "ox_winner_players :\n\n";
    for (const std::string& name : std::vector<std::string>(ox.OXInPlayers))
        if (Player* p = Player::FindOnline(name)) {
            text += name + "\n";
            RemovePlayerFromOx(*p);
        }
    Log::Info(text);
    NoticeOnlyChat(text);
    // The run is over: the next quiz starts with empty lists and no keys of this one.
    ox.OXInPlayers.clear();
    ox.OXOutPlayers.clear();
    SharedBus::Current().DeletePrefix("ox-");
}

void Wars::RemoveAllPlayersInOx() {
    for (const std::string& name : std::vector<std::string>(ox.OXInPlayers))
        if (Player* p = Player::FindOnline(name)) RemovePlayerFromOx(*p);
}

void Wars::CloseOX() { manager().ox.OXEtkinligiAktif = false; }

// --- math quiz ---

void Wars::StartBilgiYarisi(std::int32_t kacSnde, std::int32_t odulNoah) {
    // Thrown before anything changes, so a running quiz keeps its prize and timer.
    if (odulNoah < 0) throw std::invalid_argument("the prize is negative");
    math.quiz.odulM = std::min(odulNoah, MathQuizState::kMaxPrizeM);
    // An interval of 30 becomes 60, while 90 stays 90.
    math.interval = kacSnde <= MathQuizState::kMinInterval ? MathQuizState::kMinInterval : kacSnde;
    // Starting again replaces the timer; otherwise two would post questions side by side.
    Cancel("CallBilgiYarisi");
    const float every = static_cast<float>(math.interval);
    Repeat(every, every, [this] { Guarded("CallBilgiYarisi", [this] { CallBilgiYarisi(); }); }, "CallBilgiYarisi");
}

// The question already posted stays open to answers.
void Wars::StopBilgiYarisi() { Cancel("CallBilgiYarisi"); }

void Wars::CallBilgiYarisi() {
    // The upper bound is excluded, so each number is 0 to 29 and the sum at most 58.
    const int a = Random::Range(0, 30), b = Random::Range(0, 30);
    math.quiz.soruToplam = std::to_string(a + b);
    math.quiz.SoruEtkinligiAktif = true;
    const std::string prize = std::to_string(math.quiz.odulM);
    NoticeOnlyChat("Soruyu cevapla (shout), " + prize + "M Noah Kazan! - Answer the question on shout, won  " + prize +
                   "M Noah!\n" + std::to_string(a) + "+" + std::to_string(b) + "=?");
}
