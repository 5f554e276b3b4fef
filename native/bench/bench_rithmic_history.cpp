// Rithmic history benchmarks, each printed beside its budget:
//  - tick-replay answers decoded and converted to trades through the layer (>= 1 M answers/s);
//  - one replay of 300,000 ticks from the fake gateway's TLS socket to the reply text
//    (<= 400 ms median): the history connection already open, the pacing gap set to nothing so
//    that only the request's own cost is timed.
#include <chrono>
#include <cstdio>
#include <vector>

#include "async_test.hpp"
#include "fake_rithmic.hpp"
#include "rithmic_live/commands.hpp"
#include "rithmic_live/history.hpp"
#include "spread.hpp"
#include "webview/json.hpp"

namespace {

using clock_type = std::chrono::steady_clock;
using bench::Spread;
using bench::spread;

// Makes n ticks, 50 to a second and 20 ms apart: tick 51 falls in the second after the start, at
// 20,000 microseconds. At that pace 300,000 ticks cover 6,000 seconds, which fits in the 10,000
// seconds the replay asks for. A larger count or a slower pace must still fit that window.
std::vector<fakes::RithmicTick> canned(int n) {
  std::vector<fakes::RithmicTick> out;
  out.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    fakes::RithmicTick t;
    std::int32_t sec = 1766000000 + i / 50;
    t.close = 6000.0 + 0.25 * (i % 40);
    t.seconds = {sec, sec};
    t.usecs = {i % 50 * 20000, i % 50 * 20000 + 7};
    // Sizes run from 1 to 9. The whole volume goes to one side, the bid for odd i and the ask for
    // even i.
    t.volume = std::uint64_t(1 + i % 9);
    (i % 2 ? t.bid_volume : t.ask_volume) = t.volume;
    out.push_back(t);
  }
  return out;
}

Spread decode_rate() {
  // The frames are encoded before the timing starts, so the fake's own work stays out of the rate.
  std::vector<std::string> frames;
  for (auto& t : canned(1000)) frames.push_back(fakes::tick_replay_frame(t, "17"));
  // One answer object is reused for each frame, so its storage can be kept from one decode to the
  // next.
  rprotocol::ReplayAnswer a;
  std::vector<double> rates;
  for (int run = 0; run < 15; ++run) {
    std::int64_t sum = 0;
    auto t0 = clock_type::now();
    constexpr int kRounds = 300;
    for (int r = 0; r < kRounds; ++r)
      for (const auto& f : frames) {
        bool last = false;
        rprotocol::decode_replay_answer(f, a, last);
        // An answer that gives no trade adds nothing to the sum but still counts in the rate.
        if (auto t = rithmic_live::tick_of(a)) sum += t->tMs + t->size;
      }
    double secs = std::chrono::duration<double>(clock_type::now() - t0).count();
    // The test makes the sum matter to the program's output, so the compiler cannot remove the
    // loop.
    if (sum == 42) std::puts("");
    // 300 rounds of 1,000 frames are 300,000 answers; in 0.1 s that gives 3 M/s.
    rates.push_back(kRounds * double(frames.size()) / secs / 1e6);
  }
  return spread(rates);
}

// The two counts come from the last replay that finished, while the spreads cover several runs.
struct Replay {
  Spread ms, text_ms;
  std::size_t trades = 0, bytes = 0;
};

Replay replay_cost(int ticks) {
  fakes::FakeRithmic fake;
  fake.set_ticks(canned(ticks));
  testing_support::Pool pool(3);
  testing_support::EventApp app;
  rithmic_live::Timing timing;
  timing.lane_gap = std::chrono::milliseconds(0);
  rithmic_live::RthLiveState st(timing, pool.executor());
  st.task_executor = pool.executor();
  st.extra_ca_file = fake.ca_file();
  // There is no stored login to find; the start arguments carry the user, password and address of
  // the fake.
  st.load = [](webview::AppHandle&) { return std::optional<rithmic_creds::StoredLogin>(); };
  rithmic_live::StartArgs args{"ESH7", "CME", "es", 1, std::nullopt, {"bench", "pw", "Rithmic Test", fake.url(), {}}};
  pool.run(rithmic_live::rth_live_start(&app, st, args));
  // Sets ms far over the budget, which is what stays if no timed run finishes.
  Replay out{{1e9, 1e9, 1e9}};
  std::vector<double> ms, text_ms;
  for (int run = 0; run < 10; ++run) {
    auto t0 = clock_type::now();
    clock_type::time_point t1;
    std::string text;
    try {
      auto reply = pool.run(rithmic_live::rth_load_ticks(st, "ESH7", "CME", 1766000000000, 1766010000000),
                            std::chrono::seconds(60));
      // Splits the run in two: the replay up to here, then the JSON text, which is also reported
      // by itself.
      auto tr = clock_type::now();
      text = webview::to_reply_text(reply);
      t1 = clock_type::now();
      // Taken before the warm-up is skipped, so the text has a sample from run 0 as well: ten
      // against nine for the full time.
      text_ms.push_back(std::chrono::duration<double, std::milli>(t1 - tr).count());
      out.trades = reply.size();
    } catch (const std::exception& e) {
      std::printf("  the replay failed: %s\n", e.what());
      // A failed replay ends the loop, and the samples gathered before it are still used.
      break;
    }
    out.bytes = text.size();
    if (run == 0) continue;  // warm-up, and the history login
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  // Stops the session while the state, the pool and the fake it works with still exist.
  pool.run(rithmic_live::stop_on_exit(st));
  if (!ms.empty()) out.ms = spread(ms), out.text_ms = spread(text_ms);
  return out;
}

}  // namespace

int main() {
  Spread d = decode_rate();
  std::printf(
      "rithmic tick-replay answer decode + convert: median %.2f M answers/s (p10 %.2f, p90 %.2f)   budget >= 1 M/s  "
      "%s\n",
      d.median, d.p10, d.p90, d.median >= 1.0 ? "ok" : "OVER BUDGET");
  constexpr int kTicks = 300000;
  Replay r = replay_cost(kTicks);
  // A reply with ticks missing fails the benchmark however fast it was.
  bool whole = r.trades == std::size_t(kTicks);
  std::printf(
      "rithmic replay of %d ticks, TLS socket -> reply text: median %.1f ms (p10 %.1f, p90 %.1f), %zu trades, %.1f MB  "
      " "
      "budget <= 400 ms  %s\n",
      kTicks, r.ms.median, r.ms.p10, r.ms.p90, r.trades, double(r.bytes) / 1e6,
      whole && r.ms.median <= 400 ? "ok" : "OVER BUDGET");
  std::printf("  of which the reply's JSON text: median %.1f ms\n", r.text_ms.median);
  return d.median >= 1.0 && whole && r.ms.median <= 400 ? 0 : 1;
}
