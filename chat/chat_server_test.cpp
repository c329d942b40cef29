// The map server's chat bodies on the manual clock: shout, banners, the channels, the flood budget
// and the notices.
#include <gtest/gtest.h>

#include "server/db/shared_bus.h"
#include "chat/chat_test_fixture.h"
#include <unistd.h>

#include <filesystem>

#include "entities/player_combat.h"
#include "net/network_reader.h"
#include "net/network_writer.h"
#include "platform/prefs/prefs.h"

namespace {

using Lines = std::vector<std::string>;

// Only gives the suite its own name; setup and helpers are ChatScene's.
class ChatServer : public ChatScene {};

TEST_F(ChatServer, ShoutLevelWaitAndManaRules) {
    // Level 24 is refused, while Ayla's default level of 30 passes.
    Player& low = MakeChatter("Low", 1, 24);
    Player& ayla = MakeChatter("Ayla");
    CallTrace::Clear();
    ChatOf(low).CmdShout("hi");
    EXPECT_EQ(Sent(), (Lines{"Low: TargetAddLogOnlyMessage(you_must_above_25_for_shout)"}));

    struct Step {
        float after;      // seconds since the previous shout
        int32_t mana;     // before the shout
        std::string text;
        Lines expected;   // Ayla's calls
        int32_t manaAfter;
    };
    // The rows depend on each other, because the 7 s wait carries over. "one" starts it at 0 s,
    // "two" at 6.5 s is refused, and "three" at 7.1 s restarts it without being paid for. "four"
    // at 12.6 s has 1.5 s left, shown as 1, and "five" at 14.2 s goes out for 300 mana. Adding or
    // moving a row shifts the times of those after it.
    const Step steps[] = {
        {0, 301, "one", {"Ayla: TargetMsgShout(Ayla,one)", "Low: TargetMsgShout(Ayla,one)"}, 1},
        // 6.5 s later: 0.5 s are left, shown truncated.
        {6.5f, 1000, "two", {"Ayla: TargetAddLogOnlyMessage(you_can_shout_after 0 shout_seconds)"}, 1000},
        // 7 s after the first: exactly 300 mana is not enough, yet the wait starts again.
        {0.6f, 300, "three", {}, 300},
        {5.5f, 1000, "four", {"Ayla: TargetAddLogOnlyMessage(you_can_shout_after 1 shout_seconds)"}, 1000},
        {1.6f, 1000, "five", {"Ayla: TargetMsgShout(Ayla,five)", "Low: TargetMsgShout(Ayla,five)"}, 700},
        // A text with "#" is refused after the wait was set.
        {7.1f, 1000, "a#b", {"Ayla: TargetAddLogOnlyMessage(<color=#ff0000> cannot_send_message_with_special_chars (#,<,>)</color>)"}, 1000},
    };
    for (const Step& s : steps) {
        if (s.after > 0) FrameLoop::Step(s.after);
        // Set after the clock has moved, so that nothing during the step can alter the starting
        // mana.
        ayla.SetMana(s.mana);
        CallTrace::Clear();
        ChatOf(ayla).CmdShout(s.text);
        Lines sent = Sent();
        // Sorted so that the order in which receivers are served does not matter.
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, s.expected) << s.text;
        EXPECT_EQ(ayla.mana(), s.manaAfter) << s.text;
    }

    // In the stall state the wait is 17 s.
    FrameLoop::Step(7.1f);
    // The state is set before the shout that starts the longer wait. The table's last row left
    // 1000 mana, enough for this shout and the later one at 300 each.
    ayla.GetComponent<FastSync>()->state = static_cast<int32_t>(StateEnum::PAZAR);
    ChatOf(ayla).CmdShout("stall");
    FrameLoop::Step(16.5f);
    CallTrace::Clear();
    ChatOf(ayla).CmdShout("again");
    EXPECT_EQ(Sent(), (Lines{"Ayla: TargetAddLogOnlyMessage(you_can_shout_after 0 shout_seconds)"}));
    // 16.5 s and 1.1 s make 17.6 s since "stall", just past the wait.
    FrameLoop::Step(1.1f);
    CallTrace::Clear();
    ChatOf(ayla).CmdShout("again");
    EXPECT_EQ(Receivers("TargetMsgShout"), (Lines{"Ayla", "Low"}));
}

