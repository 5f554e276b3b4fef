/*
 * Tests the depth probe, which asks in turn for a head timestamp, daily bars and the dated
 * contracts, and returns one record. The fixture connects to a fake with canned answers, and
 * single tests silence, fail or replace one of them. They check that the head timestamp decides
 * the years asked, that a failed step leaves its error in the record without stopping the others,
 * and that a lost connection ends the rest at once. The last test covers price formatting alone.
 */
#include "chart_feed/contract.hpp"
#include "chart_feed/diagnostics.hpp"
#include "support.hpp"

namespace {

using namespace cf_test;
using testing_support::failure_of;

// 365 days in seconds; leap days are left out.
constexpr std::int64_t kYear = 31536000;

// The fake gives its canned answers on the test's clock: daily bars from the head timestamp's
// day to yesterday, closes from 2046.25 up by 1.25 a day.
class DepthTest : public Connector {
 protected:
  // The timing is a parameter so that a derived fixture can lengthen the step limit.
  explicit DepthTest(chart_feed::Timing t = fast_timing()) : Connector(t) {}
  void SetUp() override {
    fake.set_canned(true);
    // The fake shares the test's clock, so "yesterday" in its bars agrees with now_s().
    fake.set_clock(now_s());
    connect();
  }
  std::int64_t now_s() const { return wall_ms.load() / 1000; }
  // The default symbol has spaces and lower case on purpose, so an ordinary probe also covers the
  // clean-up of its input.
  Json probe(const std::string& sym = " es ", const std::string& exch = "cme") {
    return pool.run(chart_feed::ib_depth_probe(st, sym, exch));
  }
  // The index count - 1 picks the latest message 20, which matters once a test has probed more
  // than once. Call it after a probe, when at least one has arrived.
  std::string daily_duration() { return fake.wait_for(20, 5s, fake.count(20) - 1)->fields[fakes::kHistDuration]; }
};

TEST_F(DepthTest, RecordHasEveryKeyInOrderAndTheDatedContractsSortedOnce) {
  // Five entries with one exact duplicate. "ESH6 " with its trailing space differs from "ESH6", so
  // both stay and four contracts remain.
  fake.set_dated_contracts(
      {{"202606", "ESM6"}, {"201503", "ESH5"}, {"202606", "ESM6"}, {"202603", "ESH6"}, {"202603", "ESH6 "}});
  Json r = probe();
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  // The order is part of the check: sorted by name, contfutBars would come first.
  EXPECT_EQ(keys, (std::vector<std::string>{"contfutHead", "contfutYearsAsked", "contfutBars", "contfutFirst",
                                            "contfutLast", "contfutError", "datedKnown", "datedError"}));
  // Head 2015-01-02, now 2025-12-17: 10 whole years back, so 11 asked.
  EXPECT_EQ(r["contfutHead"], "2015-01-02");
  EXPECT_EQ(r["contfutYearsAsked"], 11);
  // 1420156800 / 86400 is day 16437, which is 2015-01-02; the last day is the one before the
  // test's now.
  auto bars = fakes::daily_bars(1420156800 / 86400, now_s() / 86400 - 1);
  EXPECT_EQ(r["contfutBars"], bars.size());
  EXPECT_EQ(r["contfutFirst"], "2015-01-02 close 2046.25");
  EXPECT_EQ(r["contfutLast"], "2025-12-16 close " + chart_feed::price_text(bars.back().close));
  EXPECT_EQ(r["contfutError"], "");
  EXPECT_EQ(r["datedKnown"], Json::array({"201503 ESH5", "202603 ESH6", "202603 ESH6 ", "202606 ESM6"}));
  EXPECT_EQ(r["datedError"], "");

  auto head = fake.wait_for(87);
  EXPECT_EQ(head->fields[3], "ES");  // continuous future, trimmed and upper-cased
  EXPECT_EQ(head->fields[4], "CONTFUT");
  auto daily = *fake.wait_for(20);
  EXPECT_EQ(daily.fields[fakes::kHistSecType], "CONTFUT");
  // The same 11 as in the record, now seen in the request itself.
  EXPECT_EQ(daily.fields[fakes::kHistDuration], "11 Y");
  EXPECT_EQ(daily.fields[fakes::kHistBarSize], "1 day");
  EXPECT_EQ(daily.fields[fakes::kHistEnd], "");
  EXPECT_EQ(daily.fields[fakes::kHistRth], "0");
  EXPECT_EQ(daily.fields[fakes::kHistKeepUp], "0");
  auto details = *fake.wait_for(9);
  EXPECT_EQ(details.fields[4], "ES");
  EXPECT_EQ(details.fields[5], "FUT");
  EXPECT_EQ(details.fields[6], "");  // no month: every dated contract
  EXPECT_EQ(details.fields[10], "CME");
  EXPECT_EQ(details.fields[15], "1");  // expired ones included
}

// One row: how the head timestamp request is answered, and the head text and number of years that
// must follow.
struct YearsCase {
  const char* name;
  std::string head;  // "back:N" for N years before now, or the fake's behaviour
  // Empty when the expected head is a date that the test works out from the "back:" offset.
  const char* want_head;
  int want_years;
};

class DepthYears : public DepthTest, public testing::WithParamInterface<YearsCase> {};

TEST_P(DepthYears, YearsFollowTheHeadTimestampAndTheDailyStepAlwaysRuns) {
  const auto& c = GetParam();
  std::int64_t head_s = 0;
  if (c.head.rfind("back:", 0) == 0) {
    // For "back:12.2" this is 12.2 years before now; a negative offset gives a time in the future.
    head_s = now_s() - std::int64_t(std::stod(c.head.substr(5)) * kYear);
    fake.set_head_timestamp(std::to_string(head_s));
  } else if (c.head == "silent") {
    fake.set_silent(87);
  } else {
    fake.set_failure(87, 354, "Requested market data is not subscribed.");
  }
  Json r = probe();
  // An empty want_head means the day of head_s; the error rows carry their text instead.
  std::string want_head = c.want_head[0] ? c.want_head : chart_feed::day_of_ms(head_s * 1000);
  EXPECT_EQ(r["contfutHead"], want_head);
  EXPECT_EQ(r["contfutYearsAsked"], c.want_years);
  // The request sent must agree with the record, also when the head step timed out or failed.
  EXPECT_EQ(daily_duration(), std::to_string(c.want_years) + " Y");
  EXPECT_EQ(r["contfutError"], "");
  EXPECT_EQ(r["datedKnown"].size(), 5u);
}

// 12.2 years back gives 12 whole years plus one, so 13. Forty years would give 41 and is held to
// 30, while a head in the future still asks for 1. With no usable head the probe asks for 10.
INSTANTIATE_TEST_SUITE_P(
    Table, DepthYears,
    testing::Values(YearsCase{"twelve", "back:12.2", "", 13}, YearsCase{"forty", "back:40", "", 30},
                    YearsCase{"future", "back:-1", "", 1}, YearsCase{"silent", "silent", "error: timed out", 10},
                    YearsCase{"failed", "fail", "error: TWS error 354: Requested market data is not subscribed.", 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DepthTest, EachStepReportsItsOwnTimeOutOrFailure) {
  // A head timestamp in the future: one year asked, and nothing before it to return.
  fake.set_head_timestamp(std::to_string(now_s() + kYear));
  fake.set_silent(9);
  Json r = probe();
  EXPECT_EQ(r["contfutBars"], 0);
  EXPECT_EQ(r["contfutFirst"], "");
  EXPECT_EQ(r["contfutLast"], "");
  // No bars is an empty result, not an error, so the text stays empty.
  EXPECT_EQ(r["contfutError"], "");
  EXPECT_EQ(r["datedKnown"], Json::array());
  EXPECT_EQ(r["datedError"], "timed out");

  // The three probes share one connection, so each setting is undone before the next step is put
  // to the test; the future head timestamp stays in force throughout.
  fake.set_silent(9, false);
  fake.set_silent(20);
  r = probe();
  EXPECT_EQ(r["contfutError"], "timed out");
  EXPECT_EQ(r["contfutBars"], 0);
  // The dated step succeeds although the daily step before it ran out of time.
  EXPECT_EQ(r["datedError"], "");
  EXPECT_TRUE(fake.wait_for(25));  // the expired daily request is cancelled with TWS

  fake.set_silent(20, false);
  fake.set_failure(20, 162, "HMDS query returned no data: ES@CME Trades");
  fake.set_failure(9, 200, "No security definition has been found for the request");
  r = probe();
  EXPECT_EQ(r["contfutError"], "TWS error 162: HMDS query returned no data: ES@CME Trades");
  EXPECT_EQ(r["datedError"], "TWS error 200: No security definition has been found for the request");
}

TEST_F(DepthTest, NotConnectedFails) {
  pool.run(chart_feed::ib_direct_disconnect(st));
  auto f = pool.start(chart_feed::ib_depth_probe(st, "ES", "CME"));
  EXPECT_EQ(failure_of(f), std::string(chart_feed::kNotConnected));
}

// Limits long enough that a step waiting for one would fail the test's own bound.
chart_feed::Timing slow_steps() {
  // Starts from the fast timing, so only the step limit differs.
  auto t = fast_timing();
  t.depth_step = 30s;
  return t;
}

class DepthDropTest : public DepthTest {
 protected:
  DepthDropTest() : DepthTest(slow_steps()) {}
};

TEST_F(DepthDropTest, AConnectionLostMidProbeEndsTheLaterStepsAtOnce) {
  // The canned answers are switched off so that the handler below alone decides what is sent.
  fake.set_canned(false);
  fake.on_message([](fakes::FakeTws& t, const fakes::Received& r) {
    // The connection goes while the first request is waiting for its answer, before the later
    // steps begin.
    if (r.msg_id() == 87) t.drop();
  });
  auto t0 = std::chrono::steady_clock::now();
  Json r = probe();
  // With a limit of 30 s a step, finishing within 5 s shows that no step waited for its limit.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  std::string lost(tws::kConnectionLost);
  EXPECT_EQ(r["contfutHead"], "error: " + lost);
  // A lost connection counts as no usable head, so the figure is again 10.
  EXPECT_EQ(r["contfutYearsAsked"], 10);
  EXPECT_EQ(r["contfutError"], lost);
  EXPECT_EQ(r["datedError"], lost);
}

TEST_F(DepthDropTest, ATruncatedDetailsFrameIsADetailsErrorNotACrash) {
  fake.set_canned(false);
  fake.on_message([](fakes::FakeTws& t, const fakes::Received& r) {
    int id = fakes::req_id_of(r);
    // The head is given here as a plain date, not as epoch seconds as in the tests above; the
    // record shows the same day form for both.
    if (r.msg_id() == 87) t.send_head_timestamp(id, "20150102");
    if (r.msg_id() == 20) t.send_history(id, fakes::daily_bars(16437, 16440));  // 2015-01-02 to 01-05
    // The frame ends after the security type, well short of a full contract description.
    if (r.msg_id() == 9) t.send({"10", "8", std::to_string(id), "ES", "FUT"});
  });
  Json r = probe();
  EXPECT_EQ(r["contfutHead"], "2015-01-02");
  // Days 16437 to 16440 hold a weekend, so two bars remain, closing at 2046.25 and 2047.5.
  EXPECT_EQ(r["contfutBars"], 2);
  EXPECT_EQ(r["contfutLast"], "2015-01-05 close 2047.5");
  EXPECT_EQ(r["datedKnown"], Json::array());
  // The unreadable frame surfaces as a lost connection, while the results of the two earlier steps
  // are kept.
  EXPECT_EQ(r["datedError"], std::string(tws::kConnectionLost));
}

TEST(PriceText, ShortestDecimalWithoutExponent) {
  // 1e-7 and 1e21 are values that usual shortest formatting writes with an exponent; here they
  // must be spelled out in full.
  for (auto [v, want] : std::vector<std::pair<double, std::string>>{{4500.0, "4500"},
                                                                    {4500.25, "4500.25"},
                                                                    {2046.25, "2046.25"},
                                                                    {0.1, "0.1"},
                                                                    {1e-7, "0.0000001"},
                                                                    {1e21, "1000000000000000000000"},
                                                                    {-12.5, "-12.5"}})
    EXPECT_EQ(chart_feed::price_text(v), want) << v;
}

}  // namespace
