// History requests of a Rithmic session: the window in seconds, the conversions of the replays'
// answers, and, against the fake gateway over loopback TLS, the history connection, the pacing
// lane, the front-month check, the system list and stopping the session with its logouts.
#include <gtest/gtest.h>

#include <limits>

#include "fake_rithmic.hpp"
#include "loopback.hpp"
#include "rithmic_live/history.hpp"
#include "support.hpp"

namespace {

using namespace rithmic_live;
using namespace rithmic_test;
using fakes::FakeRithmic;
using fakes::ReplayEnd;
using fakes::RithmicBar;
using fakes::RithmicTick;
using rprotocol::ReplayAnswer;
using testing_support::eventually;
using testing_support::failure_of;
using steady = std::chrono::steady_clock;

// --- plain computation ---------------------------------------------------------------------------

TEST(WindowSecs, WholeSecondsWithTheEndRoundedUp) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // Times are in milliseconds. The start rounds down and the end up, so 1500 to 2500 becomes 1..3,
  // while an end on a whole second stays put. 2147483647001 rounds up to 2147483648, one past the
  // 32-bit limit. The ends near kMax would overflow if the rounding added 999 before the range
  // check.
  struct Case {
    std::int64_t start, end;
    std::string want;  // "a..b" or the failure text
  } cases[] = {
      {0, 1000, "The history window is empty."},
      {-5, 1000, "The history window is empty."},
      {2000, 2000, "The history window is empty."},
      {3000, 2000, "The history window is empty."},
      {2147483648000, 2147483649000, "The history window is out of range."},
      {2147483647000, 2147483647001, "The history window is out of range."},
      {1000, kMax, "The history window is out of range."},
      {1000, kMax - 500, "The history window is out of range."},
      {1500, 2500, "1..3"},
      {1000, 1001, "1..2"},
      {1000, 2000, "1..2"},
      {1999, 2000, "1..2"},
      {2147483646500, 2147483647000, "2147483646..2147483647"},
  };
  for (const auto& c : cases) {
    auto r = window_secs(c.start, c.end);
    // The result is either a failure text or a window; flattening both to a string lets one table
    // cover them.
    std::string got = std::holds_alternative<std::string>(r) ? std::get<std::string>(r)
                                                             : std::to_string(std::get<HistoryWindow>(r).start) + ".." +
                                                                   std::to_string(std::get<HistoryWindow>(r).end);
    EXPECT_EQ(got, c.want) << c.start << ", " << c.end;
  }
}

TEST(LaneWait, TheRestOfTheGapAfterThePreviousRelease) {
  // A fixed time point keeps the results independent of the real clock.
  auto t0 = steady::time_point(std::chrono::seconds(100));
  EXPECT_EQ(lane_wait(std::nullopt, t0, 250ms), steady::duration::zero());
  // 100 of the 250 ms have passed, so 150 remain. Once the gap is used up the wait stops at zero
  // and does not turn negative.
  EXPECT_EQ(lane_wait(t0, t0 + 100ms, 250ms), 150ms);
  EXPECT_EQ(lane_wait(t0, t0, 250ms), 250ms);
  EXPECT_EQ(lane_wait(t0, t0 + 250ms, 250ms), steady::duration::zero());
  EXPECT_EQ(lane_wait(t0, t0 + 300ms, 250ms), steady::duration::zero());
}

// Makes a time bar answer in which a missing price becomes kNoPrice, the value that stands for
// absence in the answer's plain double fields. The marker stays optional, and the volumes keep
// their defaults.
ReplayAnswer bar_answer(std::optional<std::int32_t> marker, std::optional<double> o, std::optional<double> h,
                        std::optional<double> l, std::optional<double> c) {
  ReplayAnswer a;
  a.template_id = rprotocol::tid::kTimeBarReplayResponse;
  auto price = [](std::optional<double> p) { return p.value_or(ReplayAnswer::kNoPrice); };
  a.marker = marker;
  a.open = price(o), a.high = price(h), a.low = price(l), a.close = price(c);
  return a;
}

