/*
 * Feeds sequences of ticks to the trade filter and checks, after each one, the trade it lets
 * through and its delayed flag. The filter turns price, size and combined ticks into trades and
 * drops a size tick that merely repeats the combined tick before it. Results depend on earlier
 * ticks and on the time of arrival, so each case is a short story with its own clock values.
 */
#include <gtest/gtest.h>

#include <limits>

#include "chart_feed/ticks.hpp"

namespace {

using chart_feed::Trade;
using chart_feed::TradeFilter;

// An empty wanted trade means the tick must produce nothing. The flag defaults to false, so only
// the delayed cases spell it out.
struct Step {
  tws::Item tick;
  std::int64_t at;
  std::optional<Trade> want;
  bool delayed_after = false;
};

struct FilterCase {
  std::string name;
  std::vector<Step> steps;
};

class TradeFilterTable : public testing::TestWithParam<FilterCase> {};

TEST_P(TradeFilterTable, Sequence) {
  // One filter serves all steps of a case, since the last price, the remembered pair and the
  // delayed flag carry over from step to step.
  TradeFilter f;
  int i = 0;
  for (const auto& s : GetParam().steps) {
    EXPECT_EQ(f.push(s.tick, s.at), s.want) << "step " << i;
    EXPECT_EQ(f.delayed, s.delayed_after) << "step " << i;
    ++i;
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// A combined tick yields a trade and is remembered as a pair, against which the next size tick is
// compared.
tws::Item ps(double p, double s, int type = 4) {
  return tws::PriceSizeTick{type, p, s};
}
// A lone price yields a trade of size 0 and clears the pair, even when the price is unusable; an
// unusable price does not replace the last good one.
tws::Item pr(double p, int type = 4) {
  return tws::PriceTick{type, p};
}
// A lone size takes the last good price, and yields nothing while there is none.
tws::Item sz(double s, int type = 5) {
  return tws::SizeTick{type, s};
}

// A repeat 150 ms after its pair is still dropped and one at 200 ms is sent; a clock that steps
// back counts as inside the window. A dropped repeat uses up the pair, so the same size at 1020 is
// sent after the one at 1010 was not. Sizes are cleaned before they are compared: NaN becomes 0
// and repeats a pair whose infinite size also became 0. The delayed flag is set even by a tick
// that yields no trade, and later live ticks do not reset it.
INSTANTIATE_TEST_SUITE_P(
    Edges, TradeFilterTable,
    testing::Values(
        FilterCase{"EchoWithinWindowDropped", {{ps(5001.25, 2), 1000, Trade{5001.25, 2}}, {sz(2), 1020, std::nullopt}}},
        FilterCase{"EchoAtWindowEdgeDropped", {{ps(5001.25, 2), 1000, Trade{5001.25, 2}}, {sz(2), 1150, std::nullopt}}},
        FilterCase{"SizeAfterWindowSent",
                   {{ps(5001.25, 2), 1000, Trade{5001.25, 2}}, {sz(2), 1200, Trade{5001.25, 2}}}},
        FilterCase{"ClockSteppedBackCountsAsWithin",
                   {{ps(5001.25, 2), 1000, Trade{5001.25, 2}}, {sz(2), 900, std::nullopt}}},
        FilterCase{"OtherSizeWithinWindowSent",
                   {{ps(5001.25, 2), 1000, Trade{5001.25, 2}}, {sz(3), 1010, Trade{5001.25, 3}}}},
        FilterCase{"PriceTickClearsPair", {{pr(5001.5), 1000, Trade{5001.5, 0}}, {sz(1), 1001, Trade{5001.5, 1}}}},
        FilterCase{
            "SecondSizeAlwaysSent",
            {{ps(5001.25, 2), 1000, Trade{5001.25, 2}}, {sz(2), 1010, std::nullopt}, {sz(2), 1020, Trade{5001.25, 2}}}},
        FilterCase{"SizeBeforeAnyPrice", {{sz(3), 1000, std::nullopt}}},
        FilterCase{"UnusablePricesLeaveLastPriceButClearPair",
                   {{ps(5001.25, 2), 1000, Trade{5001.25, 2}},
                    {pr(0), 1001, std::nullopt},
                    {pr(-1), 1002, std::nullopt},
                    {pr(kNaN), 1003, std::nullopt},
                    {sz(2), 1004, Trade{5001.25, 2}}}},
        FilterCase{"UnusablePriceOfPairKeepsPair",
                   {{ps(5001.25, 2), 1000, Trade{5001.25, 2}},
                    {ps(kInf, 7), 1001, std::nullopt},
                    {sz(2), 1002, std::nullopt}}},
        FilterCase{"BadSizesBecomeZero",
                   {{ps(10, -1), 1000, Trade{10, 0}},
                    {ps(10, kNaN), 2000, Trade{10, 0}},
                    {ps(10, kInf), 3000, Trade{10, 0}},
                    {sz(kNaN), 3010, std::nullopt},  // clean 0 repeats the pair's clean 0
                    {sz(-4), 3020, Trade{10, 0}}}},
        FilterCase{"DelayedTypesSetTheFlagForGood",
                   {{sz(3, 71), 1000, std::nullopt, true},
                    {ps(10, 1, 68), 1100, Trade{10, 1}, true},
                    {ps(11, 1, 4), 1200, Trade{11, 1}, true}}},
        FilterCase{"DelayedPriceTickWithBadPriceStillFlags", {{pr(kNaN, 68), 1000, std::nullopt, true}}},
        FilterCase{"OtherTickTypesChangeNothing",
                   {{ps(10, 2), 1000, Trade{10, 2}},
                    {pr(99, 1), 1001, std::nullopt},
                    {pr(99, 2), 1002, std::nullopt},
                    {ps(99, 5, 9), 1003, std::nullopt},
                    {sz(7, 3), 1004, std::nullopt},
                    {sz(7, 6), 1005, std::nullopt},
                    {tws::OtherTick{}, 1006, std::nullopt},
                    {sz(2), 1007, std::nullopt}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
