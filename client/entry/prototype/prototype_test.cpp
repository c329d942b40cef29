// The kingdom prototype against its small server on 127.0.0.1: the framing of its messages, the
// login answer, and the road from the login screen to the map, tapped and typed as a person does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "client/entry/client_start.h"
#include "client/entry/client_test_support.h"
#include "client/entry/prototype/login_core.h"
#include "client/entry/prototype/prototype_screens.h"
#include "client/entry/prototype/prototype_server.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/display_backend.h"
#include "platform/ui/widgets.h"
#include "tools/web/web_certificate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;
using namespace ClientTest;

// Polls until the condition holds or the limit passes, and returns which of the two happened. With
// frames on, each round also runs one engine frame, which the screens need to move on; the
// connection tests turn that off because the condition there depends only on the sockets and their
// threads.
bool Eventually(const std::function<bool()>& done, bool frames = true, std::chrono::milliseconds limit = 30s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (frames) FrameLoop::RunFrame();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(PrototypeFraming, FramesAreReassembledWhateverTheReadsCut) {
    const std::string a = *Prototype::Frame("0x003/Karaman,Alaeddin"), b = *Prototype::Frame("0x004/tamam");
    const std::string both = a + b;
    // Cut the stream at every place: the same two messages come out.
    for (std::size_t cut = 0; cut <= both.size(); ++cut) {
        // The buffer and the list live across both reads, as they do in a receiving loop: the
        // first Unframe may leave half a frame behind and the second must finish it. The cuts at 0
        // and at the full size also cover a read that brings nothing.
        std::string pending;
        std::vector<std::string> out;
        pending += both.substr(0, cut);
        // An incomplete frame is no error. Unframe must return true here even when the cut falls
        // inside the first message.
        ASSERT_TRUE(Prototype::Unframe(pending, out));
        pending += both.substr(cut);
        ASSERT_TRUE(Prototype::Unframe(pending, out));
        ASSERT_EQ(out, (std::vector<std::string>{"0x003/Karaman,Alaeddin", "0x004/tamam"})) << cut;
        EXPECT_TRUE(pending.empty());
    }
}

TEST(PrototypeFraming, WhatMayTravel) {
    // The limit counts the bytes of the message itself: 1024 pass and 1025 do not.
    EXPECT_TRUE(Prototype::Frame(std::string(1024, 'x')));
    EXPECT_FALSE(Prototype::Frame(std::string(1025, 'x')));
    EXPECT_FALSE(Prototype::Frame(""));
    EXPECT_TRUE(Prototype::Frame("0x000/Çağrı/şifre"));
    EXPECT_FALSE(Prototype::Frame("0x000/\xC3"));          // a character cut in two
    EXPECT_FALSE(Prototype::Frame("0x000/\xC0\xAF"));      // an overlong "/"
    EXPECT_FALSE(Prototype::Frame("0x000/\xED\xA0\x80"));  // a surrogate
    // The explicit lengths keep the zero bytes, which would otherwise end the literal. The second
    // case announces 0x0401, or 1025 bytes, one more than Frame lets out, and must fail at once
    // instead of waiting for the rest.
    for (const std::string& bad : {std::string("\x00\x00", 2), std::string("\x04\x01", 2), std::string("\x00\x02\xC3\x28", 4)}) {
        std::string pending = bad;
        std::vector<std::string> out;
        EXPECT_FALSE(Prototype::Unframe(pending, out));
    }
}

TEST(PrototypeFraming, FieldsAndAddresses) {
    // A bare "ok" is a success with no servers, which differs from the nullopt of a refusal.
    EXPECT_EQ(Prototype::ServerEntries("ok")->size(), 0u);
    // An entry that does not split into the expected parts is skipped without spoiling its
    // neighbours. Of each good entry the first and third parts are kept, so "Anatolia2-10-1-1"
    // becomes Anatolia2 with "1".
    auto e = Prototype::ServerEntries("ok/Anatolia-1000-0-1/broken/Anatolia2-10-1-1");
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, (std::vector<std::pair<std::string, std::string>>{{"Anatolia", "0"}, {"Anatolia2", "1"}}));
    // The first field must equal "ok" exactly; "okay" begins with it and is still refused.
    for (const char* refused : {"olmadı", "invalid_token", "not ok", "okay/Anatolia-1-0-1", ""})
        EXPECT_FALSE(Prototype::ServerEntries(refused)) << refused;
    // Each of these characters separates something in the messages: fields, the parts of a server
    // entry, a kingdom from its lord, and the parts of a structure. A name holding one would shift
    // whatever follows it.
    for (const char* bad : {"", "a/b", "a-b", "a,b", "a|b"}) EXPECT_FALSE(Prototype::PlainField(bad)) << bad;
    EXPECT_TRUE(Prototype::PlainField("Çağrı_1"));
    for (const char* local : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) EXPECT_TRUE(Prototype::IsLoopback(local));
    for (const char* remote : {"10.0.0.1", "example.org", "128.0.0.1", "::ffff:8.8.8.8"}) EXPECT_FALSE(Prototype::IsLoopback(remote));
    // The code itself does not count as a data field, so "0x004" alone has none to offer.
    EXPECT_FALSE(Prototype::Fields("0x004", 1));
    EXPECT_FALSE(Prototype::WholeNumber("12a"));
    EXPECT_EQ(Prototype::WholeNumber("-7"), -7);
}