// Stores at most the first two stamps, while the counts keep the full lengths. A test can thus
// describe an answer with three stamps and see that the second is still the one used.
ReplayAnswer tick_answer(std::optional<double> close, std::vector<std::int32_t> secs, std::vector<std::int32_t> us) {
  ReplayAnswer a;
  a.template_id = rprotocol::tid::kTickBarReplayResponse;
  a.close = close.value_or(ReplayAnswer::kNoPrice);
  a.seconds_count = std::uint32_t(secs.size());
  a.usecs_count = std::uint32_t(us.size());
  for (std::size_t i = 0; i < 2 && i < secs.size(); ++i) a.seconds[i] = secs[i];
  for (std::size_t i = 0; i < 2 && i < us.size(); ++i) a.usecs[i] = us[i];
  return a;
}

// Needs at least one code, since codes[0] goes into the error's message. A second code, when
// given, is the readable text.
ReplayAnswer error_answer(int template_id, std::vector<std::string> codes) {
  ReplayAnswer a;
  a.template_id = template_id;
  a.rp_code = codes;
  a.error = std::make_shared<rprotocol::Error>(
      rprotocol::Error{rprotocol::ErrorKind::RequestRejected, "code " + codes[0], codes.size() > 1 ? codes[1] : ""});
  return a;
}

TEST(Conversions, BarsNeedAMarkerAndFourUsablePrices) {
  // A comparison with zero alone would let infinity through, so both non-finite values have their
  // own case.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    ReplayAnswer a;
    bool bar;
  } cases[] = {
      {bar_answer(1700000060, 1, 2, 0.5, 1.5), true},           {bar_answer(std::nullopt, 1, 2, 0.5, 1.5), false},
      {bar_answer(1700000060, 0, 2, 0.5, 1.5), false},          {bar_answer(1700000060, 1, -2, 0.5, 1.5), false},
      {bar_answer(1700000060, 1, 2, std::nullopt, 1.5), false}, {bar_answer(1700000060, 1, 2, 0.5, nan), false},
      {bar_answer(1700000060, inf, 2, 0.5, 1.5), false},
  };
  for (const auto& c : cases) EXPECT_EQ(bar_of(c.a).has_value(), c.bar);
  // The marker is in seconds and the bar's time is one minute earlier in milliseconds: (1700000060
  // - 60) * 1000 = 1700000000000.
  auto a = bar_answer(1700000060, 1, 2, 0.5, 1.5);
  EXPECT_EQ(
      to_json(*bar_of(a)).dump(),
      R"({"time":1700000000000,"open":1.0,"high":2.0,"low":0.5,"close":1.5,"volume":0,"bidVolume":0,"askVolume":0})");
  a.volume = 7, a.bid_volume = 3, a.ask_volume = 4;
  EXPECT_EQ(to_json(*bar_of(a))["volume"], 7);
  EXPECT_EQ(to_json(*bar_of(a))["askVolume"], 4);
}

