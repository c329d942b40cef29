// The account verification question of the client's own player.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "platform/prefs/encrypted_prefs.h"
#include "social/social_test_fixture.h"
#include "social/web_identity.h"

namespace {

class AccountVerification : public SocialScene {
protected:
    void SetUp() override {
        SocialScene::SetUp();
        WebRequests::ResetForTests();
        EncryptedPrefs::ResetForTests();
        EncryptedPrefs::SetString("username", "ayla");
    }
    // Settings and fixed host are shared by the whole process, so they are put back here;
    // otherwise a later test would still point at the address of a server that has gone.
    void TearDown() override {
        WebApi::Current() = WebApi::Settings{};
        WebApi::FixedHost().clear();
        WebRequests::ResetForTests();
        EncryptedPrefs::ResetForTests();
        SocialScene::TearDown();
    }
};

TEST_F(AccountVerification, TheAnswerSetsTheFlagAndAFailureCountsAsVerified) {
    struct Case {
        int status;
        const char* body;
        bool verified;
    } cases[] = {{200, "1", true}, {200, "0", false}, {200, "", false}, {500, "1", true}, {404, "0", true}};
    for (const Case& c : cases) {
        testhttp::TestHttpServer web;
        web.Reply("POST", "/verification/getActivated.php", c.status, c.body);
        WebApi::FixedHost() = web.Host();
        WebApi::Current().caFile = web.CaFile();
        Player& p = MakePlayer("Ayla");
        // The flag starts opposite to the expected result, so only the answer can make it match.
        // The case 404 with "0" starts at false and must turn true, because an error status counts
        // as a failure whatever the body says.
        p.IsActivated = !c.verified;
        EntityHooks::Current().GetActivated(p);
        bool answered = false;
        // Waits for at most 4000 frames, each with half a millisecond of real time for the
        // transfer to move on. The request count is part of the condition, so a flag that changes
        // before the server was asked does not end the wait.
        for (int i = 0; i < 4000 && !answered; ++i) {
            FrameLoop::Step(0.02);
            answered = web.RequestCount() >= 1 && p.IsActivated == c.verified;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        EXPECT_TRUE(answered) << c.status << " " << c.body;
        ASSERT_EQ(web.RequestCount(), 1u);
        EXPECT_EQ(web.Requests()[0].Field("username"), "ayla");
        Scene::Destroy(p.sceneObject());
        FrameLoop::Step(0.02);
    }
}

TEST_F(AccountVerification, WithoutTheFixedHostTheAccountCountsAsVerifiedAtOnce) {
    Player& p = MakePlayer("Ayla");
    // No frame runs between the call and the check, so the failure must be reported inside the
    // call itself.
    EntityHooks::Current().GetActivated(p);
    EXPECT_TRUE(p.IsActivated);
}

}  // namespace
