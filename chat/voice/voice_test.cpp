// Party voice chat: the access the map server signs and re-sends as the party changes, and the
// client's voice steps against the voice stand-in that checks that access.
#include <gtest/gtest.h>

#include <chrono>

#include "chat/voice/vivox_chat.h"
#include "chat/voice/voice_access.h"
#include "entities/call_trace.h"
#include "entities/entity_test_fixture.h"
#include "foundation/utils.h"
#include "platform/engine/time.h"
#include "platform/prefs/prefs.h"
#include "platform/services/services.h"

namespace {

constexpr const char* kKey = "voice test key";

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow().time_since_epoch()).count();
}

TEST(VoiceAccessToken, CoversChannelNameAndTime) {
    // A fixed time makes the expiry arithmetic below independent of the clock.
    const std::int64_t now = 1'800'000'000;
    std::string t = VoiceAccess::Make(kKey, {"Bora", "Ayla", now + 60});
    auto ok = VoiceAccess::Verify(kKey, t, now);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->channel, "Bora");
    EXPECT_EQ(ok->displayName, "Ayla");
    // Each case spoils one thing. The token expires at now + 60, so with 60 s of skew now + 120
    // would still pass and now + 121 is the first second refused. The last case asks for 10800 s,
    // far above the 1860 s that Verify accepts.
    struct Case {
        const char* what;
        std::string key, token;
        std::int64_t now;
    } refused[] = {
        {"another key", "other key", t, now},
        {"expired", kKey, t, now + 60 + 61},
        {"changed", kKey, t.substr(0, t.size() - 2) + "00", now},
        {"not hex", kKey, "xyz", now},
        {"longer than a token lives", kKey, VoiceAccess::Make(kKey, {"Bora", "Ayla", now + 3 * 3600}), now},
    };
    for (const Case& c : refused) EXPECT_FALSE(VoiceAccess::Verify(c.key, c.token, c.now)) << c.what;
}

// The key, the services and the preference are process-wide, so they are reset both before and
// after a test; otherwise one test's key or login would show up in the next.
class VoiceScene : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        VoiceAccess::ResetForTests();
        Services::ResetForTests();
        Prefs::DeleteKey("VoiceChatDisabled");
        RegisterVoiceFeature();
    }
    void TearDown() override {
        // The hook refers to a player of the scene, so it is removed before the scene is torn
        // down.
        Utils::ClientLocalPlayerHook() = nullptr;
        Prefs::DeleteKey("VoiceChatDisabled");
        VoiceAccess::ResetForTests();
        Services::ResetForTests();
        EntityScene::TearDown();
    }
    // Writes the member list directly; its first name decides the channel. An empty list resets
    // the field, which means being outside a party.
    static void Party(Player& p, std::vector<std::string> members) {
        if (members.empty())
            p.party.members.reset();
        else
            p.party.members = std::move(members);
    }
    // Advances the frame loop in steps of 0.1 s, so timers run in order. Seconds(0.6) is about six
    // steps, enough for one HUD check at its 0.5 s interval.
    void Seconds(float s) {
        for (float t = 0; t < s; t += 0.1f) FrameLoop::Step(0.1);
    }
};

TEST_F(VoiceScene, TheServerSendsTheChannelOfTheCurrentFirstMember) {
    Player& a = MakePlayer("Ayla");
    Player& b = MakePlayer("Bora");
    VoiceAccess::IssueAccess();
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetVoiceAccess"), 0) << "no key: no access";
    // The call above has already read the settings, so this value set through the reference is not
    // overwritten by a later read.
    VoiceAccess::Key() = kKey;
    VoiceAccess::IssueAccess();
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetVoiceAccess"), 0) << "outside a party nothing to send";
    Party(a, {"Ayla", "Bora"});
    Party(b, {"Ayla", "Bora"});
    VoiceAccess::IssueAccess();
    // The repeated call must send nothing, since the channel is unchanged and the 600 s refresh is
    // far off. The counts of one below depend on it.
    VoiceAccess::IssueAccess();
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetVoiceAccess(Ayla)"), 1);
    EXPECT_EQ(CallTrace::Count("Bora", "TargetVoiceAccess(Ayla)"), 1);
    // The leader leaves: the members follow the new first member.
    Party(a, {});
    Party(b, {"Bora"});
    VoiceAccess::IssueAccess();
    // Ayla had been sent a channel, so leaving the party brings one message with an empty one.
    // Bora's channel changes from "Ayla" to "Bora".
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetVoiceAccess()"), 1);
    EXPECT_EQ(CallTrace::Count("Bora", "TargetVoiceAccess(Bora)"), 1);
}

