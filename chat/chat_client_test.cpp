// The client side of the chat: the submit routing, the receivers with the local-line scrambling,
// the log-line kinds and the notice lines, shown through the real HUD pieces.
#include <gtest/gtest.h>

#include "chat/chat_test_fixture.h"
#include "chat/chat_wire.h"
#include "chat/ui_chat.h"
#include "client/hud/hud_panels.h"
#include "foundation/dil.h"
#include "foundation/popup_manager.h"
#include "foundation/utils.h"
#include "net/network_reader.h"
#include "net/network_writer.h"
#include "platform/ui/graphics.h"

namespace {

using Lines = std::vector<std::string>;

// Every test runs as a client only, with a small HUD built from real components. The raw pointers
// refer to components owned by scene objects made in SetUp, so a test that destroys one of those
// objects must not use its pointer afterwards.
class ChatClient : public ChatScene {
protected:
    void SetUp() override {
        // The base goes first, so whatever it sets for the net side, the client-only flags below
        // have the last word.
        ChatScene::SetUp();
        NetSide::serverActive = false;
        NetSide::clientActive = true;
        Dil::ResetForTests();
        PopupManager::ResetForTests();
        SceneObject& log = SceneObject::Create("LogScreen");
        log.SetTag("LogScreen");
        logScreen = &log.AddComponent<LogManager>();
        SceneObject& banner = SceneObject::Create("Notice");
        banner.SetTag("Notice");
        marquee = &banner.AddComponent<Marquee>();
        map = &SceneObject::Create("Map").AddComponent<GUIMap>();
        drops = &SceneObject::Create("Drops").AddComponent<NewDropPanelUI>();
        SceneObject& ui = SceneObject::Create("Chat");
        panel = &ui.AddComponent<UIChat>();
        // Shown and LastMessage read the children of this container, so the panel needs it before
        // the first line arrives.
        panel->contentFull = Handle<SceneObject>(&SceneObject::Create("Full", &ui.transform()));
        panel->content = Handle<SceneObject>(&SceneObject::Create("Compact", &ui.transform()));
        me = &MakeChatter("Me", 1);
        // The lambda holds the fixture and reads me when it is called, so code that asks for the
        // local player gets Me.
        Utils::ClientLocalPlayerHook() = [this] { return me; };
    }
    void TearDown() override {
        // Cleared before anything else goes away, because the hook captures this fixture; left in
        // place it would reach into a destroyed object.
        Utils::ClientLocalPlayerHook() = nullptr;
        PopupManager::ResetForTests();
        ChatScene::TearDown();
    }
    // What the full chat list shows, oldest first.
    Lines Shown() const {
        Lines out;
        // Relies on each child of the list being one line that carries its UIText on its own
        // object.
        for (Transform* t : panel->contentFull.Get()->transform().children())
            out.push_back(t->sceneObject().GetComponent<UIText>()->text());
        return out;
    }
    // Needs at least one line in the list, since back() on an empty list is undefined. The
    // reference points into the entry component, so a test that wants the text after more lines
    // have come has to copy it.
    const ChatMessage& LastMessage() const {
        return panel->contentFull.Get()->transform().children().back()->sceneObject().GetComponent<UIChatEntry>()->message;
    }
    // An empty log reads as "", which lets the tables write "no line" as an empty text.
    std::string LastLog() const { return logScreen->fullLines.empty() ? "" : logScreen->fullLines.back(); }

