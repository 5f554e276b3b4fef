/*
 * Checks the pure helpers of the chart feed, with no connection and no fake: month parsing,
 * contract records, feed keys, day texts, clock conversion, time zone aliases, bar conversion and
 * the bar cache. Most checks are tables of edge values, where each row pins one side of a limit.
 * The bar tests share two builders that give a valid bar, and each case then spoils a single
 * field. The alias test is the one that changes shared state, since it registers zone names that
 * the time parser then looks up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart_feed/bars.hpp"
#include "chart_feed/contract.hpp"
#include "chart_feed/ib_timezone.hpp"
#include "chart_feed/state.hpp"
#include "tws/timezone.hpp"

namespace {

using namespace chart_feed;

// The wanted value is either the parsed month or the failure text, the same variant the parser
// returns, so one comparison covers success and failure.
struct MonthCase {
  std::string text;
  std::variant<ContractMonth, std::string> want;
};

class ContractMonths : public testing::TestWithParam<MonthCase> {};

TEST_P(ContractMonths, ParseOrFailText) {
  EXPECT_EQ(parse_contract_month(GetParam().text), GetParam().want);
}

// Both tails begin with the quote that closes the echoed input, so a row supplies only the text up
// to that point.
const std::string kExpected = "': expected YYYYMM, e.g. 202609.";
const std::string kRange = "': month must be 01-12.";

// Blanks around the month are trimmed for parsing, but the failure text quotes the input as given,
// as the " 2026x " row shows. Exactly six ASCII digits are wanted: five, seven and full-width
// digits all fail on format. 202600 and 202613 have the right shape and fail on the month range
// instead, while year 0 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, ContractMonths,
    testing::Values(MonthCase{" 202609 ", ContractMonth{2026, 9}}, MonthCase{"202612", ContractMonth{2026, 12}},
                    MonthCase{"000001", ContractMonth{0, 1}},
                    MonthCase{"\u3000202603\t", ContractMonth{2026, 3}},  // ideographic space is white space too
                    MonthCase{"202613", "Invalid contract month '202613" + kRange},
                    MonthCase{"202600", "Invalid contract month '202600" + kRange},
                    MonthCase{"2026-09", "Invalid contract month '2026-09" + kExpected},
                    MonthCase{"20260", "Invalid contract month '20260" + kExpected},
                    MonthCase{"2026090", "Invalid contract month '2026090" + kExpected},
                    MonthCase{"", "Invalid contract month '" + kExpected},
                    MonthCase{"２０２６０９", "Invalid contract month '２０２６０９" + kExpected},
                    MonthCase{" 2026x ", "Invalid contract month ' 2026x " + kExpected}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Contracts, FuturesRecordAndPaddedMonth) {
  auto c = build_contract("ES", "CME", 2026, 9);
  EXPECT_EQ(c.sec_type, "FUT");
  EXPECT_EQ(c.symbol, "ES");
  EXPECT_EQ(c.exchange, "CME");
  EXPECT_EQ(c.currency, "USD");
  EXPECT_EQ(c.last_trade_date_or_contract_month, "202609");
  EXPECT_EQ(c.multiplier, "");
  // The year is padded to four digits and the month to two, so year 5 and month 3 give 000503.
  EXPECT_EQ(build_contract("ES", "CME", 5, 3).last_trade_date_or_contract_month, "000503");
  auto cf = build_continuous("ES", "CME");
  EXPECT_EQ(cf.sec_type, "CONTFUT");
  EXPECT_EQ(cf.last_trade_date_or_contract_month, "");
  EXPECT_EQ(cf.currency, "USD");
}

// The month is trimmed but keeps its case and is not validated here, so 2025ab passes through.
// Trimming covers Unicode blanks such as the no-break space, and upper-casing can lengthen the
// text, as ß becomes SS.
TEST(Contracts, FeedKeyTrimsAndUpperCasesTheSymbolOnly) {
  EXPECT_EQ(feed_key(" es ", " 202512 "), "ES:202512");
  EXPECT_EQ(feed_key("\u00a0mes\u2003", "2025ab"), "MES:2025ab");
  EXPECT_EQ(clean_upper(" straße "), "STRASSE");
  EXPECT_EQ(clean_upper("é"), "É");
}

class DayOfMs : public testing::TestWithParam<std::pair<std::int64_t, std::string>> {};
TEST_P(DayOfMs, UtcDate) {
  EXPECT_EQ(day_of_ms(GetParam().first), GetParam().second);
}
// Milliseconds are cut towards zero to whole seconds before the day is taken: -1 becomes second 0
// and stays on the first day, while -1000 becomes second -1 and falls on the day before. Times
// outside the years -9999 to 9999 give an empty text. The rows hold the last millisecond inside
// the upper limit and the first one past it.
INSTANTIATE_TEST_SUITE_P(Table, DayOfMs,
                         testing::Values(std::pair<std::int64_t, std::string>{0, "1970-01-01"},
                                         std::pair<std::int64_t, std::string>{-1, "1970-01-01"},
                                         std::pair<std::int64_t, std::string>{-1000, "1969-12-31"},
                                         std::pair<std::int64_t, std::string>{1420156800000, "2015-01-02"},
                                         std::pair<std::int64_t, std::string>{253402300799999, "9999-12-31"},
                                         std::pair<std::int64_t, std::string>{253402300800000, ""},
                                         std::pair<std::int64_t, std::string>{-377705116800000, "-9999-01-01"},
                                         std::pair<std::int64_t, std::string>{-377705116801000, ""}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Clock, BeforeTheEpochIsZero) {
  using namespace std::chrono;
  // A time before the epoch is clamped to 0 rather than returned as a negative number.
  EXPECT_EQ(ms_since_epoch(system_clock::time_point(seconds(-5))), 0);
  // Part milliseconds are cut off, not rounded: 1500.999999 ms gives 1500.
  EXPECT_EQ(ms_since_epoch(system_clock::time_point(nanoseconds(1'500'999'999))), 1500);
  EXPECT_GT(now_ms(), 1'700'000'000'000);
}

TEST(Aliases, TableIsRegisteredInOrderAndUsedForGatewayTimes) {
  // Registration has to come first, because the lookups and the parsing below depend on the names
  // it adds.
  register_ib_gateway_aliases();
  for (const auto& [abbr, zone] : kIbGatewayAliases) EXPECT_EQ(tws::time_zone_alias(abbr), std::string(zone));
  // A gateway in Sydney writes AEDT in summer; the alias makes it +11:00.
  auto t = tws::parse_tws_time("20260115 09:00:00 AEDT");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->offset, 11 * 3600);
  auto hk = tws::parse_tws_time("20260115 09:00:00 HKT");
  ASSERT_TRUE(hk);
  EXPECT_EQ(hk->offset, 8 * 3600);
}

// A valid bar with low 0.5 and high 2, so that a test which changes one field knows what caused
// the result.
tws::Bar bar_at(std::int64_t secs, double volume = 5) {
  tws::Bar b;
  b.time.seconds = secs;
  b.open = 1;
  b.high = 2;
  b.low = 0.5;
  b.close = 1.5;
  b.volume = volume;
  return b;
}

// Marks the bar as a bare date counted in days since the epoch; its seconds stay 0, so a
// conversion has to read the days.
tws::Bar bar_on(std::int32_t days, double volume = 5) {
  tws::Bar b = bar_at(0, volume);
  b.time.date_only = true;
  b.time.days = days;
  return b;
}

// Intraday bars need a start after the epoch and a time of day, so a zero or negative start and a
// bare date give nothing. A negative or NaN volume reads 0 and the bar is kept.
TEST(ChartBars, IntradayConversionTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(to_chart_bar(bar_at(1766000000)), (ChartBar{1766000000000, 1, 2, 0.5, 1.5, 5}));
  EXPECT_EQ(to_chart_bar(bar_at(1766000000, -3))->volume, 0);
  EXPECT_EQ(to_chart_bar(bar_at(1766000000, nan))->volume, 0);
  EXPECT_FALSE(to_chart_bar(bar_at(0)));
  EXPECT_FALSE(to_chart_bar(bar_at(-60)));
  EXPECT_FALSE(to_chart_bar(bar_on(20000)));
}

TEST(ChartBars, DailyConversionTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::int32_t d = static_cast<std::int32_t>(tws::days_from_civil(2015, 1, 2));
  // A bare date is placed at noon UTC, 43200 seconds into its day. The day count is widened to 64
  // bits first, because the milliseconds would not fit in 32.
  EXPECT_EQ(to_chart_bar_daily(bar_on(d))->time, (std::int64_t(d) * 86400 + 43200) * 1000);
  EXPECT_EQ(to_chart_bar_daily(bar_on(0))->time, 43200000);
  EXPECT_FALSE(to_chart_bar_daily(bar_on(-1)));  // 1969-12-31
  EXPECT_EQ(to_chart_bar_daily(bar_on(d, -1))->volume, 0);
  EXPECT_EQ(to_chart_bar_daily(bar_on(d, nan))->volume, 0);
  // A bar that carries a time of day keeps it, even in the daily conversion; it is not moved to
  // noon.
  EXPECT_EQ(to_chart_bar_daily(bar_at(1766000000))->time, 1766000000000);
  EXPECT_FALSE(to_chart_bar_daily(bar_at(0)));
}

// Bars no chart can hold are left out and counted, in both conversions: prices that are not
// finite, a high below its low, a start past the year 9999 (whose milliseconds would overflow).
TEST(ChartBars, ImplausibleBarsAreDroppedAndCounted) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The bar is taken by value, so the good bar stays intact for the next case.
  auto with = [](tws::Bar b, double tws::Bar::*field, double v) {
    b.*field = v;
    return b;
  };
  std::int32_t d = static_cast<std::int32_t>(tws::days_from_civil(2015, 1, 2));
  for (bool daily : {false, true}) {
    tws::Bar ok = daily ? bar_on(d) : bar_at(1766000000);
    // Default arguments are lost through a function pointer, so the calls below have to pass the
    // counter themselves.
    auto convert = daily ? to_chart_bar_daily : to_chart_bar;
    std::uint64_t dropped = 0;
    std::vector<tws::Bar> bad{with(ok, &tws::Bar::open, nan), with(ok, &tws::Bar::high, inf),
                              with(ok, &tws::Bar::low, -inf), with(ok, &tws::Bar::close, nan),
                              with(ok, &tws::Bar::high, 0.25)};  // below the low of 0.5
    bad.push_back(daily ? bar_on(std::numeric_limits<std::int32_t>::max()) : bar_at(253402300800));
    // These seconds fit in 64 bits but not once multiplied by 1000, so the limit has to be checked
    // before the conversion to milliseconds.
    if (!daily) bad.push_back(bar_at(std::numeric_limits<std::int64_t>::max() / 10));
    for (const auto& b : bad) EXPECT_FALSE(convert(b, &dropped)) << daily;
    EXPECT_EQ(dropped, bad.size()) << daily;
    EXPECT_TRUE(convert(with(ok, &tws::Bar::volume, inf), &dropped));  // an unusable volume reads 0
    EXPECT_EQ(convert(with(ok, &tws::Bar::volume, inf), &dropped)->volume, 0);
    EXPECT_TRUE(convert(bar_at(253402300799), &dropped));  // the last second of 9999
    // The three accepted conversions above must leave the counter as it was.
    EXPECT_EQ(dropped, bad.size());
  }
}

TEST(ChartBars, JsonKeysInOrderAndNonFiniteAsNull) {
  ChartBar b{60000, 1, std::numeric_limits<double>::infinity(), 0.5, 1.5, 0};
  EXPECT_EQ(to_json(b).dump(), R"({"time":60000,"open":1.0,"high":null,"low":0.5,"close":1.5,"volume":0.0})");
}

TEST(FeedCacheTest, UpsertReplacesInPlaceAndSinceSelectsTheTail) {
  FeedCache c;
  c.upsert({60000, 1, 1, 1, 1, 1});
  c.upsert({120000, 2, 2, 2, 2, 2});
  // 60500 and 60000 both fall in second 60, so this bar replaces the first one at its old position
  // and the cache ends with three bars, not four.
  c.upsert({60500, 9, 9, 9, 9, 9});  // same start second as the first bar
  c.upsert({180000, 3, 3, 3, 3, 3});
  ASSERT_EQ(c.bars.size(), 3u);
  EXPECT_EQ(c.bars[0].open, 9);
  // The start time is inclusive: 120000 selects the bars at 120000 and 180000. The count still
  // reports the whole cache, here 3.
  auto r = c.response("ES:202512", 120000);
  EXPECT_EQ(r.count, 3u);
  ASSERT_EQ(r.bars.size(), 2u);
  EXPECT_EQ(r.bars[0].time, 120000);
  // A zero or negative start time selects every cached bar.
  EXPECT_EQ(c.response("k", 0).bars.size(), 3u);
  EXPECT_EQ(c.response("k", -5).bars.size(), 3u);
  EXPECT_EQ(to_json(transient_error("ES:202512", "boom")).dump(),
            R"({"contract":"ES:202512","status":"error","error":"boom","count":0,"bars":[]})");
  // A start time past the last bar gives an empty list but leaves the count at 3, and no error key
  // appears when there is no error.
  EXPECT_EQ(to_json(c.response("k", 999999)).dump(), R"({"contract":"k","status":"loading","count":3,"bars":[]})");
}

}  // namespace