// The server asks the account store itself: a client that skips its verification dialog is
// still refused.
TEST_F(ChatServer, AnUnverifiedAccountIsRefusedItsShout) {
    Player& ayla = MakeChatter("Ayla");
    ayla.account = "ayla_acc";
    std::vector<std::string> asked;
    ChatHooks::Current().AccountVerified = [&](const std::string& a) {
        asked.push_back(a);
        return false;
    };
    CallTrace::Clear();
    ChatOf(ayla).CmdShout("hi");
    // The hook refers to a local vector, so it is removed before that vector goes out of scope.
    ChatHooks::Current().AccountVerified = nullptr;
    EXPECT_EQ(Sent(), (Lines{"Ayla: TargetAddLogOnlyMessage(verify_your_phone_first)"}));
    // The question carries the account, not the character name "Ayla", and is asked once per
    // shout.
    EXPECT_EQ(asked, (Lines{"ayla_acc"}));
}

TEST_F(ChatServer, ShoutReceiversByPvpModeAndZone) {
    Player& a = MakeChatter("A", 1);
    Player& ally = MakeChatter("Ally", 1);
    Player& enemy = MakeChatter("Enemy", 2);
    Player& gm = MakeChatter("Gm", 2);
    // Gm belongs to the other nation, so only the GM rank can explain Gm hearing a nation shout.
    gm.GM = 2;
    struct Case {
        PVPTYPE mode;
        Lines receivers;
    };
    // Without PvP everyone hears the shout, and in nation mode the sender's nation does. In the
    // other modes only the GM does, and even the sender gets no copy.
    const Case cases[] = {
        {PVPTYPE::NOPVP, {"A", "Ally", "Enemy", "Gm"}},
        {PVPTYPE::NATION, {"A", "Ally", "Gm"}},
        {PVPTYPE::PARTY, {"Gm"}},
        {PVPTYPE::CLAN, {"Gm"}},
        {PVPTYPE::EVERYONE, {"Gm"}},
    };
    for (const Case& c : cases) {
        SetPvp(a, c.mode);
        // Clearing the wait and refilling the mana lets the modes run without moving the clock;
        // five shouts at 300 would use 1500 mana.
        ChatOf(a).nextShout = 0;
        a.SetMana(1000);
        CallTrace::Clear();
        ChatOf(a).CmdShout("hey");
        EXPECT_EQ(Receivers("TargetMsgShout"), c.receivers) << static_cast<int>(c.mode);
    }
    // A GM's shout from a free-for-all area reaches everyone.
    SetPvp(gm, PVPTYPE::EVERYONE);
    CallTrace::Clear();
    // This is Gm's first shout, so there is no wait to clear.
    ChatOf(gm).CmdShout("gm here");
    EXPECT_EQ(Receivers("TargetMsgShout"), (Lines{"A", "Ally", "Enemy", "Gm"}));

    // On "vuvoda" only the sender's observer zone hears it.
    NetSide::sceneName = "vuvoda";
    // Ally alone changes zone. Gm stays in the sender's zone, so this case does not show whether a
    // GM hears other zones.
    ally.GetComponent<NetworkIdentity>()->observerZone = 3;
    // Back to the mode in which everyone hears, so the zone is the only filter left.
    SetPvp(a, PVPTYPE::NOPVP);
    ChatOf(a).nextShout = 0;
    CallTrace::Clear();
    ChatOf(a).CmdShout("zone");
    EXPECT_EQ(Receivers("TargetMsgShout"), (Lines{"A", "Enemy", "Gm"}));
    (void)enemy;
}