// LoginCore is reached through static calls, so its state outlives a test unless it is reset on
// both sides. The server is a member and therefore still runs during TearDown; its destructor
// stops it afterwards.
class PrototypeConnection : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        LoginCore::ResetForTests();
        server_.Start();
    }
    void TearDown() override {
        LoginCore::ResetForTests();
        Scene::LoadEmptyScene("");
        Engine::ResetForTests();
    }
    // Adds a LoginCore to a fresh scene object and points it at the port. Passing false for open
    // leaves the connection to the caller, who can then set tls and caFile first, since
    // SetupConnection is what uses them.
    LoginCore& Connect(int port, bool open = true) {
        SceneObject& o = SceneObject::Create("Core");
        auto& core = o.AddComponent<LoginCore>();
        core.serverPort = port;
        if (open) core.SetupConnection();
        return core;
    }
    Prototype::TestServer server_;
};

TEST_F(PrototypeConnection, WithoutAServerEverySendIsDropped) {
    const int port = server_.port();
    // Once the listening socket is closed nothing answers on that port, so the connection attempt
    // fails.
    server_.Stop();
    Connect(port);
    EXPECT_FALSE(LoginCore::isConnected());
    LoginCore::DataGonder("0x000/a/b");  // nothing to write to: dropped, no fault
}

TEST_F(PrototypeConnection, MessagesCutIntoBytesArriveWholeAndTheTableIsOnePerCode) {
    Connect(server_.port());
    ASSERT_TRUE(LoginCore::isConnected());
    // The system completes a TCP connection before the server accepts it, so the client can be
    // connected while the server has no client yet. SendRaw would drop its bytes in that gap.
    ASSERT_TRUE(Eventually([&] { return server_.HasClient(); }, false));
    // The login answer, one byte at a time.
    const std::string answer = *Prototype::Frame("ok/Çankırı-1000-0-1");
    // Single bytes cut the frame's length as well as the letters that take two bytes in UTF-8.
    for (char c : answer) {
        server_.SendRaw(std::string(1, c));
        std::this_thread::sleep_for(1ms);
    }
    std::string donut;
    // The lambda keeps what it took, so the text that ended the wait is the one compared below.
    ASSERT_TRUE(Eventually([&] { donut = LoginCore::TakeDonut(); return !donut.empty(); }, false));
    EXPECT_EQ(donut, "ok/Çankırı-1000-0-1");
    // A second message of a code still waiting ends the connection.
    server_.Send("0x003/a,b/c,d/e,f/g,h");
    // The first message has to be waiting in the table before its twin is sent; otherwise the test
    // would not be certain to meet the duplicate case.
    ASSERT_TRUE(Eventually([] { return LoginCore::Waiting("0x003"); }, false));
    server_.Send("0x003/a,b/c,d/e,f/g,h");
    EXPECT_TRUE(Eventually([] { return !LoginCore::isConnected(); }, false));
    // The message that was already waiting survives the end of the connection and can still be
    // taken.
    EXPECT_EQ(LoginCore::Take("0x003"), "0x003/a,b/c,d/e,f/g,h");
}

