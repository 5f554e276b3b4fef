/*
 * Runs the history commands through a connected client against a scripted TWS, and checks both the
 * request that goes out and the result or failure that comes back. A test sets the fixture's
 * answer, error, head timestamp or silence, runs a command, then reads the fields of the last
 * history request the fake received. The continuous series first asks for a head timestamp, which
 * decides how many years it requests; dated requests clamp the length they are given. Timeouts are
 * reached by leaving requests without a reply.
 */
#include <mutex>

#include "support.hpp"

namespace {

using namespace cf_test;
using testing_support::failure_of;

// The fake answers every history request with `bars` (or `error`) and every head-timestamp
// request with `head` (or an error, or silence).
class HistoryTest : public Connector {
 protected:
  void SetUp() override {
    // The handler reads the fixture's fields when a request arrives, so a test changes the next
    // reply by setting them before it starts a command.
    fake.on_message([this](fakes::FakeTws& t, const fakes::Received& r) {
      std::lock_guard lock(mu);
      int id = fakes::req_id_of(r);
      if (r.msg_id() == 20) {
        // Returning without a reply leaves the request pending, so only the client's own time
        // limit can end it.
        if (history_silent) return;
        if (!error.empty())
          t.send_error(id, 162, error);
        else
          t.send_history(id, answer);
      } else if (r.msg_id() == 87) {
        if (head == "silent") return;
        if (head == "fail")
          t.send_error(id, 354, "Requested market data is not subscribed.");
        else
          t.send_head_timestamp(id, head);
      }
    });
    connect();
  }
  // The symbol and exchange are in lower case on purpose, so each call also exercises the
  // upper-casing seen in the request.
  Json range_of(std::int64_t days, std::int64_t end_ms = 1766000000999, std::string month = "202512") {
    return pool.run(chart_feed::ib_bars_range(st, "es", "cme", month, days, end_ms));
  }
  // The index counts from 0, so the newest request is the count minus one. At least one history
  // request must have been received before this is called.
  fakes::Received last_history() { return *fake.wait_for(20, 5s, fake.count(20) - 1); }