TEST_F(ChatServer, QuizAnswerPaysOnceAndOnlyAfterTheMana) {
    Player& a = MakeChatter("A");
    Player& b = MakeChatter("B");
    // An open question with the answer "42" and a prize of 3, paid as 3,000,000 gold.
    ChatQuiz quiz{true, "42", 3};
    ChatHooks::Current().Quiz = [&quiz] { return &quiz; };
    // Exactly 300 is still too little, as a shout needs more than its cost. The failed try starts
    // the wait all the same, hence the 7.1 s step before the next one.
    a.SetMana(300);
    ChatOf(a).CmdShout("42");
    EXPECT_TRUE(quiz.SoruEtkinligiAktif) << "no mana, no answer";
    FrameLoop::Step(7.1f);
    a.SetMana(1000);
    CallTrace::Clear();
    ChatOf(a).CmdShout("42");
    EXPECT_FALSE(quiz.SoruEtkinligiAktif);
    EXPECT_EQ(a.onlyOwnerSync->gold.Get(), 3000000);
    EXPECT_EQ(Sent("TargetMsgInfoNotNotice"),
              (Lines{"A: TargetMsgInfoNotNotice(A has won 3M Noahs!,false,0,0)", "B: TargetMsgInfoNotNotice(A has won 3M Noahs!,false,0,0)"}));
    EXPECT_EQ(Receivers("TargetMsgShout"), (Lines{"A", "B"})) << "the shout still goes out";
    b.SetMana(1000);
    // B has the mana and no wait running, so only the closed question withholds the prize.
    ChatOf(b).CmdShout("42");
    EXPECT_EQ(b.onlyOwnerSync->gold.Get(), 0) << "the question closed with the first winner";
}

TEST_F(ChatServer, CommanderAndKingBannersReachTheOwnNationAfterTheTextTests) {
    Player& king = MakeChatter("King", 1);
    Player& ally = MakeChatter("Ally", 1);
    MakeChatter("Enemy", 2);
    CallTrace::Clear();
    // Without the office the command is dropped silently; not even the sender gets a log line.
    ChatOf(king).CmdKingCommand("+king hello");
    ChatOf(ally).CmdCommanderCommand("+command go");
    EXPECT_TRUE(Sent().empty()) << "neither king nor commander";
    king.King = 1;
    ally.isLunarCommander = true;
    // The command word is replaced wherever it occurs, not only at the start: "+king hello +king
    // all" becomes "King: hello King: all".
    ChatOf(king).CmdKingCommand("+king hello +king all");
    ChatOf(ally).CmdCommanderCommand("+command go");
    Lines sent = Sent();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (Lines{"Ally: TargetMsgCommander(King: hello King: all)", "Ally: TargetMsgCommander(commander : go)",
                           "King: TargetMsgCommander(King: hello King: all)", "King: TargetMsgCommander(commander : go)"}));
    // Rich-text tags and oversized texts never reach a nation's banner.
    CallTrace::Clear();
    ChatOf(king).CmdKingCommand("+king <size=200>big</size>");
    // The prefix adds 9 characters to the 700, so the text is over the length limit. It is dropped
    // without a message, while the tag above earns King a log line.
    ChatOf(ally).CmdCommanderCommand("+command " + std::string(700, 'x'));
    EXPECT_EQ(Receivers("TargetMsgCommander"), Lines{});
    EXPECT_EQ(Receivers("TargetAddLogOnlyMessage"), (Lines{"King"}));
}

TEST_F(ChatServer, KingGiftByChatOnlyRefuses) {
    Player& king = MakeChatter("King", 1);
    MakeChatter("Friend", 1);
    king.King = 1;
    king.onlyOwnerSync->gold = 10;
    // Captured by reference, so changing it later moves the king to another nation's map without a
    // new hook.
    int nation = 2;
    ChatHooks::Current().MapNation = [&nation] { return nation; };
    CallTrace::Clear();
    ChatOf(king).CmdKingGift("Friend", 5000);
    nation = 1;
    ChatOf(king).CmdKingGift("Nobody", 5000);
    // Map and receiver are both right here, yet there is no reply and no gold moves. The king
    // holds 10, less than the 5000 asked for.
    ChatOf(king).CmdKingGift("Friend", 5000);
    EXPECT_EQ(Sent(), (Lines{"King: TargetAddLogOnlyMessage(You can gift only in your nation's map!)",
                             "King: TargetAddLogOnlyMessage(Nobody is not online!)"}));
    EXPECT_EQ(Player::FindOnline("Friend")->onlyOwnerSync->gold.Get(), 0);
}

