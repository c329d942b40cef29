/*
 * Drives a chat server through connected clients: messages go out as a game client or a map server
 * would send them, and the results are read from what the peers recorded and from the server's own
 * maps. Join makes a Peer, attaches its recording handlers and registers it under a signed token
 * unless the name is empty; Permit, Token and Revoke play the map server with the same key. An
 * expected arrival is awaited with Pump. A line that must not arrive is checked after Settle,
 * since its absence gives no event to wait for.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "chat/halvex/chat_server.h"
#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_test_support.h"

using namespace Halvex;
using namespace halvex_test;

namespace {

constexpr const char* kKey = "test-chat-key";

// Whole seconds on the Time::UtcNow clock, the unit of token and permit expiries; the fraction is
// cut off.
std::int64_t NowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow().time_since_epoch()).count();
}

// A chat client as the game's would be: a Halvex client that records what arrives.
struct Peer {
    HalvexClient* client = nullptr;
    // A count rather than a flag: a second accepted registration shows as 2, and a refused one
    // leaves the number as it was.
    int setUp = 0;
    std::vector<PrivateMessage> whispers;
    std::vector<ClanMessage> clan;
    std::vector<GlobalMessage> global;
    std::vector<GlobalKingMessage> king;

    // The handlers capture this Peer by address, so it must not move while the client can still
    // deliver. Join attaches them before it pumps the connection, so no early message is missed.
    void Attach(HalvexClient& c) {
        client = &c;
        c.RegisterHandler<CharacterSettedUp>([this](HalvexNetworkMessage& m) { m.ReadMessage<CharacterSettedUp>(), ++setUp; });
        c.RegisterHandler<PrivateMessage>([this](HalvexNetworkMessage& m) { whispers.push_back(m.ReadMessage<PrivateMessage>()); });
        c.RegisterHandler<ClanMessage>([this](HalvexNetworkMessage& m) { clan.push_back(m.ReadMessage<ClanMessage>()); });
        c.RegisterHandler<GlobalMessage>([this](HalvexNetworkMessage& m) { global.push_back(m.ReadMessage<GlobalMessage>()); });
        c.RegisterHandler<GlobalKingMessage>([this](HalvexNetworkMessage& m) { king.push_back(m.ReadMessage<GlobalKingMessage>()); });
    }
    // An expiry of 0 stands for a full lifetime from now; another value is signed as given, even
    // one already past. Account, issue time and muted keep the defaults of ChatToken. The call
    // only sends: the caller waits on setUp.
    void Register(const std::string& name, const std::string& clanName, int nation, const std::string& key = kKey,
                  std::int64_t expiry = 0) {
        RegisterCharacterMsg m;
        m.token = MakeChatToken(key, {name, clanName, nation, expiry ? expiry : NowUnix() + kChatTokenLifetimeSeconds});
        client->Send(m);
    }
    void RegisterToken(const std::string& token) {
        RegisterCharacterMsg m;
        m.token = token;
        client->Send(m);
    }
    // The claimed name defaults to one that nobody registers here, so a sender name that arrives
    // correctly can only have come from the registration.
    void Whisper(const std::string& to, const std::string& text, const std::string& claimedName = "Anyone") {
        PrivateMessage m;
        m.characterName = claimedName;
        m.toName = to;
        m.message = text;
        client->Send(m);
    }
    void Clan(const std::string& text) {
        ClanMessage m;
        m.characterName = "Anyone";
        m.message = text;
        client->Send(m);
    }
    void Global(const std::string& text, const std::string& permit) {
        PermittedGlobalMessage m;
        m.characterName = "Anyone";
        m.message = text;
        m.permit = permit;
        client->Send(m);
    }
    // The nation here is just what the message asks for; the permit carries its own, and the two
    // may differ on purpose.
    void King(const std::string& text, int nation, const std::string& permit) {
        PermittedGlobalKingMessage m;
        m.message = text;
        m.nation = nation;
        m.permit = permit;
        client->Send(m);
    }
};

// Server and helpers share kKey, so a case that wants a refusal for a bad signature has to pass
// another key explicitly.
class ChatServerTest : public ChatServerFixture {
protected:
    ChatServerTest() : ChatServerFixture(kKey) {}

    // Returns once the client is connected, the server has counted it and, for a non-empty name,
    // the registration was answered. An empty name gives a connected peer that has not registered.
    // The reference outlives later Join calls, because growing the vector moves the pointers and
    // not the peers.
    Peer& Join(const std::string& name, const std::string& clanName = "", int nation = 1) {
        peers.push_back(std::make_unique<Peer>());
        Peer& p = *peers.back();
        HalvexClient& c = MakeClient(PortOf(*server), "peer" + std::to_string(peers.size()));
        p.Attach(c);
        // Read before the pump below, so that the new connection shows as growth whatever number
        // of peers came earlier.
        std::size_t before = server->connections.size();
        EXPECT_TRUE(Pump([&] { return c.isConnected() && server->connections.size() > before; }));
        if (!name.empty()) {
            p.Register(name, clanName, nation);
            EXPECT_TRUE(Pump([&] { return p.setUp > 0; }));
        }
        return p;
    }
    // Every call draws a new nonce, so two permits for the same text are still two separate
    // permits.
    std::string Permit(PermitKind kind, const std::string& name, int nation, const std::string& text) {
        return MakeChatPermit(kKey, kind, name, nation, text, NowUnix());
    }
    // What a map server's link sends; true once the chat server answered it.
    bool Revoke(RevocationKind kind, const std::string& subject, const std::string& detail = "",
                const std::string& key = kKey) {
        if (!link) link = &MakeClient(PortOf(*server), "map-server-link");
        if (!Pump([&] { return link->isConnected(); })) return false;
        RevokeCharacterMsg m;
        m.revocation = MakeChatRevocation(key, {kind, subject, detail, NowMs()});
        bool answered = false, timedOut = false;
        // A null message counts as a timeout, so the pump below can end on either outcome.
        link->Send(m, [&](HalvexNetworkMessage* a) { (a ? answered : timedOut) = true; });
        Pump([&] { return answered || timedOut; });
        // The reply lambda refers to locals of this call; when neither outcome came, it must be
        // dropped before they go out of scope.
        if (!answered) link->callbacks.clear();
        return answered;
    }
    // Issue and revocation times are in milliseconds, unlike expiries, so a token and a revocation
    // within one second can still be put in order.
    static std::int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Time::UtcNow().time_since_epoch()).count();
    }
    // Unlike Peer::Register this fills in the account and the issue time, which revocations of an
    // account or of earlier tokens depend on.
    static std::string Token(const std::string& name, const std::string& clan, const std::string& account = "",
                             bool muted = false) {
        return MakeChatToken(kKey, {name, clan, 1, NowUnix() + kChatTokenLifetimeSeconds, account, NowMs(), muted});
    }

    // Made by the first Revoke and reused by later ones; it adds one to the server's connections
    // without being a Peer.
    HalvexClient* link = nullptr;

    std::vector<std::unique_ptr<Peer>> peers;
};

TEST_F(ChatServerTest, OnlySignedRegistrationsCount) {
    Peer& raw = Join("");
    LogCapture log;
    SetupCharacterMsg setup;
    setup.characterName = "B";
    raw.client->Send(setup);
    raw.Register("B", "", 1, "another-key");
    // Two skews in the past: expiry plus the allowed skew is still one skew behind now, so the
    // token is too old despite its good signature.
    raw.Register("B", "", 1, kKey, NowUnix() - 2 * kChatClockSkewSeconds);
    Settle();
    EXPECT_EQ(raw.setUp, 0);
    EXPECT_TRUE(chat->ConnectedPlayers.empty());
    EXPECT_TRUE(log.Contains("unsigned SetupCharacterMsg"));
    EXPECT_FALSE(log.Contains(kKey));

    Peer& ann = Join("Ann");
    ann.Whisper("B", "hi");  // B never registered
    ASSERT_TRUE(Pump([&] { return !ann.whispers.empty(); }));
    // A bounce is a whisper that bears the name of the player who was addressed, not of the one
    // who wrote.
    EXPECT_EQ(ann.whispers[0].characterName, "B");
    EXPECT_EQ(ann.whispers[0].message, "B is_offline");
}

TEST_F(ChatServerTest, WhispersCarryTheRegisteredNameAndBounceWhenBlocked) {
    Peer& ann = Join("Ann");
    Peer& bob = Join("Bob");
    ann.Whisper("Bob", "hello", "Mallory");
    ASSERT_TRUE(Pump([&] { return !bob.whispers.empty(); }));
    EXPECT_EQ(bob.whispers[0].characterName, "Ann");
    EXPECT_EQ(bob.whispers[0].message, "hello");

    BlockPMMsg block;
    block.isChatBlocked = true;
    bob.client->Send(block);
    // Nothing answers the block message, and the next whisper comes over another connection, so
    // the block needs time to land first.
    Settle();
    ann.Whisper("Bob", "again");
    ASSERT_TRUE(Pump([&] { return !ann.whispers.empty(); }));
    EXPECT_EQ(ann.whispers[0].characterName, "Bob");
    EXPECT_EQ(ann.whispers[0].toName, "Ann");
    EXPECT_EQ(ann.whispers[0].message, "Bob is_blocked_whisper");
    EXPECT_EQ(bob.whispers.size(), 1u);
}

TEST_F(ChatServerTest, ANameMovesToTheLaterConnectionAndLeavesWithItsOwnConnectionOnly) {
    Peer& first = Join("Ann");
    Peer& second = Join("Ann");
    Peer& bob = Join("Bob");
    EXPECT_EQ(chat->ConnectedPlayers.size(), 2u);  // the first gave the name up
    bob.Whisper("Ann", "to the later one");
    ASSERT_TRUE(Pump([&] { return !second.whispers.empty(); }));
    EXPECT_TRUE(first.whispers.empty());
    first.Whisper("Bob", "still me?");  // no name any more: dropped
    first.client->StopHalvex();
    // Three peers joined, so two connections mean that the server has noticed the first one
    // leaving.
    ASSERT_TRUE(Pump([&] { return server->connections.size() == 2; }));
    bob.Whisper("Ann", "after the first left");
    ASSERT_TRUE(Pump([&] { return second.whispers.size() == 2; }));
    // Zero covers two things: the nameless line never reached Bob, and neither of his whispers
    // came back as offline.
    EXPECT_EQ(bob.whispers.size(), 0u);
}

TEST_F(ChatServerTest, ReRegistrationReplacesClanAndNation) {
    Peer& ann = Join("Ann", "Wolves", 1);
    Peer& wolf = Join("Wolf", "Wolves", 1);
    ann.Register("Ann", "Bears", 2);
    ASSERT_TRUE(Pump([&] { return ann.setUp == 2; }));
    wolf.Clan("wolves only");
    ASSERT_TRUE(Pump([&] { return !wolf.clan.empty(); }));
    // Wolf's own copy has arrived; this leaves time for a wrong copy to reach Ann before her list
    // is checked.
    Settle();
    EXPECT_TRUE(ann.clan.empty());
    EXPECT_EQ(wolf.clan[0].characterName, "Wolf");
    // Ann moved from nation 1 to 2. Had her old entry stayed, this list would hold two connections
    // instead of Wolf's alone.
    EXPECT_EQ(chat->ElfPlayers.size(), 1u);
    EXPECT_EQ(chat->OrkPlayers.size(), 1u);
}

TEST_F(ChatServerTest, PaidLinesNeedAFreshPermitOfTheSender) {
    Peer& ann = Join("Ann", "", 1);
    Peer& orc = Join("Orc", "", 2);
    Peer& stranger = Join("");
    GlobalMessage free;
    free.characterName = "Ann";
    free.message = "free line";
    ann.client->Send(free);
    // Signed with the right key and for this very text, but made out to Orc, so only the sender is
    // wrong.
    ann.Global("stolen permit", Permit(PermitKind::Global, "Orc", 2, "stolen permit"));
    // Sender and text match here; only the kind differs.
    ann.Global("king permit", Permit(PermitKind::King, "Ann", 1, "king permit"));
    // A permit pays for its own text only: not for a longer or another line.
    ann.Global("paid, and then some 8,000 units more", Permit(PermitKind::Global, "Ann", 1, "paid"));
    std::string permit = Permit(PermitKind::Global, "Ann", 1, "paid");
    ann.Global("paid", permit);
    ASSERT_TRUE(Pump([&] { return !stranger.global.empty(); }));
    ann.Global("replayed", permit);
    Settle();
    // The unregistered stranger is included: global lines reach connections without a character
    // too.
    for (Peer* p : {&ann, &orc, &stranger}) {
        ASSERT_EQ(p->global.size(), 1u);
        EXPECT_EQ(p->global[0].message, "paid");
        EXPECT_EQ(p->global[0].characterName, "Ann");
    }

    // The king's line goes to the nation of the permit, whatever the message asks for.
    ann.King("to the orcs?", 2, Permit(PermitKind::King, "Ann", 1, "to the elves"));
    // The message asks for nation 2 and the permit says 1, so Ann, of nation 1, gets the line and
    // Orc does not.
    ann.King("to the elves", 2, Permit(PermitKind::King, "Ann", 1, "to the elves"));
    ASSERT_TRUE(Pump([&] { return !ann.king.empty(); }));
    Settle();
    EXPECT_EQ(ann.king.size(), 1u);
    EXPECT_EQ(ann.king[0].message, "to the elves");
    EXPECT_EQ(ann.king[0].nation, 1);
    EXPECT_TRUE(orc.king.empty());
}

TEST_F(ChatServerTest, UsedPermitsStayUsedAcrossARestart) {
    // The time in the name keeps the state of an earlier run from being read as this one's.
    const std::string path = ::testing::TempDir() + "chat_state_" + std::to_string(NowMs()) + ".json";
    chat->statePath = path;
    Peer& ann = Join("Ann");
    Peer& bob = Join("Bob");
    const std::string permit = Permit(PermitKind::Global, "Ann", 1, "paid");
    ann.Global("paid", permit);
    ASSERT_TRUE(Pump([&] { return !bob.global.empty(); }));
    ASSERT_TRUE(Revoke(RevocationKind::Name, "Old"));

    // The process ends and a new one starts on the same data folder.
    peers.clear();
    // The link belongs to the server run that is about to end; null makes the next Revoke connect
    // a new one.
    link = nullptr;
    // The framework makes its own SetUp and TearDown calls around the body, so this pair in the
    // middle keeps them balanced.
    TearDown();
    SetUp();
    chat->statePath = path;
    ASSERT_TRUE(chat->LoadState());
    Peer& ann2 = Join("Ann");
    Peer& bob2 = Join("Bob");
    ann2.Global("paid", permit);
    // Sent after the used permit on the same connection, so its arrival gives a point by which the
    // earlier line would have shown up.
    ann2.Global("fresh", Permit(PermitKind::Global, "Ann", 1, "fresh"));
    ASSERT_TRUE(Pump([&] { return !bob2.global.empty(); }));
    Settle();
    ASSERT_EQ(bob2.global.size(), 1u);
    EXPECT_EQ(bob2.global[0].message, "fresh");
    // The revocation held too: a token of the old name from before it is refused.
    Peer& old = Join("");
    // Issued a minute ago, hence before the revocation of Old, while its expiry is still ten
    // minutes ahead.
    old.RegisterToken(MakeChatToken(kKey, {"Old", "", 1, NowUnix() + 600, "", NowMs() - 60'000}));
    Settle();
    EXPECT_EQ(old.setUp, 0);

    // The temporary stream closes at the end of this statement, so the broken text is on disk
    // before LoadState reads it.
    std::ofstream(path) << "{ not json";
    EXPECT_FALSE(chat->LoadState());
    std::filesystem::remove(path);
}

// A map server tells the chat server at once; tokens issued before that no longer speak for it.
TEST_F(ChatServerTest, RevocationsTakeHoldAtOnceAndVoidEarlierTokens) {
    Peer& ann = Join("");
    const std::string annToken = Token("Ann", "Wolves", "ann_acc");
    ann.RegisterToken(annToken);
    Peer& wolf = Join("Wolf", "Wolves");
    Peer& bob = Join("Bob");
    ASSERT_TRUE(Pump([&] { return ann.setUp == 1; }));

    // Kicked from the clan: out of its lines now, and the old token does not bring it back.
    ASSERT_TRUE(Revoke(RevocationKind::Clan, "Ann", "Wolves"));
    ann.RegisterToken(annToken);
    // The old token is still accepted, as only its clan was revoked; the registration comes back
    // without the clan.
    ASSERT_TRUE(Pump([&] { return ann.setUp == 2; }));
    wolf.Clan("wolves only");
    ASSERT_TRUE(Pump([&] { return !wolf.clan.empty(); }));
    Settle();
    EXPECT_TRUE(ann.clan.empty());
    ann.Whisper("Bob", "still here");  // the name itself still speaks
    ASSERT_TRUE(Pump([&] { return bob.whispers.size() == 1; }));

    // Muted: whispers and clan lines are refused without a word.
    ASSERT_TRUE(Revoke(RevocationKind::Muted, "Ann"));
    ann.Whisper("Bob", "muted?");
    Settle();
    EXPECT_EQ(bob.whispers.size(), 1u);
    EXPECT_TRUE(ann.whispers.empty());

    // Banned: the registration goes, and no token of the account from before the ban comes back.
    ASSERT_TRUE(Revoke(RevocationKind::Account, "ann_acc"));
    // No pump is needed: Revoke returned on the server's answer, and the registration is gone by
    // then.
    EXPECT_EQ(chat->ConnectedPlayersConnIdFromNick.count("Ann"), 0u);
    ann.RegisterToken(annToken);
    Settle();
    EXPECT_EQ(ann.setUp, 2);
    bob.Whisper("Ann", "there?");
    // One whisper is Ann's "still here" from above, the second is the offline bounce.
    ASSERT_TRUE(Pump([&] { return !bob.whispers.empty() && bob.whispers.size() == 2; }));
    EXPECT_EQ(bob.whispers.back().message, "Ann is_offline");

    // Renamed: the old name goes; a token made after the revocation (the new state) is taken.
    ASSERT_TRUE(Revoke(RevocationKind::Name, "Bob"));
    EXPECT_EQ(chat->ConnectedPlayersConnIdFromNick.count("Bob"), 0u);
    // Issued after the revocation and under another name, so nothing kept on the server voids it.
    bob.RegisterToken(Token("Bobby", ""));
    ASSERT_TRUE(Pump([&] { return bob.setUp == 2; }));
    EXPECT_EQ(chat->ConnectedPlayersConnIdFromNick.count("Bobby"), 1u);

    // A muted token (the map server's own word at login) is muted from the start.
    Peer& mia = Join("");
    mia.RegisterToken(Token("Mia", "", "", true));
    ASSERT_TRUE(Pump([&] { return mia.setUp == 1; }));
    mia.Whisper("Bobby", "hello");
    Settle();
    EXPECT_EQ(bob.whispers.size(), 2u);

    // Revocations only count when a map server signed them.
    LogCapture log;
    // A refused revocation gets no answer, so false here means that the wait ended without one.
    EXPECT_FALSE(Revoke(RevocationKind::Name, "Bobby", "", "another-key"));
    EXPECT_TRUE(log.Contains("revocation refused"));
    EXPECT_EQ(chat->ConnectedPlayersConnIdFromNick.count("Bobby"), 1u);
}

TEST_F(ChatServerTest, LinesAreCheckedAndFloodsDropped) {
    Peer& ann = Join("Ann");
    Peer& bob = Join("Bob");
    for (std::string bad : {std::string("<b>x</b>"), std::string("#tag"), std::string(8001, 'a')}) ann.Whisper("Bob", bad);
    // The limit is inclusive: 8,001 units are refused and 8,000 pass. An ASCII letter is one
    // UTF-16 unit.
    ann.Whisper("Bob", std::string(8000, 'a'));
    ASSERT_TRUE(Pump([&] { return !bob.whispers.empty(); }));
    Settle();
    EXPECT_EQ(bob.whispers.size(), 1u);

    bob.whispers.clear();
    for (int i = 0; i < 100; ++i) ann.Whisper("Bob", "spam");
    Settle(60);
    // A burst of 100 may pass at most the whole budget of 20. The lower bound of 10 leaves room
    // for what earlier lines spent.
    EXPECT_LE(bob.whispers.size(), static_cast<std::size_t>(chat->lineBudget));
    EXPECT_GE(bob.whispers.size(), 10u);
}

TEST_F(ChatServerTest, RegistrationEndsWithItsToken) {
    Peer& ann = Join("");
    ann.Register("Ann", "Wolves", 1, kKey, NowUnix() + 10);
    ASSERT_TRUE(Pump([&] { return ann.setUp == 1; }));
    // A registration lasts until its expiry plus the skew, so the step goes two seconds beyond
    // both.
    FrameLoop::Step(10 + kChatClockSkewSeconds + 2);
    FrameLoop::Step(0.01);
    EXPECT_TRUE(chat->ConnectedPlayers.empty());
    // Indexing creates an empty list when the clan is gone, so this holds whether the key was
    // erased or just emptied.
    EXPECT_TRUE(chat->Clans["Wolves"].empty());
}

}  // namespace