    LogManager* logScreen = nullptr;
    Marquee* marquee = nullptr;
    GUIMap* map = nullptr;
    NewDropPanelUI* drops = nullptr;
    UIChat* panel = nullptr;
    Player* me = nullptr;
};

// Drives Route with a GM level, a channel and a text, and checks both results: the return value,
// which is what stays in the input, and the commands that CallTrace recorded.
TEST_F(ChatClient, SubmitRouting) {
    Chat& c = ChatOf(*me);
    c.party.command = "/p";
    c.guild.command = "/c";
    struct Case {
        uint8_t gm;
        int32_t channel;
        std::string text;
        std::string left;  // what stays in the input
        Lines sent;        // commands of Me
    };
    // A command word that sent or could send stays in the input: "/p hi all" sends "hi all" and
    // leaves "/p ", while a bare "/p  " leaves nothing. "+kingGift" needs a name and a number, and
    // "/gm" sends at level 2 but not at level 1. The last row is one character over the 700 limit,
    // so nothing goes out.
    const Case cases[] = {
        {0, 0, "hello", "", {"CmdMsgLocal(hello,false)"}},
        {2, 0, "hello", "", {"CmdMsgLocal(hello,true)"}},
        {0, 0, "   ", "", {}},
        {0, 0, "+kingGift Ayla", "", {}},
        {0, 0, "+kingGift Ayla ten", "", {}},
        {0, 0, "+kingGift Ayla 500", "", {"CmdKingGift(Ayla,500)"}},
        {0, 0, "+kingdom rises", "", {"CmdKingCommand(+kingdom rises)"}},
        {0, 0, "+command attack", "", {"CmdCommanderCommand(+command attack)"}},
        {0, 0, "/p hi all", "/p ", {"CmdMsgParty(hi all)"}},
        {0, 0, "/p  ", "", {}},
        {0, 0, "/gm", "", {}},
        {0, 0, "/gm   ", "", {}},
        {1, 0, "/gm kick x", "/gm ", {}},
        {2, 0, "/gm kick x", "/gm ", {"CmdGmCommand(kick x)"}},
        {1, 0, "/shr jail x", "/shr ", {"CmdSheriffGameCommand(jail x)"}},
        {0, 0, "/save", "", {"CmdSaveChar()"}},
        {0, 0, "/unknown words", "", {}},
        {0, 2, "to the party", "", {"CmdMsgParty(to the party)"}},
        {0, 3, "to the clan", "", {"CmdMsgGuild(to the clan)"}},
        {0, 1, "unverified shout", "", {}},
        {0, 7, "nowhere", "", {}},
        {0, 0, std::string(701, 'a'), "", {}},
    };
    for (const Case& k : cases) {
        me->GM = k.gm;
        c.SimdikiKanal = k.channel;
        // Without this, the calls of the previous row would be counted in this one.
        CallTrace::Clear();
        EXPECT_EQ(c.Route(k.text), k.left) << k.text;
        Lines sent;
        for (const SentCall& s : CallTrace::Calls()) sent.push_back(s.text);
        EXPECT_EQ(sent, k.sent) << k.text;
    }
    // Level 0 again, so that IsActivated alone explains the shout: in the table, channel 1 at
    // level 0 sent nothing.
    me->GM = 0;
    me->IsActivated = true;
    c.SimdikiKanal = 1;
    CallTrace::Clear();
    c.Route("verified shout");
    // An ASSERT, because the next line indexes the list and an empty one has no element 0.
    ASSERT_EQ(CallTrace::Calls().size(), 1u);
    EXPECT_EQ(CallTrace::Calls()[0].text, "CmdShout(verified shout)");
}

// The sender is a level 2 GM with a valid "/gm" command, which the routing table shows as sent, so
// the "<" and ">" in the text are what stops it. The input is emptied too: not even "/gm " stays.
TEST_F(ChatClient, SpecialCharactersOpenThePopupAndSendNothing) {
    SceneObject& popup = SceneObject::Create("Popup");
    auto& pm = popup.AddComponent<PopupManager>();
    UIText& text = SceneObject::Create("PopupText", &popup.transform()).AddComponent<UIText>();
    // The manager is wired by hand to a window and a text, which gives the refusal a place to
    // write its message.
    pm.popupGO = Handle<SceneObject>(&popup);
    pm.popupTXT = Handle<UIText>(&text);
    CallTrace::Clear();
    ChatOf(*me).GMCommands.command = "/gm";
    me->GM = 2;
    EXPECT_EQ(ChatOf(*me).Route("/gm say <b>"), "");
    EXPECT_TRUE(CallTrace::Calls().empty());
    EXPECT_EQ(text.text(), "Messages cannot hold the special characters (#,<,>)");
}

// Me and Friend are made with 1 and Enemy with 2. The steps change one condition at a time, so
// each readable line can be put down to the GM level, the PvP type or the sender.
TEST_F(ChatClient, LocalLinesScrambleForEnemiesButNotForGMs) {
    Player& enemy = MakeChatter("Enemy", 2);
    Player& friendly = MakeChatter("Friend", 1);
    auto* plate = &enemy.sceneObject().AddComponent<NameSlot>();
    Chat& c = ChatOf(*me);
    auto id = [](Player& p) { return p.GetComponent<NetworkIdentity>(); };

    SetPvp(enemy, PVPTYPE::NATION);
    c.TargetMsgLocal("Enemy", "attack at dawn", id(enemy));
    const std::string scrambled = LastMessage().message;
    // "attack at dawn" has 14 characters and the scrambled line has 15. The result is random, so
    // the checks cover its length and its alphabet, not its exact text.
    EXPECT_EQ(scrambled.size(), 15u);
    for (char ch : scrambled) EXPECT_NE(Chat::RandomAlphabet().find(ch), std::string::npos);
    EXPECT_EQ(plate->bubble, scrambled) << "the bubble shows what the line shows";
    EXPECT_EQ(LastMessage().color, c.local.color) << "the first local line takes the local colour";

    c.TargetMsgLocal("Friend", "hi", id(friendly));
    EXPECT_EQ(LastMessage().message, "hi");
    // The second local line takes the other colour, so neighbouring lines can be told apart.
    EXPECT_EQ(LastMessage().color, c.local2.color);
    // Same enemy, same text and still PVPTYPE::NATION: the reader's level 2 is the one difference,
    // and the line comes out plain.
    me->GM = 2;
    c.TargetMsgLocal("Enemy", "attack at dawn", id(enemy));
    EXPECT_EQ(LastMessage().message, "attack at dawn");
    // Back to level 0 first, otherwise the GM level would explain the readable line and not
    // PVPTYPE::EVERYONE.
    me->GM = 0;
    SetPvp(enemy, PVPTYPE::EVERYONE);
    c.TargetMsgLocal("Enemy", "free for all", id(enemy));
    EXPECT_EQ(LastMessage().message, "free for all");
    c.TargetMsgLocal("Me", "my own", id(*me));
    EXPECT_EQ(Shown().back(), "<b>Me" + c.local.identifierOut + ":</b> my own");
    EXPECT_EQ(LastMessage().replyPrefix, "@ Me ");
}

TEST_F(ChatClient, LogLineKinds) {
    Chat& c = ChatOf(*me);
    std::vector<std::pair<std::string, Vector3>> numbers;
    // Collects the floating numbers as "style text" with their position, so the test can tell
    // which kinds pop one.
    ChatHooks::Current().GiveNumberOnPosition = [&](const std::string& style, Vector3 at, const std::string& text) {
        numbers.push_back({style + " " + text, at});
    };
    struct Case {
        int32_t kind;
        std::string message, target;
        std::string text;  // "" = no line
    };
    // Kind 0 reads a number as coins and other text as an item, and "0" gives no line. Kind 4
    // translates known keys and passes plain words through, while kind 10 shows even "party_diff"
    // as it came. Kinds 13 and -1 have no wording of their own and show the text as sent.
    const Case cases[] = {
        {0, "0", "", ""},
        {0, "500", "", "You earned 500 coins."},
        {0, "wolf_pelt", "", "You picked up wolf_pelt."},
        {1, "0", "Wolf", ""},
        {1, "25", "Wolf", "Wolf received 25 damage."},
        {2, "20", "", "20 mana used."},
        {3, "-40", "", "-40"},
        {4, "party_diff", "", "The level difference is too big for a party."},
        {4, "Ayla has_obtained_unique", "", "Ayla has obtained the unique item"},
        {4, "plain words", "", "plain words"},
        {5, "12", "", "You earned 12 war points."},
        {6, "3", "", "You lost 3 war points."},
        {7, "", "", "The level difference is too big for a party."},
        {8, "", "", "This player does not accept party invitations."},
        {9, "", "", "The target is too far away."},
        {10, "party_diff", "", "party_diff"},
        {11, "70", "", "You earned 70 experience."},
        {12, "wolf_pelt", "Ayla", "Ayla picked up wolf_pelt."},
        {13, "as sent", "", "as sent"},
        {-1, "as sent", "", "as sent"},
    };
    for (const Case& k : cases) {
        // Emptied for each row, so a row without a line reads "" and not the line before it.
        logScreen->fullLines.clear();
        c.TargetAddLog(k.kind, k.message, k.target);
        EXPECT_EQ(LastLog(), k.text.empty() ? "" : "<color=#" + c.GetHexFromColor(k.kind) + ">" + k.text + " </color>")
            << k.kind << " " << k.message;
    }
    EXPECT_EQ(c.GetHexFromColor(10), "310468") << "spRecoveredColor's built-in value";
    EXPECT_EQ(c.GetHexFromColor(13), "000000");
    EXPECT_EQ(c.GetHexFromColor(-1), "000000");
    // Of the whole table only the 500 coins popped a number. The "-40" of kind 3 did not, since
    // everyThingSetted was not yet true.
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[0].first, "coins 500");
    // Only Me's own pickup reaches the drop panel; Ayla's wolf_pelt of kind 12 is just a line.
    ASSERT_EQ(drops->drops.size(), 1u);
    EXPECT_EQ(drops->drops[0].itemName, "wolf_pelt");

