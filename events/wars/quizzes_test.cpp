// The OX quiz on the event map and the math quiz in chat, on the manual clock.
#include "events/wars/wars_test_fixture.h"

#include "platform/engine/random.h"

namespace {

class OxQuiz : public WarsScene {
protected:
    // The event map with the quiz admitting and the players on its floor.
    Wars& Floor(const std::vector<std::string>& names) {
        Wars& w = Map("event");
        Run(1.1);
        Bus().WriteInt("isOXOpen", 1);
        Run(1.1);
        EXPECT_TRUE(manager->ox.OXEtkinligiAktif);
        for (const std::string& n : names) {
            Player& p = Warrior(n, 1);
            Bus().WriteInt("ox-" + n, 1);
            manager->IsPlayerInEvent(p);
        }
        return w;
    }
    static Player& P(const std::string& name) { return *Player::FindOnline(name); }
};

TEST_F(OxQuiz, AnEvaluationMovesEveryWrongPlayerIncludingNeighboursInTheList) {
    Wars& w = Floor({"A", "B", "C", "D", "E"});
    EXPECT_TRUE(P("A").OX);
    EXPECT_TRUE(Near(P("A").transform().position(), At("OXInArea")));
    // B and C stand next to each other in the list; E never stepped on a side (false).
    sides = {{"A", 1}, {"B", 0}, {"C", 0}, {"D", 1}};
    w.OXSoruSor("The sky is blue", 1);
    EXPECT_EQ(Sent(P("A"), "TargetSendOXQuestion(The sky is blue)"), 1);
    Run(14.9);
    EXPECT_EQ(w.ox.OXInPlayers.size(), 5u);
    Run(0.2);
    EXPECT_EQ(w.ox.OXInPlayers, (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(w.ox.OXOutPlayers, (std::vector<std::string>{"B", "C", "E"}));
    EXPECT_TRUE(Near(P("B").transform().position(), At("OXOutArea")));
    EXPECT_TRUE(P("B").OX);  // still in the quiz, as a spectator
    EXPECT_EQ(Calls("notice last_question_was_true"), 1);
    // Spectators see the next question too; a false answer keeps a player who never stepped.
    w.OXSoruSor("Fish fly", 0);
    EXPECT_EQ(Sent(P("E"), "TargetSendOXQuestion(Fish fly)"), 1);
}

TEST_F(OxQuiz, EachQuestionIsJudgedByItsOwnAnswer) {
    Wars& w = Floor({"A", "B"});
    sides = {{"A", 1}, {"B", 0}};
    w.OXSoruSor("first: true", 1);
    Run(5);
    w.OXSoruSor("second: false", 0);
    Run(10.2);  // the first evaluation: B was wrong
    EXPECT_EQ(w.ox.OXInPlayers, std::vector<std::string>{"A"});
    Run(5);  // the second: A is wrong now
    EXPECT_TRUE(w.ox.OXInPlayers.empty());
    EXPECT_EQ(Calls("notice last_question_was_true"), 1);
    EXPECT_EQ(Calls("notice last_question_was_false"), 1);
}

TEST_F(OxQuiz, FinishListsTheSurvivorsOnePerLine) {
    Wars& w = Floor({"A", "B", "C", "D", "Out"});
    w.RemovePlayerFromOx(P("Out"));
    w.FinishOXEvent();
    EXPECT_EQ(Calls("chat ox_winner_players :\n\nA\nB\nC\nD\n"), 1);
    EXPECT_TRUE(w.ox.OXInPlayers.empty());
    EXPECT_TRUE(Near(P("D").transform().position(), At("OXOutArea")));
    // The next quiz starts afresh: an eliminated name of this one plays again.
    w.AddPlayerToOx(P("Out"));
    EXPECT_EQ(w.ox.OXInPlayers, std::vector<std::string>{"Out"});
}

TEST_F(OxQuiz, AnEliminatedNameComesBackAsASpectatorUnlessTheGmAddsIt) {
    Wars& w = Floor({"A"});
    w.RemovePlayerFromOx(P("A"));
    Scene::DestroyImmediate(P("A").sceneObject());
    Player& again = Warrior("A", 1);
    Bus().WriteInt("ox-A", 1);
    manager->IsPlayerInEvent(again);
    EXPECT_TRUE(w.ox.OXInPlayers.empty());
    EXPECT_TRUE(Near(again.transform().position(), At("OXOutArea")));
    w.AddPlayerToOx(again, true);  // "addOX"
    EXPECT_EQ(w.ox.OXInPlayers, std::vector<std::string>{"A"});
    EXPECT_TRUE(w.ox.OXOutPlayers.empty());
    // The quiz closes 10 s after the GM closed it; those inside stay.
    Bus().WriteInt("isOXOpen", 0);
    Run(10.5);
    EXPECT_TRUE(manager->ox.OXEtkinligiAktif);
    Run(1);
    EXPECT_FALSE(manager->ox.OXEtkinligiAktif);
    EXPECT_EQ(w.ox.OXInPlayers, std::vector<std::string>{"A"});
}

class MathQuiz : public WarsScene {};

TEST_F(MathQuiz, QuestionsComeAtTheIntervalButNotFasterThanAMinute) {
    struct Case {
        std::int32_t kacSnde;
        double firstAt;
    };
    for (const Case c : {Case{30, 60}, Case{90, 90}}) {
        SCOPED_TRACE(c.kacSnde);
        calls.clear();
        Wars& w = Map("rizador");
        Warrior("Listener", 1);
        w.StartBilgiYarisi(c.kacSnde, 5);
        auto questions = [this] {
            int n = 0;
            for (const std::string& s : calls) n += s.rfind("chat Soruyu cevapla (shout), 5M Noah Kazan!", 0) == 0;
            return n;
        };
        Run(c.firstAt - 0.5);
        EXPECT_EQ(questions(), 0);
        Run(1);
        EXPECT_EQ(questions(), 1);
        Run(c.firstAt);
        EXPECT_EQ(questions(), 2);
        w.StopBilgiYarisi();
        Run(c.firstAt * 2);
        EXPECT_EQ(questions(), 2);
        EXPECT_TRUE(w.math.quiz.SoruEtkinligiAktif);  // the posted one can still be answered
    }
}

TEST_F(MathQuiz, TheQuestionIsASumOfTwoNumbersBelowThirtyInDecimal) {
    Wars& w = Map("rizador");
    Warrior("Listener", 1);
    w.StartBilgiYarisi(60, 3);
    Random::Seed(7);
    for (int i = 0; i < 200; ++i) {
        calls.clear();
        w.CallBilgiYarisi();
        ASSERT_EQ(calls.size(), 1u);
        const std::string& text = calls[0];
        const std::string ask = text.substr(text.rfind('\n') + 1);
        const auto plus = ask.find('+');
        const int a = std::stoi(ask.substr(0, plus)), b = std::stoi(ask.substr(plus + 1));
        ASSERT_TRUE(a >= 0 && a < 30 && b >= 0 && b < 30) << ask;
        ASSERT_EQ(ask, std::to_string(a) + "+" + std::to_string(b) + "=?");
        ASSERT_EQ(w.math.quiz.soruToplam, std::to_string(a + b));
    }
    EXPECT_EQ(calls[0].substr(0, calls[0].rfind('\n')),
              "chat Soruyu cevapla (shout), 3M Noah Kazan! - Answer the question on shout, won  3M Noah!");
    // The shout body reads the open question through the chat's hook.
    ASSERT_TRUE(ChatHooks::Current().Quiz);
    EXPECT_EQ(ChatHooks::Current().Quiz(), &w.math.quiz);
}

TEST_F(MathQuiz, ThePrizeIsBoundedWhenSet) {
    Wars& w = Map("rizador");
    w.StartBilgiYarisi(60, 2148);  // above 2,147 million the old 32-bit product overflowed
    EXPECT_EQ(w.math.quiz.odulM, 2148);
    EXPECT_EQ(static_cast<std::int64_t>(w.math.quiz.odulM) * 1000000, 2148000000LL);
    w.StartBilgiYarisi(60, 2000000000);
    EXPECT_EQ(w.math.quiz.odulM, MathQuizState::kMaxPrizeM);
    EXPECT_THROW(w.StartBilgiYarisi(60, -1), std::invalid_argument);
}

}  // namespace
