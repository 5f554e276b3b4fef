// Databento live benchmarks, each printed beside its budget:
//  - DBN trade records decoded from a buffer, by the client's own framing and decoding
//    (>= 20 M records/s);
//  - the native cost of one trade from the fake gateway's socket to its share of the
//    "bx-db-trades" script for the web view (<= 2 us median): bursts of trades over a real
//    loopback connection, batched as the session batches them, with the pacing wait shrunk to
//    1 ms so that it is left out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "async_test.hpp"
#include "databento_live/commands.hpp"
#include "dbn/records.hpp"
#include "fake_databento.hpp"
#include "support.hpp"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

using bench::Spread;
using bench::spread;

// Builds n encoded trades back to back in one string. Timestamps run ts0, ts0 + 1 and so on, so a
// caller can continue one burst from the last. The first argument alternates between 100 and 101,
// the price repeats after 40 steps of 250,000,000, and the side is 'A' where i divides by 3 (0, 3,
// 6) and 'B' elsewhere.
std::string trades(int n, std::uint64_t ts0) {
  std::string out;
  out.reserve(std::size_t(n) * dbn::kTradeSize);
  for (int i = 0; i < n; ++i)
    out += dbn::encode_trade(100 + i % 2, ts0 + std::uint64_t(i), 6000'000'000'000 + 250'000'000LL * (i % 40),
                             1 + i % 7, i % 3 ? 'B' : 'A');
  return out;
}

Spread decode_rate() {
  constexpr int kN = 200000;
  std::string buf = trades(kN, 1'766'000'000'000'000'000);
  const auto* base = reinterpret_cast<const unsigned char*>(buf.data());
  std::vector<double> rates;
  for (int run = 0; run < 25; ++run) {
    auto t0 = clock_type::now();
    std::size_t pos = 0;
    std::int64_t sum = 0;
    dbn::Trade t;
    // The walk steps by the length each record reports, so that length must not be zero, and the
    // lengths must add up to the buffer size for the loop to stop at its end.
    while (pos < buf.size()) {
      std::size_t len = dbn::record_length(base + pos);
      // The trade decoder fills the same t again and again. A record it turns down goes through
      // the general decoder instead, whose result is a variant, and adds the size of the type it
      // held.
      if (dbn::decode_trade(base + pos, len, t))
        sum += t.price + t.size;
      else
        sum += std::visit([](const auto& r) { return sizeof r; }, dbn::decode(base + pos, len, 2));
      pos += len;
    }
    // Keeps the sum in use, so the compiler cannot drop the decoding whose results nothing else
    // reads.
    benchmark::DoNotOptimize(sum);
    double secs = std::chrono::duration<double>(clock_type::now() - t0).count();
    // In millions per second: 200,000 records in 5 ms give 40.
    rates.push_back(kN / secs / 1e6);
  }
  return spread(rates);
}

class ScriptApp : public testing_support::EventApp {
 public:
  void emit_all(const std::string& event, const webview::Json& payload) override {
    std::string script = bench::event_script(event, payload);
    benchmark::DoNotOptimize(script.data());
    // One event can carry a batch, so progress is counted in trades and not in calls.
    std::size_t n = payload["trades"].size();
    // The time is taken after the script text is built, so that work counts towards the trade's
    // cost.
    auto now = clock_type::now();
    {
      std::lock_guard lock(mu);
      emitted += n;
      last = now;
    }
    cv.notify_one();
  }
  // Guards emitted and last, which the benchmark thread reads while the session may be emitting.
  std::mutex mu;
  std::condition_variable cv;
  std::size_t emitted = 0;
  clock_type::time_point last;
};

Spread trade_cost() {
  testing_support::Pool pool(2);
  fakes::FakeDatabento fake(fakes::kTestKey);
  ScriptApp app;
  databento_live::Settings s;
  s.gateway = fake.address();
  s.second = 4ms;  // pacing 1 ms
  databento_live::DbLiveState st(s, pool.executor());
  pool.run(databento_live::db_live_start(&app, st, {fakes::kTestKey, "GLBX.MDP3", "ES", "sk", 1}));
  // The session, and then the second subscription, must have reached the fake before a burst is
  // sent.
  fake.wait_sessions(1);
  pool.run(databento_live::db_live_subscribe(st, "NQ", "sk2", 1, std::nullopt));
  fake.wait_live_adds(1);
  constexpr int kBurst = 20000, kWarm = 3, kRuns = 21;
  std::vector<double> us;
  std::uint64_t ts = 1'766'000'000'000'000'000;
  for (int run = 0; run < kWarm + kRuns; ++run) {
    std::string burst = trades(kBurst, ts);
    ts += kBurst;
    std::size_t before;
    {
      std::lock_guard lock(app.mu);
      // Read before the send: trades counted between the send and a later read would put the
      // target below out of reach.
      before = app.emitted;
    }
    auto t0 = clock_type::now();
    fake.send(burst);
    std::unique_lock lock(app.mu);
    if (!app.cv.wait_for(lock, 10s, [&] { return app.emitted >= before + kBurst; })) {
      std::printf("bench_dbn: the session did not send every trade on\n");
      break;
    }
    // Wall time from the send to the last batch, shared over the burst: 20 ms over 20,000 trades
    // is 1 us. The lock is still held here, so last cannot change while it is read.
    if (run >= kWarm) us.push_back(std::chrono::duration<double, std::micro>(app.last - t0).count() / kBurst);
  }
  pool.run(databento_live::db_stop_on_exit(st));
  // With no sample the cost is set far over the budget, so the run fails.
  return us.empty() ? Spread{1e9, 1e9, 1e9} : spread(us);
}

}  // namespace

int main() {
  Spread d = decode_rate();
  std::printf("dbn decode, trade records: median %.1f M rec/s (p10 %.1f, p90 %.1f)   budget >= 20 M/s  %s\n", d.median,
              d.p10, d.p90, d.median >= 20.0 ? "ok" : "OVER BUDGET");
  Spread c = trade_cost();
  std::printf(
      "db trade socket -> bx-db-trades script share: median %.2f us (p10 %.2f, p90 %.2f)   budget <= 2 us  %s\n",
      c.median, c.p10, c.p90, c.median <= 2.0 ? "ok" : "OVER BUDGET");
  return d.median >= 20.0 && c.median <= 2.0 ? 0 : 1;
}
