/*
 * Drives the bar and tick streams through the real commands against a fake TWS and checks the
 * replies, the events sent to the app and the messages TWS receives. A bars call both starts a
 * feed and reads its cache, so tests poll it until the state they want appears; ticks arrive only
 * as events. Streams are keyed by trimmed, upper-case symbol and month and held by named owners,
 * so the tests follow those keys through errors, releases, dropped connections and reconnects.
 * Variants of the fixture change the time limits to reach the timeouts quickly, and the last test
 * enters through the dispatcher's adapters.
 */
#include "support.hpp"

namespace {

using namespace cf_test;
using testing_support::eventually;
using testing_support::failure_of;

class FeedsTest : public Connector {
 protected:
  void SetUp() override { connect(); }
  // The nth historical-data request the fake has seen.
  fakes::Received history_request(std::size_t nth = 0) {
    // nth counts from 0. A missing request throws because ASSERT macros cannot be used in a
    // function that returns a value.
    auto r = fake.wait_for(20, 5s, nth);
    if (!r) throw std::runtime_error("no history request");
    return *r;
  }
  // Not a plain read: the first call creates the feed, and a call on a failed feed past its
  // restart age starts it again.
  Json poll(std::int64_t since = 0) { return bars("ES", "202512", 0, since); }
  bool status_is(const char* s) {
    // Since each try is a poll, waiting for "error" must catch it before the restart age passes.
    return eventually([&] { return poll()["status"] == s; });
  }
};

constexpr const char* kNotConnectedBars =
    R"({"contract":"ES:202512","status":"error","error":"Not connected to IB Gateway. Connect first, then try again.","count":0,"bars":[]})";

TEST_F(FeedsTest, StreamScriptHistoryThenUpdatesInPlaceAndAppended) {
  Json first = bars(" es ", " 202512 ", 0, 0, "cme");
  // The reply does not wait for TWS: it comes back at once, empty and "loading", under the
  // normalized key.
  EXPECT_EQ(first.dump(), R"({"contract":"ES:202512","status":"loading","count":0,"bars":[]})");
  auto req = history_request();
  EXPECT_EQ(req.fields[fakes::kHistSymbol], "ES");
  EXPECT_EQ(req.fields[fakes::kHistExchange], "CME");
  EXPECT_EQ(req.fields[fakes::kHistMonth], "202512");
  EXPECT_EQ(req.fields[fakes::kHistEnd], "");
  // The call passed 0 days, which stands for the default of 5.
  EXPECT_EQ(req.fields[fakes::kHistDuration], "5 D");
  EXPECT_EQ(req.fields[fakes::kHistBarSize], "1 min");
  EXPECT_EQ(req.fields[fakes::kHistWhat], "TRADES");
  EXPECT_EQ(req.fields[fakes::kHistRth], "0");
  // Keeps the request open after the history, which is what makes later updates arrive under the
  // same id.
  EXPECT_EQ(req.fields[fakes::kHistKeepUp], "1");
  int id = fakes::req_id_of(req);

  fake.send_history(id, {{"1766000000", 1, 2, 0.5, 1.5, 10},
                         {"1766000060", 1.5, 2, 1, 1.75, 20},
                         {"20261218", 9, 9, 9, 9, 9}});  // a date alone is not stored
  ASSERT_TRUE(status_is("live"));
  EXPECT_EQ(poll()["count"], 2);
  // History fills the cache silently; only updates are sent out as events.
  EXPECT_TRUE(app.events("bx-bar").empty());

  fake.send_update(id, {"1766000060", 1.5, 2.5, 1, 2.25, 30});  // the forming minute again
  auto ev = app.wait_events("bx-bar", 1);
  ASSERT_EQ(ev.size(), 1u);
  // TWS gives seconds and the app gets milliseconds: 1766000060 becomes 1766000060000.
  EXPECT_EQ(
      ev[0].dump(),
      R"({"contract":"ES:202512","bar":{"time":1766000060000,"open":1.5,"high":2.5,"low":1.0,"close":2.25,"volume":30.0}})");
  fake.send_update(id, {"1766000120", 2.25, 2.5, 2, 2.5, 5});  // a new minute
  ASSERT_EQ(app.wait_events("bx-bar", 2).size(), 2u);

  Json all = poll();
  EXPECT_EQ(all["count"], 3);
  EXPECT_EQ(all["bars"][1]["close"], 2.25);  // replaced where it was
  // The limit is inclusive. The cache holds three minutes and count reports all of them, while
  // bars carries only the two from 1766000060000 on.
  Json tail = poll(1766000060000);
  EXPECT_EQ(tail["count"], 3);
  ASSERT_EQ(tail["bars"].size(), 2u);
  EXPECT_EQ(tail["bars"][0]["time"], 1766000060000);
}

struct DaysCase {
  std::int64_t days;
  const char* duration;
};
class FeedDays : public FeedsTest, public testing::WithParamInterface<DaysCase> {};
TEST_P(FeedDays, DaysAreDefaultedAndClamped) {
  bars("ES", "202512", GetParam().days);
  EXPECT_EQ(history_request().fields[fakes::kHistDuration], GetParam().duration);
}
// Zero selects the default, and anything else is clamped to 1 through 30: -3 gives 1, 45 gives 30,
// and 12 passes unchanged.
INSTANTIATE_TEST_SUITE_P(Table, FeedDays,
                         testing::Values(DaysCase{0, "5 D"}, DaysCase{-3, "1 D"}, DaysCase{45, "30 D"},
                                         DaysCase{12, "12 D"}),
                         [](const auto& info) { return "days" + std::to_string(info.index); });

TEST_F(FeedsTest, ErrorKeepsCachedBarsUntilTheRestartAge) {
  poll();
  int id = fakes::req_id_of(history_request());
  fake.send_history(id, {{"1766000000", 1, 2, 0.5, 1.5, 10}});
  ASSERT_TRUE(status_is("live"));
  fake.send_error(id, 162, "Historical Market Data Service error message:API historical data query cancelled: 1");
  ASSERT_TRUE(status_is("error"));
  Json failed = poll();
  EXPECT_EQ(failed["error"],
            "TWS error 162: Historical Market Data Service error message:API historical data query cancelled: 1");
  EXPECT_EQ(failed["count"], 1);
  // restart once the feed is older than the restart age (300 ms here)
  ASSERT_TRUE(eventually([&] { return poll()["status"] == "loading"; }));
  // A restart empties the cache, so the bar that survived the error is gone until new history
  // arrives.
  EXPECT_EQ(poll()["count"], 0);
  // The result is not needed; the call throws unless a second request really went out.
  history_request(1);
}

TEST_F(FeedsTest, ClosedConnectionEndsTheStream) {
  poll();
  // Waits until the request has reached TWS, so the drop hits a running stream and not one still
  // starting.
  history_request();
  fake.drop();
  ASSERT_TRUE(status_is("error"));
  EXPECT_EQ(poll()["error"], "Bar stream closed.");
}

TEST_F(FeedsTest, InvalidMonthCreatesNoFeed) {
  EXPECT_EQ(
      bars("ES", "2025x").dump(),
      R"({"contract":"ES:2025x","status":"error","error":"Invalid contract month '2025x': expected YYYYMM, e.g. 202609.","count":0,"bars":[]})");
  // The month is checked before anything is stored. The error comes back inside the reply, whereas
  // the tick command fails for a bad month.
  EXPECT_EQ(status()["feeds"], Json::array());
}

TEST_F(FeedsTest, ReleaseEndsBothStreamsAndTwsSeesTheCancels) {
  poll();
  int hid = fakes::req_id_of(history_request());
  pool.run(chart_feed::ib_ticks(&app, st, "ES", "CME", "202512"));
  auto mreq = fake.wait_for(1);
  ASSERT_TRUE(mreq);
  // No owner was named when the streams were opened or here, so both sides use the same default
  // hold. One call must end the bars and the ticks.
  pool.run(chart_feed::ib_release(st, " es ", "202512"));
  auto c25 = fake.wait_for(25), c2 = fake.wait_for(2);
  ASSERT_TRUE(c25 && c2);
  EXPECT_EQ(fakes::req_id_of(*c25), hid);
  EXPECT_EQ(fakes::req_id_of(*c2), fakes::req_id_of(*mreq));
  EXPECT_EQ(status()["feeds"], Json::array());
  EXPECT_EQ(status()["tickers"], Json::array());
  // Releasing a contract that nobody holds is no error.
  EXPECT_EQ(pool.run(chart_feed::ib_release(st, "NQ", "202512")), nullptr);
}

// Two windows on one contract: each release ends only its own hold, and the streams end (with
// TWS told) when the last holder lets go, by release or by its window going.
TEST_F(FeedsTest, StreamsStayUntilTheirLastOwnerLetsGo) {
  auto open = [&](const std::string& owner) {
    pool.run(chart_feed::ib_bars(&app, st, "ES", "CME", "202512", 0, 0, owner));
    pool.run(chart_feed::ib_ticks(&app, st, "ES", "CME", "202512", owner));
  };
  auto release = [&](const std::string& owner) { pool.run(chart_feed::ib_release(st, "ES", "202512", owner)); };
  const Json es = Json::parse(R"(["ES:202512"])");
  open("main");
  open("chart-2");
  // Both windows share one request, so its id is the one the final cancel must carry.
  int hid = fakes::req_id_of(history_request());
  auto mreq = fake.wait_for(1);
  ASSERT_TRUE(mreq);
  release("chart-2");
  release("chart-2");  // twice: a window never ends another's hold
  release("chart-9");  // a window that never held it
  EXPECT_EQ(status()["feeds"], es);
  EXPECT_EQ(status()["tickers"], es);
  fake.send_tick_price(fakes::req_id_of(*mreq), 4, 5001.25, 1);
  EXPECT_EQ(app.wait_events("bx-tick", 1).size(), 1u);  // the first window still gets its trades
  // Both counts are unsigned, so a zero sum means that neither kind of cancel was sent while
  // "main" still held the contract.
  EXPECT_EQ(fake.count(25) + fake.count(2), 0u);
  release("main");
  auto c25 = fake.wait_for(25), c2 = fake.wait_for(2);
  ASSERT_TRUE(c25 && c2);
  EXPECT_EQ(fakes::req_id_of(*c25), hid);
  EXPECT_EQ(status()["feeds"], Json::array());
  EXPECT_EQ(status()["tickers"], Json::array());

  // A window that goes without releasing lets go of everything it held.
  open("main");
  // Held by "main" alone, so it must vanish with that window, while ES stays because "chart-2"
  // holds it too.
  pool.run(chart_feed::ib_bars(&app, st, "NQ", "CME", "202512", 0, 0, "main"));
  open("chart-2");
  pool.run(chart_feed::ib_release_owner(st, "main"));
  EXPECT_EQ(status()["feeds"], es);
  EXPECT_EQ(status()["tickers"], es);
  pool.run(chart_feed::ib_release_owner(st, "chart-2"));
  EXPECT_EQ(status()["feeds"], Json::array());
  EXPECT_EQ(status()["tickers"], Json::array());
}

// The gateway drops and comes back: the reconnect starts the held tick streams again on the
// new connection, and trades reach the windows without any window asking.
TEST_F(FeedsTest, ReconnectStartsTheHeldTickStreamsAgain) {
  pool.run(chart_feed::ib_ticks(&app, st, "ES", "CME", "202512", "main"));
  auto first = fake.wait_for(1);
  ASSERT_TRUE(first);
  fake.drop();
  // The loss must be noticed before connecting again, or connect() could find the old connection
  // still marked as up.
  ASSERT_TRUE(eventually([&] { return !status()["connected"].get<bool>(); }));
  connect();
  // Index 1 is the second tick request. This test sends none itself after the drop, so it can come
  // only from the reconnect.
  auto again = fake.wait_for(1, 5s, 1);
  ASSERT_TRUE(again);
  EXPECT_GT(again->connection, first->connection);
  EXPECT_EQ(again->fields.size(), first->fields.size());  // the same contract asked again
  fake.send_tick_price(fakes::req_id_of(*again), 4, 5002.5, 3);
  auto ev = app.wait_events("bx-tick", 1);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["price"], 5002.5);
  EXPECT_EQ(status()["tickers"], Json::parse(R"(["ES:202512"])"));
  // A released contract is not started again.
  pool.run(chart_feed::ib_release(st, "ES", "202512", "main"));
  fake.drop();
  ASSERT_TRUE(eventually([&] { return !status()["connected"].get<bool>(); }));
  connect();
  // A request that must not come cannot be waited for, so the test allows a fixed time for it to
  // show up.
  std::this_thread::sleep_for(100ms);
  // The first subscription and the one restart; the released contract added none.
  EXPECT_EQ(fake.count(1), 2u);
}

