/*
 * Drives the TWS client against a fake server on loopback. Each test connects, makes requests on
 * the pool, reads what the fake received and sends answers by request id. The cases follow a
 * request through its life: routing of answers, cancelling when its handle is dropped, merging of
 * bar updates, overflow of its inbox and loss of the connection. Numbers given to the fake's
 * wait_for and count are message ids.
 */
#include <gtest/gtest.h>

#include "async_test.hpp"
#include "fake_tws.hpp"
#include "tws/client.hpp"
#include "tws/wire.hpp"

namespace {

using testing_support::Pool;
namespace asio = boost::asio;

class ClientTest : public testing::Test {
 protected:
  // Blocks until the handshake is over, and throws tws::Error when TWS refuses it.
  std::shared_ptr<tws::Client> connect(int client_id = 7) {
    return pool.run(tws::Client::connect("127.0.0.1:" + std::to_string(fake.port()), client_id));
  }
  static tws::HistoryRequest history(std::string symbol, bool keep_up = false) {
    tws::HistoryRequest r;
    r.contract = tws::FuturesBuilder(std::move(symbol)).exchange("CME").contract_month(2026, 12).build();
    r.duration = "1 D";
    r.bar_size = "1 min";
    r.keep_up_to_date = keep_up;
    return r;
  }
  // The pool is destroyed before the fake, so nothing on it outlives the server it talks to.
  fakes::FakeTws fake;
  Pool pool;
};

TEST_F(ClientTest, HandshakeReportsVersionTimeAndStartsTheApiWithTheClientId) {
  auto c = connect(7);
  EXPECT_TRUE(c->is_connected());
  EXPECT_EQ(c->server_version(), 151);
  EXPECT_EQ(c->connection_time(), "2026-12-21T09:30:00-05:00");
  auto start = fake.wait_for(71);
  ASSERT_TRUE(start);
  // The third field is the client id given to connect.
  EXPECT_EQ(start->fields, (std::vector<std::string>{"71", "2", "7", ""}));
}

TEST_F(ClientTest, RefusedClientIdFailsWithTwsText) {
  fake.set_handshake(fakes::Handshake::RefuseClientId);
  // The text matters as well as the type, so the exception is caught by hand.
  try {
    connect(7);
    FAIL() << "connected";
  } catch (const tws::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "TWS error 326: Unable to connect as the client id is already in use. Retry with a unique client id.");
  }
}

TEST_F(ClientTest, NothingListeningFailsWithTheSystemText) {
  // A server that is started and closed again yields a port number where nothing listens.
  auto other = std::make_unique<fakes::FakeTws>();
  std::string addr = "127.0.0.1:" + std::to_string(other->port());
  other.reset();  // the port is free now
  auto f = pool.start(tws::Client::connect(addr, 1));
  EXPECT_EQ(testing_support::failure_of(f), "Connection refused");
}

TEST_F(ClientTest, AnswersAreRoutedByRequestIdAndErrorsEndOnlyTheirRequest) {
  auto c = connect();
  auto a = pool.start(c->historical_bars(history("ES")));
  auto b = pool.start(c->historical_bars(history("NQ")));
  // Both requests start on a pool with no order between them, so they are picked by arrival, 0 and
  // 1.
  auto ra = fake.wait_for(20, std::chrono::seconds(5), 0), rb = fake.wait_for(20, std::chrono::seconds(5), 1);
  ASSERT_TRUE(ra && rb);
  // whichever arrived second is answered first
  fake.send_history(fakes::req_id_of(*rb), {{"1766000000", 1, 2, 0.5, 1.5, 10}});
  fake.send_error(fakes::req_id_of(*ra), 162,
                  "Historical Market Data Service error message:HMDS query returned no data");
  // The symbol in the first request tells which future it belongs to. The error went to that one
  // and the bars to the other.
  std::string first_symbol = ra->fields[fakes::kHistSymbol];
  auto& ok = first_symbol == "ES" ? b : a;
  auto& failed = first_symbol == "ES" ? a : b;
  ASSERT_EQ(ok.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto bars = ok.get();
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].close, 1.5);
  EXPECT_EQ(testing_support::failure_of(failed),
            "TWS error 162: Historical Market Data Service error message:HMDS query returned no data");
  EXPECT_TRUE(c->is_connected());
}

TEST_F(ClientTest, DroppingALiveRequestCancelsItWithTws) {
  auto c = connect();
  // The handles are taken directly, without waiting for data: a live request exists as long as its
  // handle does.
  auto hist = c->historical_data(history("ES", true));
  auto mkt = c->market_data(history("ES").contract, "", false, false);
  // The ids are read first, because the handles are gone when the cancels arrive.
  int hid = hist->id(), mid = mkt->id();
  hist.reset();
  mkt.reset();
  auto ch = fake.wait_for(25), cm = fake.wait_for(2);
  ASSERT_TRUE(ch && cm);
  EXPECT_EQ(fakes::req_id_of(*ch), hid);
  EXPECT_EQ(fakes::req_id_of(*cm), mid);
}

TEST_F(ClientTest, FinishedRequestIsNotCancelled) {
  auto c = connect();
  auto f = pool.start(c->head_timestamp(history("ES").contract, "TRADES", false));
  auto req = fake.wait_for(87);
  ASSERT_TRUE(req);
  fake.send_head_timestamp(fakes::req_id_of(*req), "1420156800");
  EXPECT_EQ(f.get(), 1420156800);
  auto d = pool.start(c->contract_details(history("ES").contract));
  auto dreq = fake.wait_for(9);
  ASSERT_TRUE(dreq);
  fake.send_contract_details(fakes::req_id_of(*dreq), "ES", "202612", "ESZ6");
  fake.send_contract_details_end(fakes::req_id_of(*dreq));
  auto details = d.get();
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].contract.local_symbol, "ESZ6");
  // A wrong cancel would be sent a little later, so it gets 50 ms to arrive before the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fake.count(90), 0u);
}

