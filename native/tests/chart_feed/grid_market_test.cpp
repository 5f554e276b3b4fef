// The grid market of fake_tws through the real client: dated daily bars per root, no definition
// below the floor month, and a continuous series offset from the dated prices.
#include <cmath>
#include <memory>

#include "fake_tws_grid.hpp"
#include "support.hpp"

namespace {

using namespace cf_test;

// Each test gets its own market with floor month 202509 and goes through a connected client.
class GridMarketTest : public Connector {
 protected:
  // The market goes into the fake before connect(), so no request can reach the fake without it.
  // The clock is divided by 1000 because the market is given seconds: 1766000000000 ms becomes
  // 1766000000.
  void SetUp() override {
    market = std::make_shared<fakes::GridMarket>("202509", wall_ms.load() / 1000);
    fake.set_grid_market(market);
    connect();
  }
  std::shared_ptr<fakes::GridMarket> market;
};

// 2025-12-12 23:59:59 UTC, the last day of a segment.
constexpr std::int64_t kEndMs = 1765583999000;

TEST_F(GridMarketTest, DatedDailyBarsFollowEachRootsPrice) {
  for (const auto& root : fakes::GridMarket::roots()) {
    Json r = pool.run(chart_feed::ib_bars_daily(st, root, "CME", "202512", 1, kEndMs));
    // A year holds about 260 weekdays, so more than 200 bars shows that the series is not cut
    // short.
    ASSERT_GT(r.size(), 200u) << root;
    double base = *fakes::GridMarket::base_price(root);
    for (const auto& b : r) {
      EXPECT_NEAR(b["close"].get<double>(), base, base * 0.06) << root;
      double ticks = b["close"].get<double>() / fakes::GridMarket::tick_size(root);
      // A price on the tick grid divides into a whole number of ticks; 1e-6 absorbs floating-point
      // error only.
      EXPECT_NEAR(ticks, std::round(ticks), 1e-6) << root << " off its tick";
      std::int64_t day = b["time"].get<std::int64_t>() / 86400000;
      // Day 0 was a Thursday, so adding 4 makes Sunday 0 and Saturday 6. Day 20000 gives (1 + 7 +
      // 4) % 7 = 5, a Friday.
      std::int64_t weekday = ((day % 7) + 7 + 4) % 7;
      EXPECT_TRUE(weekday != 0 && weekday != 6) << root;
    }
    EXPECT_LE(r.back()["time"].get<std::int64_t>(), kEndMs) << root;
  }
}

TEST_F(GridMarketTest, ContractsBelowTheFloorHaveNoDefinition) {
  try {
    pool.run(chart_feed::ib_bars_daily(st, "ES", "CME", "202506", 1, 1750031999000));
    // Reached only if the request returns instead of throwing.
    FAIL() << "a contract below the floor answered";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("No security definition"), std::string::npos) << e.what();
  }
  // The floor itself is included: 202509 answers while 202506 does not.
  EXPECT_GT(pool.run(chart_feed::ib_bars_daily(st, "ES", "CME", "202509", 1, 1757721599000)).size(), 100u);
}

TEST_F(GridMarketTest, TheContinuousSeriesSitsBelowTheDatedPrices) {
  Json cont = pool.run(chart_feed::ib_bars_contfut(st, "NQ", "CME"));
  Json dated = pool.run(chart_feed::ib_bars_daily(st, "NQ", "CME", "202512", 1, kEndMs));
  ASSERT_FALSE(cont.empty());
  std::map<std::int64_t, double> by_time;
  for (const auto& b : cont) by_time[b["time"].get<std::int64_t>()] = b["close"].get<double>();
  int shared = 0;
  for (const auto& b : dated) {
    auto it = by_time.find(b["time"].get<std::int64_t>());
    if (it == by_time.end()) continue;
    ++shared;
    // A dated close of 20000 should meet a continuous close near 19500, give or take about 10
    // points.
    EXPECT_NEAR(it->second / b["close"].get<double>(), 0.975, 0.0005);
  }
  // Without this check, two series with no common bar times would pass, as the loop would compare
  // nothing.
  EXPECT_GT(shared, 100);
}

TEST(GridMarket, ListsEachRootsContractsFromTheFloor) {
  fakes::GridMarket m("202509", 1766000000);
  auto cl = m.contracts("CL");
  ASSERT_FALSE(cl.empty());
  EXPECT_EQ(cl.front(), (std::pair<std::string, std::string>{"202509", "CLU5"}));
  // Four months of 2025 plus twelve of 2026 make 16.
  EXPECT_EQ(cl.size(), 16u);  // September 2025 to December 2026, a year ahead
  auto gc = m.contracts("GC");
  EXPECT_EQ(gc.front().second, "GCZ5");
  EXPECT_TRUE(m.contracts("ZC").empty());
  // The close for a given day must not depend on whether the market was built with a list of
  // roots.
  fakes::GridMarket es("202509", 1766000000, {"ES"});
  EXPECT_EQ(es.daily_close("ES", 20000), m.daily_close("ES", 20000));
}

}  // namespace