TEST(Conversions, TicksTakeTheSecondStampTheCappedVolumeAndTheSide) {
  // With two stamps the second counts, and its microseconds are cut to whole milliseconds: 20 s
  // and 999 us give 20000, 20 s and 1000 us give 20001. A missing microsecond entry counts as
  // zero. Without a stamp or a price above zero there is no tick.
  struct Case {
    ReplayAnswer a;
    std::optional<std::int64_t> t_ms;
  } times[] = {
      {tick_answer(5, {10, 20}, {1000, 999}), 20000}, {tick_answer(5, {10, 20}, {5, 1000}), 20001},
      {tick_answer(5, {10, 20}, {5}), 20000},         {tick_answer(5, {10}, {}), 10000},
      {tick_answer(5, {10}, {2500}), 10002},          {tick_answer(5, {10, 20, 30}, {0, 3000, 0}), 20003},
      {tick_answer(5, {}, {}), std::nullopt},         {tick_answer(0, {10}, {}), std::nullopt},
      {tick_answer(-1, {10}, {}), std::nullopt},      {tick_answer(std::nullopt, {10}, {}), std::nullopt},
  };
  for (const auto& c : times) {
    auto t = tick_of(c.a);
    EXPECT_EQ(t ? std::optional(t->tMs) : std::nullopt, c.t_ms);
  }
  // The size is capped at the largest 32-bit value, so 5000000000 becomes 4294967295. The side
  // follows the larger volume: -1 for bid, 1 for ask, 0 when they are equal.
  struct Side {
    std::optional<std::uint64_t> volume, bid, ask;
    std::uint32_t size;
    int s;
  } sides[] = {
      {5000000000u, std::nullopt, std::nullopt, 4294967295u, 0},
      {4294967295u, 0, 0, 4294967295u, 0},
      {std::nullopt, 3, 0, 0, -1},
      {2, 3, std::nullopt, 2, -1},
      {2, 0, 2, 2, 1},
      {2, std::nullopt, 2, 2, 1},
      {2, 2, 2, 2, 0},
  };
  for (const auto& c : sides) {
    auto a = tick_answer(6000.25, {1}, {});
    // These fields have no absent state here: a missing volume is zero, which is why {2, 3,
    // nullopt} still comes out as the bid side.
    a.volume = c.volume.value_or(0), a.bid_volume = c.bid.value_or(0), a.ask_volume = c.ask.value_or(0);
    auto t = tick_of(a);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size, c.size);
    EXPECT_EQ(t->s, c.s);
    EXPECT_EQ(t->price, 6000.25);
  }
}

TEST(Conversions, ErrorsCountOnlyWhenNoRecordWasMadeAndTheSortIsStable) {
  const int kBar = rprotocol::tid::kTimeBarReplayResponse;
  // The second code is the readable text and wins over the error's own message.
  auto err = error_answer(kBar, {"7", "no data for that window"});
  EXPECT_EQ(std::get<std::string>(bars_of({err})), "Rithmic: no data for that window");
  EXPECT_EQ(std::get<std::string>(bars_of({error_answer(kBar, {"7"})})), "Rithmic: code 7")
      << "without a second code the error's own text";
  // One usable bar is enough for success, and the error beside it is dropped. Marker 120 gives the
  // start 60 s, or 60000 ms.
  auto one = std::get<std::vector<RthBar>>(bars_of({bar_answer(120, 1, 1, 1, 1), err}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].time, 60000);
  // An answer of another kind counts only for the first error.
  auto other = error_answer(rprotocol::tid::kReject, {"3", "first"});
  EXPECT_EQ(std::get<std::string>(bars_of({other, err})), "Rithmic: first");
  // No answers, or answers without a usable record and without an error, give an empty list and
  // not a failure.
  EXPECT_TRUE(std::get<std::vector<RthBar>>(bars_of({})).empty());
  EXPECT_TRUE(std::get<std::vector<RthBar>>(bars_of({bar_answer(std::nullopt, 1, 1, 1, 1)})).empty());
  EXPECT_TRUE(std::get<std::vector<RthTrade>>(ticks_of({bar_answer(120, 1, 1, 1, 1)})).empty())
      << "a bar answer makes no trade";

  // The prices serve as labels for the arrival order. At 10 s come 1 then 4, at 20 s 5, at 30 s 3
  // then 2, so an unstable sort could swap a pair.
  std::vector<ReplayAnswer> ticks = {tick_answer(3, {30}, {}), tick_answer(1, {10}, {}), tick_answer(2, {30}, {}),
                                     tick_answer(4, {10}, {}), tick_answer(5, {20}, {})};
  auto sorted = std::get<std::vector<RthTrade>>(ticks_of(ticks));
  std::vector<double> prices;
  for (auto& t : sorted) prices.push_back(t.price);
  EXPECT_EQ(prices, (std::vector<double>{1, 4, 5, 3, 2})) << "equal times keep their arrival order, none merged";
}

// --- against the fake gateway ---------------------------------------------------------------------

