// A bar feed under a flood: far more updates than any inbox holds, all through the real socket.
#include "support.hpp"

namespace {

using namespace cf_test;
using testing_support::eventually;

// Counts "bx-bar" events without keeping them (a million payloads would not fit a test's memory).
class CountingApp : public testing_support::EventApp {
 public:
  void emit_all(const std::string&, const webview::Json&) override { ++events; }
  std::atomic<std::size_t> events{0};
};

class FloodTest : public Connector {
 protected:
  void SetUp() override { connect(); }
  Json poll(std::int64_t since) {
    return pool.run(chart_feed::ib_bars(&counting, st, "ES", "CME", "202512", 0, since));
  }
  CountingApp counting;
};

constexpr std::int64_t kStart = 1766000000;

// 1,000,000 updates over 100,000 minutes, each minute's ten in a row: every minute's last update
// reaches the feed's cache and the feed stays live.
TEST_F(FloodTest, EveryMinutesLastUpdateReachesTheCache) {
  constexpr std::size_t kMinutes = 100'000, kPerMinute = 10;
  poll(0);
  auto req = fake.wait_for(20);
  ASSERT_TRUE(req);
  int id = fakes::req_id_of(*req);
  fake.send_history(id, {});
  fake.send_updates(id, kMinutes * kPerMinute, [](std::size_t i) {
    double m = double(i / kPerMinute), k = double(i % kPerMinute);
    return fakes::FakeBar{std::to_string(kStart + 60 * std::int64_t(i / kPerMinute)), m, m + k, m, m + k * 0.25, k + 1};
  });
  const std::int64_t last_ms = (kStart + 60 * std::int64_t(kMinutes - 1)) * 1000;
  const double last_close = double(kMinutes - 1) + 0.25 * (kPerMinute - 1);
  ASSERT_TRUE(eventually(
      [&] {
        Json tail = poll(last_ms);
        return tail["count"] == kMinutes && tail["bars"].size() == 1 && tail["bars"][0]["close"] == last_close;
      },
      60s))
      << poll(last_ms).dump();
  Json all = poll(0);
  EXPECT_EQ(all["status"], "live");
  ASSERT_EQ(all["bars"].size(), kMinutes);
  for (std::size_t m = 0; m < kMinutes; ++m) {
    const Json& b = all["bars"][m];
    ASSERT_EQ(b["time"], (kStart + 60 * std::int64_t(m)) * 1000) << m;
    ASSERT_EQ(b["close"], double(m) + 0.25 * (kPerMinute - 1)) << m;
    ASSERT_EQ(b["high"], double(m) + double(kPerMinute - 1)) << m;
    ASSERT_EQ(b["volume"], double(kPerMinute)) << m;
  }
  EXPECT_GE(counting.events.load(), kMinutes);  // at least each minute's newest was sent
}

// Bars no chart can hold are left out of the cache and counted in the feed's reply.
TEST_F(FloodTest, ImplausibleBarsAreCountedInTheReply) {
  poll(0);
  auto req = fake.wait_for(20);
  ASSERT_TRUE(req);
  int id = fakes::req_id_of(*req);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  fake.send_history(
      id, {{"1766000000", 1, 2, 0.5, 1.5, 10}, {"1766000060", nan, 2, 1, 1.5, 1}, {"1766000120", 1, 1, 2, 1, 1}});
  fake.send_update(id, {"1766000180", 1, 2, 1, std::numeric_limits<double>::infinity(), 1});
  fake.send_update(id, {"1766000240", 1, 2, 1, 1.5, 1});
  ASSERT_TRUE(eventually([&] { return poll(0)["count"] == 2; }));
  Json r = poll(0);
  EXPECT_EQ(r["dropped"], 3);
  EXPECT_EQ(r["bars"][1]["time"], 1766000240000);
}

}  // namespace
