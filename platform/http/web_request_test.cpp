/*
 * Checks the request layer end to end: most tests start a local test server, make the manager
 * accept its certificate, send requests and poll until they finish. They then compare the
 * request's result with what the server recorded. Since the manager is one object for the whole
 * process, the fixture resets it around each test. Other cases cover refused connections, unknown
 * certificates, timeouts, aborts, chained requests and polling through the real frame loop.
 */
#include "platform/http/web_request.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <thread>

#include "platform/engine/engine.h"
#include "platform/http/test_server.h"

namespace {

class WebRequestTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps a CA file or a running request from leaking into another test.
    // It drops completions uncalled, which matters because they capture locals of a test body that
    // has already ended.
    void SetUp() override { WebRequests::ResetForTests(); }
    void TearDown() override { WebRequests::ResetForTests(); }

    // Polls as the frame loop does until the request is done.
    static void RunFrames(const WebRequest& r) {
        // With the default pause of 1000 microseconds, 20000 polls allow at least 20 seconds. A
        // failed ASSERT leaves only this helper, so the test body still goes on to its own checks.
        ASSERT_TRUE(WebRequests::Instance().PollUntilDone(r, 20000)) << r.url();
    }
};

int UnusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(fd);  // nothing listens there any more: a connection is refused
    return port;
}

TEST_F(WebRequestTest, GetOverHttpsCompletesOnTheMainThreadInAPoll) {
    testhttp::TestHttpServer server;
    // The three bytes before the brace must come back unchanged, as text() neither strips nor
    // converts anything.
    server.Reply("GET", "/version2.php", 200, "\xEF\xBB\xBF{ok}");
    WebRequests::Instance().SetCaFile(server.CaFile());

    auto r = WebRequest::Get(server.BaseUrl() + "/version2.php?version=1-092-153&os=android");
    std::thread::id ranOn;
    int calls = 0;
    r->Send([&](WebRequest& done) {
        ranOn = std::this_thread::get_id();
        ++calls;
        EXPECT_TRUE(done.isDone());
    });
    // Send has only registered the transfer; nothing moves until the first poll.
    EXPECT_FALSE(r->isDone());
    EXPECT_EQ(calls, 0);  // never inside Send
    RunFrames(*r);

    EXPECT_EQ(calls, 1);
    // The callback ran on the thread that polls, so it can touch the test's locals without a lock.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(r->result(), WebRequestResult::Success);
    EXPECT_EQ(r->responseCode(), 200);
    EXPECT_EQ(r->text(), "\xEF\xBB\xBF{ok}");
    EXPECT_EQ(r->error(), "");
    EXPECT_FLOAT_EQ(r->downloadProgress(), 1.0f);
    EXPECT_EQ(WebRequests::Instance().InFlight(), 0u);

    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].Query("version"), "1-092-153");
    EXPECT_EQ(reqs[0].Query("os"), "android");
    // No credentials are sent unless the caller sets the header.
    EXPECT_EQ(reqs[0].Header("Authorization"), "");
}

TEST_F(WebRequestTest, PostSendsUrlEncodedFieldsInOrder) {
    testhttp::TestHttpServer server;
    server.On("POST", "/girisV2.php", [](const testhttp::RecordedRequest& q) {
        return testhttp::CannedReply{200, "yes " + q.Field("username")};
    });
    WebRequests::Instance().SetCaFile(server.CaFile());

    WebForm form;
    form.AddField("username", "Ayşe Öz");
    // Holds the characters that have a meaning in an encoded form. Each must be escaped, or the
    // server would split the value at "&" or read "+" as a blank.
    form.AddField("password", "a&b=c+d %");
    // An integer picks the number overload, which stores it as the text "2".
    form.AddField("slot", 2);
    EXPECT_EQ(form.UrlEncoded(), "username=Ay%C5%9Fe+%C3%96z&password=a%26b%3Dc%2Bd+%25&slot=2");
    auto r = WebRequest::Post(server.BaseUrl() + "/girisV2.php", form);
    r->Send();
    RunFrames(*r);

    ASSERT_TRUE(r->succeeded()) << r->error();
    EXPECT_EQ(r->text(), "yes Ayşe Öz");
    auto q = server.Requests().at(0);
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.Header("Content-Type"), "application/x-www-form-urlencoded");
    ASSERT_EQ(q.form.size(), 3u);
    // The decoded pairs must equal the originals, which proves the encoding from the server's side
    // as well as by its text.
    EXPECT_EQ(q.form[0], (std::pair<std::string, std::string>{"username", "Ayşe Öz"}));
    EXPECT_EQ(q.form[1], (std::pair<std::string, std::string>{"password", "a&b=c+d %"}));
    EXPECT_EQ(q.form[2], (std::pair<std::string, std::string>{"slot", "2"}));
}