/// The reply's JSON text, or the failure text.
std::string outcome_of(std::future<Json> f) {
  // A stuck task becomes a text that fails the comparison, where get() would block the whole run.
  if (f.wait_for(10s) != std::future_status::ready) return "<task did not finish>";
  try {
    return f.get().dump();
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Gives each test its own gateway, thread pool and session state, so received requests and login
// counts start from zero. The helpers ending in a future only start a request; the test decides
// when to wait.
class History_ : public ::testing::Test {
 protected:
  // The state must trust the fake's certificate and know its address before a session starts,
  // because the connections run over TLS.
  void SetUp() override {
    store.attach(st);
    st.task_executor = pool.executor();
    st.extra_ca_file = fake.ca_file();
    st.test_gateway = fake.url();
  }
  // Ends a session the test left running before the members its task uses are destroyed. It also
  // runs after tests that stopped the session themselves, so a stop without a session must be
  // harmless.
  void TearDown() override { stop_exit(); }
  void stop_exit() {
    // The coroutine reads its captures from the lambda object, which lives until the end of this
    // statement. That is long enough because run waits for the result.
    pool.run([&]() -> boost::asio::awaitable<void> { co_await stop_on_exit(st); }());
  }
  // Pass false when the login is not going to succeed; the wait would otherwise fail the test.
  void start(bool wait_logged_in = true) {
    pool.run(rth_live_start(&app, st, {"esh7", "cme", "es-1", 3, "main", {"trader", "pw", "Rithmic Test", {}, false}}));
    if (wait_logged_in) {
      ASSERT_TRUE(eventually([&] { return pool.run(rth_live_status(st))["loggedIn"] == true; }));
    }
  }
  // The default window is one minute, 1700000000 to 1700000060 in the seconds sent to the gateway.
  std::future<Json> ticks(std::int64_t start_ms = 1700000000000, std::int64_t end_ms = 1700000060000) {
    return pool.start(rth_load_ticks(st, "esh7", "CME", start_ms, end_ms));
  }
  std::future<Json> bars(std::string symbol = "esh7", std::string exchange = "CME") {
    return pool.start(rth_load_time_bars(st, symbol, exchange, 1700000000000, 1700000600000));
  }
  // Infra type 3 is the history plant, so the ticker plant's own login is left out. Refused and
  // unanswered attempts count too, since the requests are what is counted.
  std::size_t history_logins() {
    std::size_t n = 0;
    for (auto& r : fake.received()) n += r.template_id == rprotocol::tid::kLoginRequest && r.infra_type == 3;
    return n;
  }
  std::vector<fakes::RithmicReceived> received(int template_id) {
    std::vector<fakes::RithmicReceived> out;
    for (auto& r : fake.received())
      if (r.template_id == template_id) out.push_back(r);
    return out;
  }
  // Copies the pointer under the session lock, so the history state stays alive after the lock is
  // released. Without a session the result is null.
  std::shared_ptr<HistoryState> history() {
    return pool.run([&]() -> boost::asio::awaitable<std::shared_ptr<HistoryState>> {
      auto slot = co_await st.session.lock();
      co_return *slot ? (*slot)->history : nullptr;
    }());
  }
  // The search resumes one character after each hit, so overlapping matches would count
  // separately.
  static std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // The order matters: st is built from the pool's executor, and members are destroyed in reverse,
  // so st goes before the pool.
  FakeRithmic fake;
  testing_support::Pool pool{4};
  testing_support::EventApp app;
  RthLiveState st{fast_timing(), pool.executor()};
  MemoryStore store;
};

TEST_F(History_, ReplaysLogInOnceSendTheCleanedPairAndAnswerSortedRecords) {
  RithmicBar late, early, bad;
  late.marker = 1700000180, late.open = 2, late.high = 3, late.low = 1, late.close = 2.5, late.volume = 9;
  early.marker = 1700000120, early.open = 1, early.high = 2, early.low = 0.5, early.close = 1.5;
  bad.marker = 1700000150, bad.open = 0, bad.high = 1, bad.low = 1, bad.close = 1;
  // Sent out of time order, with a bar in the middle whose open of 0 makes it unusable. The reply
  // must be sorted and hold two bars.
  fake.set_bars({late, bad, early});
  RithmicTick t1, t2;
  // The second stamp adds 500000 us, so this tick lands at 1700000002500 ms, after t2 although it
  // is sent first.
  t1.close = 6000.5, t1.seconds = {1700000002, 1700000002}, t1.usecs = {0, 500000}, t1.volume = 2, t1.ask_volume = 2;
  t2.close = 6000.25, t2.seconds = {1700000001}, t2.volume = 1, t2.bid_volume = 1;
  fake.set_ticks({t1, t2});
  start();
  // Capturing starts once the session is logged in, so the text checked below comes from the
  // history requests.
  testing::internal::CaptureStderr();
  // The first request finishes before the second starts, so a single login means the connection
  // was kept, not that two requests shared one attempt.
  auto b = bars(" es", "cme ").get();
  auto t = ticks().get();
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      b.dump(),
      R"([{"time":1700000060000,"open":1.0,"high":2.0,"low":0.5,"close":1.5,"volume":0,"bidVolume":0,"askVolume":0},)"
      R"({"time":1700000120000,"open":2.0,"high":3.0,"low":1.0,"close":2.5,"volume":9,"bidVolume":0,"askVolume":0}])");
  EXPECT_EQ(t.dump(), R"([{"tMs":1700000001000,"price":6000.25,"size":1,"s":-1},)"
                      R"({"tMs":1700000002500,"price":6000.5,"size":2,"s":1}])");
  EXPECT_EQ(history_logins(), 1u) << "the second request reuses the history connection";
  EXPECT_EQ(count_of(err, "Rithmic login (history): unique_user_id uid-1, at "), 1u) << err;
  auto asked = received(rprotocol::tid::kTimeBarReplayRequest);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].symbol, "ES");
  EXPECT_EQ(asked[0].exchange, "CME");
  EXPECT_EQ(asked[0].bar_type, 2);
  EXPECT_EQ(asked[0].period, 1);
  EXPECT_EQ(asked[0].start, 1700000000);
  EXPECT_EQ(asked[0].finish, 1700000600);
  auto tick_ask = received(rprotocol::tid::kTickBarReplayRequest);
  ASSERT_EQ(tick_ask.size(), 1u);
  EXPECT_EQ(tick_ask[0].symbol, "ESH7");
  EXPECT_EQ(tick_ask[0].finish, 1700000060);
}

