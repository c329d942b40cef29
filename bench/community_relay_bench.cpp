// 500 players on one map server asking 100 times a second, half of them for a community push
// (the push id read from the web double, then the document posted to the push double) and
// half for a player report (posted to the web double, the fee taken on its answer). Each
// frame takes its two requests and polls the answers; reports the frame time as a share of the
// fixed time step beside the same frame without requests, and the answers that came back.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench/bench_players.h"
#include "entities/entity_settings.h"
#include "chat/community/community_push.h"
#include "chat/reports/player_reports.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/time.h"
#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "platform/sql/test_database.h"
#include "server/web_api/web_api.h"

namespace {

constexpr int kPlayers = 500;
constexpr int kRequestsPerSecond = 100;

void Relay(benchmark::State& state, bool asking) {
    Engine::ResetForTests();
    NetSide::serverActive = true;
    sql::TestDatabase db(sql::Dialect::SQLite);
    Database::Open(db.Open(), true);
    testhttp::TestHttpServer web, push;
    std::atomic<int> reports{0}, pushes{0};
    web.On("POST", "/zunchat/getOneSignalId.php", [](const testhttp::RecordedRequest& r) {
        return testhttp::CannedReply{200, "push-" + r.Field("username")};
    });
    web.On("POST", "/addPlayerReport.php", [&](const testhttp::RecordedRequest&) {
        ++reports;
        return testhttp::CannedReply{200, "ok"};
    });
    push.On("POST", "/api/v1/notifications", [&](const testhttp::RecordedRequest&) {
        ++pushes;
        return testhttp::CannedReply{200, "{}"};
    });
    WebRequests::ResetForTests();
    ServerWebApi::ResetForTests();
    CommunityPush::ResetForTests();
    PlayerReports::ResetForTests();
    ServerWebApi::Current() = ServerWebApi::Settings{web.Host(), "", web.CaFile()};
    CommunityPush::Settings& ps = CommunityPush::Current();
    ps.serverName = "Dizedaro";
    ps.pushHost = "https://" + push.Host();
    ps.restKey = "bench-rest-key";
    ps.appId = "bench-app";
    ps.caFile = push.CaFile();
    ps.loaded = true;

    std::vector<Player*> players;
    for (int i = 0; i < kPlayers; ++i) players.push_back(&SpawnBenchPlayer("talker" + std::to_string(i), 1000000000000));
    FrameLoop::Step(Time::fixedDeltaTime());

    // The requests of one fixed step: each player asks once every kPlayers / rate seconds.
    const double perFrame = kRequestsPerSecond * Time::fixedDeltaTime();
    double owed = 0, sum = 0, worst = 0;
    int64_t next = 0, sent = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (owed += asking ? perFrame : 0; owed >= 1; owed -= 1, ++next, ++sent) {
            Player& p = *players[static_cast<size_t>(next % kPlayers)];
            const std::string other = players[static_cast<size_t>((next + 1) % kPlayers)]->entityName();
            if (next % 2 == 0)
                CommunityPush::CmdCommunityPush(p, static_cast<int32_t>(CommunityPush::Kind::Direct),
                                                other + "#Dizedaro", "are you coming to the castle tonight?");
            else
                PlayerReports::CmdSendPlayerReport(p, true, other, "", "Dizedaro", "rizador", "120,0,80");
        }
        FrameLoop::Step(Time::fixedDeltaTime());
        const double share = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / Time::fixedDeltaTime();
        sum += share;
        worst = std::max(worst, share);
    }
    // The answers still on their way come in before the counts are read.
    for (int i = 0; i < 2000 && WebRequests::Instance().InFlight() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        FrameLoop::Step(Time::fixedDeltaTime());
    }
    state.SetItemsProcessed(sent);
    state.counters["frame_share_mean"] = state.iterations() ? sum / static_cast<double>(state.iterations()) : 0;
    state.counters["frame_share_worst"] = worst;
    state.counters["pushes_posted"] = pushes.load();
    state.counters["reports_posted"] = reports.load();
    WebRequests::ResetForTests();
    ServerWebApi::ResetForTests();
    CommunityPush::ResetForTests();
    PlayerReports::ResetForTests();
    Player::onlinePlayers().clear();
    Player::onlinePlayersList().clear();
    Engine::ResetForTests();
    NetSide::serverActive = false;
    Database::Reset();
}

void BM_CommunityRelay(benchmark::State& state) { Relay(state, true); }
// The same 500 players asking nothing: the frame the relay adds to.
void BM_CommunityRelayIdle(benchmark::State& state) { Relay(state, false); }
// Ten seconds of frames: 1,000 requests.
BENCHMARK(BM_CommunityRelay)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_CommunityRelayIdle)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
