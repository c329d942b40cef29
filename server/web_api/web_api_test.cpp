/*
 * Runs the web API calls against a test HTTP server, checking what is sent and what the completion
 * receives. Each test starts from default settings, points them at its server with Use, and polls
 * with RunUntil, since completions arrive only through polling. The completions write to locals by
 * reference, so a test waits for them before it goes on.
 */
#include "server/web_api/web_api.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/http/test_server.h"

namespace {

class ServerWebApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        WebRequests::ResetForTests();
        ServerWebApi::ResetForTests();
        // Overwrites whatever Current just loaded, so a server.ini on the machine cannot influence
        // a test.
        ServerWebApi::Current() = ServerWebApi::Settings{};
    }
    void TearDown() override {
        WebRequests::ResetForTests();
        ServerWebApi::ResetForTests();
    }

    static void Use(const testhttp::TestHttpServer& s, std::string secret) {
        ServerWebApi::Settings& set = ServerWebApi::Current();
        set.host = s.Host();
        set.caFile = s.CaFile();
        set.secret = std::move(secret);
    }

    // Polls as the frame loop does until the completion ran.
    static void RunUntil(const bool& flag) {
        // 20000 rounds with a 500 microsecond sleep give a request at least 10 seconds before the
        // assertion fails.
        for (int i = 0; i < 20000 && !flag; ++i) {
            WebRequests::Instance().Poll();
            if (!flag) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_TRUE(flag);
    }
};

TEST_F(ServerWebApiTest, PostCarriesTheCredentialInAHeaderAndStripsTheMark) {
    testhttp::TestHttpServer server;
    // The three mark bytes stand directly before the text; "{" is no hex digit, so it ends the
    // last escape.
    server.Reply("POST", "/buyItemMall.php", 200, "\xEF\xBB\xBF{ok},3");
    Use(server, "s3cret");

    WebForm form;
    form.AddField("username", "alice");
    bool done = false, ok = false;
    std::string reply;
    ServerWebApi::Post("/buyItemMall.php", std::move(form), [&](bool o, const std::string& r) {
        done = true;
        ok = o;
        reply = r;
    });
    RunUntil(done);
    EXPECT_TRUE(ok);
    EXPECT_EQ(reply, "{ok},3");
    ASSERT_EQ(server.RequestCount(), 1u);
    auto req = server.Requests()[0];
    EXPECT_EQ(req.Header("Authorization"), "Bearer s3cret");
    EXPECT_EQ(req.Field("username"), "alice");
    // The credential must not show up in the request target, which ends up in logged URLs.
    EXPECT_EQ(req.target.find("s3cret"), std::string::npos);
}

TEST_F(ServerWebApiTest, FailuresCompleteWithNothing) {
    testhttp::TestHttpServer server;
    server.Reply("GET", "/down.php", 503, "{ok}");
    Use(server, "");

    // Both start with values the completion must overwrite, so a completion that sets nothing
    // fails the test.
    bool done = false, ok = true;
    std::string reply = "x";
    ServerWebApi::Get("/down.php?a=1", [&](bool o, const std::string& r) {
        done = true;
        ok = o;
        reply = r;
    });
    RunUntil(done);
    EXPECT_FALSE(ok);  // an error page that happens to say "{ok}" grants nothing
    EXPECT_EQ(reply, "");
    EXPECT_EQ(server.Requests()[0].Header("Authorization"), "");

    // An untrusted certificate is refused.
    ServerWebApi::Current().caFile.clear();
    // Cleared again, or RunUntil would return at once on the first call's result.
    done = false;
    ok = true;
    ServerWebApi::Get("/down.php", [&](bool o, const std::string&) {
        done = true;
        ok = o;
    });
    RunUntil(done);
    EXPECT_FALSE(ok);
    // Still only the first request: the refused connection never delivered a second one.
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(ServerWebApiTest, NoHostCompletesAtOnce) {
    ServerWebApi::Current().host.clear();
    bool done = false, ok = true;
    ServerWebApi::Post("/x.php", WebForm{}, [&](bool o, const std::string&) {
        done = true;
        ok = o;
    });
    // Without a preference store the host is empty; nothing is sent.
    if (ServerWebApi::Host().empty()) {
        // True without any Poll, because Post runs the completion itself when it has no host.
        EXPECT_TRUE(done);
        EXPECT_FALSE(ok);
    }
}

}  // namespace
