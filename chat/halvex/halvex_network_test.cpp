/*
 * Runs a Halvex server and its clients over real local sockets in one process and checks how
 * messages, callback ids and timeouts behave. SetUp leaves a listening server on a freshly reset
 * engine; the tests add clients and drive both ends by stepping frames on a manual clock, so a 30
 * s timeout passes in a single step. Socket data still needs real time, so a test pumps until the
 * bytes have arrived before it moves the clock on.
 */
#include <gtest/gtest.h>

#include "chat/halvex/halvex_test_support.h"

using namespace Halvex;
using namespace halvex_test;

namespace {

class HalvexNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngine();
        Time::UseManualClock();
        server = &MakeServer();
        FrameLoop::Step(0.01);  // Start: listens
        ASSERT_TRUE(server->isConnected());
    }
    void TearDown() override { Engine::ResetForTests(); }

    // Waits for both ends, because the client can see the connection before the server has an
    // entry for it. Comparing with the earlier count makes this work for later clients too: with
    // one connection present, the wait ends at two.
    HalvexClient& Connect(const std::string& name = "client") {
        HalvexClient& c = MakeClient(PortOf(*server), name);
        std::size_t before = server->connections.size();
        EXPECT_TRUE(Pump([&] { return c.isConnected() && server->connections.size() > before; }));
        return c;
    }

    HalvexServer* server = nullptr;
};

TEST_F(HalvexNetwork, AnswerReachesTheCallbackNotTheHandler) {
    server->RegisterHandler<JoinGameMsg>([](HalvexNetworkMessage& m) {
        auto req = m.ReadMessage<JoinGameMsg>();
        ChangeServerMsg answer;
        answer.SceneName = req.UniqueID;
        m.Reply(answer);
    });
    HalvexClient& c = Connect();
    int handled = 0;
    // The answer's type has a handler on the client as well; it must stay at 0 because the pending
    // callback id takes precedence over the type.
    c.RegisterHandler<ChangeServerMsg>([&](HalvexNetworkMessage&) { ++handled; });
    std::string got;
    JoinGameMsg join;
    join.UniqueID = "abc";
    // A null message means the callback timed out. Storing a text for it ends the wait below in
    // both cases, and the comparison then tells them apart.
    c.Send(join, [&](HalvexNetworkMessage* m) { got = m ? m->ReadMessage<ChangeServerMsg>().SceneName : "timeout"; });
    ASSERT_TRUE(Pump([&] { return !got.empty(); }));
    EXPECT_EQ(got, "abc");
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(c.callbacks.empty());
}

TEST_F(HalvexNetwork, CallbacksTimeOutOnePerFrameAndLateAnswersGoToTheHandler) {
    std::vector<int> pending;  // callback ids the server holds back
    server->RegisterHandler<GameStatusMsg>([&](HalvexNetworkMessage& m) { pending.push_back(m.callbackId); });
    HalvexClient& c = Connect();
    int timeouts = 0, handled = 0;
    c.RegisterHandler<Message>([&](HalvexNetworkMessage&) { ++handled; });
    c.Send(GameStatusMsg(), [&](HalvexNetworkMessage* m) { timeouts += m ? 0 : 1; });
    c.Send(GameStatusMsg(), [&](HalvexNetworkMessage* m) { timeouts += m ? 0 : 1; });
    ASSERT_TRUE(Pump([&] { return pending.size() == 2; }));
    // Both callbacks are past their 30 s after this step, yet one frame expires only one of them;
    // the second needs the next frame.
    FrameLoop::Step(31);
    EXPECT_EQ(timeouts, 1);
    FrameLoop::Step(0.01);
    EXPECT_EQ(timeouts, 2);
    // The answer comes too late: no callback holds its id any more.
    auto& conn = *server->connections.begin()->second;
    // Written as a raw frame so that it can carry the expired id. The client has no callback for
    // it, so it lands in the handler for Message.
    conn.Send(WriteFrame(Message(), pending[0]));
    ASSERT_TRUE(Pump([&] { return handled == 1; }));
    EXPECT_EQ(timeouts, 2);
}

TEST_F(HalvexNetwork, SendWhileDisconnectedIsLostAndNeverCalledBack) {
    HalvexClient& c = MakeClient(1, "nowhere");
    // Must be set before the first frame, or the client would try to connect on its own.
    c.AutoStart = false;
    FrameLoop::Step(0.01);
    bool called = false;
    c.Send(GameStatusMsg(), [&](HalvexNetworkMessage*) { called = true; });
    // 40 s is well past the 30 s timeout, and the extra frame allows for expiry being spread over
    // frames. A callback that had been stored would have fired by now.
    FrameLoop::Step(40);
    FrameLoop::Step(0.01);
    EXPECT_FALSE(called);
    EXPECT_TRUE(c.callbacks.empty());
}