// The server sends nothing here, so the reader has no data that could wake it; closing has to do
// that itself. The two seconds are a generous bound that a hang would exceed.
TEST_F(PrototypeConnection, ClosingReturnsAtOnceWhileTheReaderWaits) {
    Connect(server_.port());
    ASSERT_TRUE(LoginCore::isConnected());
    const auto start = std::chrono::steady_clock::now();
    LoginCore::CloseConnection();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(LoginCore::isConnected());
    EXPECT_EQ(LoginCore::receiveMsg(), "");
}

// A TLS server on 127.0.0.1 with the stand-in's certificate: answers one login.
class TlsServer {
public:
    explicit TlsServer(const std::filesystem::path& folder) : cert_(WebStandIn::EnsureCertificate(folder)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 2);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // On Linux, shutting down the listening socket wakes a thread blocked in accept, so the join
    // can return. The descriptor is closed only after that, so its number cannot be reused while
    // the thread still holds it.
    ~TlsServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    const WebStandIn::CertificateFiles& cert() const { return cert_; }

private:
    void Serve() {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(ctx, cert_.certificate.c_str());
        SSL_CTX_use_PrivateKey_file(ctx, cert_.key.c_str(), SSL_FILETYPE_PEM);
        // Two connections are expected, one from the client that does not know the certificate and
        // one from the client that does. The thread then ends by itself.
        for (int n = 0; n < 2; ++n) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) break;
            SSL* ssl = SSL_new(ctx);
            SSL_set_fd(ssl, c);
            // A client that rejects the certificate makes the handshake fail; the loop then cleans
            // up and goes on to the next connection.
            if (SSL_accept(ssl) == 1) {
                std::string pending;
                std::vector<std::string> got;
                char buf[512];
                // Reads until one whole message is there. A closed connection or an error leaves
                // the list empty, and no answer is sent.
                while (got.empty()) {
                    int r = SSL_read(ssl, buf, sizeof buf);
                    if (r <= 0) break;
                    pending.append(buf, static_cast<std::size_t>(r));
                    Prototype::Unframe(pending, got);
                }
                if (!got.empty() && got[0] == "0x000/alice/secret") {
                    const std::string answer = *Prototype::Frame("ok/Secure-1000-0-1");
                    SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
                }
            }
            // SSL_free does not close a descriptor handed over with SSL_set_fd, so the socket is
            // closed separately.
            SSL_free(ssl);
            ::close(c);
        }
        SSL_CTX_free(ctx);
    }
    WebStandIn::CertificateFiles cert_;
    int fd_ = -1, port_ = 0;
    std::thread thread_;
};

TEST_F(PrototypeConnection, OverTlsTheServerIsVerified) {
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folders.
    const auto folder = std::filesystem::temp_directory_path() / ("prototype-tls-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        // The inner block ends the server and joins its thread before the folder with its
        // certificate is removed.
        TlsServer tls(folder);
        // Unknown to the client: no connection.
        LoginCore& untrusting = Connect(tls.port(), false);
        untrusting.tls = true;
        untrusting.SetupConnection();
        EXPECT_FALSE(LoginCore::isConnected());
        LoginCore& core = Connect(tls.port(), false);
        core.tls = true;
        // The server's own certificate serves as the trusted authority, the only setting in which
        // this client differs from the refused one.
        core.caFile = tls.cert().certificate.string();
        core.SetupConnection();
        ASSERT_TRUE(LoginCore::isConnected());
        LoginCore::SetGirisBool();
        LoginCore::DataGonder("0x000/alice/secret");
        std::string donut;
        ASSERT_TRUE(Eventually([&] { donut = LoginCore::TakeDonut(); return !donut.empty(); }, false));
        EXPECT_EQ(donut, "ok/Secure-1000-0-1");
        LoginCore::CloseConnection();
    }
    std::filesystem::remove_all(folder);
}