// Updates of a streaming request wait one per bar, the newest of each: a flood that the task
// takes only afterwards loses no bar (the old inbox of single updates overflowed and dropped).
TEST_F(ClientTest, BarUpdatesCoalescePerBarAndNoneIsLost) {
  auto c = connect();
  auto sub = c->historical_data(history("ES", true));
  // Update i belongs to minute i / 3, and its value rises by 0.25 within the minute. Update 7 is
  // minute 2, second step: 2.25.
  constexpr std::size_t kMinutes = 100'000, kPerMinute = 3;
  fake.send_updates(sub->id(), kMinutes * kPerMinute, [](std::size_t i) {
    double v = double(i / kPerMinute) + 0.25 * double(i % kPerMinute);
    return fakes::FakeBar{std::to_string(1766000000 + 60 * (i / kPerMinute)), v, v, v, v, double(i)};
  });
  fake.send_history(sub->id(), {});        // after the flood: its end marks that all has been read
  // -1 cannot be a close here, so a minute that was lost keeps it and fails the check.
  std::vector<double> last(kMinutes, -1);  // per minute, the newest close taken
  std::size_t out_of_range = 0;
  auto drained = pool.run(
      [&]() -> asio::awaitable<std::size_t> {
        std::size_t items = 0;
        for (;;) {
          tws::Item item = co_await sub->next();
          ++items;
          if (auto* ups = std::get_if<tws::BarUpdates>(&item))
            for (const auto& b : ups->bars) {
              auto m = static_cast<std::size_t>((b.time.seconds - 1766000000) / 60);
              if (m < kMinutes)
                last[m] = b.close;
              else
                ++out_of_range;
            }
          if (std::holds_alternative<tws::HistoryEnd>(item) || std::holds_alternative<tws::Failure>(item)) break;
        }
        co_return items;
      }(),
      std::chrono::seconds(30));
  // At most one item per update and two more for the ends; merging usually gives far fewer.
  EXPECT_LE(drained, 2u + kMinutes * kPerMinute);
  EXPECT_EQ(out_of_range, 0u);
  // The newest of three updates has step 2, so minute 10 must close at 10.5.
  for (std::size_t m = 0; m < kMinutes; ++m)
    ASSERT_EQ(last[m], double(m) + 0.25 * (kPerMinute - 1)) << "minute " << m;  // the minute's last update
}

// Items that cannot be merged (ticks without a tap) fill the inbox: the request then ends with a
// clear failure, its place at TWS is cancelled, and the rest of the connection goes on.
TEST_F(ClientTest, AFullInboxEndsItsRequestWithAFailure) {
  auto c = connect();
  auto mkt = c->market_data(history("ES").contract, "", false, false);
  auto head = pool.start(c->head_timestamp(history("ES").contract, "TRADES", false));
  auto hreq = fake.wait_for(87);
  ASSERT_TRUE(hreq);
  std::string ticks;
  // 70,000 ticks are more than the inbox takes, and nothing reads them until all have arrived.
  for (int i = 0; i < 70'000; ++i) ticks += tws::Writer().add(2).add(6).add(mkt->id()).add(5).add(1 + i % 7).finish();
  fake.send_raw(ticks);
  fake.send_head_timestamp(fakes::req_id_of(*hreq), "1420156800");  // read after every tick
  // The answer to the other request comes behind the flood on the same connection, so its arrival
  // shows that the full inbox did not block reading.
  ASSERT_EQ(head.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(head.get(), 1420156800);
  auto [sizes, failure] = pool.run(
      [&]() -> asio::awaitable<std::pair<std::size_t, std::string>> {
        std::size_t n = 0;
        for (;;) {
          tws::Item item = co_await mkt->next();
          if (auto* f = std::get_if<tws::Failure>(&item)) co_return std::pair{n, f->text};
          n += std::holds_alternative<tws::SizeTick>(item);
        }
      }(),
      std::chrono::seconds(20));
  // 65,535 ticks come out before the failure, which makes 65,536 items in all. The ticks taken in
  // before the overflow are still delivered.
  EXPECT_EQ(sizes, (1u << 16) - 1);
  EXPECT_EQ(failure, std::string(tws::kOverflowText));
  int id = mkt->id();
  // The failure was local and TWS would go on sending, so dropping the handle still has to cancel,
  // unlike for a finished request.
  mkt.reset();
  auto cancel = fake.wait_for(2);
  ASSERT_TRUE(cancel);
  EXPECT_EQ(fakes::req_id_of(*cancel), id);
  EXPECT_TRUE(c->is_connected());
}

TEST_F(ClientTest, ADroppedConnectionEndsPendingRequestsAndReportsDisconnected) {
  auto c = connect();
  auto f = pool.start(c->historical_bars(history("ES")));
  ASSERT_TRUE(fake.wait_for(20));
  fake.drop();
  EXPECT_EQ(testing_support::failure_of(f), std::string(tws::kConnectionLost));
  // The pending request may fail a moment before the client reports itself disconnected, so this
  // is polled.
  EXPECT_TRUE(testing_support::eventually([&] { return !c->is_connected(); }));
  // A new request on a lost connection throws at the call itself, with no item to wait for.
  EXPECT_THROW(c->historical_data(history("ES")), tws::Error);
}

}  // namespace