// With no fields the encoded body is "", and the explicit length of 0 must still produce a POST
// and not a GET.
TEST_F(WebRequestTest, EmptyFormIsStillAPost) {
    testhttp::TestHttpServer server;
    server.Reply("POST", "/count.php", 200, "3");
    auto r = WebRequest::Post(server.BaseUrl() + "/count.php", WebForm{});
    r->SetCaFile(server.CaFile());  // per request, beside the manager's default
    r->Send();
    RunFrames(*r);
    ASSERT_TRUE(r->succeeded()) << r->error();
    EXPECT_EQ(server.Requests().at(0).method, "POST");
    EXPECT_EQ(server.Requests().at(0).body, "");
}

TEST_F(WebRequestTest, RawPostCarriesItsHeadersAndBody) {
    testhttp::TestHttpServer server;
    server.Reply("POST", "/api/v1/notifications", 200, "{\"id\":\"x\"}", "application/json");
    WebRequests::Instance().SetCaFile(server.CaFile());
    // The type given here is replaced by the Content-Type header set below, so the server must see
    // the JSON type and not "text/plain".
    auto r = WebRequest::PostRaw(server.BaseUrl() + "/api/v1/notifications", "{\"app_id\":\"a\"}", "text/plain");
    r->SetRequestHeader("Authorization", "Basic KEY");
    r->SetRequestHeader("Content-Type", "application/json; charset=utf-8");
    r->Send();
    RunFrames(*r);
    ASSERT_TRUE(r->succeeded()) << r->error();
    auto q = server.Requests().at(0);
    EXPECT_EQ(q.body, "{\"app_id\":\"a\"}");
    EXPECT_EQ(q.Header("Authorization"), "Basic KEY");
    EXPECT_EQ(q.Header("Content-Type"), "application/json; charset=utf-8");
    // The lower-case name shows that the lookup ignores case.
    EXPECT_EQ(r->responseHeader("content-type"), "application/json");
}

TEST_F(WebRequestTest, MultipartPostCarriesTheFilePart) {
    testhttp::TestHttpServer server;
    server.Reply("POST", "/clanSymbol.php", 200, "ok");
    WebRequests::Instance().SetCaFile(server.CaFile());
    // The zero byte would cut the data short if it were handled as a C string, and 0x0D 0x0A is
    // the line end that multipart bodies use between their parts.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x00, 0x0D, 0x0A, 0xFF};
    WebForm form;
    // The file is added before the fields to show that fields added after a binary part are sent
    // too.
    form.AddBinaryData("foto", png, "/data/app/symbol/mySymbol.png", "image/png");
    form.AddField("clan", "Kurtlar");
    form.AddField("server", "ZUN");
    auto r = WebRequest::Post(server.BaseUrl() + "/clanSymbol.php", form);
    r->Send();
    RunFrames(*r);
    ASSERT_TRUE(r->succeeded()) << r->error();

    auto q = server.Requests().at(0);
    // Only the start of the type can be compared, since curl adds a boundary of its own.
    EXPECT_NE(q.Header("Content-Type").find("multipart/form-data"), std::string::npos);
    ASSERT_EQ(q.files.size(), 1u);
    EXPECT_EQ(q.files[0].name, "foto");
    EXPECT_EQ(q.files[0].fileName, "/data/app/symbol/mySymbol.png");
    EXPECT_EQ(q.files[0].contentType, "image/png");
    EXPECT_EQ(q.files[0].content, std::string(png.begin(), png.end()));
    EXPECT_EQ(q.Field("clan"), "Kurtlar");
    EXPECT_EQ(q.Field("server"), "ZUN");
}

