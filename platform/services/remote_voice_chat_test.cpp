// The voice service over HTTPS against its double: two devices of one process (each its own
// session) see each other in their channel, with the service's mute and speech and the local
// mute kept apart; logins and joins need an access the double accepts.
#include "platform/services/remote_voice_chat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/services/service_queue.h"
#include "platform/services/voice_test_server.h"

namespace {

// Runs the clients over real HTTPS against a server owned by the fixture, so the server outlives
// the clients declared in the test bodies.
class RemoteVoice : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        ServiceQueue::ResetForTests();
        // The double admits "ok:NAME:CHANNEL" tokens only; a login needs "ok:NAME:".
        server.SetVerify([](const std::string& token, const std::string& name, const std::string& channel) {
            // A join needs the exact token, while a login (empty channel) needs just the matching
            // prefix. So "ok:Cem:Ayla" logs Cem in and joins "Ayla", but for channel "Bora" it is
            // compared with "ok:Cem:Bora" and refused.
            return token == "ok:" + name + ":" + channel || (channel.empty() && token.rfind("ok:" + name + ":", 0) == 0);
        });
    }
    // Completions still queued may refer to locals of the finished test, so they are dropped
    // rather than left for the next one.
    void TearDown() override { ServiceQueue::ResetForTests(); }

    // Steps frames until the condition holds, giving up after 5000 steps: 100 s of frame time and
    // at least 5 s of real time. The 1 ms sleep lets the network threads progress between frames.
    bool Until(const std::function<bool()>& done) {
        for (int i = 0; i < 5000; ++i) {
            if (done()) return true;
            FrameLoop::Step(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The last step may have been the one that fulfilled the condition.
        return done();
    }
    // Signs in, logs in and joins; the error of the first failing step.
    std::string Enter(RemoteVoiceChat& v, const std::string& name, const std::string& channel, const std::string& token) {
        // "pending" tells an unanswered call from a successful one, whose error is empty. A step
        // that is never answered therefore returns, for example, "login: pending".
        std::string error = "pending";
        v.Initialize([&](const std::string& e) { error = e; });
        if (!Until([&] { return error != "pending"; }) || !error.empty()) return "initialise: " + error;
        // The token must be in place before Login, which the double already checks against the
        // name.
        v.SetAccessToken(token);
        error = "pending";
        v.Login(name, true, [&](const std::string& e) { error = e; });
        if (!Until([&] { return error != "pending"; }) || !error.empty()) return "login: " + error;
        error = "pending";
        v.JoinChannel(channel, VoiceCapability::AudioOnly, [&](const std::string& e) { error = e; });
        if (!Until([&] { return error != "pending"; }) || !error.empty()) return "join: " + error;
        return "";
    }
    // A copy: the roster is returned by value, so a pointer into it would dangle.
    static std::optional<VoiceParticipant> Find(const std::vector<VoiceParticipant>& list, const std::string& name) {
        for (const VoiceParticipant& p : list)
            if (p.displayName == name) return p;
        return std::nullopt;
    }

    testvoice::VoiceTestServer server;
};

TEST_F(RemoteVoice, TwoDevicesShareAChannelWithTheirStates) {
    RemoteVoiceChat ayla(server.BaseUrl(), server.CaFile()), bora(server.BaseUrl(), server.CaFile());
    std::vector<std::string> seen;
    // Registered before Ayla enters, so that her own arrival is recorded too.
    ayla.AddParticipantListener([&](VoiceChat::ParticipantEvent e, const VoiceParticipant& p) {
        // Indexed by the enumerator's value, so the labels must keep the order of
        // ParticipantEvent.
        const char* kind[] = {"added", "removed", "mute", "speech"};
        seen.push_back(std::string(kind[static_cast<int>(e)]) + " " + p.displayName);
    });
    ASSERT_EQ(Enter(ayla, "Ayla", "Ayla", "ok:Ayla:Ayla"), "");
    ASSERT_EQ(Enter(bora, "Bora", "Ayla", "ok:Bora:Ayla"), "");
    // A finished join does not mean the rosters are filled: each client learns of the other
    // through its own polling, so both are awaited.
    ASSERT_TRUE(Until([&] { return ayla.Participants("Ayla").size() == 2 && bora.Participants("Ayla").size() == 2; }));
    EXPECT_EQ(server.Members("Ayla"), (std::vector<std::string>{"Ayla", "Bora"}));

    // Bora mutes its microphone, then speaks unmuted: Ayla sees both.
    bora.SetTransmissionMode(VoiceTransmission::None);
    // The mute must be seen before it is undone. Otherwise both changes could fall between two
    // polls and the exact event list at the end would miss a pair.
    ASSERT_TRUE(Until([&] { auto p = Find(ayla.Participants("Ayla"), "Bora"); return p && p->isMuted; }));
    bora.SetTransmissionMode(VoiceTransmission::All);
    server.SetSpeaking("Bora", true);
    ASSERT_TRUE(Until([&] { auto p = Find(ayla.Participants("Ayla"), "Bora"); return p && !p->isMuted && p->speechDetected; }));

    // Ayla's local mute of Bora stays on Ayla's side.
    const std::string boraId = Find(ayla.Participants("Ayla"), "Bora")->playerId;
    ayla.MuteLocally(boraId, true);
    // No frame is stepped in between: a local mute shows at once, without waiting for a roster.
    EXPECT_TRUE(Find(ayla.Participants("Ayla"), "Bora")->isMuted);
    EXPECT_TRUE(server.Transmitting("Bora"));
    // 50 steps of 0.05 s make 2.5 s of frame time, ten poll intervals of 0.25 s, and the sleeps
    // leave half a second of real time for the replies.
    for (int i = 0; i < 50; ++i) {  // later polls keep it
        FrameLoop::Step(0.05);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Find(ayla.Participants("Ayla"), "Bora")->isMuted);
    ayla.MuteLocally(boraId, false);
    EXPECT_FALSE(Find(ayla.Participants("Ayla"), "Bora")->isMuted);
    EXPECT_THROW(ayla.MuteLocally("sip:nobody", true), std::out_of_range);

    // Bora leaves: gone from Ayla's roster.
    std::string left = "pending";
    bora.LeaveAllChannels([&](const std::string& e) { left = e; });
    // The empty error is Bora's own completion; the shrunken roster arrives separately with one of
    // Ayla's polls.
    ASSERT_TRUE(Until([&] { return left == "" && ayla.Participants("Ayla").size() == 1; }));
    EXPECT_TRUE(bora.JoinedChannels().empty());
    // The first two mute events are Bora's microphone going off and on, the last two Ayla's local
    // mute being set and lifted.
    EXPECT_EQ(seen, (std::vector<std::string>{"added Ayla", "added Bora", "mute Bora", "mute Bora", "speech Bora",
                                              "mute Bora", "mute Bora", "removed Bora"}));
}

TEST_F(RemoteVoice, LoginsAndJoinsWithoutTheirAccessAreRefused) {
    // The first two tokens fail the login prefix check. The third passes it for Cem and is refused
    // at the join, because it names Ayla's channel and not Bora's.
    struct Case {
        const char* what;
        std::string token, channel, failsAt;
    } cases[] = {
        {"no token", "", "Ayla", "login"},
        {"another name's token", "ok:Bora:Ayla", "Ayla", "login"},
        {"another channel's token", "ok:Cem:Ayla", "Bora", "join"},
    };
    for (const Case& c : cases) {
        RemoteVoiceChat v(server.BaseUrl(), server.CaFile());
        std::string error = Enter(v, "Cem", c.channel, c.token);
        // Searching backwards from position 0 can match just at the start, so this tests which
        // step's prefix Enter put before the error.
        EXPECT_EQ(error.rfind(c.failsAt + ":", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find("refused"), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(v.JoinedChannels().empty()) << c.what;
    }
    EXPECT_TRUE(server.Members("Bora").empty());
}

// A failed connection has to arrive as an error text in the completion, leaving the client without
// a session.
TEST_F(RemoteVoice, AnUnreachableServiceFailsEachCallWithoutStoppingTheGame) {
    RemoteVoiceChat v("https://127.0.0.1:1");
    std::string error = Enter(v, "Ayla", "Ayla", "ok:Ayla:Ayla");
    EXPECT_EQ(error.rfind("initialise: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("initialise: ").size());
    EXPECT_FALSE(v.IsInitialized());
    std::string login = "pending";
    // Without a session Login still answers through its completion, so a caller waiting for it is
    // not left hanging.
    v.Login("Ayla", true, [&](const std::string& e) { login = e; });
    ASSERT_TRUE(Until([&] { return login != "pending"; }));
    EXPECT_EQ(login, "voice service not initialised");
    EXPECT_FALSE(v.IsLoggedIn());
}

}  // namespace