TEST_F(VoiceScene, JoiningLogsInAndJoinsMutedWithTheServersAccessOnly) {
    LocalVoiceChat& voice = *Services::LocalVoice();
    // The local voice service checks with the server's own Verify. With an empty channel the name
    // alone decides; otherwise the signed channel has to match as well.
    voice.verifyAccess = [](const std::string& token, const std::string& name, const std::string& channel) {
        auto c = VoiceAccess::Verify(kKey, token, Now());
        return c && c->displayName == name && (channel.empty() || c->channel == channel);
    };
    // With the server side off, the access arrives only where the test calls TakeAccess.
    NetSide::serverActive = false;
    Player& me = MakePlayer("Ayla");
    Utils::ClientLocalPlayerHook() = [&me] { return &me; };
    SceneObject::Create("Voice").AddComponent<VivoxTest>();
    SceneObject& hudObject = SceneObject::Create("PartyHUD");
    // Both children have to exist before the HUD's Start looks them up by name.
    SceneObject::Create("mute", &hudObject.transform());
    SceneObject::Create("unmute", &hudObject.transform());
    UIPartyHUD& hud = hudObject.AddComponent<UIPartyHUD>();
    // Passes the one-second delay before the service is initialised.
    Seconds(1.5);
    ASSERT_NE(VivoxTest::instance, nullptr);
    VivoxTest& v = *VivoxTest::instance;
    EXPECT_TRUE(voice.IsInitialized());

    // In a party before the server's access came: the login is refused until it is here.
    Party(me, {"Bora", "Ayla"});
    // Covers a HUD check and at least one run of the join timer, both without an access.
    Seconds(2.5);
    EXPECT_FALSE(voice.IsLoggedIn());
    v.TakeAccess("Bora", VoiceAccess::Make(kKey, {"Bora", "Ayla", Now() + 600}));
    // The timer runs once a second and needs one run to log in and a later one to join.
    Seconds(3);
    ASSERT_TRUE(voice.IsLoggedIn());
    EXPECT_EQ(voice.JoinedChannels(), std::vector<std::string>{"Bora"});
    EXPECT_EQ(voice.transmissionMode(), VoiceTransmission::None) << "the own microphone starts muted";
    EXPECT_FALSE(hud.muteButton.Get()->activeSelf());
    EXPECT_TRUE(hud.unmuteButton.Get()->activeSelf());
    // A channel the access does not cover is refused.
    v.JoinChannel("Cem");
    Seconds(0.2);
    EXPECT_EQ(voice.JoinedChannels(), std::vector<std::string>{"Bora"});

    // Another member: its slot shows what it does; muting by name mutes it here.
    voice.AddRemoteParticipant("Bora", "Bora", "p-bora");
    Seconds(0.6);
    ASSERT_TRUE(hud.players.count("Bora"));
    voice.SetSpeech("p-bora", true);
    Seconds(0.2);
    EXPECT_EQ(hud.players["Bora"]->state, "talking");
    // Speech stays on throughout, which shows that muted wins over talking and that unmuting
    // brings "talking" back.
    hud.players["Bora"]->MuteButton();
    Seconds(0.2);
    EXPECT_EQ(hud.players["Bora"]->state, "muted");
    hud.players["Bora"]->UnmuteButton();
    Seconds(0.2);
    EXPECT_EQ(hud.players["Bora"]->state, "talking");
    hud.UnmuteMyself();
    EXPECT_EQ(voice.transmissionMode(), VoiceTransmission::All);

    // The first member changed: the member moves to its channel, muted again.
    v.TakeAccess("Cem", VoiceAccess::Make(kKey, {"Cem", "Ayla", Now() + 600}));
    // Shorter than the timer's one second: the move comes from TakeAccess itself and not from the
    // HUD's polling.
    Seconds(0.3);
    EXPECT_EQ(voice.JoinedChannels(), std::vector<std::string>{"Cem"});
    EXPECT_EQ(voice.transmissionMode(), VoiceTransmission::None);

    // Out of the party: every channel left, logged out.
    Party(me, {});
    // Long enough for a HUD check to see that the party is gone.
    Seconds(0.8);
    EXPECT_TRUE(voice.JoinedChannels().empty());
    EXPECT_FALSE(voice.IsLoggedIn());
}

TEST_F(VoiceScene, DisabledVoiceMakesNoCallsAndASecondComponentRemovesItself) {
    LocalVoiceChat& voice = *Services::LocalVoice();
    NetSide::serverActive = false;
    Player& me = MakePlayer("Ayla");
    Utils::ClientLocalPlayerHook() = [&me] { return &me; };
    SceneObject::Create("Voice1").AddComponent<VivoxTest>();
    SceneObject::Create("Voice2").AddComponent<VivoxTest>();
    // Both components have passed Awake by now; the second one removes itself in Start.
    Seconds(0.3);
    EXPECT_EQ(Scene::FindComponents<VivoxTest>().size(), 1u);
    // Destroying the first component frees the instance, so what follows starts without one.
    Scene::Destroy(VivoxTest::instance->sceneObject());
    Seconds(0.1);

    VivoxTest::SetVoiceChatDisabled(true);
    // The three ways in all meet the switch: the loader makes nothing, the component destroys
    // itself, and the HUD finds no instance.
    SceneObject::Create("Loader").AddComponent<VoiceChatLoader>();
    SceneObject::Create("Voice3").AddComponent<VivoxTest>();
    SceneObject::Create("PartyHUD").AddComponent<UIPartyHUD>();
    // Drops the calls of the first half, so that only those made while disabled would count.
    voice.calls.clear();
    Seconds(1.5);
    EXPECT_EQ(VivoxTest::instance, nullptr);
    Party(me, {"Ayla", "Bora"});
    Seconds(2);
    Party(me, {});
    Seconds(1);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(voice.calls.empty()) << voice.calls.front();
}

}  // namespace