    // Once set up, received damage shows its number and the absolute amount.
    me->everyThingSetted = true;
    c.TargetAddLog(3, "-40", "");
    // The line drops the sign, 40 for "-40", while the number over the character keeps it.
    EXPECT_EQ(LastLog(), "<color=#" + c.GetHexFromColor(3) + ">You received 40 damage. </color>");
    EXPECT_EQ(numbers.back().first, "damageReceived -40");

    // A kind 1 text that is no number faults inside the call's body: no line, no harm.
    logScreen->fullLines.clear();
    // Invoked through the registered entry and not by calling TargetAddLog, because the guard
    // around the body sits in that registration.
    const RemoteCallEntry* e = RemoteCalls::Find(RemoteCalls::IdFromSignature(ChatWire::kTargetAddLog));
    ASSERT_NE(e, nullptr);
    auto w = NetworkWriterPool::Get();
    // The values are written in the order of the body's parameters: kind, message, target.
    w->WriteInt(1);
    w->WriteString("lots");
    w->WriteString("Wolf");
    NetworkReader r(w->ToSpan());
    e->invoke(c, r, nullptr);
    EXPECT_TRUE(logScreen->fullLines.empty());
}

TEST_F(ChatClient, NoticeUpgradeAndKillLines) {
    Chat& c = ChatOf(*me);
    // The line shows one more than the number passed: 6 reads (+7), and the 0 of the failed
    // upgrade reads (+1).
    c.TargetMsgUpgradeSuccess("Ayla", "kc_sword_premium", 6);
    EXPECT_EQ(Shown().back(), "Ayla upgraded Premium Sword Premium to (+7)!");
    c.TargetMsgUpgradeFailed("Ayla", "kc_sword_premium", 0);
    EXPECT_EQ(Shown().back(), "Ayla failed to upgrade Premium Sword Premium to (+1).");

    c.TargetMsgInfo("server_restart");
    EXPECT_EQ(Shown().back(), "server_restart") << "a notice line shows no (NOTICE) mark";
    EXPECT_TRUE(marquee->showing);
    EXPECT_EQ(marquee->header, "NOTICE");
    EXPECT_EQ(marquee->text, " server_restart");

    // The key defeat_text is replaced inside the sentence and the double space stays. The killer
    // flag picks lootColor, and the pair (12, -7) becomes world (12, 0, -7): the second number is
    // z, not height.
    c.TargetMsgInfoNotNotice("Killer  defeat_text Victim", true, 12, -7);
    EXPECT_EQ(Shown().back(), "Killer  defeated Victim");
    EXPECT_EQ(LastMessage().color, c.lootColor);
    ASSERT_EQ(map->heatmarks.size(), 1u);
    EXPECT_EQ(map->heatmarks[0].world, (Vector3{12, 0, -7}));
    c.TargetMsgInfoNotNotice("quiet", false, 0, 0);
    EXPECT_EQ(map->heatmarks.size(), 1u) << "no mark at (0, 0)";
    EXPECT_EQ(LastMessage().color, c.info.color);

    c.TargetMsgCommander("King: rally");
    EXPECT_EQ(marquee->header, "WARLORD");
    EXPECT_EQ(marquee->text, " King: rally");

    // The start notice: a reply becomes a line, a failed request none.
    const size_t before = Shown().size();
    c.ShowStartNotice(false, "");
    EXPECT_EQ(Shown().size(), before);
    c.ShowStartNotice(true, "Welcome");
    EXPECT_EQ(Shown().back(), "Welcome");
}

TEST_F(ChatClient, ALineWithoutPanelOrLogScreenIsLostInItsBody) {
    // From here on panel and logScreen point to destroyed components, so the rest of the test uses
    // only the Chat of Me.
    Scene::DestroyImmediate(panel->sceneObject());
    Scene::DestroyImmediate(logScreen->sceneObject());
    Chat& c = ChatOf(*me);
    // One call needs the chat panel and the other the log screen, so each missing piece is met
    // once.
    for (const char* sig : {ChatWire::kTargetMsgParty, ChatWire::kTargetAddLogOnlyMessage}) {
        const RemoteCallEntry* e = RemoteCalls::Find(RemoteCalls::IdFromSignature(sig));
        ASSERT_NE(e, nullptr);
        auto w = NetworkWriterPool::Get();
        w->WriteString("A");
        // The party call takes a sender and a text, the log call a single text; the payload has to
        // match the body that reads it.
        if (std::string(sig) == ChatWire::kTargetMsgParty) w->WriteString("hi");
        NetworkReader r(w->ToSpan());
        EXPECT_NO_THROW(e->invoke(c, r, nullptr)) << sig;
    }
}

}  // namespace
