/*
 * Tests the clan rules on plain Guild values first, then the commands, the update queue, purchases
 * and renaming with live players and a real database. Stored gives each player both a live object
 * and a character row, so a test can tell what was changed in memory from what was saved. Changes
 * reach other members' copies through GetClansWhichUpdated, which the tests call by hand at the
 * point where they want the reload. FrameLoop::Step moves the time past throttles and delays, and
 * Settle waits for calls to the web double.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "foundation/scriptable_item.h"
#include "items/inventory.h"
#include "net/fast_sync.h"
#include "platform/http/test_server.h"
#include "server/web_api/web_api.h"
#include "social/cape_purchase.h"
#include "social/cape_table.h"
#include "social/guild_rename.h"

#include "network_manager/player_records.h"
#include "platform/sql/test_database.h"
#include "server/db/chat_revocations.h"
#include "server/db/database.h"
#include "social/clans_manager.h"
#include "social/guild.h"
#include "social/social_test_fixture.h"
#include "world/npcs/npc_behaviour.h"

namespace {

using namespace GuildRules;

// The order matters: tests below address the members by position, 0 for M, 1 for V, 2 for V2, 3
// for m and 4 for m2. M and m differ by case alone, so the rules have to compare names with regard
// to case.
Guild Sample() {
    Guild g;
    g.clanName = "Wolves";
    AddMember(g, "M", GuildRank::Master);
    AddMember(g, "V", GuildRank::Vice);
    AddMember(g, "V2", GuildRank::Vice);
    AddMember(g, "m", GuildRank::Member);
    AddMember(g, "m2", GuildRank::Member);
    return g;
}

TEST(GuildRules, RankRulesTable) {
    const Guild g = Sample();
    struct Case {
        const char* requester;
        const char* target;
        bool kick, promote, demote;
    };
    // A kick needs a requester of at least Vice who stands above the target: V may kick m, but
    // neither V2 of equal rank nor M. Promoting and demoting take the master. M cannot promote V,
    // who is already at the top rank below Master, nor demote m, who is at the bottom. The last
    // three pairs cover acting on oneself, an unknown target and an unknown requester.
    const std::vector<Case> cases = {
        {"M", "V", true, false, true},    {"M", "m", true, true, false},   {"V", "m", true, false, false},
        {"V", "V2", false, false, false}, {"V", "M", false, false, false}, {"m", "m2", false, false, false},
        {"M", "M", false, false, false},  {"M", "x", false, false, false}, {"x", "m", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.requester) + " on " + c.target);
        EXPECT_EQ(CanKick(g, c.requester, c.target), c.kick);
        EXPECT_EQ(CanPromote(g, c.requester, c.target), c.promote);
        EXPECT_EQ(CanDemote(g, c.requester, c.target), c.demote);
    }
    EXPECT_TRUE(CanInvite(g, "V", "new"));
    EXPECT_FALSE(CanInvite(g, "m", "new")) << "a member cannot invite";
    EXPECT_TRUE(CanNotify(g, "V"));
    EXPECT_FALSE(CanNotify(g, "m"));
    EXPECT_FALSE(CanLeave(g, "M")) << "a master hands over or dissolves";
    EXPECT_TRUE(CanLeave(g, "V"));
    EXPECT_TRUE(CanTerminate(g, "M"));
    EXPECT_FALSE(CanTerminate(g, "V"));
    EXPECT_EQ(MasterName(g), "M");
    EXPECT_EQ(MasterName(Guild{}), "");

    Guild full;
    // p0 is the master and the other 49 are members, which fills the 50 places. The rank of p0
    // would allow an invitation, so the refusal can come from the size alone.
    for (int i = 0; i < Capacity; ++i) AddMember(full, "p" + std::to_string(i), i ? GuildRank::Member : GuildRank::Master);
    EXPECT_FALSE(CanInvite(full, "p0", "new")) << "the 51st member";

    // A fresh clan, because the steps below build on each other: V is still Vice when MakeLeader
    // swaps the ranks of V and M, and removing V2 from position 2 then moves m from 3 to 2.
    Guild h = Sample();
    PromoteMember(h, "V");
    EXPECT_EQ((*h.members)[1].rank, GuildRank::Vice) << "never above Vice";
    DemoteMember(h, "m");
    EXPECT_EQ((*h.members)[3].rank, GuildRank::Member) << "never below Member";
    MakeLeader(h, "V", "M");
    EXPECT_EQ(MasterName(h), "V");
    EXPECT_EQ((*h.members)[0].rank, GuildRank::Member);
    RemoveMember(h, "V2");
    EXPECT_EQ(GetMemberIndex(h, "m"), 2) << "order of the rest kept";
}

TEST(GuildRules, Names) {
    // The first two names have 16 and 17 characters, on either side of NameMaxLength. The name
    // with the two escaped bytes holds a UTF-8 letter outside ASCII, which is refused like the
    // space and the semicolon.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"abcdefghijklmnop", true}, {"abcdefghijklmnopq", false}, {"A_b9", true},
        {"two words", false},       {"", false},                  {"x", true},
        {"na\xc3\xafve", false},    {"semi;colon", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(IsValidGuildName(name), ok) << name;
}

// A server scene with a real database, a clan-manager NPC and stored players.
class GuildScene : public SocialScene, public ::testing::WithParamInterface<sql::Dialect> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so db_ stays null and the test body does not run.
        if (GetParam() == sql::Dialect::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        SocialScene::SetUp();
        // The commands save a player through this function, so it has to be set before any of them
        // runs.
        GuildOps::SetRecordOf(&PlayerRecords::FromPlayer);
        db_ = std::make_unique<sql::TestDatabase>(GetParam());
        Database::Open(db_->Open(), true);
        SceneObject& n = SceneObject::Create("[Clan] Keeper");
        n.transform().SetPosition({1, 0, 0});
        n.AddComponent<NetworkIdentity>();
        n.AddComponent<FastSync>();
        npc_ = &n.AddComponent<NpcBehaviour>(nlohmann::json{{"offersGuildManagement", true}});
        npc_->OnStartServer();
        FrameLoop::Step(0.02);
    }
    void TearDown() override {
        // TearDown runs after a skipped SetUp too; a null db_ means that neither the scene nor the
        // database was set up.
        if (!db_) return;
        SocialScene::TearDown();
        Database::Reset();
    }
    Player& Stored(const std::string& name, int64_t gold = 0) {
        Player& p = MakePlayer(name);
        p.account = name + "_acc";
        p.channel = 1;
        p.SetHealth(100);
        p.GetComponent<OnlyOwnerSync>()->gold = gold;
        // The row starts with gold 0 whatever the argument is, so the gold exists in the live
        // player until a command saves it. An empty online value stands for a character that is
        // offline in the database.
        Database::ExecuteNonQuery(
            "INSERT INTO characters_new (name, account, class, online, ch, deleted, zone, gold, inventory) "
            "VALUES (@n, @a, 'warrior', '', 1, 0, 3, 0, '0')",
            {{"@n", name}, {"@a", p.account}});
        // The id comes from the inserted row, so the insert has to be done first.
        p.CharacterID = Database::GetCharacterID(name);
        Player::AddOnline(p);
        return p;
    }
    static int64_t Gold(Player& p) { return p.GetComponent<OnlyOwnerSync>()->gold.Get(); }
    // Reads the row and not the live player, so it shows what was really saved. The character must
    // have a row, as the result is used without a check.
    static std::string StoredClan(const std::string& name) {
        return Database::ExecuteScalar("SELECT clan FROM characters_new WHERE name=@n", {{"@n", name}})->AsText();
    }
    static int64_t Queued() { return Database::ExecuteScalar("SELECT count(*) FROM CLAN_UPDATES")->AsInt64(); }
    // The count runs over the whole test, so a second refusal with the same key is expected as 2,
    // or compared with a count taken before.
    static int Popups(const Player& p, const std::string& key) {
        return CallTrace::Count(p.entityName(), "TargetShowPopupMessage(" + key + ")");
    }
    // A founds "Wolves" at the NPC; B is invited and accepts; the cache reloads it.
    void Found(Player& a) {
        a.SetTarget(npc_);
        GuildOps::CmdCreateGuild(a, "Wolves");
        ASSERT_TRUE(GuildOps::InGuild(a));
        ClansManager::Current().LoadClan(a);
    }
    // Returns void because the ASSERT macros leave the function with a plain return. A failure
    // here ends the helper and marks the test as failed, but does not stop the calling test by
    // itself.
    void Join(Player& a, Player& b) {
        // Lets throttles left by earlier commands run out, so that one player can invite several
        // others in a row.
        FrameLoop::Step(5.1);
        a.SetTarget(&b);
        GuildOps::CmdGuildInviteTarget(a);
        ASSERT_EQ(b.guildInviteFrom.Get(), a.entityName());
        GuildOps::CmdGuildInviteAccept(b);
        // Accepting stores the new member and queues an update; B's own copy lists B after this
        // reload, so InGuild would still be false without it.
        ClansManager::Current().GetClansWhichUpdated();
        ASSERT_TRUE(GuildOps::InGuild(b));
    }
    std::unique_ptr<sql::TestDatabase> db_;
    NpcBehaviour* npc_ = nullptr;
};

TEST_P(GuildScene, CreationChargesOnceAndRefusesBadOrTakenNames) {
    // One short of the CreationPrice of 100, with the name and the NPC in order, so the gold alone
    // causes the refusal.
    Player& poor = Stored("Poor", 99);
    poor.SetTarget(npc_);
    GuildOps::CmdCreateGuild(poor, "Wolves");
    EXPECT_FALSE(GuildOps::InGuild(poor));
    EXPECT_EQ(Gold(poor), 99);

    Player& a = Stored("A", 100);
    a.SetTarget(npc_);
    // The refused name must cost nothing: A holds exactly 100, so the creation that follows
    // succeeds only if all of it is still there.
    GuildOps::CmdCreateGuild(a, "bad name");
    EXPECT_EQ(Popups(a, "Guild name invalid!"), 1);
    GuildOps::CmdCreateGuild(a, "Wolves");
    EXPECT_TRUE(GuildOps::InGuild(a));
    EXPECT_EQ(Gold(a), 0);
    // Rank 2 is Master; 1 is Vice and 0 is Member.
    EXPECT_EQ(a.guildRank, 2);
    EXPECT_EQ(StoredClan("A"), "Wolves");
    EXPECT_EQ(Database::ExecuteScalar("SELECT gold FROM characters_new WHERE name='A'")->AsInt64(), 0);
    EXPECT_EQ(Queued(), 1);

    Player& c = Stored("C", 500);
    c.SetTarget(npc_);
    // Differs from the stored name by case alone. A taken name gives the same popup as an invalid
    // one when a clan is created.
    GuildOps::CmdCreateGuild(c, "WOLVES");
    EXPECT_EQ(Popups(c, "Guild name invalid!"), 1) << "taken without regard to case";
    EXPECT_EQ(Gold(c), 500);
    // The unique index stops a second row even past the check (another server's race).
    EXPECT_ANY_THROW(Database::ExecuteNonQuery("INSERT INTO guild_info (name, notice) VALUES ('wolves', '')"));

    Player& far = Stored("Far", 500);
    // The keeper moves from 1 to 50 units along the x axis. Gold and name would both pass, which
    // leaves the distance as the reason for the refusal.
    npc_->transform().SetPosition({50, 0, 0});
    far.SetTarget(npc_);
    GuildOps::CmdCreateGuild(far, "Far_away");
    EXPECT_FALSE(GuildOps::InGuild(far)) << "out of the NPC's reach";
}

TEST_P(GuildScene, MembersJoinAndTheRankCommandsFollowTheRules) {
    Player& a = Stored("A", 100);
    Player& b = Stored("B");
    Found(a);
    // The steps of Join are written out here because the test looks at the state between the
    // acceptance and the reload.
    a.SetTarget(&b);
    FrameLoop::Step(5.1);
    GuildOps::CmdGuildInviteTarget(a);
    GuildOps::CmdGuildInviteAccept(b);
    EXPECT_EQ(StoredClan("B"), "Wolves");
    EXPECT_FALSE(GuildOps::InGuild(b)) << "its own copy lists it only after the reload";
    ClansManager::Current().GetClansWhichUpdated();
    ASSERT_TRUE(GuildOps::InGuild(b));
    EXPECT_EQ(b.guild.members->size(), 2u);

    GuildOps::CmdGuildPromote(a, "B");
    EXPECT_EQ(b.guildRank, 1);
    EXPECT_EQ(Database::ExecuteScalar("SELECT clanRank FROM characters_new WHERE name='B'")->AsInt32(), 1);
    GuildOps::CmdGuildPromote(a, "B");
    EXPECT_EQ(b.guildRank, 1) << "a Vice is not promoted";

    // The notice is stored, so the reload keeps it; 30 characters and a second change within 5 s are refused.
    FrameLoop::Step(3.1);  // the invitation's throttle
    GuildOps::CmdSetGuildNotice(a, std::string(30, 'n'));
    EXPECT_EQ(a.guild.notice, "");
    // Accepted right after the refused one, so a notice that is too long does not start the 5 s
    // wait. The next call comes with no time passed and is dropped.
    GuildOps::CmdSetGuildNotice(a, std::string(29, 'n'));
    GuildOps::CmdSetGuildNotice(a, "again");
    ClansManager::Current().GetClansWhichUpdated();
    EXPECT_EQ(b.guild.notice, std::string(29, 'n'));

    EXPECT_TRUE(GuildOps::InGuild(a));
    GuildOps::CmdLeaveGuild(a);
    EXPECT_TRUE(GuildOps::InGuild(a)) << "a master cannot leave";
    // The target was still B from the invitation; ending a clan takes the keeper, as founding it
    // did. With B in the clan the command is refused by a popup.
    a.SetTarget(npc_);
    GuildOps::CmdTerminateGuild(a);
    EXPECT_EQ(Popups(a, "must_kick_every_player"), 1);

    GuildOps::CmdGuildDemote(a, "B");
    EXPECT_EQ(b.guildRank, 0);
    // The kick has to clear both sides, the live player and the row. After it A is alone, and the
    // same terminate command goes through.
    GuildOps::CmdGuildKick(a, "B");
    EXPECT_EQ(b.guildName.Get(), "");
    EXPECT_EQ(StoredClan("B"), "");
    GuildOps::CmdTerminateGuild(a);
    EXPECT_EQ(a.guildName.Get(), "");
    EXPECT_FALSE(Database::GuildExists("Wolves"));
}

// Leaving, being kicked and the clan's end each tell the chat server at once.
TEST_P(GuildScene, EveryWayOutOfAClanRevokesItsChat) {
    std::vector<std::string> told;
    ChatRevocations::Sink() = [&](ChatRevocations::Kind kind, const std::string& who, const std::string& clan) {
        if (kind == ChatRevocations::Kind::Clan) told.push_back(who + " " + clan);
    };
    Player& a = Stored("A", 100);
    Player& b = Stored("B");
    Player& c = Stored("C");
    Found(a);
    Join(a, b);
    Join(a, c);
    GuildOps::CmdLeaveGuild(b);
    // B's leaving changed B's copy and the stored row. This reload takes B off A's list as well,
    // which must hold A alone when the clan is ended below.
    ClansManager::Current().GetClansWhichUpdated();
    GuildOps::CmdGuildKick(a, "C");
    a.SetTarget(npc_);
    GuildOps::CmdTerminateGuild(a);
    ASSERT_FALSE(Database::GuildExists("Wolves"));
    // The sink outlives this test while its lambda refers to the local list, so it is cleared
    // before the list goes away.
    ChatRevocations::Sink() = nullptr;
    // One entry for each way out, in the order of the commands: B left, C was kicked, A ended the
    // clan.
    EXPECT_EQ(told, (std::vector<std::string>{"B Wolves", "C Wolves", "A Wolves"}));
}

TEST_P(GuildScene, KickReachesOfflineMembersAndRefusesThoseOnAnotherServer) {
    Player& a = Stored("A", 100);
    Found(a);
    // Both get a row but no live player. Off has an empty online value; the far future time of
    // Elsewhere makes that character count as online, though not on this server.
    for (const char* name : {"Off", "Elsewhere"}) {
        Database::ExecuteNonQuery(
            "INSERT INTO characters_new (name, account, class, online, ch, deleted, zone, clan, clanRank) "
            "VALUES (@n, @a, 'warrior', @o, 1, 0, 3, 'Wolves', 0)",
            {{"@n", std::string(name)}, {"@a", std::string(name) + "_acc"},
             {"@o", std::string(name) == "Off" ? std::string() : std::string("2099-01-01 00:00:00")}});
    }
    // The rows were inserted past the commands, so the update has to be queued by hand before the
    // reload can bring them into A's copy: A and the two make 3.
    Database::InsertClanUpdate(Database::GetGuildID("Wolves"));
    ClansManager::Current().GetClansWhichUpdated();
    ASSERT_EQ(a.guild.members->size(), 3u);
    GuildOps::CmdGuildKick(a, "Elsewhere");
    EXPECT_EQ(Popups(a, "you_must_on_same_map"), 1);
    EXPECT_EQ(StoredClan("Elsewhere"), "Wolves");
    GuildOps::CmdGuildKick(a, "Off");
    EXPECT_EQ(StoredClan("Off"), "");
    EXPECT_EQ(a.guild.members->size(), 2u);
}

// Two map servers on one database: each has its own connection and cache.
TEST_P(GuildScene, ChangesOnOneServerReachTheOtherThroughTheQueue) {
    Player& a = Stored("A", 100);
    Player& b = Stored("B");
    Found(a);
    Join(a, b);

    // The second server, holding one cached clan, on its own connection.
    ClansManager other;
    Database::Open(db_->Open(), false);
    // Starts at the newest queue row, so this cache handles the changes queued from here on and
    // not the founding and joining before it.
    other.LastID = Database::LastClanUpdateID();
    ASSERT_TRUE(other.GetClan("Wolves"));
    // Taken before the notice changes, so it holds the empty one.
    const Guild stale = b.guild;

    Database::Open(db_->Open(), false);  // back on the first server
    FrameLoop::Step(5.1);
    GuildOps::CmdSetGuildNotice(a, "meet at noon");
    // Both servers share this process, so B's copy may already have been touched by the command.
    // Putting the old one back makes sure that the notice seen below came through the second
    // server's reload.
    b.guild = stale;  // b stands for the member logged in on the second server

    Database::Open(db_->Open(), false);
    other.GetClansWhichUpdated();
    EXPECT_EQ(other.ClanList.at("Wolves").notice, "meet at noon");
    EXPECT_EQ(b.guild.notice, "meet at noon");
    const int32_t seen = other.LastID;
    other.GetClansWhichUpdated();
    EXPECT_EQ(other.LastID, seen) << "a row is handled once";

    // A server starting now keeps the rows others have not read.
    Database::ResetClanUpdate();
    EXPECT_GT(Queued(), 0);

    // Dissolved elsewhere: the cache drops it and its members online here lose the name.
    Database::RemoveGuild("Wolves");
    // The id is taken from the cached clan because its row has just been removed and can no longer
    // be found by name.
    Database::InsertClanUpdate(other.ClanList.at("Wolves").GuildID);
    other.GetClansWhichUpdated();
    EXPECT_FALSE(other.ClanList.contains("Wolves"));
    EXPECT_EQ(b.guildName.Get(), "");
}

// Runs each GuildScene test once for each database; the function below gives the readable suffix
// in the test names.
INSTANTIATE_TEST_SUITE_P(Drivers, GuildScene, ::testing::Values(sql::Dialect::SQLite, sql::Dialect::PostgreSQL),
                         [](const auto& i) { return i.param == sql::Dialect::SQLite ? "SQLite" : "PostgreSQL"; });

// --- clan looks and renaming ---

// A web double for the map server's own calls: the clan's grade, and only the paths the web
// API offers (any other call is answered 404).
struct ServerWeb {
    testhttp::TestHttpServer web;
    std::string grade = "0/3";
    std::mutex m;
    ServerWeb() {
        // The reply is built at the time of the request, so a test can change grade between two
        // purchases. The handler keeps a pointer to this object, which therefore has to stay where
        // it was created.
        web.On("POST", "/clanGrade.php", [this](const testhttp::RecordedRequest&) {
            std::lock_guard l(m);
            return testhttp::CannedReply{200, grade};
        });
        web.Reply("POST", "/clanRename.php", 200, "ok");
        ServerWebApi::Current().host = web.Host();
        ServerWebApi::Current().secret = "server secret";
        ServerWebApi::Current().caFile = web.CaFile();
    }
    // The web API settings are shared by the process; without the reset later tests would call a
    // server that is gone.
    ~ServerWeb() { ServerWebApi::ResetForTests(); }
    std::vector<testhttp::RecordedRequest> Of(const std::string& path) const {
        std::vector<testhttp::RecordedRequest> out;
        for (const auto& r : web.Requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
};

// Runs frames until the web calls made so far are answered.
void Settle(const ServerWeb& w, size_t requests) {
    // The count covers the requests since the double was created, not since the last call, which
    // is why a test passes 1, 2, 3 and 4 in turn.
    w.web.PollUntilRequests(requests, [] { FrameLoop::Step(0.01); });
    // A request that has arrived is not yet an answer handled by the game. These 50 frames give
    // the reply at least 100 ms of real time and move the game clock by 0.5 s.
    for (int i = 0; i < 50; ++i) {
        FrameLoop::Step(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class ClanLooks : public GuildScene {
protected:
    void Give(Player& p, const char* item) { ASSERT_TRUE(p.InventoryAdd(Item(ScriptableItem::GetItem(item)), 1)); }
    static int Sent(const Player& p, const std::string& call) { return CallTrace::Count(p.entityName(), call); }
};

TEST_P(ClanLooks, CapeIsPaidOnTheServersOwnGradeAndAnsweredToTheMaster) {
    CapeTable::ResetForTests();
    // The test buys the capes at index 0 and 1, so the table needs at least two.
    ASSERT_GE(CapeTable::Capes().size(), 2u);
    const int32_t price0 = CapeTable::At(0)->cost, price1 = CapeTable::At(1)->cost;
    ServerWeb w;
    Player& a = Stored("A", 100);
    Found(a);
    Player& m = Stored("M", 100);
    OnlyOwnerSync* own = a.GetComponent<OnlyOwnerSync>();
    own->gold = int64_t{1000000000};
    Give(a, CapeShop::kCapeItem);

    // Refused before any web call: wrong price, bad index, no item for a first cape, not a master.
    CapeShop::CmdCapeBuy(a, price0 + 1, 0, false);
    CapeShop::CmdCapeBuy(a, price0, -1, false);
    CapeShop::CmdCapeBuy(a, price0, 99, false);
    CapeShop::CmdCapeBuy(m, price0, 0, false);
    EXPECT_EQ(w.web.RequestCount(), 0u);

    // A first cape beyond the clan's grade: the server's grade decides, whatever the client says.
    w.grade = "0/" + std::to_string(CapeTable::At(1)->maxGrade + 1);
    CapeShop::CmdCapeBuy(a, price1, 1, false);
    Settle(w, 1);
    EXPECT_EQ(own->gold.Get(), 1000000000);
    EXPECT_EQ(Sent(a, "TargetUpdateCape"), 0);

    // A first cape within the grade: item and gold taken and stored together, the master told;
    // the server asked the web API with its own secret and nothing else.
    w.grade = "0/" + std::to_string(CapeTable::At(1)->maxGrade);
    CapeShop::CmdCapeBuy(a, price1, 1, false);
    Settle(w, 2);
    EXPECT_EQ(own->gold.Get(), 1000000000 - price1);
    EXPECT_EQ(a.InventoryCountWithName(CapeShop::kCapeItem), 0);
    ASSERT_EQ(w.Of("/clanGrade.php").size(), 2u);
    EXPECT_EQ(w.Of("/clanGrade.php")[1].Header("Authorization"), "Bearer server secret");
    EXPECT_EQ(w.Of("/clanGrade.php")[1].Field("clan"), "Wolves");
    EXPECT_EQ(w.web.RequestCount(), 2u) << "the client writes the cape, not the server";
    EXPECT_EQ(Sent(a, "TargetUpdateCape(1)"), 1);
    EXPECT_EQ(Database::ExecuteScalar("SELECT gold FROM characters_new WHERE name='A'")->AsInt64(), 1000000000 - price1);

    // A clan that owns a cape needs no item and no grade.
    w.grade = "1/999";
    const int64_t before = own->gold.Get();
    // The item was used up by the first cape, so this purchase runs without one.
    CapeShop::CmdCapeBuy(a, price0, 0, false);
    Settle(w, 3);
    EXPECT_EQ(own->gold.Get(), before - price0);
    EXPECT_EQ(Sent(a, "TargetUpdateCape(0)"), 1);

    // A reply that is not two numbers ends it.
    w.grade = "x/1";
    CapeShop::CmdCapeBuy(a, price0, 0, false);
    Settle(w, 4);
    // Same gold and same count of calls as after the purchase before, so the unreadable reply
    // neither charged nor told the master anything.
    EXPECT_EQ(own->gold.Get(), before - price0);
    EXPECT_EQ(Sent(a, "TargetUpdateCape(0)"), 1);
}

TEST_P(ClanLooks, SymbolCostsExactly200MillionAndTheHeart) {
    ServerWeb w;
    Player& a = Stored("A", 100);
    Found(a);
    OnlyOwnerSync* own = a.GetComponent<OnlyOwnerSync>();
    // One below SymbolPrice. Each of the first two tries lacks one thing, first the gold and then
    // the heart, so neither condition can hide the other.
    own->gold = int64_t{199999999};
    Give(a, CapeShop::kSymbolItem);
    CapeShop::CmdUploadSymbol(a);
    EXPECT_EQ(Popups(a, "Can't."), 1);
    own->gold = int64_t{CapeShop::SymbolPrice};
    Inventory::AmountDusur(a, Inventory::InventorySearch(a, CapeShop::kSymbolItem));
    CapeShop::CmdUploadSymbol(a);
    EXPECT_EQ(Popups(a, "Can't."), 2) << "no heart";
    Give(a, CapeShop::kSymbolItem);
    CapeShop::CmdUploadSymbol(a);
    // There is no request to wait for; the frames give an unwanted one time to arrive before the
    // count is checked below.
    Settle(w, 0);
    EXPECT_EQ(own->gold.Get(), 0);
    EXPECT_EQ(a.InventoryCountWithName(CapeShop::kSymbolItem), 0);
    EXPECT_EQ(Sent(a, "TargetUploadSymbol"), 1);
    // Each try writes one row, the refused ones too.
    EXPECT_EQ(rows_, (std::vector<std::string>{"SYMBOL A>A CANT []", "SYMBOL A>A CANT []", "SYMBOL A>A SUCCESS []"}));
    EXPECT_EQ(w.web.RequestCount(), 0u) << "the client uploads the picture";
    EXPECT_EQ(Database::ExecuteScalar("SELECT gold FROM characters_new WHERE name='A'")->AsInt64(), 0);
}

TEST_P(ClanLooks, RenameNeedsTheMasterAloneOnlineAFreeValidNameAndTheScroll) {
    ServerWeb w;
    Player& a = Stored("A", 100);
    Player& b = Stored("B");
    Found(a);
    Join(a, b);
    Database::SaveGuild("Bears", "");
    // Stored leaves the online value empty, so both rows are marked here. The mark on B is what
    // makes the master not alone.
    Database::ExecuteNonQuery("UPDATE characters_new SET online='x' WHERE name IN ('A', 'B')");
    Give(a, GuildRename::kScroll);

    // Each name passes the checks before the one it is meant for: bears is valid but taken apart
    // from case, and Lions is valid and free, so B being online is all that is left to refuse it.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"bears", "this_clan_name_exist"}, {"two words", "Guild name invalid!"}, {"", "Guild name invalid!"},
        {"Lions", "only_leader_online_others_offline"}};
    for (const auto& [name, key] : refused) {
        // Compared with the count before because two of the cases share a popup.
        const int before = Popups(a, key);
        GuildRename::CmdClanNameChange(a, name);
        EXPECT_EQ(Popups(a, key), before + 1) << name;
    }
    GuildRename::CmdClanNameChange(b, "Lions");
    EXPECT_EQ(Popups(b, "only_leader_online_others_offline"), 1) << "not the master";
    EXPECT_EQ(a.guildName.Get(), "Wolves");

    // With B offline in the database and the scroll taken away, the scroll is the one condition
    // still unmet.
    Database::ExecuteNonQuery("UPDATE characters_new SET online='' WHERE name='B'");
    Inventory::AmountDusur(a, Inventory::InventorySearch(a, GuildRename::kScroll));
    GuildRename::CmdClanNameChange(a, "Lions");
    EXPECT_EQ(a.guildName.Get(), "Wolves") << "no scroll: nothing, no message";
    EXPECT_EQ(Sent(a, "TargetPleaseWaitClanChange"), 0);

    Give(a, GuildRename::kScroll);
    // A bank row for the old name, to show that the rename carries it along with the characters
    // and the clan.
    Database::ExecuteNonQuery("INSERT INTO CLAN_BANK (clan) VALUES ('Wolves')");
    const int64_t queued = Queued();
    GuildRename::CmdClanNameChange(a, "Lions");
    EXPECT_EQ(a.guildName.Get(), "Lions");
    EXPECT_EQ(a.InventoryCountWithName(GuildRename::kScroll), 0);
    EXPECT_EQ(StoredClan("A"), "Lions");
    // B issued no command and has no save of its own, so the new name in this row comes from the
    // rename in the database.
    EXPECT_EQ(StoredClan("B"), "Lions");
    EXPECT_FALSE(Database::GuildExists("Wolves"));
    EXPECT_EQ(Database::ExecuteScalar("SELECT count(*) FROM CLAN_BANK WHERE clan='Lions'")->AsInt64(), 1);
    EXPECT_EQ(Queued(), queued + 1);
    EXPECT_TRUE(ClansManager::Current().ClanList.contains("Lions"));
    EXPECT_EQ(Sent(a, "TargetPleaseWaitClanChange"), 1);
    Settle(w, 1);
    ASSERT_EQ(w.Of("/clanRename.php").size(), 1u);
    EXPECT_EQ(w.Of("/clanRename.php")[0].Field("oldName"), "Wolves");
    EXPECT_EQ(w.Of("/clanRename.php")[0].Field("newName"), "Lions");
    // Settle has already moved the clock by at least 0.5 s, so this step reaches about 3.5 s,
    // still short of kReturnSeconds. The 1.1 s after it pass the 4 s mark. Many more frames before
    // this line would make the first check fail.
    FrameLoop::Step(3.0);
    EXPECT_EQ(Sent(a, "TargetNationChanged"), 0);
    FrameLoop::Step(1.1);
    EXPECT_EQ(Sent(a, "TargetNationChanged"), 1) << "4 s later back to character selection";
}

INSTANTIATE_TEST_SUITE_P(Drivers, ClanLooks, ::testing::Values(sql::Dialect::SQLite, sql::Dialect::PostgreSQL),
                         [](const auto& i) { return i.param == sql::Dialect::SQLite ? "SQLite" : "PostgreSQL"; });
}  // namespace