TEST_F(History_, ADropDropsTheConnectionWhileAStallOrABadFrameKeepsIt) {
  // Shortens the wait for the silent step; the timing is changed before the session starts.
  st.timing.tick_replay = 300ms;
  RithmicTick t;
  t.close = 1, t.seconds = {1700000001};
  start();
  // The steps share one session and must keep this order, as the login count adds up. The drop
  // itself leaves it at 1, because the connection is opened again only when the next request needs
  // it, which makes it 2.
  struct Step {
    ReplayEnd end;
    std::string failure;
    std::size_t logins_after;
  } steps[] = {
      {ReplayEnd::Silent, "Rithmic did not finish the history request in time.", 1},
      {ReplayEnd::Malformed, "Rithmic sent a frame that is not an R | Protocol message.", 1},
      {ReplayEnd::Final, "<no failure>", 1},
      {ReplayEnd::Drop, "The Rithmic connection closed.", 1},
      {ReplayEnd::Final, "<no failure>", 2},
  };
  for (const auto& s : steps) {
    fake.set_ticks({t}, s.end);
    auto f = ticks();
    EXPECT_EQ(failure_of(f), s.failure);
    EXPECT_EQ(history_logins(), s.logins_after) << s.failure;
  }
}

TEST_F(History_, HistoryLoginFailuresLeaveNoConnection) {
  start();
  // The ticker plant was connection 1; the history plant's attempts come next.
  fake.set_login_for(2, FakeRithmic::Login::Refuse);
  // Connection 3 accepts the dial but gets no login answer, so the second attempt has to run into
  // its timeout.
  fake.set_login_for(3, FakeRithmic::Login::Silent);
  auto f = bars();
  EXPECT_EQ(failure_of(f), "Rithmic rejected the history login: permission denied");
  f = bars();
  EXPECT_EQ(failure_of(f), "Rithmic history login timed out.");
  fake.set_bars({});
  // The third attempt has no override and succeeds. That it logs in at all shows the failed
  // connections were not kept, and an empty replay is a valid answer.
  EXPECT_EQ(bars().get(), Json::array());
  EXPECT_EQ(history_logins(), 3u);
}