TEST_F(FeedsTest, TwoTickCallsStartOneStreamAndEchoesAreDropped) {
  // Both calls are started before either result is taken, so they can overlap. Their differently
  // spaced arguments must still meet on one key.
  auto a = pool.start(chart_feed::ib_ticks(&app, st, "ES", "CME", "202512"));
  auto b = pool.start(chart_feed::ib_ticks(&app, st, " es", "CME", "202512 "));
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(b.get(), nullptr);
  auto req = fake.wait_for(1);
  ASSERT_TRUE(req);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fake.count(1), 1u);
  EXPECT_EQ(req->fields[16], "");   // no generic ticks
  EXPECT_EQ(req->fields[17], "0");  // no snapshot
  int id = fakes::req_id_of(*req);
  // Three messages give two events. The size of 2 repeats the trade just sent and is dropped,
  // while the size of 1 under type 71 is a new trade at the last known price, marked as delayed.
  fake.send_tick_price(id, 4, 5001.25, 2);  // TWS follows a trade with its size alone
  fake.send_tick_size(id, 5, 2);
  fake.send_tick_size(id, 71, 1);
  auto ev = app.wait_events("bx-tick", 2);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].dump(), R"({"contract":"ES:202512","price":5001.25,"size":2.0,"at":1766000000000,"delayed":false})");
  EXPECT_EQ(ev[1].dump(), R"({"contract":"ES:202512","price":5001.25,"size":1.0,"at":1766000000000,"delayed":true})");
  EXPECT_EQ(status()["tickers"], Json::parse(R"(["ES:202512"])"));
}