  std::mutex mu;
  std::vector<fakes::FakeBar> answer{{"1766000000", 1, 2, 0.5, 1.5, 10}};
  std::string error;
  std::string head = "1420156800";
  bool history_silent = false;
};

TEST_F(HistoryTest, RangeRequestAndReply) {
  Json r = range_of(1);
  EXPECT_EQ(r.dump(), R"([{"time":1766000000000,"open":1.0,"high":2.0,"low":0.5,"close":1.5,"volume":10.0}])");
  auto req = last_history();
  EXPECT_EQ(req.fields[fakes::kHistSymbol], "ES");
  EXPECT_EQ(req.fields[fakes::kHistExchange], "CME");
  EXPECT_EQ(req.fields[fakes::kHistEnd], "20251217 19:33:20 UTC");  // the milliseconds dropped
  EXPECT_EQ(req.fields[fakes::kHistBarSize], "1 min");
  EXPECT_EQ(req.fields[fakes::kHistRth], "0");
  EXPECT_EQ(req.fields[fakes::kHistKeepUp], "0");
}

// Days are held between 1 and 30 and years between 1 and 5. Values outside move to the nearer
// limit instead of failing: -4 days asks for 1 D and 500 for 30 D.
TEST_F(HistoryTest, DaysAndYearsAreClamped) {
  for (auto [days, want] : std::vector<std::pair<std::int64_t, std::string>>{
           {0, "1 D"}, {1, "1 D"}, {-4, "1 D"}, {31, "30 D"}, {500, "30 D"}}) {
    range_of(days);
    EXPECT_EQ(last_history().fields[fakes::kHistDuration], want) << days;
  }
  for (auto [years, want] : std::vector<std::pair<std::int32_t, std::string>>{{0, "1 Y"}, {6, "5 Y"}, {3, "3 Y"}}) {
    pool.run(chart_feed::ib_bars_daily(st, "ES", "CME", "202512", years, 1766000000000));
    auto req = last_history();
    EXPECT_EQ(req.fields[fakes::kHistDuration], want) << years;
    EXPECT_EQ(req.fields[fakes::kHistBarSize], "1 day");
  }
}

// The connection is checked first, then the month, then the end date. Input with two faults
// therefore reports the month, and once disconnected even a bad month reports the missing
// connection.
TEST_F(HistoryTest, ChecksComeInOrderWithTheirTexts) {
  auto month = pool.start(chart_feed::ib_bars_range(st, "ES", "CME", " 2026x ", 1, 0));
  // The command trims the month before parsing it, so the quoted text has no blanks, unlike a
  // direct call to the parser.
  EXPECT_EQ(failure_of(month), "Invalid contract month '2026x': expected YYYYMM, e.g. 202609.");
  auto end = pool.start(chart_feed::ib_bars_daily(st, "ES", "CME", "202512", 1, 253402300800000));
  EXPECT_EQ(failure_of(end), "Bad end date (253402300800000 ms): timestamp was not in range");
  auto bad_both = pool.start(chart_feed::ib_bars_range(st, "ES", "CME", "2026x", 1, 253402300800000));
  EXPECT_EQ(failure_of(bad_both), "Invalid contract month '2026x': expected YYYYMM, e.g. 202609.");
  range_of(1, -86400000, " 202512 ");  // before the epoch but in range; month with blanks
  EXPECT_EQ(last_history().fields[fakes::kHistEnd], "19691231 00:00:00 UTC");

  pool.run(chart_feed::ib_direct_disconnect(st));
  auto off = pool.start(chart_feed::ib_bars_range(st, "ES", "CME", "2026x", 1, 0));
  EXPECT_EQ(failure_of(off), std::string(chart_feed::kNotConnected));
  auto off2 = pool.start(chart_feed::ib_bars_contfut(st, "ES", "CME"));
  EXPECT_EQ(failure_of(off2), std::string(chart_feed::kNotConnected));
}

TEST_F(HistoryTest, TwsFailureTextPassesThroughAndEmptyIsAnEmptyList) {
  error = "Historical Market Data Service error message:HMDS query returned no data: ESZ5@CME Trades";
  auto f = pool.start(chart_feed::ib_bars_range(st, "ES", "CME", "202512", 1, 1766000000000));
  EXPECT_EQ(failure_of(f),
            "TWS error 162: Historical Market Data Service error message:HMDS query returned no data: ESZ5@CME Trades");
  // With the error cleared, the handler goes back to sending history, now with no bars: an empty
  // result is a success, not a failure.
  error.clear();
  answer.clear();
  EXPECT_EQ(range_of(1), Json::array());
}

TEST_F(HistoryTest, DailyBarsSitAtNoonUtcAndPreEpochDatesAreLeftOut) {
  answer = {{"20150102", 2040, 2050, 2030, 2046.25, 1000}, {"19691231", 1, 1, 1, 1, 1}, {"20150105", 1, 2, 1, 2, -1}};
  Json r = pool.run(chart_feed::ib_bars_daily(st, "ES", "CME", "202512", 1, 1766000000000));
  // The pre-epoch row in the middle is dropped, so the second bar returned is the third one sent,
  // and its volume of -1 reads 0.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["time"], 1420200000000);  // 2015-01-02T12:00:00Z
  EXPECT_EQ(r[0]["close"], 2046.25);
  EXPECT_EQ(r[1]["volume"], 0.0);
}

// A head of "at" is computed from the test clock; other values go to the fixture as they are, and
// the years are then ignored.
struct ContfutCase {
  std::string head;
  double years_back;  // of the head timestamp, when head is "at"
  std::string want;
};

class Contfut : public HistoryTest, public testing::WithParamInterface<ContfutCase> {};

TEST_P(Contfut, YearsFollowTheHeadTimestamp) {
  const auto& c = GetParam();
  // A year here is 365 days, 31536000 seconds, so 3.5 years puts the head 110376000 seconds before
  // the test clock. The clock is fixed, which keeps the age exact.
  head = c.head == "at" ? std::to_string(wall_ms / 1000 - std::int64_t(c.years_back * 31536000)) : c.head;
  Json r = pool.run(chart_feed::ib_bars_contfut(st, " es ", "cme"));
  EXPECT_EQ(r.size(), 1u);
  auto req = last_history();
  EXPECT_EQ(req.fields[fakes::kHistDuration], c.want);
  EXPECT_EQ(req.fields[fakes::kHistSecType], "CONTFUT");
  // A continuous contract goes out with neither a month nor an end date.
  EXPECT_EQ(req.fields[fakes::kHistMonth], "");
  EXPECT_EQ(req.fields[fakes::kHistEnd], "");
  EXPECT_EQ(req.fields[fakes::kHistSymbol], "ES");
}

// Part years are rounded up, so 3.5 asks for 4 Y. An age of 25 years is capped at 10 Y, and a head
// in the future still asks for 1 Y. When the head timestamp fails or does not come, the request
// falls back to 5 Y instead of failing.
INSTANTIATE_TEST_SUITE_P(Table, Contfut,
                         testing::Values(ContfutCase{"at", 3.5, "4 Y"}, ContfutCase{"at", 25, "10 Y"},
                                         ContfutCase{"at", -1, "1 Y"}, ContfutCase{"fail", 0, "5 Y"},
                                         ContfutCase{"silent", 0, "5 Y"}),
                         [](const auto& info) { return "head" + std::to_string(info.index); });

// Dated requests end within the connector's history limit when TWS stays silent or sends half a
// frame and stalls; the connection stays up and the dropped request is cancelled with TWS.
TEST_F(HistoryTest, DatedRequestsTimeOutOnSilenceAndOnAStalledFrame) {
  history_silent = true;
  auto range = pool.start(chart_feed::ib_bars_range(st, "ES", "CME", "202512", 1, 1766000000000));
  EXPECT_EQ(failure_of(range), std::string(chart_feed::kHistoryTimedOut));
  auto daily = pool.start(chart_feed::ib_bars_daily(st, "ES", "CME", "202512", 1, 1766000000000));
  EXPECT_EQ(failure_of(daily), std::string(chart_feed::kHistoryTimedOut));
  // Index 1 is the second cancel message, so its arrival proves there was one for each of the two
  // requests.
  EXPECT_TRUE(fake.wait_for(25, 5s, 1));  // both cancelled

  auto stalled = pool.start(chart_feed::ib_bars_range(st, "ES", "CME", "202512", 1, 1766000000000));
  // Waits for the third history request to arrive, so that the partial frame reaches a client
  // which is already waiting for its reply.
  ASSERT_TRUE(fake.wait_for(20, 5s, 2));
  // The length is passed because the text holds zero bytes, at which a plain C string would end.
  // The literal is split since \0 followed by 17 would read as the single octal escape \017.
  fake.send_raw(
      std::string("\0\0\x10\0"
                  "17\0",
                  7));  // a 4 KiB frame of which 3 bytes come
  EXPECT_EQ(failure_of(stalled), std::string(chart_feed::kHistoryTimedOut));
  EXPECT_EQ(status()["connected"], true);
}

// Silence applies to the bars only; the head timestamp is still answered, so the failure comes
// from the second step.
TEST_F(HistoryTest, ContinuousHistoryTimesOut) {
  history_silent = true;
  auto f = pool.start(chart_feed::ib_bars_contfut(st, "ES", "CME"));
  EXPECT_EQ(failure_of(f), "IB continuous history timed out.");
  EXPECT_TRUE(fake.wait_for(25));  // the dropped request is cancelled with TWS
}

}  // namespace
