/*
 * Tests the login path from the bytes of its messages to the realm a player enters, and the table
 * of remote calls. The message tests go through Bytes and RoundTrip; the credential tests drive
 * the stepwise hash check, then the queue in the frame and on workers, then the throttle on failed
 * logins. The realm and call table tests touch global state in Engine and RemoteCalls, so they
 * reset it before use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <set>

#include "entities/npc.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "net/fast_sync.h"
#include "net/fixed_call_ids.h"
#include "network_manager/credential_check.h"
#include "network_manager/interest_manager_custom.h"
#include "network_manager/login_messages.h"
#include "network_manager/network_manager_mmo.h"
#include "network_manager/remote_call_table.h"
#include "net/network_server.h"
#include "platform/engine/engine.h"
#include "server/db/database.h"

namespace {

// Gives a message as it goes on the wire, id first and body after. The bytes are copied out
// because the span only views the writer's memory, which ends with this function.
template <class T> std::vector<uint8_t> Bytes(const T& m) {
    NetworkWriter w;
    WriteMessage(w, m);
    auto s = w.ToSpan();
    return {s.begin(), s.end()};
}

// The id has to be read off before Deserialize, which expects the reader to stand at the body,
// just as after the server's dispatch.
template <class T> T RoundTrip(const T& m) {
    auto b = Bytes(m);
    NetworkReader r(b);
    EXPECT_EQ(r.ReadUShort(), T::Id);
    return T::Deserialize(r);
}

TEST(LoginMessages, IdsComeFromTheTypeNames) {
    auto check = [](uint16_t id, const char* name) { EXPECT_EQ(id, RemoteCalls::IdFromSignature(name)) << name; };
    check(LoginMsg::Id, LoginMsg::Name);
    check(LoginMsgSocial::Id, LoginMsgSocial::Name);
    check(CharacterCreateMsg::Id, CharacterCreateMsg::Name);
    check(CharacterDeleteMsg::Id, CharacterDeleteMsg::Name);
    check(CharacterSelectMsg::Id, CharacterSelectMsg::Name);
    check(ErrorMsg::Id, ErrorMsg::Name);
    check(CharactersAvailableMsg::Id, CharactersAvailableMsg::Name);
    check(SelectNationMsg::Id, SelectNationMsg::Name);
    check(NationSelectedMsg::Id, NationSelectedMsg::Name);
    check(GetChars::Id, GetChars::Name);
    check(ClientConnectMsg::Id, ClientConnectMsg::Name);
    check(TeleportMsg::Id, TeleportMsg::Name);
}

TEST(LoginMessages, WireLayouts) {
    // An empty list is a count of 0, not null, then the nation byte.
    EXPECT_EQ(Bytes(CharactersAvailableMsg{{}, 2}), (std::vector<uint8_t>{0x79, 0xE4, 0, 0, 0, 0, 2}));
    // The social login of a client: null platform (prefix 0), empty unique (prefix 1).
    LoginMsgSocial s;
    s.account = "a";
    s.version = "v";
    // Numbers go low byte first, so id 0x14DC starts with 0xDC. A string's prefix is its length
    // plus one: "a" gives 2, an empty string 1 and a null 0, which keeps null and empty apart.
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0xDC, 0x14, 2, 0, 'a', 0, 0, 1, 0, 1, 0, 2, 0, 'v', 0, 0, 0, 0}));
    EXPECT_FALSE(RoundTrip(s).platform.has_value());

    CharactersAvailableMsg list;
    list.characters = {{"Hero", "Warrior", 12, 1, 0, 77, "0,0,"}, {"Two", "Mage", 1, 2, 3, 78, ""}};
    list.nation = 1;
    CharactersAvailableMsg back = RoundTrip(list);
    EXPECT_EQ(back.characters, list.characters);
    EXPECT_EQ(back.nation, 1);
    CharacterCreateMsg c{"Name", 2, 0, 0, 0, 0, 0, 3};
    CharacterCreateMsg cb = RoundTrip(c);
    EXPECT_EQ(cb.name, "Name");
    EXPECT_EQ(cb.classIndex, 2);
    EXPECT_EQ(cb.slot, 3);
    ErrorMsg e = RoundTrip(ErrorMsg{"try_again_later", true});
    EXPECT_EQ(e.text, "try_again_later");
    EXPECT_TRUE(e.causesDisconnect);
    // A list that claims more elements than the bytes hold fails, not overreads.
    std::vector<uint8_t> lie{0xFF, 0xFF, 0xFF, 0x7F};
    // The four bytes read as a count of 0x7FFFFFFF, about two thousand million elements with no
    // byte behind them.
    NetworkReader r(lie);
    EXPECT_ANY_THROW(CharactersAvailableMsg::Deserialize(r));
}

TEST(LoginRules, VersionAndNames) {
    struct V {
        const char* text;
        bool ok;
    } versions[] = {{"1.08552/android", true}, {"1.08553/android", false}, {"1.0855/ios", true},
                    {"/android", true},        {"3/x", false},           {"1.08552", true}};
    // The part before the slash has to occur within the accepted version: "1.0855" does, "1.08553"
    // and "3" do not. Without a slash the whole text is compared.
    for (auto v : versions) EXPECT_EQ(NetworkManagerMMO::VersionAccepted(v.text), v.ok) << v.text;
    struct N {
        std::string name;
        bool ok;
    } accounts[] = {{std::string(16, 'a'), true}, {std::string(17, 'a'), false}, {"a_1", true},
                    {"a-b", false},              {"a b", false},               {"", false},
                    {"ä", false}};
    for (auto& n : accounts) EXPECT_EQ(NetworkManagerMMO::IsAllowedAccountName(n.name), n.ok) << n.name;
    EXPECT_TRUE(NetworkManagerMMO::IsAllowedCharacterName(std::string(21, 'x')));
    EXPECT_FALSE(NetworkManagerMMO::IsAllowedCharacterName(std::string(22, 'x')));
    EXPECT_FALSE(NetworkManagerMMO::IsAllowedCharacterName("Two words"));
}

TEST(Credentials, StepwiseCheckAgreesWithTheStoredHash) {
    std::string stored = Database::HashSecret("s3cret");
    CredentialCheck good("s3cret", stored);
    // Counts the calls that left work over. More than ten of them at 1000 iterations each means
    // the stored hash asks for over ten thousand, which is too much for one frame.
    int steps = 0;
    while (!good.Step(1000)) ++steps;
    EXPECT_TRUE(good.Matches());
    EXPECT_GT(steps, 10) << "the work is spread over many steps";
    CredentialCheck bad("s3cret!", stored);
    while (!bad.Step(100000)) {
    }
    EXPECT_FALSE(bad.Matches());
    // A stored form that cannot be parsed is decided as a mismatch at once, so a damaged row
    // refuses the login and does not leave it waiting.
    for (const char* broken : {"", "plain", "pbkdf2-sha256$0$aa$bb", "pbkdf2-sha256$x$aa$bb", "pbkdf2-sha256$10$aa$short"}) {
        CredentialCheck c("s3cret", broken);
        EXPECT_TRUE(c.Done()) << broken;
        EXPECT_FALSE(c.Matches()) << broken;
    }
    // A small iteration count as the stored form allows: one iteration is one HMAC.
    std::string one = "pbkdf2-sha256$1$73616c74$";
    CredentialCheck probe("x", one + std::string(64, '0'));
    EXPECT_TRUE(probe.Done());
}

TEST(Credentials, QueueDecidesInOrderWithinItsBudgetAndDropsCancelled) {
    std::string stored = Database::HashSecret("pw");
    CredentialQueue q;
    // One microsecond is far less than one hash takes, so Run has to stop part way and carry the
    // same check on in its next call.
    q.budget = std::chrono::microseconds(1);
    std::vector<std::string> done;
    q.Add(1, "pw", stored, [&](bool ok) { done.push_back(ok ? "1 ok" : "1 no"); });
    q.Add(2, "nope", stored, [&](bool ok) { done.push_back(ok ? "2 ok" : "2 no"); });
    q.Add(3, "pw", stored, [&](bool ok) { done.push_back(ok ? "3 ok" : "3 no"); });
    q.Cancel(3);
    q.Run();
    EXPECT_TRUE(done.empty()) << "one short run decides nothing";
    while (q.pending() > 0) q.Run();
    EXPECT_EQ(done, (std::vector<std::string>{"1 ok", "2 no"}));
}

TEST(Credentials, WorkersDecideOffTheFrameAndResultsArriveOnlyThroughRun) {
    std::string stored = Database::HashSecret("pw");
    CredentialQueue q;
    q.SetThreads(3);
    std::vector<std::string> done;
    auto record = [&](const char* what) { return [&done, what](bool ok) { done.push_back(std::string(what) + (ok ? " ok" : " no")); }; };
    q.Add(1, "pw", stored, record("1"));
    q.Add(2, "nope", stored, record("2"));
    q.Add(3, "pw", stored, record("3"));
    q.Add(4, "pw", stored, record("4 old"));
    q.Add(4, "nope", stored, record("4 new"));  // a new login of the same connection replaces the old
    q.Cancel(3);
    // Two of the five are gone: 3 was cancelled and "4 old" was replaced. That leaves 1, 2 and "4
    // new".
    EXPECT_EQ(q.pending(), 3u);
    // The deadline turns a stuck worker into a failed comparison below instead of a test that
    // hangs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (q.pending() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        q.Run();
    }
    // Three workers may finish in any order, so only the set of results is compared.
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, (std::vector<std::string>{"1 ok", "2 no", "4 new no"}));
}

TEST(Credentials, FailedLoginsAreThrottledPerAccountAndPerAddress) {
    LoginThrottle t;
    t.accountFailures = 3;
    t.addressFailures = 5;
    t.window = 60;
    // Each failure comes from another address, so each address has one of its five while the name
    // reaches its limit of three.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(t.Allowed("known", "10.0.0." + std::to_string(i), 0)) << i;
        t.Failed("known", "10.0.0." + std::to_string(i), 0);
    }
    // The name is closed to every address; other names and addresses go on.
    EXPECT_FALSE(t.Allowed("known", "10.0.0.9", 1));
    EXPECT_TRUE(t.Allowed("other", "10.0.0.0", 1));
    // One address trying many names is closed after its limit.
    for (int i = 0; i < 5; ++i) t.Failed("name" + std::to_string(i), "10.9.9.9", 2);
    EXPECT_FALSE(t.Allowed("fresh", "10.9.9.9", 3));
    EXPECT_TRUE(t.Allowed("fresh", "10.9.9.8", 3));
    // Both open again once the window has passed, and old entries are let go.
    EXPECT_TRUE(t.Allowed("known", "10.0.0.9", 61));
    // This address failed at 2, so with a window of 60 it is open at 63.
    EXPECT_TRUE(t.Allowed("fresh", "10.9.9.9", 63));
    EXPECT_TRUE(t.Allowed("x", "", 200));
    // The call at 200 clears the outdated entries, and asking does not itself add one.
    EXPECT_EQ(t.tracked(), 0u);
}

TEST(Realms, LeastPopulatedRealmWithTiesToTheLower) {
    Engine::ResetForTests();
    NetworkManagerMMO m;
    m.realmCount = 3;
    m.realmPlayerCounts = {5, 2, 2, 0, 0, 0};
    // Realms 1 and 2 both hold two players; a later realm has to be strictly emptier to win, so 1
    // stays.
    EXPECT_EQ(m.BestRealmForEnter(1), 1);
    m.realmPlayerCounts = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(m.BestRealmForEnter(1), 0);
    m.realmPlayerCounts.clear();
    EXPECT_EQ(m.BestRealmForEnter(1), 0) << "no counts yet";
    m.SplitNations = true;
    // Split nations take two zones a realm: 2 * 2 + 1 is 5 for nation 1, and 2 * 2 + 2 is 6 for
    // nation 2.
    EXPECT_EQ(m.RealmZone(2, 1), 5);
    EXPECT_EQ(m.RealmZone(2, 2), 6);
    m.SplitNations = false;
    EXPECT_EQ(m.RealmZone(2, 1), 2);
}

TEST(CallTable, EveryPlayerCallHasAnEntryAndTheMissingOnesAreRefused) {
    RemoteCalls::ResetForTests();
    std::vector<std::string> missing = RegisterAllRemoteCalls();
    for (const FixedCallId& f : PlayerCallIds()) EXPECT_NE(RemoteCalls::Find(f.id), nullptr) << f.name;
    for (const FixedCallId& f : PlayerScriptsCallIds()) EXPECT_NE(RemoteCalls::Find(f.id), nullptr) << f.name;
    EXPECT_EQ(PlayerCallIds().size() + PlayerScriptsCallIds().size(), 320u);
    ASSERT_FALSE(missing.empty());
    const FixedCallId* f = nullptr;
    // Missing calls are named "Component.Call", so the prefix is put back to find the id of the
    // first one.
    for (const FixedCallId& c : PlayerCallIds())
        if ("Player." + std::string(c.name) == missing.front()) f = &c;
    ASSERT_NE(f, nullptr);
    const RemoteCallEntry* e = RemoteCalls::Find(f->id);
    Engine::ResetForTests();
    SceneObject& o = SceneObject::Create("P");
    auto& p = o.AddComponent<Player>();
    EXPECT_TRUE(e->matches(p));
    LogCapture log;
    NetworkReader r;
    // The reader is empty and there is no sender: an entry without a body has to refuse with a
    // warning before it touches either.
    e->invoke(p, r, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "refused")) << missing.front();
    RemoteCalls::ResetForTests();
    Engine::ResetForTests();
}

// Every call belongs to a feature; a feature this build holds has a body for each of its calls,
// and the start-up names the rest in one line per feature.
TEST(CallTable, EveryCallOfABuiltFeatureHasItsBody) {
    RemoteCalls::ResetForTests();
    std::vector<std::string> missing = RegisterAllRemoteCalls();
    for (auto list : {PlayerCallIds(), PlayerScriptsCallIds()})
        for (const FixedCallId& c : list) EXPECT_FALSE(CallFeatures::Of(c.component, c.name).empty()) << c.name;
    std::set<std::string> features;
    for (const std::string& call : missing) {
        auto dot = call.find('.');
        std::string_view feature = CallFeatures::Of(call.substr(0, dot), call.substr(dot + 1));
        EXPECT_FALSE(CallFeatures::IsBuilt(feature)) << call << " of the built feature " << feature << " has no body";
        features.insert(std::string(feature));
    }
    std::vector<std::string> lines = MissingCallLines(missing);
    // The features gathered from the missing calls are the measure: one line for each, however
    // many calls it lacks.
    EXPECT_EQ(lines.size(), features.size());
    for (const std::string& line : lines) EXPECT_LT(line.size(), 2000u) << line;
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("remote calls without a body, ")) << line;
        EXPECT_NE(line.find(" ("), std::string::npos) << line;
    }

    RemoteCalls::ResetForTests();
}

}  // namespace
