#include "platform/services/services.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/http/test_server.h"

namespace {

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        Services::ResetForTests();
    }
    void TearDown() override { Services::ResetForTests(); }
};

// Walks one voice session from initialisation to logout, then compares the complete event and call
// logs, so an extra or reordered entry fails as well.
TEST_F(ServicesTest, VoiceCompletesInALaterFrameAndTracksParticipants) {
    LocalVoiceChat& voice = *Services::LocalVoice();
    std::vector<std::string> seen;
    voice.AddParticipantListener([&](VoiceChat::ParticipantEvent e, const VoiceParticipant& p) {
        const char* kind[] = {"added", "removed", "mute", "speech"};
        seen.push_back(std::string(kind[static_cast<int>(e)]) + " " + p.displayName);
    });
    std::string initError = "unset";
    voice.Initialize([&](const std::string& e) { initError = e; });
    EXPECT_EQ(initError, "unset");  // never inside the call
    FrameLoop::Step(0.02);
    EXPECT_EQ(initError, "");

    voice.Login("Ali", true, nullptr);
    // Login queues the change of state too, so the flag is still false until the next frame.
    EXPECT_FALSE(voice.IsLoggedIn());
    FrameLoop::Step(0.02);
    ASSERT_TRUE(voice.IsLoggedIn());

    std::string joinError = "unset";
    voice.JoinChannel("Leader", VoiceCapability::AudioOnly, [&](const std::string& e) { joinError = e; });
    voice.SetTransmissionMode(VoiceTransmission::None);
    // One frame runs both things the join queued: the Added event for Ali and then the completion.
    FrameLoop::Step(0.02);
    EXPECT_EQ(joinError, "");
    // Remote participants are announced inside the call, unlike Ali's own join, so no frame is
    // needed here.
    voice.AddRemoteParticipant("Leader", "Veli", "p2");
    voice.SetSpeech("p2", true);
    voice.MuteLocally("p2", true);
    // The call is logged before the id is looked up, which is why "Mute nobody" appears in the
    // call list below.
    EXPECT_THROW(voice.MuteLocally("nobody", true), std::out_of_range);
    ASSERT_EQ(voice.Participants("Leader").size(), 2u);
    // Participants keep their order of arrival: Ali is at index 0 and Veli at 1.
    EXPECT_TRUE(voice.Participants("Leader")[1].isMuted);

    // The two Removed events are queued and reach the listener in the following step, after Logout
    // has already taken effect.
    voice.LeaveAllChannels(nullptr);
    voice.Logout(nullptr);
    FrameLoop::Step(0.02);
    EXPECT_FALSE(voice.IsLoggedIn());
    EXPECT_TRUE(voice.JoinedChannels().empty());
    EXPECT_EQ(seen, (std::vector<std::string>{"added Ali", "added Veli", "speech Veli", "mute Veli", "removed Ali",
                                               "removed Veli"}));
    EXPECT_EQ(voice.calls, (std::vector<std::string>{"Initialize", "Login Ali tts", "Join Leader",
                                                      "Transmission None", "Mute p2", "Mute nobody", "LeaveAll",
                                                      "Logout"}));
}

// Each error comes from a different cause: a login before initialisation, an injected failure, and
// a join without a login.
TEST_F(ServicesTest, VoiceFaultsReachTheCompletion) {
    LocalVoiceChat& voice = *Services::LocalVoice();
    std::vector<std::string> errors;
    auto keep = [&](const std::string& e) { errors.push_back(e); };
    voice.Login("Ali", false, keep);  // not initialised yet
    // Applies to the next Initialize only. The earlier Login has already been judged, though its
    // completion is still waiting.
    voice.FailNext("Initialize", "no network");
    voice.Initialize(keep);
    ServiceQueue::RunPending();
    voice.JoinChannel("x", VoiceCapability::AudioOnly, keep);
    ServiceQueue::RunPending();
    EXPECT_EQ(errors, (std::vector<std::string>{"voice service not initialised", "no network", "not logged in"}));
    // The injected failure also kept the state from changing, not just the completion from
    // succeeding.
    EXPECT_FALSE(voice.IsInitialized());
}

