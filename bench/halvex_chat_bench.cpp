// The chat server at production settings: a paid global line fanned out to 5,000 connections on
// 127.0.0.1 (until the last one has it), and registration token checks.
#define ASIO_STANDALONE
#include <asio.hpp>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "chat/halvex/chat_server.h"
#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_components.h"
#include "chat/halvex/halvex_network.h"
#include "platform/engine/engine.h"

namespace {

// Shared by both sides: the server is given this key, and the tokens and permits are made with it.
// A different key on one side would make the checks fail.
constexpr const char* kKey = "bench-chat-key";

// Reads the engine's clock, not the system's, in whole seconds. The chat benchmark switches that
// clock to real time before its first call here.
std::int64_t NowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow().time_since_epoch()).count();
}

// The framed TCP of net/: a 4-byte big-endian length, then the frame.
void SendFramed(asio::ip::tcp::socket& s, const std::vector<std::uint8_t>& frame) {
    std::vector<std::uint8_t> bytes(4 + frame.size());
    auto n = static_cast<std::uint32_t>(frame.size());
    // The highest byte goes first: a frame of 300 bytes (0x012C) gets the prefix 0, 0, 1, 44. The
    // prefix does not count itself.
    bytes[0] = static_cast<std::uint8_t>(n >> 24);
    bytes[1] = static_cast<std::uint8_t>(n >> 16);
    bytes[2] = static_cast<std::uint8_t>(n >> 8);
    bytes[3] = static_cast<std::uint8_t>(n);
    std::copy(frame.begin(), frame.end(), bytes.begin() + 4);
    // Writes until all bytes are out and throws on an error. The socket has to be in blocking
    // mode, or a full send buffer would count as an error.
    asio::write(s, asio::buffer(bytes));
}

// Server and clients share this one thread: the server moves only inside RunFrame, so every wait
// below has to keep running frames.
void BM_GlobalLineTo5000Connections(benchmark::State& state) {
    const int listeners = static_cast<int>(state.range(0));
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    // A process may raise its soft limit up to the hard one without special rights.
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    // Both ends of each connection live in this process, so each takes two descriptors; 100 more
    // are left for the rest. 5,000 listeners need 10,100.
    if (lim.rlim_cur < static_cast<rlim_t>(listeners) * 2 + 100) {
        state.SkipWithError("too few file descriptors for the connections");
        return;
    }
    Engine::ResetForTests();
    Time::UseRealClock();
    Halvex::RegisterHalvexComponents();
    Scene::LoadEmptyScene("bench");
    SceneObject& o = SceneObject::Create("chat");
    auto& t = o.AddComponent<Halvex::HalvexTransport>();
    // Port 0 lets the system pick a free one. The clients read t.port only after the two frames
    // below, when the server is listening.
    t.port = 0;
    t.address = "127.0.0.1";
    auto& server = o.AddComponent<Halvex::HalvexServer>(nlohmann::json{{"DontDestroy", false}});
    o.AddComponent<Halvex::ModuleManager>();
    auto& chat = o.AddComponent<Halvex::ChatServer>();
    chat.chatKey = kKey;
    // Set far above what 20 lines can use, so that the budget does not hold any of them back.
    chat.lineBudget = 1e9;
    FrameLoop::RunFrame();
    FrameLoop::RunFrame();

    // Plain sockets on one poller: the listeners only count bytes.
    asio::io_context io;
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> clients;
    asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), t.port);
    for (int i = 0; i < listeners; ++i) {
        clients.push_back(std::make_unique<asio::ip::tcp::socket>(io));
        clients.back()->connect(ep);
        if (i % 64 == 0) FrameLoop::RunFrame();  // keep the accept queue short
    }
    while (static_cast<int>(server.connections.size()) < listeners) FrameLoop::RunFrame();
    Halvex::RegisterCharacterMsg reg;
    // Only the first client registers, as the speaker; the others just connect and still have to
    // receive every line. The token lasts half an hour.
    reg.token = Halvex::MakeChatToken(kKey, {"Speaker", "", 1, NowUnix() + 1800});
    SendFramed(*clients[0], Halvex::WriteFrame(reg, 0));
    std::size_t setUpBytes = 4 + Halvex::WriteFrame(Halvex::CharacterSettedUp(), 0).size();
    std::vector<std::uint8_t> sink(64 * 1024);
    std::size_t drained = 0;
    // The reply to the registration is read off completely here. Bytes left over would be counted
    // towards the first line and end its wait too early.
    while (drained < setUpBytes) {
        FrameLoop::RunFrame();
        asio::error_code ec;
        // A blocking read would stop the thread that also has to run the server's frame, and the
        // reply would never come.
        clients[0]->non_blocking(true);
        std::size_t n = clients[0]->read_some(asio::buffer(sink), ec);
        if (!ec) drained += n;
    }
    for (auto& c : clients) c->non_blocking(true);

    Halvex::GlobalMessage expected;
    expected.characterName = "Speaker";
    expected.message = "selling a +7 sword, whisper me";
    // The clients compare sizes, not contents, so the expected message needs the same name and
    // text as the one the server sends out.
    const std::size_t lineBytes = 4 + Halvex::WriteFrame(expected, 0).size();
    double frameSeconds = 0;
    for (auto _ : state) {
        Halvex::PermittedGlobalMessage line;
        line.message = expected.message;
        // The permit covers the text, the speaker and the time, so each line gets a new one, made
        // after its message is set.
        line.permit = Halvex::MakeChatPermit(kKey, Halvex::PermitKind::Global, "Speaker", 1, line.message, NowUnix());
        // Blocking for the send only, as SendFramed needs; the reads below must not wait.
        clients[0]->non_blocking(false);
        SendFramed(*clients[0], Halvex::WriteFrame(line, 0));
        clients[0]->non_blocking(true);
        std::vector<std::size_t> got(clients.size());
        int done = 0;
        while (done < listeners) {
            auto f0 = std::chrono::steady_clock::now();
            FrameLoop::RunFrame();
            // Keeps the slowest single frame of all the iterations. The client reads are outside
            // it, though they do count in the benchmark's own time.
            frameSeconds =
                std::max(frameSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count());
            for (std::size_t i = 0; i < clients.size(); ++i) {
                // A client that has the whole line is skipped, so it adds to done just once. If a
                // line of 100 bytes comes as 60 and then 40, the second read completes it.
                if (got[i] >= lineBytes) continue;
                asio::error_code ec;
                std::size_t n = clients[i]->read_some(asio::buffer(sink), ec);
                if (!ec) got[i] += n;
                if (got[i] >= lineBytes) ++done;
            }
        }
    }
    state.counters["slowest_server_frame_ms"] = frameSeconds * 1000;
    clients.clear();
    Engine::ResetForTests();
}
BENCHMARK(BM_GlobalLineTo5000Connections)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TokenCheck(benchmark::State& state) {
    // A fixed time keeps the token valid through every iteration, whatever the clock says, so each
    // pass takes the same path.
    const std::int64_t now = 1'800'000'000;
    std::string token = Halvex::MakeChatToken(kKey, {"Ann", "Wolves", 2, now + 1800});
    for (auto _ : state) benchmark::DoNotOptimize(Halvex::VerifyChatToken(kKey, token, now));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TokenCheck);

}  // namespace

BENCHMARK_MAIN();
