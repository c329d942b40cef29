/*
 * Checks the paid global line, the king's permit, the chat token and the client loader by calling
 * the server bodies directly and reading the calls they recorded. Game time moves only when a test
 * steps the frame loop, so each wait is measured exactly. The two fixtures reset the ChatGlobal
 * state in SetUp, before a test body makes its players or loader. CallTrace gathers sent calls
 * until it is cleared, so a test clears it right before the step it wants to judge.
 */
#include <gtest/gtest.h>

#include "chat/chat_global.h"
#include "chat/chat_test_fixture.h"
#include "chat/halvex/chat_client.h"
#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_network.h"
#include "chat/halvex/halvex_transport.h"

namespace {

using Lines = std::vector<std::string>;

class ChatGlobalLines : public ChatScene {
protected:
    // The base scene comes first. Then the conditions for a paid line are met one by one: the
    // switch is on, a key is set and the scene is one that allows it, so a test needs to break
    // just the condition it is about.
    void SetUp() override {
        ChatScene::SetUp();
        ChatGlobal::ResetForTests();
        // The gap counts from game time 0, as after a server start.
        FrameLoop::Step(ChatGlobal::kGlobalGap);
        EntitySettings::Current().GlobalChatActive = 1;
        ChatGlobal::Key() = "map-key";
        NetSide::sceneName = "rizador";
        // Keeps the first four arguments as one text joined by bars and drops the last two, so a
        // test can compare a whole audit row at once.
        EntityHooks::Current().InsertLog = [this](const std::string& a, const std::string& o, const std::string& kind,
                                                  const std::string& id, const std::string&, int64_t) {
            audit.push_back(a + "|" + o + "|" + kind + "|" + id);
        };
    }
    // The key and the switch live outside the fixture, so they are put back here; otherwise they
    // would still be set for the next test in the process.
    void TearDown() override {
        ChatGlobal::Key().clear();
        EntitySettings::Current().GlobalChatActive = 0;
        ChatScene::TearDown();
    }
    Player& Rich(const std::string& name, int64_t gold) {
        Player& p = MakeChatter(name);
        p.onlyOwnerSync->gold = gold;
        return p;
    }
    Lines audit;
};

// Gold of 49999 is one short and stays untouched, while exactly 50000 is enough and leaves 0. In
// the Even case the permit must come before the line it pays for.
TEST_F(ChatGlobalLines, TheFeeBuysAPermitThenTheLine) {
    struct Case {
        const char* name;
        int64_t gold;
        const char* text;
        Lines calls;
        int64_t goldAfter;
    };
    const Case cases[] = {
        {"Poor", 49999, "hi", {"Poor: TargetShowPopupMessage(global_chat_50k_10sec)"}, 49999},
        {"Even", 50000, "hi", {"Even: TargetChatPermit(global)", "Even: TargetSendGlobalMessage(hi)"}, 0},
        // Refused before the fee: the chat server would not carry these.
        {"Sharp", 90000, "a#b", {"Sharp: TargetAddLogOnlyMessage(<color=#ff0000> cannot_send_message_with_special_chars (#,<,>)</color>)"}, 90000},
        // The chat limit holds here too: the permit pays for exactly this text.
        {"Long", 90000, nullptr, {}, 90000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player& p = Rich(c.name, c.gold);
        CallTrace::Clear();
        // A null text stands for 701 letters x, which is refused with no call at all and no
        // charge.
        ChatGlobal::CmdSendGlobalMessage(p, c.text ? c.text : std::string(701, 'x'));
        EXPECT_EQ(Sent(), c.calls);
        EXPECT_EQ(p.onlyOwnerSync->gold.Get(), c.goldAfter);
    }
    // The audit is not cleared between the cases, so this one row also proves that the three
    // refused cases logged nothing.
    EXPECT_EQ(audit, Lines{"Even|Even|GLOBALCHAT|hi"});
}

TEST_F(ChatGlobalLines, TheGapMustExceedTenSecondsAndSomePlacesRefuse) {
    Player& p = Rich("Ayla", 200000);
    ChatGlobal::CmdSendGlobalMessage(p, "one");
    // Exactly 10.0 seconds is still too early; the extra 0.1 below gets the line through. Two paid
    // lines take 200000 down to 100000.
    FrameLoop::Step(10.0);
    CallTrace::Clear();
    ChatGlobal::CmdSendGlobalMessage(p, "two");
    EXPECT_EQ(Sent(), Lines{"Ayla: TargetShowPopupMessage(global_chat_50k_10sec)"});
    FrameLoop::Step(0.1);
    CallTrace::Clear();
    ChatGlobal::CmdSendGlobalMessage(p, "three");
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(p.onlyOwnerSync->gold.Get(), 100000);

    // No key (the link cannot be trusted): nothing is charged.
    ChatGlobal::Key().clear();
    // Stepping past the gap first makes the missing key the only reason left for the refusal.
    FrameLoop::Step(11.0);
    CallTrace::Clear();
    ChatGlobal::CmdSendGlobalMessage(p, "four");
    EXPECT_EQ(Sent(), Lines{"Ayla: TargetShowPopupMessage(not_active_atm)"});
    ChatGlobal::Key() = "map-key";
    NetSide::sceneName = "cz";
    CallTrace::Clear();
    ChatGlobal::CmdSendGlobalMessage(p, "five");
    // Each refusal is tested alone: "five" fails on the scene, then the scene is restored so that
    // "six" fails on the mute. Both must be silent.
    p.Muted = 1;
    NetSide::sceneName = "rizador";
    ChatGlobal::CmdSendGlobalMessage(p, "six");
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(p.onlyOwnerSync->gold.Get(), 100000);
}

TEST_F(ChatGlobalLines, OnlyTheKingGetsAKingPermitOncePerThreeSeconds) {
    Player& king = MakeChatter("Rex");
    Player& other = MakeChatter("Oda");
    king.King = 1;
    CallTrace::Clear();
    ChatGlobal::CmdRequestKingMessagePermit(other, "hail");
    // Texts the chat server would not carry get no permit, and start no wait.
    ChatGlobal::CmdRequestKingMessagePermit(king, "a#b");
    ChatGlobal::CmdRequestKingMessagePermit(king, std::string(701, 'x'));
    ChatGlobal::CmdRequestKingMessagePermit(king, "hail");
    ChatGlobal::CmdRequestKingMessagePermit(king, "hail");
    // Here exactly 3.0 seconds is enough, unlike the global line's gap. Of the six requests just
    // the first valid one and this later one earn a permit.
    FrameLoop::Step(3.0);
    ChatGlobal::CmdRequestKingMessagePermit(king, "hail");
    EXPECT_EQ(Receivers("TargetChatPermit"), (Lines{"Rex", "Rex"}));
}

TEST_F(ChatGlobalLines, TokensGoAtEntryAfterAClanChangeAndEveryTenMinutes) {
    Player& p = MakeChatter("Ayla");
    Player::onlinePlayersList().push_back(&p);
    CallTrace::Clear();
    // The second call in a row must send nothing, as no time has passed and nothing about the
    // player has changed.
    ChatGlobal::IssueTokens();
    ChatGlobal::IssueTokens();
    p.guildName = std::string("Wolves");
    ChatGlobal::IssueTokens();
    FrameLoop::Step(ChatGlobal::kTokenPeriod);
    ChatGlobal::IssueTokens();
    // A mute, its end and a rename change what the chat server must know: a new token each.
    p.Muted = 1;
    ChatGlobal::IssueTokens();
    p.Muted = 0;
    ChatGlobal::IssueTokens();
    p.sceneObject().SetName("Aylin");
    ChatGlobal::IssueTokens();
    ChatGlobal::IssueTokens();
    Lines tokens;
    for (const SentCall& c : CallTrace::Calls())
        if (c.text.rfind("TargetChatToken", 0) == 0) tokens.push_back(c.text);
    // Six tokens for eight calls: entry, clan, period, mute, unmute and rename. The trace shows
    // just the clan name, so the last five look alike and their number is what counts.
    EXPECT_EQ(tokens, (Lines{"TargetChatToken()", "TargetChatToken(Wolves)", "TargetChatToken(Wolves)",
                             "TargetChatToken(Wolves)", "TargetChatToken(Wolves)", "TargetChatToken(Wolves)"}));
}

TEST(ChatClientLoader, TheServerFieldKeepsCapitalLettersOnly) {
    EXPECT_EQ(ChatClientLoader::ServerField("Dize daro1-X"), "DX");
    EXPECT_EQ(ChatClientLoader::ServerField(""), "");
}

}  // namespace

namespace {

class ChatClientLoading : public ChatScene {
protected:
    void SetUp() override {
        ChatScene::SetUp();
        ChatGlobal::ResetForTests();
    }
    static int Clients() { return static_cast<int>(Scene::FindComponents<Halvex::ChatClient>(true).size()); }
};

TEST_F(ChatClientLoading, OneClientPerProcessAtTheAddressAfterTheByteOrderMark) {
    SceneObject& o = SceneObject::Create("loader");
    auto& loader = o.AddComponent<ChatClientLoader>(nlohmann::json{{"chatPort", 7701}});
    // With the server flag on, the same reply must create no client; the flag is then cleared to
    // try the client side.
    NetSide::serverActive = true;
    loader.Loaded("127.0.0.1");
    EXPECT_EQ(Clients(), 0);
    NetSide::serverActive = false;
    // The literal is split because a hex escape takes in every hex digit that follows: written as
    // one, the 1, 2 and 7 of the address would become part of the last escape.
    loader.Loaded("\xEF\xBB\xBF" "127.0.0.1");
    ASSERT_NE(Halvex::ChatClient::instance, nullptr);
    auto* client = Halvex::ChatClient::instance->sceneObject().GetComponent<Halvex::HalvexClient>();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->networkAddress, "127.0.0.1");
    // Port 7701 differs from the default 7700, so this shows that the JSON setting reaches the
    // transport.
    EXPECT_EQ(client->GetTransport()->port, 7701);
    SceneObject::Create("loader2").AddComponent<ChatClientLoader>().Loaded("10.0.0.1");
    EXPECT_EQ(Clients(), 1);
}

}  // namespace