// The whole road through the screens, as a player taps and types.
class PrototypeRoad : public ::testing::Test {
protected:
    // The order matters. The server is filled before its thread starts and started before its port
    // is read, and the component types are registered before Prepare is asked for a first scene
    // that uses them.
    void SetUp() override {
        Engine::ResetForTests();
        LoginCore::ResetForTests();
        Time::UseRealClock();
        Input::ResetForTests();
        Screen::SetSize(1920, 1080);
        folder_ = std::filesystem::temp_directory_path() / ("prototype-road-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        server_.accounts["alice"] = "secret";
        // From a look at 0,0 the first two lie within the server's reach of 100 on both axes,
        // while the one at 900,900 must stay off the map.
        server_.structures = {{"k1", "0", "Kale Karaman", "alice", 20, -20}, {"v1", "1", "Koy Ilgin", "bob", 30, -10},
                              {"far", "1", "Far away", "bob", 900, 900}};
        server_.Start();
        Prototype::RegisterComponents();
        ClientOptions o;
        o.nographics = true;
        o.dataFolder = folder_.string();
        o.firstScene = "prototypeGiris";
        backend_ = ClientStart::Prepare(o);
        // The scene's server is the test's own.
        Scene::FindComponent<LoginCore>()->serverPort = server_.port();
        // A marker for the live client's host; the road test checks that choosing a prototype
        // server leaves it alone.
        EncryptedPrefs::SetString("server", "web.example");
    }
    void TearDown() override {
        LoginCore::ResetForTests();
        Scene::LoadEmptyScene("");
        Engine::ResetForTests();
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
    Prototype::TestServer server_;
    std::unique_ptr<DisplayBackend> backend_;
};

TEST_F(PrototypeRoad, LogsInListsTheKingdomsCreatesOneAndShowsTheMap) {
    ASSERT_TRUE(Eventually([] { return LoginCore::isConnected() && IsShown("girisButton"); }));
    // A wrong password and a name holding a separator are refused alike.
    for (const char* name : {"alice", "al/ice"}) {
        TypeInto("id", name);
        TypeInto("sifre", "wrong");
        Tap("girisButton");
        ASSERT_TRUE(Eventually([] { return IsShown("GirisHata"); })) << name;
        // If the message stayed open, the next pass would find it at once and prove nothing about
        // its own login.
        Tap("GirisHataClose");
    }
    TypeInto("id", "alice");
    TypeInto("sifre", "secret");
    Tap("girisButton");
    ASSERT_TRUE(Eventually([] { return Scene::activeSceneName() == "servers"; }));
    // The wait ends as soon as the scene's name changes, so one more frame lets the new screen's
    // components work before they are checked.
    FrameLoop::RunFrame();
    // Main servers only, in the slots from 1 on.
    EXPECT_TRUE(IsShown("server1/ServerButton_Anatolia"));
    // Thrace is third in the server's list but fills the second slot, because Anatolia2 has sub
    // "1" and takes none.
    EXPECT_TRUE(IsShown("server2/ServerButton_Thrace"));
    EXPECT_FALSE(IsShown("ServerButton_Anatolia2"));
    EXPECT_FALSE(IsShown("serverHata"));

    Tap("ServerButton_Anatolia");
    ASSERT_TRUE(Eventually([] { return Scene::activeSceneName() == "imparatorlukYarat"; }));
    // Waiting for the last of the four kingdoms means the first can be checked without a wait of
    // its own.
    ASSERT_TRUE(Eventually([] { return TextIn("Kingdom4") == "Aydin\nLord:Mehmed"; }));
    EXPECT_EQ(TextIn("Kingdom1"), "Karaman\nLord:Alaeddin");
    // The prototype keeps its server under its own key; the live client's host stays.
    EXPECT_EQ(EncryptedPrefs::GetString(Prototype::kServerKey), "Anatolia");
    EXPECT_EQ(EncryptedPrefs::GetString("server"), "web.example");

    TypeInto("chrNameField", "Osman");
    Tap("birinciButton");
    ASSERT_TRUE(IsShown("lordID"));
    auto* lords = Scene::Find("lordlar")->GetComponent<Dropdown>();
    ASSERT_EQ(lords->options().size(), 4u);
    EXPECT_EQ(lords->options()[2].text, "Saruhan");
    // The value counts from 0, so 2 is Saruhan. The same number appears in the creation message
    // and in the stored "kingdom".
    lords->SetValue(2);
    Tap("ikinciButton");
    TypeInto("kingdomNameField", "Sogut");
    Tap("olusturButton");
    ASSERT_TRUE(Eventually([] { return Scene::activeSceneName() == "oyun"; }));
    EXPECT_EQ(EncryptedPrefs::GetInt("kingdom"), 2);
    // The last of the six default stats, 10 to 15, which the server sends once the character
    // exists.
    EXPECT_EQ(EncryptedPrefs::GetInt("stat_6"), 15);
    // The structures around the look point, placed once each.
    ASSERT_TRUE(Eventually([] { return Scene::Find("k1") && Scene::Find("v1"); }));
    // A few spare frames give a repeated request or a structure placed twice the chance to show up
    // before the counts are taken.
    for (int i = 0; i < 5; ++i) FrameLoop::RunFrame();
    EXPECT_EQ(Scene::Find("Yapilar")->transform().childCount(), 2);
    EXPECT_EQ(Scene::Find("k1")->GetComponent<yapiOzellik>()->isim, "Kale Karaman");
    int looks = 0;
    // rfind with position 0 tests only the start of the text, and the comparison adds 1 for each
    // map request found.
    for (const std::string& m : server_.Received()) looks += m.rfind("0x007/", 0) == 0;
    EXPECT_EQ(looks, 1);
    const auto sent = server_.Received();
    // The fields are account, character, kingdom, lord index and server, in the order the server
    // reads them.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "0x004/alice/Osman/Sogut/2/Anatolia"), sent.end());
}

// The server keeps the names of the first creation, and each later attempt reuses just one of
// them, so each refusal has a single cause. A taken character name leads back to the first step, a
// taken kingdom name to the kingdom step.
TEST_F(PrototypeRoad, TakenNamesSendTheCreationBackAStep) {
    ASSERT_TRUE(Eventually([] { return LoginCore::isConnected() && IsShown("girisButton"); }));
    TypeInto("id", "alice");
    TypeInto("sifre", "secret");
    Tap("girisButton");
    ASSERT_TRUE(Eventually([] { return IsShown("server1/ServerButton_Anatolia"); }));
    Tap("ServerButton_Anatolia");
    ASSERT_TRUE(Eventually([] { return IsShown("chrNameField"); }));
    // A first creation takes both names; the second tries them again.
    TypeInto("chrNameField", "Osman");
    Tap("birinciButton");
    Tap("ikinciButton");
    TypeInto("kingdomNameField", "Sogut");
    Tap("olusturButton");
    ASSERT_TRUE(Eventually([] { return Scene::activeSceneName() == "loading"; }));
    // The creation screen is loaded again by hand in place of following the loader on to the map.
    Scene::LoadScene("imparatorlukYarat");
    ASSERT_TRUE(Eventually([] { return IsShown("chrNameField"); }));
    TypeInto("chrNameField", "Osman");
    Tap("birinciButton");
    Tap("ikinciButton");
    // "Other" is free, so only Osman can be refused. The refused attempt does not reserve it
    // either.
    TypeInto("kingdomNameField", "Other");
    Tap("olusturButton");
    ASSERT_TRUE(Eventually([] { return IsShown("hata"); }));
    EXPECT_EQ(TextIn("hataTxt"), "This Character Name was Already Taken");
    EXPECT_TRUE(IsShown("chrName"));  // back to the first step
    EXPECT_FALSE(IsShown("kingdomName"));
    // The message is closed first, so that the next wait for it can only be met by the second
    // refusal.
    Tap("hataClose");
    TypeInto("chrNameField", "Murad");
    Tap("birinciButton");
    Tap("ikinciButton");
    TypeInto("kingdomNameField", "Sogut");
    Tap("olusturButton");
    ASSERT_TRUE(Eventually([] { return IsShown("hata"); }));
    EXPECT_EQ(TextIn("hataTxt"), "This Kingdom Name was Already Taken");
    EXPECT_TRUE(IsShown("kingdomName"));  // the second step was taken again
    EXPECT_FALSE(IsShown("chrName"));
}

TEST(PrototypeMap, TheCameraPansDiagonallyWithinItsLimit) {
    Engine::ResetForTests();
    Input::ResetForTests();
    // A store of its own: an earlier road's folder is gone.
    const auto store = std::filesystem::temp_directory_path() / ("prototype-map-" + std::to_string(::getpid()) + ".db");
    Prefs::UseFile(store);
    EncryptedPrefs::ResetForTests();
    Prototype::RegisterComponents();
    for (int edit : {0, 1}) {
        // The preference is written before the scene is loaded, so the new camera can find it when
        // it starts. With 0 the long drag below is carried out, and with 1 it is refused.
        EncryptedPrefs::SetInt("duzenle", edit);
        Scene::LoadSceneFromJson("oyun", {{"objects", {{{"name", "Anchor"}},
                                                      {{"name", "Cam"}, {"components", {{{"type", "TouchCamera"}, {"anaPos", "Anchor"}}}}}}}});
        auto* cam = Scene::FindComponent<TouchCamera>();
        cam->duzenle = true;  // edit mode, unlocked
        // Each call is one frame with a single finger at the given place. The camera moves by the
        // difference from the place it remembered, so the first call only sets the starting point.
        auto drag = [](Vector2 at) {
            Input::SetTouches({{0, at, {}, TouchPhase::Moved}});
            FrameLoop::RunFrame();
        };
        drag({100, 100});
        drag({140, 100});  // dx 40: (2, 0, 2)
        EXPECT_NEAR(cam->transform().position().x, 2, 1e-4) << edit;
        EXPECT_NEAR(cam->transform().position().z, 2, 1e-4) << edit;
        drag({1340, 100});  // 60 units further on each axis: beyond 60 only in edit mode
        // The drag from 140 to 1340 is 1200 pixels, and at 20 pixels a unit that is 60 units: 2 +
        // 60 = 62 in the first pass. In the second the step is dropped as a whole, not shortened
        // to the limit, so the camera stays at 2.
        EXPECT_NEAR(cam->transform().position().x, edit ? 2 : 62, 1e-3) << edit;
        Input::SetTouches({});
        FrameLoop::RunFrame();
        // Lifting the finger forgets its last place; otherwise the next touch would drag the
        // camera by the distance between the two.
        EXPECT_FALSE(cam->oldTouchPositions[0]);
    }
    // The key is deleted while the store is still open, and the file is removed only after Prefs
    // has closed it.
    EncryptedPrefs::DeleteKey("duzenle");
    Scene::LoadEmptyScene("");
    Engine::ResetForTests();
    Prefs::Close();
    std::filesystem::remove(store);
}

}  // namespace