TEST_F(WebRequestTest, HttpErrorKeepsTheBodyAndNamesTheStatus) {
    testhttp::TestHttpServer server;
    server.Reply("GET", "/down.php", 503, "maintenance");
    WebRequests::Instance().SetCaFile(server.CaFile());
    // No reply is registered for this path, and the test expects a 404 for it.
    auto missing = WebRequest::Get(server.BaseUrl() + "/nothing.php");
    auto down = WebRequest::Get(server.BaseUrl() + "/down.php");
    missing->Send();
    down->Send();
    // Polling drives the whole manager, so the second request moves on during this wait too.
    RunFrames(*missing);
    RunFrames(*down);
    EXPECT_EQ(missing->result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(missing->responseCode(), 404);
    EXPECT_EQ(missing->error(), "404 Not Found");
    EXPECT_EQ(down->error(), "503 Service Unavailable");
    // An HTTP error keeps its body, unlike a transport failure, which clears it.
    EXPECT_EQ(down->text(), "maintenance");
    EXPECT_FALSE(down->succeeded());
}

TEST_F(WebRequestTest, RefusedConnectionReportsItsError) {
    auto r = WebRequest::Get("https://127.0.0.1:" + std::to_string(UnusedPort()) + "/x.php");
    bool called = false;
    r->Send([&](WebRequest&) { called = true; });
    RunFrames(*r);
    EXPECT_TRUE(called);
    EXPECT_EQ(r->result(), WebRequestResult::ConnectionError);
    // Leaving out the first letter matches both "Connect" and "connect" in curl's message.
    EXPECT_NE(r->error().find("onnect"), std::string::npos) << r->error();
    EXPECT_EQ(r->text(), "");
    // No status line was received, so the code stays 0.
    EXPECT_EQ(r->responseCode(), 0);
}

TEST_F(WebRequestTest, UntrustedCertificateIsRefused) {
    testhttp::TestHttpServer server;
    server.Reply("GET", "/a.php", 200, "secret");
    auto r = WebRequest::Get(server.BaseUrl() + "/a.php");  // no CA file: the self-signed peer is unknown
    r->Send();
    RunFrames(*r);
    EXPECT_EQ(r->result(), WebRequestResult::ConnectionError);
    // The handshake fails before any reply is read, so the body must not reach the caller.
    EXPECT_EQ(r->text(), "");
    EXPECT_FALSE(r->error().empty());
}

TEST_F(WebRequestTest, PollNeverWaitsForASlowServer) {
    testhttp::TestHttpServer server;
    server.Reply("GET", "/slow.php", 200, "late");
    server.Reply("GET", "/fast.php", 200, "early");
    // Keeps this reply back until ReleaseHeld, so the order of the two completions does not depend
    // on timing.
    server.Hold("/slow.php");
    WebRequests::Instance().SetCaFile(server.CaFile());
    auto slow = WebRequest::Get(server.BaseUrl() + "/slow.php");
    auto fast = WebRequest::Get(server.BaseUrl() + "/fast.php");
    std::vector<std::string> order;
    slow->Send([&](WebRequest& r) { order.push_back(r.text()); });
    fast->Send([&](WebRequest& r) { order.push_back(r.text()); });

    auto frame = [] { WebRequests::Instance().Poll(); };
    // Both requests must have reached the server first; otherwise the slow one might still be
    // pending merely because it had not been sent.
    ASSERT_TRUE(server.PollUntilRequests(2, frame));
    RunFrames(*fast);  // the held request does not hold the frame loop
    // Further polls must return without finishing the held request, which stays the only one in
    // flight.
    for (int frame = 0; frame < 50; ++frame) WebRequests::Instance().Poll();
    EXPECT_FALSE(slow->isDone());
    EXPECT_EQ(WebRequests::Instance().InFlight(), 1u);

    server.ReleaseHeld();
    RunFrames(*slow);
    // Completions follow the order in which transfers end: the slow request was sent first but
    // comes last.
    EXPECT_EQ(order, (std::vector<std::string>{"early", "late"}));
}

TEST_F(WebRequestTest, TimeoutEndsAHungRequest) {
    testhttp::TestHttpServer server;
    server.Reply("GET", "/hang.php", 200, "never");
    server.Hold("/hang.php");
    WebRequests::Instance().SetCaFile(server.CaFile());
    auto r = WebRequest::Get(server.BaseUrl() + "/hang.php");
    // Becomes 300 ms in curl. The server holds its reply, so only this limit can end the request.
    r->SetTimeout(0.3);
    r->Send();
    RunFrames(*r);
    EXPECT_EQ(r->result(), WebRequestResult::ConnectionError);
    // Matches the message with either a capital or a small "t".
    EXPECT_NE(r->error().find("imed out"), std::string::npos) << r->error();
    server.ReleaseHeld();
}

TEST_F(WebRequestTest, AbortEndsWithoutCompletion) {
    testhttp::TestHttpServer server;
    server.Hold("/a.php");
    WebRequests::Instance().SetCaFile(server.CaFile());
    auto r = WebRequest::Get(server.BaseUrl() + "/a.php");
    bool called = false;
    r->Send([&](WebRequest&) { called = true; });
    // Waits until the request has arrived, so that the abort hits a transfer under way and not one
    // that never started.
    ASSERT_TRUE(server.PollUntilRequests(1, [] { WebRequests::Instance().Poll(); }));
    r->Abort();
    // Abort sets the result itself, so the request is done without another poll.
    EXPECT_TRUE(r->isDone());
    EXPECT_EQ(r->error(), "Request aborted");
    EXPECT_EQ(WebRequests::Instance().InFlight(), 0u);
    // Extra polls would reveal a completion that was delayed instead of dropped.
    for (int i = 0; i < 5; ++i) WebRequests::Instance().Poll();
    EXPECT_FALSE(called);
    server.ReleaseHeld();
}

TEST_F(WebRequestTest, BinaryDownloadWithProgressAndChainedRequest) {
    testhttp::TestHttpServer server;
    std::string blob(300000, '\0');
    // Multiplying by 7 and keeping the low byte runs through all 256 values before repeating, so
    // lost or shifted bytes show up; index 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
    server.Reply("GET", "/assetBundles/bundles/AssetBundlesAndroid/items", 200, blob, "application/octet-stream");
    server.Reply("GET", "/symbols/x.png", 200, "png");
    WebRequests::Instance().SetCaFile(server.CaFile());

    auto bundle = WebRequest::Get(server.BaseUrl() + "/assetBundles/bundles/AssetBundlesAndroid/items");
    // Before Send the request is not done and has no known size, so progress is 0.
    EXPECT_FLOAT_EQ(bundle->downloadProgress(), 0.0f);
    // Declared outside the callback so that the chained request can still be awaited after the
    // callback has returned.
    std::shared_ptr<WebRequest> next;
    bundle->Send([&](WebRequest&) {
        // A completion may start the next request of a chain.
        next = WebRequest::Get(server.BaseUrl() + "/symbols/x.png");
        next->Send();
    });
    float last = 0;
    bool monotonic = true;
    while (!bundle->isDone()) {
        WebRequests::Instance().Poll();
        float p = bundle->downloadProgress();
        // Progress may stay at 0 while the size is unknown and ends at 1, but it must not go
        // backwards.
        if (p < last) monotonic = false;
        last = p;
    }
    EXPECT_TRUE(monotonic);
    ASSERT_TRUE(bundle->succeeded()) << bundle->error();
    EXPECT_EQ(bundle->data().size(), blob.size());
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), bundle->data().begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    // The completion runs in the same Poll that marks the bundle done, so the chained request must
    // exist once the loop above has ended.
    ASSERT_TRUE(next);
    RunFrames(*next);
    EXPECT_EQ(next->text(), "png");
}