TEST_F(FeedsTest, TickStreamThatEndsFreesItsKey) {
  pool.run(chart_feed::ib_ticks(&app, st, "ES", "CME", "202512"));
  auto req = fake.wait_for(1);
  ASSERT_TRUE(req);
  fake.send_error(fakes::req_id_of(*req), 200, "No security definition has been found for the request");
  ASSERT_TRUE(eventually([&] { return status()["tickers"].empty(); }));
  // Asks for the same contract again. Had the ended stream kept its key, this call would count as
  // already running and send nothing.
  pool.run(chart_feed::ib_ticks(&app, st, "ES", "CME", "202512"));
  EXPECT_TRUE(fake.wait_for(1, 5s, 1));
}

TEST_F(FeedsTest, TickFailures) {
  // start keeps the failure in the returned future, where failure_of can read its text.
  auto bad = pool.start(chart_feed::ib_ticks(&app, st, "ES", "CME", "202613"));
  EXPECT_EQ(failure_of(bad), "Invalid contract month '202613': month must be 01-12.");
  pool.run(chart_feed::ib_direct_disconnect(st));
  auto off = pool.start(chart_feed::ib_ticks(&app, st, "ES", "CME", "202612"));
  EXPECT_EQ(failure_of(off), std::string(chart_feed::kNotConnected));
}