TEST_F(History_, FailuresBeforeTheSessionIsReachedAndWithoutOne) {
  // No session exists yet, so these failures show that the pair and the window are checked before
  // the session is looked up.
  auto f = pool.start(rth_load_ticks(st, "  ", "CME", 1000, 2000));
  EXPECT_EQ(failure_of(f), "No symbol to subscribe.");
  f = pool.start(rth_load_ticks(st, "es", " ", 1000, 2000));
  EXPECT_EQ(failure_of(f), "No exchange for ES.");
  f = pool.start(rth_load_time_bars(st, "es", "cme", 0, 2000));
  EXPECT_EQ(failure_of(f), "The history window is empty.");
  f = pool.start(rth_load_time_bars(st, "es", "cme", 1000, std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(failure_of(f), "The history window is out of range.");
  // With valid arguments the request gets as far as the missing session.
  f = ticks();
  EXPECT_EQ(failure_of(f), "No running Rithmic session.");
  start();
  fake.send_forced_logout();
  // The logout is handled asynchronously; a request sent before the task ends could still find a
  // running session.
  ASSERT_TRUE(eventually([&] { return pool.run(rth_live_status(st))["running"] == false; }));
  f = ticks();
  EXPECT_EQ(failure_of(f), "No running Rithmic session.") << "a session whose task ended does not count";
}

TEST_F(History_, TheLaneRunsRequestsOneAfterAnotherWithAGapAfterEachRelease) {
  // Keeps each request in the lane long enough for an overlap to show.
  fake.set_replay_delay(100ms);
  fake.set_ticks({});
  start();
  ASSERT_EQ(ticks().get(), Json::array());  // the connection is open from here on
  // Both are in flight at once, so the lane alone keeps them apart.
  auto first = ticks(), second = ticks();
  EXPECT_EQ(first.get(), Json::array());
  EXPECT_EQ(second.get(), Json::array());
  auto asked = received(rprotocol::tid::kTickBarReplayRequest);
  ASSERT_EQ(asked.size(), 3u);
  // The gap counts from the release, not from the previous request, so two requests are at least
  // the 100 ms answer delay plus the 250 ms gap apart.
  for (std::size_t i = 1; i < asked.size(); ++i)
    EXPECT_GE(asked[i].at - asked[i - 1].at, 100ms + 250ms) << "request " << i << " overlapped or came too soon";

  // A request abandoned while it holds the lane still records when it let go.
  fake.set_ticks({}, ReplayEnd::Silent);
  auto hist = history();
  ASSERT_TRUE(hist);
  // The lane's lock guards the time of its last release. Reading it means taking the lock, so the
  // read waits until a running request has let go.
  auto before = pool.run([&]() -> boost::asio::awaitable<std::optional<steady::time_point>> {
    auto lane = co_await hist->lane.lock();
    co_return *lane;
  }());
  // The time limit has to exceed the 250 ms gap: the request must first get the lane and then be
  // cancelled while waiting for the silent gateway. A false result means the limit was hit.
  EXPECT_FALSE(pool.run(runtime::with_timeout(rth_load_ticks(st, "ES", "CME", 1000, 2000), 500ms)));
  auto after = pool.run([&]() -> boost::asio::awaitable<std::optional<steady::time_point>> {
    auto lane = co_await hist->lane.lock();
    co_return *lane;
  }());
  ASSERT_TRUE(after);
  EXPECT_GT(*after, *before);
}

TEST_F(History_, StopLogsBothPlantsOutAndEmptiesTheState) {
  fake.set_bars({});
  start();
  // The history connection opens on the first request, so without this one there would be no
  // history logout to see.
  ASSERT_EQ(bars().get(), Json::array());
  testing::internal::CaptureStderr();
  EXPECT_EQ(pool.run(rth_live_stop(st)), nullptr);
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "Rithmic logout (history): accepted.\n"), 1u) << err;
  EXPECT_EQ(count_of(err, "Rithmic logout (ticker): accepted.\n"), 1u) << err;
  EXPECT_EQ(pool.run(rth_live_status(st)), empty_status());
  auto f = bars();
  EXPECT_EQ(failure_of(f), "No running Rithmic session.");

  // A second stop finds an empty state and must return the same null reply.
  testing::internal::CaptureStderr();
  EXPECT_EQ(pool.run(rth_live_stop(st)), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no session, nothing written";
}

TEST_F(History_, AnUnansweredHistoryLogoutTimesOutWithinTheBudget) {
  st.timing.stop_budget = 300ms;
  st.timing.stop_grace = 5000ms;  // the ticker plant's logout is answered: its task ends long before
  fake.set_logout_for_plant(3, FakeRithmic::Logout::Never);
  fake.set_bars({});
  start();
  ASSERT_EQ(bars().get(), Json::array());
  testing::internal::CaptureStderr();
  auto began = steady::now();
  pool.run(rth_live_stop(st));
  auto took = steady::now() - began;
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "Rithmic logout (history): timed out.\n"), 1u) << err;
  EXPECT_EQ(count_of(err, "Rithmic logout (ticker): accepted.\n"), 1u) << err;
  // The lower bound shows the history logout was given its whole budget. The upper bound lies
  // below the 5000 ms grace, so the ticker task ended by itself and was not waited out.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3000ms);
}

