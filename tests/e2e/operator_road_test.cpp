// The map server as an operator starts it for players: open from the start, and with a log
// that no client can flood.
#include <gtest/gtest.h>

#include <sstream>

#include "network_manager/client_connection.h"
#include "platform/engine/engine.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;

// Counts lines, not occurrences: a line holding the fragment twice adds one, and empty text gives
// 0.
std::size_t LinesWith(const std::string& text, const std::string& fragment) {
    std::istringstream in(text);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(fragment) != std::string::npos) ++n;
    return n;
}

TEST(OperatorRoad, OpenAtStartAdmitsAPlayerAndClientsCannotFloodOrForgeTheLog) {
    e2e::WorkFolder folder(e2e::Driver::SQLite);
    e2e::PrepareClientProcess();
    ASSERT_EQ(e2e::CreateAccount(folder, "bob", "long secret"), 0);

    e2e::GameProcess server;
    // Port 0 leaves the choice to the system, so the real port has to be read back from the log
    // below.
    server.Start({"-doruvida", "-openEnterance", "-zone", "rizador", "-ch", "1", "-port", "0", "-dataPath",
                  folder.path().string()});
    // Waiting here first matters: the port line is then looked up once, with no further wait.
    ASSERT_TRUE(server.WaitFor("channel 1 is open", 60s)) << server.output();
    EXPECT_NE(server.output().find("entrance open: every character may enter"), std::string::npos) << server.output();
    const std::string key = "listening on port ";
    auto at = server.output().find(key);
    ASSERT_NE(at, std::string::npos) << server.output();
    // stoi stops at the first non-digit, so the log text after the number does no harm.
    const auto port = static_cast<uint16_t>(std::stoi(server.output().substr(at + key.size())));

    auto c = play::Connect("bob", "long secret", port);
    play::LoadMapScene(*c, "rizador");
    Player* me = play::EnterWorld(*c, "Bobby", 0, 1);  // not a game master
    ASSERT_NE(me, nullptr) << server.output();

    // A command id no table holds, two thousand times.
    for (int i = 0; i < 2000; ++i) me->SendCommandPayload(65000, "CmdNoSuchCall", {});
    // Once the folded-repeats mark is in the log, the count below measures a flood already being
    // held down: at most 20 lines for 2000 calls.
    ASSERT_TRUE(e2e::PumpUntil([&] { return server.output().find("(repeated") != std::string::npos; }, 20s))
        << server.output().substr(0, 4000);
    EXPECT_LE(LinesWith(server.output(), "unknown command 65000"), 20u) << server.output().substr(0, 4000);

    // An account name that tries to write log lines of its own.
    const std::string forged = "\n2026-01-01T00:00:00.000Z error [rizador ch1] forged";
    // Each round adds 53 characters, "x" plus the 52 of the forged line, so the loop ends after
    // 1133 rounds at 60049.
    std::string name;
    while (name.size() < 60000) name += "x" + forged;
    auto raw = std::make_unique<ClientConnection>();
    raw->storePreferences = false;
    // Set before Connect, so the handler for the refusal is in place before the login goes out.
    // The lambdas hold references to raw and name, which must outlive the pumping below.
    raw->client().OnConnected = [&raw, &name] {
        raw->client().RegisterHandler<ErrorMsg>([&raw](ErrorMsg& m) { raw->errors.push_back(m); });
        raw->client().Send(LoginMsg{name, "pw", "", ClientConnection::kVersion, 1});
    };
    raw->client().Connect("127.0.0.1", port);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !raw->errors.empty(); }, 20s)) << server.output().substr(0, 4000);
    EXPECT_EQ(raw->errors[0].text, "dont_use_special_characters");
    ASSERT_TRUE(server.WaitFor("account name not allowed", 10s));
    std::istringstream lines(server.output());
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 matches only at the start of a line, so the forged stamp may still
        // appear inside a line, as quoted text.
        EXPECT_NE(line.rfind("2026-01-01T00:00:00.000Z", 0), 0u) << "forged: " << line.substr(0, 200);
        if (line.find("account name not allowed") != std::string::npos) {
            // With a name of 60049 characters, this holds only if the log cuts it short.
            EXPECT_LT(line.size(), 300u);
        }
    }

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), 0) << server.output().substr(0, 4000);
    // Both connections go before the engine they run on is reset.
    raw.reset();
    c.reset();
    Engine::ResetForTests();
}

}  // namespace