TEST_F(ChatServer, PartyGuildAndWhisperRouting) {
    Player& a = MakeChatter("A");
    Player& b = MakeChatter("B");
    Player& c = MakeChatter("C");
    // "Away" is a member without an online player, so routing has to skip the name.
    a.party.members = std::vector<std::string>{"A", "B", "Away"};
    b.party = a.party;
    b.Muted = 1;
    a.Muted = 1;
    a.guildName = "Wolves";
    c.guildName = "Wolves";
    a.guild.members = std::vector<GuildMember>{{"A", GuildRank::Master}, {"C", GuildRank::Member}, {"Away", GuildRank::Member}};
    c.guild = a.guild;

    CallTrace::Clear();
    // The word is matched in any case and inside a longer text. With no code set, the sender gets
    // the hint and the line still goes to the party.
    ChatOf(a).CmdMsgParty("my PartyCode please");
    EXPECT_EQ(Sent(), (Lines{"A: TargetAddLogOnlyMessage(You did not create a party yet.)",
                             "A: TargetMsgParty(A,my PartyCode please)", "B: TargetMsgParty(A,my PartyCode please)"}))
        << "muted players still talk in the party; members elsewhere get nothing";
    a.partyCode = 1234;
    CallTrace::Clear();
    // With a code set, the sender alone gets the answer and the party sees nothing.
    ChatOf(a).CmdMsgParty("partycode");
    EXPECT_EQ(Sent(), (Lines{"A: TargetAddLogOnlyMessage(Party Code is 1234)"}));

    CallTrace::Clear();
    ChatOf(a).CmdMsgGuild("clan line");
    EXPECT_EQ(Receivers("TargetMsgGuild"), (Lines{"A", "C"}));
    CallTrace::Clear();
    // B has no guild name, so the line ends silently.
    ChatOf(b).CmdMsgGuild("no clan");
    EXPECT_TRUE(Sent().empty());

    CallTrace::Clear();
    ChatOf(a).CmdMsgWhisper("C", "psst");
    ChatOf(a).CmdMsgWhisper("Elsewhere", "psst");
    // The receiver is served before the sender's echo. A whisper to a name that is not online
    // leaves no call at all.
    EXPECT_EQ(Sent(), (Lines{"C: TargetMsgWhisperFrom(A,psst)", "A: TargetMsgWhisperTo(C,psst)"}));
}

TEST_F(ChatServer, TextTestsOfTheChannels) {
    Player& a = MakeChatter("A");
    Player& gm = MakeChatter("Gm");
    a.party.members = std::vector<std::string>{"A"};
    gm.party.members = std::vector<std::string>{"Gm"};
    gm.GM = 1;
    struct Case {
        Player* sender;
        std::string text;
        Lines expected;
    };
    const std::string at700(700, 'a');
    // "ç" takes two bytes in UTF-8 but one UTF-16 unit. That this text passes shows the limit of
    // 700 counts units, not bytes.
    const std::string tr700 = "ç" + std::string(699, 'a');  // 701 bytes, 700 UTF-16 units
    // One unit over the limit drops a player's line without a reply, while a GM may go beyond it.
    // A GM's 60000 characters are still dropped, so that exemption has its own bound.
    const Case cases[] = {
        {&a, at700, {"A: TargetMsgParty(A," + at700 + ")"}},
        {&a, tr700, {"A: TargetMsgParty(A," + tr700 + ")"}},
        {&a, at700 + "a", {}},
        {&gm, at700 + "a", {"Gm: TargetMsgParty(Gm," + at700 + "a)"}},
        {&gm, std::string(60000, 'x'), {}},
        {&a, "a<b", {"A: TargetAddLogOnlyMessage(<color=#ff0000> cannot_send_message_with_special_chars (#,<,>)</color>)"}},
    };
    for (const Case& c : cases) {
        CallTrace::Clear();
        ChatOf(*c.sender).CmdMsgParty(c.text);
        // On failure the size is printed, as the texts themselves may be very long.
        EXPECT_EQ(Sent(), c.expected) << c.text.size();
    }
}