TEST_F(FeedsTest, AfterDisconnectBarsAnswerNotConnectedThenANewFeed) {
  poll();
  history_request();
  pool.run(chart_feed::ib_direct_disconnect(st));
  // The disconnect removed the feed, and this poll creates no new one while the client is gone.
  EXPECT_EQ(poll().dump(), kNotConnectedBars);
  EXPECT_TRUE(fake.wait_for(25));  // the aborted feed cancelled its request
  connect();
  EXPECT_EQ(poll()["status"], "loading");
  history_request(1);
}

// Fast timings with the given waits for a feed's first answer and for each later one.
chart_feed::Timing waits(std::chrono::milliseconds first_item, std::chrono::milliseconds quiet) {
  auto t = fast_timing();
  t.first_item = first_item;
  t.quiet = quiet;
  // Long enough that a failed feed is still in "error" when the test reads its text and count;
  // with a short age the polling itself would restart it.
  t.restart_after = 5000ms;
  return t;
}

class SilentFeeds : public Connector {
 protected:
  SilentFeeds() : Connector(waits(150ms, 150ms)) {}
};

TEST_F(SilentFeeds, NoHistoryAndQuietStreamHaveTheirTexts) {
  connect();
  bars("ES", "202512");
  ASSERT_TRUE(eventually([&] { return bars("ES", "202512")["status"] == "error"; }));
  // The text is fixed and does not follow the limit, which is 150 ms here.
  EXPECT_EQ(bars("ES", "202512")["error"], "IB did not answer the history request in 10 minutes; asking again.");

  bars("NQ", "202512");
  // Index 1, because the ES request above was the first.
  auto req = fake.wait_for(20, 5s, 1);
  ASSERT_TRUE(req);
  // This answer ends the first wait and starts the quiet limit. Nothing follows, so the feed fails
  // after another 150 ms but keeps its one bar.
  fake.send_history(fakes::req_id_of(*req), {{"1766000000", 1, 2, 0.5, 1.5, 10}});
  ASSERT_TRUE(eventually([&] { return bars("NQ", "202512")["status"] == "error"; }));
  Json quiet = bars("NQ", "202512");
  EXPECT_EQ(quiet["error"], "Bar stream went quiet; resubscribing.");
  EXPECT_EQ(quiet["count"], 1);
}

