/*
 * Exercises connecting, disconnecting and status against a fake server on the loopback interface.
 * Calls are started on the fixture's pool, so a test can hold one in its handshake while it issues
 * another. Results are checked both in the replies and in what the fake saw: how many connections
 * it greeted and which messages arrived. Failure cases compare the complete error text.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support.hpp"

namespace {

using namespace cf_test;
using testing_support::failure_of;

// The status when no client is held, compared as text so that key order counts too.
constexpr const char* kNoClient =
    R"({"connected":false,"server_version":null,"connection_time":null,"feeds":[],"tickers":[]})";

class ConnectTest : public Connector {};

TEST_F(ConnectTest, StatusWithoutClient) {
  EXPECT_EQ(status().dump(), kNoClient);
}

TEST_F(ConnectTest, ConnectAnswersTheStatusAndLaterCallsShareTheClient) {
  Json s = connect(7);
  EXPECT_EQ(
      s.dump(),
      R"({"connected":true,"server_version":151,"connection_time":"2026-12-21T09:30:00-05:00","feeds":[],"tickers":[]})");
  // another address while connected: answered with the held client, no new connection
  Json again = pool.run(chart_feed::ib_direct_connect(st, "localhost", 1, 99));
  EXPECT_EQ(again, s);
  // Port 1 and id 99 were never dialled: the fake has still greeted only the first connection.
  EXPECT_EQ(fake.greeted(), 1);
  EXPECT_EQ(status(), s);
}

TEST_F(ConnectTest, TwoConcurrentConnectsDialOnceAndShareOneStatus) {
  // The delay keeps the first connection in its handshake long enough for the second call to
  // overlap it.
  fake.set_handshake_delay(150ms);
  auto a = pool.start(chart_feed::ib_direct_connect(st, "127.0.0.1", fake.port(), 7));
  auto b = pool.start(chart_feed::ib_direct_connect(st, "127.0.0.1", fake.port(), 8));
  Json ra = a.get(), rb = b.get();
  EXPECT_EQ(ra, rb);
  EXPECT_TRUE(ra["connected"].get<bool>());
  // The calls offered different ids, 7 and 8, yet one connection served both.
  EXPECT_EQ(fake.greeted(), 1);
  EXPECT_EQ(fake.count(71), 1u);
}

TEST_F(ConnectTest, WhenTheFirstAttemptFailsTheWaitingCallDialsWithItsOwnId) {
  fake.set_handshake_delay(100ms);
  // Only the first connection is refused; the next one gets the normal handshake.
  fake.set_handshake_for(1, fakes::Handshake::RefuseClientId);
  auto a = pool.start(chart_feed::ib_direct_connect(st, "127.0.0.1", fake.port(), 7));
  // Waiting for the greeting makes sure that the call with id 7 is the one refused, and that the
  // call with id 8 starts while it is pending.
  ASSERT_TRUE(testing_support::eventually([&] { return fake.greeted() == 1; }));
  auto b = pool.start(chart_feed::ib_direct_connect(st, "127.0.0.1", fake.port(), 8));
  std::string addr = "127.0.0.1:" + std::to_string(fake.port());
  EXPECT_EQ(failure_of(a), "Could not connect to " + addr +
                               ": TWS error 326: Unable to connect as the client id is already in use. Retry with a "
                               "unique client id.");
  EXPECT_TRUE(b.get()["connected"].get<bool>());
  auto second = fake.wait_for(71, 1s, 1);
  ASSERT_TRUE(second);
  // The second message 71 carries 8, so the waiting call did not reuse the failed call's id.
  EXPECT_EQ(second->fields[2], "8");
}

TEST_F(ConnectTest, DisconnectDuringTheHandshakeDiscardsTheNewClient) {
  fake.set_handshake_delay(200ms);
  auto a = pool.start(chart_feed::ib_direct_connect(st, "127.0.0.1", fake.port(), 7));
  // The disconnect has to land inside the 200 ms handshake; sent earlier, it could find no attempt
  // under way.
  ASSERT_TRUE(testing_support::eventually([&] { return fake.greeted() == 1; }));
  pool.run(chart_feed::ib_direct_disconnect(st));
  EXPECT_EQ(failure_of(a), "Disconnected while connecting");
  // The late client must not be installed after the disconnect.
  EXPECT_EQ(status().dump(), kNoClient);
}

TEST_F(ConnectTest, HandshakeThatNeverFinishesTimesOutWithItsText) {
  fake.set_handshake(fakes::Handshake::Stall);
  auto a = pool.start(chart_feed::ib_direct_connect(st, "127.0.0.1", fake.port(), 7));
  EXPECT_EQ(failure_of(a), "Could not connect to 127.0.0.1:" + std::to_string(fake.port()) +
                               ": It answered, but the IB handshake did not finish within 30 seconds (timed out)");
  EXPECT_EQ(status().dump(), kNoClient);
}

TEST_F(ConnectTest, NothingListeningIsTheLibraryText) {
  // Creating a fake and destroying it yields a port that was just in use and now has no listener,
  // so the dial is refused.
  auto gone = std::make_unique<fakes::FakeTws>();
  auto port = gone->port();
  gone.reset();
  auto a = pool.start(chart_feed::ib_direct_connect(st, "127.0.0.1", port, 7));
  EXPECT_EQ(failure_of(a), "Could not connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused");
}

// A loopback listener whose accept queue is full drops further SYNs, so a dial neither opens nor
// fails: the probe's silence case without leaving the machine.
struct FullBacklog {
  int listener = -1;
  std::vector<int> fillers;
  std::uint16_t port = 0;
  FullBacklog() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // Zero-initialised, so the port is 0 and the kernel picks a free one at bind.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    // getsockname has written the chosen port into a, which the connects below reuse as their
    // target.
    port = ntohs(a.sin_port);
    // Four connections are more than a backlog of 0 admits, so the queue is full before the test
    // dials.
    for (int i = 0; i < 4; ++i) {
      // Non-blocking, because a connect that meets the full queue would otherwise hang the
      // constructor.
      int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers.push_back(s);
    }
    // Gives the kernel 50 ms to finish the connections that fit, so that the queue is full when
    // the constructor returns.
    usleep(50000);
  }
  ~FullBacklog() {
    for (int s : fillers) ::close(s);
    ::close(listener);
  }
};

TEST_F(ConnectTest, SilentHostTimesOutTheProbe) {
  FullBacklog silent;
  auto a = pool.start(chart_feed::ib_direct_connect(st, "127.0.0.1", silent.port, 7));
  EXPECT_EQ(failure_of(a), "Could not connect to 127.0.0.1:" + std::to_string(silent.port) +
                               ": No answer within 3 seconds (timed out)");
}

TEST_F(ConnectTest, DroppedClientStaysUntilTheNextConnectReplacesIt) {
  connect(7);
  fake.drop();
  // The loss is noticed asynchronously, so the status is polled until it turns.
  ASSERT_TRUE(testing_support::eventually([&] { return !status()["connected"].get<bool>(); }));
  Json dead = status();
  // The dropped client is still held: its server version remains readable although connected is
  // false.
  EXPECT_EQ(dead["server_version"], 151);
  EXPECT_TRUE(connect(9)["connected"].get<bool>());
  // Unlike a connect while connected, this one dials again, making two greetings.
  EXPECT_EQ(fake.greeted(), 2);
}

TEST_F(ConnectTest, StatusListsFeedsSortedAndConnectRepliesCarryNone) {
  connect();
  // Opened out of order, so the sorted list below cannot come from insertion order.
  for (const char* s : {"ES", "CL", "NQ"}) bars(s, "202512");
  EXPECT_EQ(status()["feeds"], Json::parse(R"(["CL:202512","ES:202512","NQ:202512"])"));
  // Three feeds are open at this point, yet the connect reply has an empty list.
  EXPECT_EQ(connect()["feeds"], Json::array());
}

}  // namespace