TEST_F(ChatServer, FloodBudgetDropsLinesBeyondItsShare) {
    Player& a = MakeChatter("A");
    a.party.members = std::vector<std::string>{"A"};
    // The lines go through the registered handler, as calls from the network do, instead of
    // calling CmdMsgParty directly as the other tests do.
    const RemoteCallEntry* party = RemoteCalls::Find(RemoteCalls::IdFromSignature("void Chat::CmdMsgParty(std::string)"));
    ASSERT_NE(party, nullptr);
    auto send = [&](const std::string& text) {
        auto w = NetworkWriterPool::Get();
        w->WriteString(text);
        // The reader looks into the writer's buffer, so the writer must stay alive until the
        // handler has returned.
        NetworkReader r(w->ToSpan());
        party->invoke(ChatOf(a), r, nullptr);
    };
    CallTrace::Clear();
    for (int i = 0; i < 15; ++i) send("line " + std::to_string(i));
    // The clock stands still during the loop, so all 15 lines fall into one moment: 10 pass and 5
    // are dropped.
    EXPECT_EQ(Receivers("TargetMsgParty").size(), 10u);
    FrameLoop::Step(1.0);
    CallTrace::Clear();
    send("next second");
    // Shows that a second later lines pass again, not how many.
    EXPECT_EQ(Receivers("TargetMsgParty").size(), 1u);
}

TEST_F(ChatServer, KillAndChatNotices) {
    Player& killer = MakeChatter("Killer");
    MakeChatter("Near");
    Player& far = MakeChatter("Far");
    far.GetComponent<NetworkIdentity>()->observerZone = 2;
    CallTrace::Clear();
    ChatOf(killer).PvPKilledNotice("Killer", "Victim", 12, -7);
    // The killer's own copy differs: its flag is true and it has two spaces before defeat_text.
    // Far is in another zone and gets nothing.
    EXPECT_EQ(Sent(), (Lines{"Killer: TargetMsgInfoNotNotice(Killer  defeat_text Victim,true,12,-7)",
                             "Near: TargetMsgInfoNotNotice(Killer defeat_text Victim,false,12,-7)"}));
    CallTrace::Clear();
    ChatOf(killer).NoticeOnlyChat("notice Boss notice appeared notice ");
    // "notice " is cut out wherever it stands, which leaves "Boss appeared " with its trailing
    // space.
    EXPECT_EQ(Sent().front(), "Killer: TargetMsgInfoNotNotice(Boss appeared ,false,0,0)");
    // Unlike the kill notice, this one ignores zones, so Far is the third receiver.
    EXPECT_EQ(Sent().size(), 3u);
    // The hooks entities/ and items/ call reach the same bodies.
    CallTrace::Clear();
    EntityHooks::Current().ChatTargetAddLog(killer, 1, "25", "Wolf");
    // This hook gets only names, so the killer's chat has to be found from "Killer".
    CombatHooks::Current().PvPKilledNotice("Killer", "Victim", 1, 2);
    EXPECT_EQ(Sent().front(), "Killer: TargetAddLog(1,25,Wolf)");
    EXPECT_EQ(Receivers("TargetMsgInfoNotNotice"), (Lines{"Killer", "Near"}));
}

TEST_F(ChatServer, NoticeAllMapsWritesEveryMapKey) {
    // The process id keeps test runs at the same time from sharing a file.
    const auto file = std::filesystem::temp_directory_path() / ("chat_bus_" + std::to_string(::getpid()) + ".db");
    Prefs::UseFile(file);
    SharedBus::ResetForTests();
    // Called without a Chat object; the notice is left in the shared bus under keys such as
    // "cz_notice".
    Chat::NoticeAllMaps("maintenance soon");
    for (const char* scene : {"cz", "rizador", "zerararo", "emc", "vuvoda", "event"})
        EXPECT_EQ(SharedBus::Current().Read(std::string(scene) + "_notice"), "maintenance soon") << scene;
    // The bus is reset and the store closed before the file is removed, so neither still holds it.
    SharedBus::ResetForTests();
    Prefs::Close();
    Prefs::UseFile({});
    std::filesystem::remove(file);
}

}  // namespace