TEST_F(WebRequestTest, UnescapedQueryValuesStillReachTheServer) {
    testhttp::TestHttpServer server;
    server.Reply("GET", "/channelList.php", 200, "list");
    WebRequests::Instance().SetCaFile(server.CaFile());
    // The blank and the two bytes of "ğ" are escaped on the way out, while "?" and "=" stay, so
    // the server still finds the parameter and decodes the original name.
    auto r = WebRequest::Get(server.BaseUrl() + "/channelList.php?servername=Zun Ağa");
    r->Send();
    RunFrames(*r);
    ASSERT_TRUE(r->succeeded()) << r->error();
    EXPECT_EQ(server.Requests().at(0).Query("servername"), "Zun Ağa");
}

TEST_F(WebRequestTest, TheFrameLoopPollsRequests) {
    Engine::ResetForTests();
    testhttp::TestHttpServer server;
    server.Reply("GET", "/a.php", 200, "framed");
    WebRequests::Instance().SetCaFile(server.CaFile());
    // The second round matters most: the reset after the first has dropped the hook, and the
    // request can finish only if Send notices that and adds it again.
    for (int round = 0; round < 2; ++round) {
        auto r = WebRequest::Get(server.BaseUrl() + "/a.php");
        r->Send();
        for (int i = 0; i < 20000 && !r->isDone(); ++i) {
            // Poll is not called directly here, so the request advances only through the hook.
            // 20000 steps with 200 microseconds of sleep allow at least 4 seconds.
            FrameLoop::Step(0.016);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(r->text(), "framed");
        Engine::ResetForTests();  // drops every hook; the next Send adds ours again
    }
}

TEST_F(WebRequestTest, ARequestIsSentOnce) {
    // Nothing polls in this test, so no connection is attempted and the address does not matter.
    auto r = WebRequest::Get("https://127.0.0.1:1/x");
    r->Send();
    EXPECT_THROW(r->Send(), std::logic_error);
    // Takes the first send out of the manager; the refused second one added no entry.
    r->Abort();
}

}  // namespace