// A notice TWS sends under the request's id (a data farm's status) is no answer to it: the feed
// still waits the long first-answer time for its history.
class NoticeFeeds : public Connector {
 protected:
  // The two limits are far apart so that the test can tell which of them is running.
  NoticeFeeds() : Connector(waits(3000ms, 150ms)) {}
};

TEST_F(NoticeFeeds, ANoticeBeforeTheHistoryIsNotItsFirstAnswer) {
  connect();
  bars("ES", "202512");
  auto req = fake.wait_for(20, 5s);
  ASSERT_TRUE(req);
  fake.send_error(fakes::req_id_of(*req), 2106, "HMDS data farm connection is OK:ushmds");
  // Four times the quiet limit but well inside the first-answer limit of 3000 ms. Had the notice
  // counted as an answer, the feed would have failed by now.
  std::this_thread::sleep_for(600ms);
  Json waiting = bars("ES", "202512");
  EXPECT_EQ(waiting["status"], "loading") << waiting.dump();
  fake.send_history(fakes::req_id_of(*req), {{"1766000000", 1, 2, 0.5, 1.5, 10}});
  ASSERT_TRUE(eventually([&] { return bars("ES", "202512")["count"] == 1; }));
}

TEST(FeedsNoClient, BarsWithoutClientCreateNothing) {
  testing_support::Pool pool;
  testing_support::EventApp app;
  // A null client, unlike a disconnected one, has never existed; bars must give the same reply in
  // both cases.
  chart_feed::ChartFeedState st(fast_timing(), nullptr, pool.executor());
  EXPECT_EQ(pool.run(chart_feed::ib_bars(&app, st, "ES", "CME", "202512", 0, 0)).dump(), kNotConnectedBars);
  EXPECT_EQ(pool.run(chart_feed::ib_direct_status(st))["feeds"], Json::array());
}

}  // namespace

// The state as start-up makes it (real time limits, locks on the system executor), reached
// through the dispatcher's adapters by key.
TEST(StartupState, AdaptersReadTheirKeysAndContendedLocksWake) {
  testing_support::Pool pool;
  testing_support::EventApp app;
  fakes::FakeTws fake;
  // Holds the first connect in its handshake, so the second call arrives while the lock is taken
  // and has to be woken later.
  fake.set_handshake_delay(100ms);
  app.states().manage(std::make_shared<chart_feed::ChartFeedState>());
  Json args = {{"host", "127.0.0.1"}, {"port", fake.port()}, {"clientId", 5}};
  auto a = pool.start(chart_feed::cmd_ib_direct_connect(app, args, "main"));
  auto b = pool.start(chart_feed::cmd_ib_direct_connect(app, args, "grid-1"));
  EXPECT_EQ(a.get(), b.get());
  // The second caller got the first one's connection: equal replies and a single greeting.
  EXPECT_EQ(fake.greeted(), 1);
  Json bars_args = {{"symbol", "es"}, {"exchange", "cme"}, {"contractMonth", "202612"}, {"days", 2}, {"sinceMs", 0}};
  EXPECT_EQ(pool.run(chart_feed::cmd_ib_bars(app, bars_args, "main"))["status"], "loading");
  auto req = fake.wait_for(20);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->fields[fakes::kHistDuration], "2 D");
  EXPECT_EQ(pool.run(chart_feed::cmd_ib_direct_status(app, Json::object(), "main"))["feeds"],
            Json::parse(R"(["ES:202612"])"));
  // Carries no exchange, since a stream's key is made of symbol and month only.
  Json release_args = {{"symbol", "ES"}, {"contractMonth", "202612"}};
  EXPECT_EQ(pool.run(chart_feed::cmd_ib_release(app, release_args, "main")), nullptr);
  EXPECT_EQ(pool.run(chart_feed::cmd_ib_direct_disconnect(app, Json::object(), "main")), nullptr);
}