TEST_F(History_, AStopDuringABackOffEndsTheTaskAfterTheBudgetWithoutALogout) {
  // Listening picks a free port and closing it frees it again, so the session's dial is refused at
  // once.
  std::uint16_t port = 0;
  ::close(fakes::listen_loopback(0, port, "test"));  // nothing listens there now
  // Far longer than the test, so the task is still sleeping in its back-off when the stop arrives.
  st.timing.backoff_first = 30s;
  st.timing.stop_budget = 300ms;
  pool.run(rth_live_start(
      &app, st,
      {"es", "cme", "k", 1, "main", {"u", "p", "Rithmic Test", "wss://127.0.0.1:" + std::to_string(port), false}}));
  // The error appears after the first failed dial, which is the sign that the session has no
  // connection to log out from.
  ASSERT_TRUE(eventually([&] { return pool.run(rth_live_status(st)).contains("lastError"); }));
  testing::internal::CaptureStderr();
  auto began = steady::now();
  pool.run(rth_live_stop(st));
  auto took = steady::now() - began;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // 300 ms of budget plus 500 ms gives the 800 ms lower bound; the upper one shows that the 30 s
  // back-off was cut short.
  EXPECT_GE(took, 800ms) << "the budget and the half second after it";
  EXPECT_LT(took, 5000ms);
}

TEST_F(History_, ExitAgainstASlowGatewayEndsWithinItsLimit) {
  st.timing = Timing{};  // the real budgets
  st.timing.backoff_first = 20ms;
  // The answer would come after 10 s, well past the exit limit, so the stop has to give up on it.
  fake.set_logout(FakeRithmic::Logout::Answer, 10s);
  fake.set_bars({});
  start();
  ASSERT_EQ(bars().get(), Json::array());
  auto began = steady::now();
  stop_exit();
  // The limit is 2500 ms; the other 500 ms are slack for a busy machine.
  EXPECT_LT(steady::now() - began, 2500ms + 500ms);
  EXPECT_EQ(pool.run(rth_live_status(st)), empty_status());
}