TEST_F(ServicesTest, PushPostGoesToTheRestPathWithTheConfiguredKey) {
    testhttp::TestHttpServer server;
    server.Reply("POST", "/api/v1/notifications", 200, "{\"id\":\"1\"}", "application/json");
    // Starts from a fresh request system, which then has to be told to accept the test server's
    // certificate.
    WebRequests::ResetForTests();
    WebRequests::Instance().SetCaFile(server.CaFile());

    Services::Push().Initialize("11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(Services::Push().DevicePushId(), "local-push-device");
    Services::Push().LoginExternalUser(Services::Push().DevicePushId());
    EXPECT_EQ(Services::LocalPush()->externalIds, std::vector<std::string>{"local-push-device"});

    // The base URL ends in a slash on purpose: the path asserted below must not come out with a
    // doubled one.
    PushRestSettings settings{server.BaseUrl() + "/", "settings-key"};
    std::string reply;
    auto r = PushRestApi::PostNotification(settings, "{\"app_id\":\"x\"}", [&](WebRequest& w) { reply = w.text(); });
    // The request runs outside the frame loop here, so it is polled until finished, with a limit
    // of 20000.
    ASSERT_TRUE(WebRequests::Instance().PollUntilDone(*r, 20000));
    EXPECT_EQ(reply, "{\"id\":\"1\"}");
    auto q = server.Requests().at(0);
    EXPECT_EQ(q.path, "/api/v1/notifications");
    EXPECT_EQ(q.Header("Authorization"), "Basic settings-key");
    EXPECT_EQ(q.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(q.body, "{\"app_id\":\"x\"}");

    // An empty key is refused with an exception before anything is sent, so the server's count
    // stays at one.
    EXPECT_THROW(PushRestApi::PostNotification({server.BaseUrl(), ""}, "{}"), std::invalid_argument);
    EXPECT_EQ(server.RequestCount(), 1u);
    WebRequests::ResetForTests();
}

// An event without a parameter carries neither sum nor parameters. One with a parameter carries
// the sum 0 and the text under the key "parameter".
TEST_F(ServicesTest, AnalyticsEventsTakeTheGamesForm) {
    Services::AnalyticsService().Initialize();
    Services::AnalyticsService().LogAppEvent("mall_opened");
    Services::AnalyticsService().LogAppEvent("cash_loaded", "50");
    const auto& events = Services::LocalAnalyticsService()->events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].valueToSum.has_value());
    EXPECT_TRUE(events[0].parameters.empty());
    EXPECT_EQ(events[1].name, "cash_loaded");
    // Comparing the optional with a number also proves that it is set, since an empty one equals
    // no number.
    EXPECT_EQ(events[1].valueToSum, 0.0);
    EXPECT_EQ(events[1].parameters, (std::map<std::string, std::string>{{"parameter", "50"}}));
}

TEST_F(ServicesTest, DeviceAnswersFromItsState) {
    LocalDevice& device = *Services::LocalDeviceService();
    // Just one of the two requested permissions gets a prepared answer; the other is expected back
    // as Denied.
    device.userAnswers["android.permission.RECORD_AUDIO"] = true;
    std::map<std::string, PermissionStatus> answer;
    device.RequestPermissions({"android.permission.RECORD_AUDIO", "android.permission.MODIFY_AUDIO_SETTINGS"},
                              [&](const auto& a) { answer = a; });
    EXPECT_TRUE(answer.empty());
    ServiceQueue::RunPending();
    EXPECT_EQ(answer["android.permission.RECORD_AUDIO"], PermissionStatus::Granted);
    EXPECT_EQ(answer["android.permission.MODIFY_AUDIO_SETTINGS"], PermissionStatus::Denied);
    EXPECT_TRUE(device.HasPermission("android.permission.RECORD_AUDIO"));

    device.RequestNotificationPermission();
    EXPECT_EQ(device.NotificationPermission(), PermissionStatus::Pending);
    device.AnswerNotificationPermission(false);
    EXPECT_EQ(device.NotificationPermission(), PermissionStatus::Denied);

    // Starts with a value, so that finding it empty later proves the callback ran and delivered
    // "nothing picked".
    std::optional<std::string> picked = "unset";
    device.PickImage("Select symbol.", "image/*", [&](const auto& p) { picked = p; });
    ServiceQueue::RunPending();
    EXPECT_FALSE(picked.has_value());  // the user cancelled
    EXPECT_EQ(device.pickRequests.at(0), (std::pair<std::string, std::string>{"Select symbol.", "image/*"}));

    std::vector<std::string> links;
    device.AddDeepLinkListener([&](const std::string& url) { links.push_back(url); });
    // An activated link reaches the listener at once and is also kept as the launch URL.
    device.ActivateDeepLink("zun://login/google-abc-x@y");
    EXPECT_EQ(links, std::vector<std::string>{"zun://login/google-abc-x@y"});
    EXPECT_EQ(device.LaunchUrl(), "zun://login/google-abc-x@y");

    device.SetClipboard("kopya");
    EXPECT_EQ(device.Clipboard(), "kopya");
    device.ScheduleLocalNotification({7, "t", "x", {}});
    // Same id as the one before, so a single notification stays scheduled.
    device.ScheduleLocalNotification({7, "t2", "y", {}});
    EXPECT_EQ(device.scheduled.size(), 1u);
    EXPECT_FALSE(device.EnabledAccessibilityServices().has_value());
}

TEST_F(ServicesTest, AssetPacksCompleteWithTheirFolder) {
    LocalAssetDelivery& assets = *Services::LocalAssets();
    assets.AddPack("maps", "/packs/maps");
    std::vector<std::string> results;
    // Results are recorded as "folder|error", so success ends with the bar and failure begins with
    // it.
    assets.RequestPack("maps", [&](const std::string& f, const std::string& e) { results.push_back(f + "|" + e); });
    assets.RequestPack("nope", [&](const std::string& f, const std::string& e) { results.push_back(f + "|" + e); });
    EXPECT_EQ(assets.Status("maps"), AssetPackStatus::Pending);
    FrameLoop::Step(0.02);
    EXPECT_EQ(assets.Status("maps"), AssetPackStatus::Completed);
    EXPECT_EQ(results, (std::vector<std::string>{"/packs/maps|", "|unknown asset pack nope"}));
}

}  // namespace