// A server waits for answers from the peer it asked; the same callback id from another peer is
// an ordinary message.
TEST_F(HalvexNetwork, ServerTakesAnAnswerOnlyFromThePeerItAsked) {
    // The order matters: a connects first because the first entry in the server's connections is
    // taken as a's id further down.
    HalvexClient& a = Connect("a");
    HalvexClient& b = Connect("b");
    int aAsked = 0;
    a.RegisterHandler<KillSpawnMsg>([&](HalvexNetworkMessage& m) { aAsked = m.callbackId; });
    int bFrames = 0, handled = 0;
    b.RegisterHandler<KillSpawnMsg>([&](HalvexNetworkMessage&) { ++bFrames; });
    server->RegisterHandler<Message>([&](HalvexNetworkMessage&) { ++handled; });
    int answered = 0;
    int aId = server->connections.begin()->first;
    ASSERT_TRUE(server->SendToClient(aId, KillSpawnMsg(), [&](HalvexNetworkMessage* m) { answered += m ? 1 : 0; }));
    ASSERT_TRUE(Pump([&] { return aAsked != 0; }));
    b.Send(WriteFrame(Message(), aAsked));  // a stranger guesses the number
    // The frame from b reached the ordinary handler, which shows it was processed and not merely
    // still under way when answered is checked. The callback stays open, so a's answer with the
    // same id can still complete it.
    ASSERT_TRUE(Pump([&] { return handled == 1; }));
    EXPECT_EQ(answered, 0);
    a.Send(WriteFrame(Message(), aAsked));
    ASSERT_TRUE(Pump([&] { return answered == 1; }));
}

TEST_F(HalvexNetwork, SendToAllCompletesWhenEveryoneAnsweredOrTimesOut) {
    HalvexClient& a = Connect("a");
    HalvexClient& b = Connect("b");
    for (HalvexClient* c : {&a, &b})
        c->RegisterHandler<GlobalMessage>([](HalvexNetworkMessage& m) { m.Reply(); });
    std::vector<CallbackStatus> done;
    int answers = 0;
    ASSERT_TRUE(server->SendToAll(GlobalMessage(), [&](HalvexNetworkMessage* m) { answers += m ? 1 : 0; },
                                  [&](CallbackStatus s) { done.push_back(s); }));
    ASSERT_TRUE(Pump([&] { return !done.empty(); }));
    EXPECT_EQ(answers, 2);
    // Comparing the whole list also proves that the completion callback ran once, not once per
    // client.
    EXPECT_EQ(done, std::vector<CallbackStatus>{CallbackStatus::Success});

    // Nobody answers this one: it ends with Timeout after 30 s.
    for (HalvexClient* c : {&a, &b}) c->RegisterHandler<GlobalMessage>([](HalvexNetworkMessage&) {});
    server->SendToAll(GlobalMessage(), [](HalvexNetworkMessage*) {}, [&](CallbackStatus s) { done.push_back(s); });
    // Delivers the request before the clock jumps, so the timeout comes from clients that stay
    // silent and not from undelivered frames.
    Settle();
    FrameLoop::Step(31);
    FrameLoop::Step(0.01);
    EXPECT_EQ(done.back(), CallbackStatus::Timeout);

    // Without callbacks: id 0 to everyone, no entry kept.
    std::vector<int> ids;
    for (HalvexClient* c : {&a, &b})
        c->RegisterHandler<GlobalMessage>([&](HalvexNetworkMessage& m) { ids.push_back(m.callbackId); });
    server->SendToAll(GlobalMessage());
    ASSERT_TRUE(Pump([&] { return ids.size() == 2; }));
    EXPECT_EQ(ids, (std::vector<int>{0, 0}));
    EXPECT_TRUE(server->sendToAllFinishedCallbacks.empty());
}

TEST_F(HalvexNetwork, MalformedBodyClosesTheConnectionAndNullBodiesNeverReachAHandler) {
    int handled = 0;
    server->RegisterHandler<PrivateMessage>([&](HalvexNetworkMessage& m) {
        // The read comes before the count, so handled only grows for a message that was read to
        // its end.
        m.ReadMessage<PrivateMessage>();
        ++handled;
    });
    HalvexClient& c = Connect();
    auto frame = WriteFrame(PrivateMessage(), 0);
    frame[6] = 0;  // presence byte: a null message
    // Keeps bytes 0 to 6, so the frame ends right after the presence byte and has no body.
    frame.resize(7);
    c.Send(frame);
    ASSERT_TRUE(Pump([&] { return server->connections.empty(); }));
    EXPECT_EQ(handled, 0);
}

TEST_F(HalvexNetwork, ReplacingAHandlerIsLoggedAndClientReconnectsEveryFiveSeconds) {
    LogCapture log;
    server->RegisterHandler<GameStatusMsg>([](HalvexNetworkMessage&) {});
    server->RegisterHandler<GameStatusMsg>([](HalvexNetworkMessage&) {});
    EXPECT_TRUE(log.Contains("NetworkConnection.RegisterHandler replacing " +
                             std::to_string(IdOf<GameStatusMsg>())));

    HalvexClient& c = Connect();
    std::uint16_t port = PortOf(*server);
    server->StopHalvex();
    ASSERT_TRUE(Pump([&] { return !c.isConnected(); }));
    // The client keeps the port it was created with, so the restarted server has to listen on that
    // same one to be found again.
    server->GetTransport()->port = port;
    server->StartHalvex();
    FrameLoop::Step(5.5);  // the next try of the 5 s rhythm
    ASSERT_TRUE(Pump([&] { return c.isConnected(); }));
}

}  // namespace