TEST_F(History_, FrontMonthAnswersAndFailures) {
  start();
  using FM = fakes::RithmicFrontMonth;
  // Missing names fall back to the cleaned pair that was asked for, while names the gateway sends
  // are passed on unchanged. The trading symbol is trimmed and upper-cased, and left out when
  // blank. A flag of false is kept, but a missing one is left out. The last three cases are an
  // error code, a wrong template id and no answer.
  struct Case {
    FM answer;
    std::string want;  // the reply's JSON or the failure text
  } cases[] = {
      {{std::nullopt, std::nullopt, " esh7 ", true},
       R"({"symbol":"ES","exchange":"CME","tradingSymbol":"ESH7","isFrontMonth":true})"},
      {{"es", "xcme", "   ", std::nullopt}, R"({"symbol":"es","exchange":"xcme"})"},
      {{"ES", "CME", std::nullopt, false}, R"({"symbol":"ES","exchange":"CME","isFrontMonth":false})"},
      {{"ES", "CME", "ESH7", true, {"7", "no such root"}}, "Rithmic: no such root"},
      {{"ES", "CME", "ESH7", true, {"0"}, 101}, "Rithmic answered the front-month check with an unexpected message."},
      {{"ES", "CME", "ESH7", true, {"0"}, 114, true}, "Rithmic did not answer the front-month check in time."},
  };
  // Set after the session started and still effective, since the limit is read for each check. The
  // silent case waits it out.
  st.timing.front_month = 300ms;
  for (const auto& c : cases) {
    fake.set_front_month(c.answer);
    EXPECT_EQ(outcome_of(pool.start(rth_front_month(st, " es ", "cme"))), c.want);
  }
  auto asked = received(rprotocol::tid::kFrontMonthRequest);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].symbol, "ES");
  EXPECT_EQ(asked[0].exchange, "CME");
  EXPECT_FALSE(asked[0].need_updates);
}

TEST_F(History_, FrontMonthNeedsALoggedInSession) {
  auto f = pool.start(rth_front_month(st, "es", "cme"));
  EXPECT_EQ(failure_of(f), "No running Rithmic session.");
  // There is still no session, so the symbol check must come first.
  f = pool.start(rth_front_month(st, "", "cme"));
  EXPECT_EQ(failure_of(f), "No symbol to subscribe.");
  // The session runs but its login stays unanswered, a state distinct from having no session.
  fake.set_login(FakeRithmic::Login::Silent);
  start(false);
  auto began = steady::now();
  f = pool.start(rth_front_month(st, "es", "cme"));
  EXPECT_EQ(failure_of(f), "Rithmic is not logged in yet.");
  // The check fails straight away and does not wait for the login to complete.
  EXPECT_LT(steady::now() - began, 1000ms);
}

TEST_F(History_, SystemListDialsWithoutALoginAndClosesItsConnection) {
  fake.set_systems({"Rithmic Test", "Rithmic 01", "Rithmic Paper Trading"}, {false, true, false});
  // Passes the fake's address as the configured gateway and the argument as the address the user
  // typed.
  auto list = [&](std::optional<std::string> url) {
    return outcome_of(pool.start(rth_list_systems(st, url, fake.url())));
  };
  const std::string three =
      R"({"systems":["Rithmic Test","Rithmic 01","Rithmic Paper Trading"],"aggregated":[false,true,false]})";
  for (std::optional<std::string> blank :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("   ")})
    EXPECT_EQ(list(blank), three) << "a blank address dials the configured gateway";
  EXPECT_EQ(list("  " + fake.url() + " "), three);
  // The scheme is matched in lower case, and the address is refused before anything is dialled.
  EXPECT_EQ(list("WSS://127.0.0.1:1"), "The Rithmic gateway address must start with wss://.");
  EXPECT_EQ(list("wss:/"), "The Rithmic gateway address must start with wss://.");
  EXPECT_EQ(fake.count(rprotocol::tid::kLoginRequest), 0u) << "no login is ever sent";
  // A gateway without systems gives two empty lists, not a failure.
  fake.set_systems({}, {});
  EXPECT_EQ(list(fake.url()), R"({"systems":[],"aggregated":[]})");

  st.timing.systems_answer = 300ms;
  fake.set_systems({}, {}, true);
  EXPECT_EQ(list(fake.url()), "Rithmic did not answer the system list in time.");
  // Polled because the fake may notice a close only after the reply is out. The connection of the
  // request that timed out counts as well.
  EXPECT_TRUE(eventually([&] { return fake.open_connections() == 0; })) << "every connection is closed again";
}

}  // namespace
