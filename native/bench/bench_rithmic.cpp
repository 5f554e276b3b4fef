// Rithmic layer benchmarks, each printed beside its budget:
//  - last-trade frames decoded and converted to trades (>= 1 M msg/s);
//  - native cost per trade from the fake gateway's TLS socket, through the session task (decode,
//    convert, route, batch), to its share of the "bx-rth-trades" script (<= 5 us median): the cpu
//    time of this process over bursts of 20000 trades, the fake running in a process of its own,
//    so that the 250 ms batching wait is left out; and, for comparison, every trade emitted alone.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "async_test.hpp"
#include "fake_rithmic.hpp"
#include "rithmic_live/commands.hpp"
#include "support.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

using bench::Spread;
using bench::spread;

std::vector<fakes::RithmicTrade> canned(int n) {
  std::vector<fakes::RithmicTrade> out;
  for (int i = 0; i < n; ++i) {
    fakes::RithmicTrade t;
    t.symbol = "ESH7";
    t.exchange = "CME";
    t.price = 6000.0 + 0.25 * (i % 40);
    t.size = 1 + i % 9;
    t.aggressor = 1 + i % 2;
    t.source_ssboe = 1766000000 + i / 1000;
    t.source_nsecs = i % 1000 * 1000000 + 17;
    t.ssboe = t.source_ssboe;
    t.usecs = i % 1000 * 1000;
    out.push_back(t);
  }
  return out;
}

Spread decode_rate() {
  std::vector<std::string> frames;
  for (auto& t : canned(1000)) frames.push_back(fakes::last_trade_frame(t));
  rprotocol::Update u;
  std::vector<double> rates;
  for (int run = 0; run < 15; ++run) {
    std::int64_t sum = 0;
    auto t0 = clock_type::now();
    constexpr int kRounds = 300;
    for (int r = 0; r < kRounds; ++r)
      for (const auto& f : frames) {
        rprotocol::decode_update(f, u);
        if (auto t = rithmic_live::convert_trade(u.trade)) sum += t->tMs + t->size;
      }
    double secs = std::chrono::duration<double>(clock_type::now() - t0).count();
    if (sum == 42) std::puts("");
    rates.push_back(kRounds * double(frames.size()) / secs / 1e6);
  }
  return spread(rates);
}

class ScriptApp : public testing_support::EventApp {
 public:
  void emit_all(const std::string& event, const webview::Json& payload) override {
    // the same text the web view evaluates for an event
    std::string script = bench::event_script(event, payload);
    auto n = payload["trades"].size();
    std::lock_guard lock(mu);
    bytes += script.size();
    trades += n;
    last = clock_type::now();
    cv.notify_one();
  }
  std::mutex mu;
  std::condition_variable cv;
  clock_type::time_point last;
  std::size_t trades = 0, bytes = 0;
};

// The fake runs in a process of its own, so that what this process spends is the app's side alone.
struct FakeProcess {
  pid_t pid = -1;
  int cmd = -1, ans = -1;
  std::string url, ca;
};

FakeProcess spawn_fake(int burst) {
  int c[2], a[2];
  if (::pipe(c) != 0 || ::pipe(a) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_NAME, "fake_rithmic");
    ::close(c[1]);
    ::close(a[0]);
    {
      fakes::FakeRithmic fake;
      auto trades = canned(burst);
      std::string hello = fake.url() + "\n" + fake.ca_file() + "\n";
      (void)!::write(a[1], hello.data(), hello.size());
      char b;
      while (::read(c[0], &b, 1) == 1) {
        fake.send_trades(trades);
        (void)!::write(a[1], "d", 1);
      }
    }
    ::_exit(0);
  }
  ::close(c[0]);
  ::close(a[1]);
  FakeProcess f{pid, c[1], a[0], {}, {}};
  std::string text;
  char b;
  while (std::count(text.begin(), text.end(), '\n') < 2 && ::read(f.ans, &b, 1) == 1) text.push_back(b);
  auto nl = text.find('\n');
  f.url = text.substr(0, nl);
  f.ca = text.substr(nl + 1, text.size() - nl - 2);
  return f;
}

double cpu_us() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto us = [](timeval t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
  return us(u.ru_utime) + us(u.ru_stime);
}

struct Cost {
  Spread cpu, wall;
};

Cost trade_cost(std::chrono::milliseconds emit_every) {
  constexpr int kBurst = 20000;
  auto fake = spawn_fake(kBurst);
  if (fake.pid <= 0 || fake.url.empty()) return {{1e9, 1e9, 1e9}, {1e9, 1e9, 1e9}};
  Cost out{{1e9, 1e9, 1e9}, {1e9, 1e9, 1e9}};
  {
    testing_support::Pool pool(2);
    ScriptApp app;
    rithmic_live::Timing timing;
    timing.emit_every = emit_every;  // every trade flushes: the batching wait left out
    rithmic_live::RthLiveState st(timing);
    st.task_executor = pool.executor();
    st.extra_ca_file = fake.ca;
    st.load = [](webview::AppHandle&) { return std::optional<rithmic_creds::StoredLogin>(); };
    rithmic_live::StartArgs args{"ESH7", "CME", "es", 1, std::nullopt, {"bench", "pw", "Rithmic Test", fake.url, {}}};
    pool.run(rithmic_live::rth_live_start(&app, st, args));
    testing_support::eventually([&] {
      auto s = pool.run(rithmic_live::rth_live_status(st));
      return s["subs"][0]["subscribed"].get<bool>();
    });
    std::vector<double> cpu, wall;
    for (int run = 0; run < 9; ++run) {
      std::size_t before;
      {
        std::lock_guard lock(app.mu);
        before = app.trades;
      }
      double c0 = cpu_us();
      auto t0 = clock_type::now();
      (void)!::write(fake.cmd, "b", 1);
      std::unique_lock lock(app.mu);
      app.cv.wait_for(lock, std::chrono::seconds(20), [&] { return app.trades >= before + kBurst; });
      if (app.trades < before + kBurst) break;
      double c1 = cpu_us();
      auto t1 = app.last;
      lock.unlock();
      char b;
      (void)!::read(fake.ans, &b, 1);
      if (run == 0) continue;  // warm-up
      cpu.push_back((c1 - c0) / kBurst);
      wall.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kBurst);
    }
    pool.run(rithmic_live::stop_on_exit(st));
    if (!cpu.empty()) out = {spread(cpu), spread(wall)};
  }
  ::close(fake.cmd);
  ::waitpid(fake.pid, nullptr, 0);
  ::close(fake.ans);
  return out;
}

}  // namespace

int main() {
  Spread d = decode_rate();
  std::printf("rithmic last-trade decode + convert: median %.2f M msg/s (p10 %.2f, p90 %.2f)   budget >= 1 M/s  %s\n",
              d.median, d.p10, d.p90, d.median >= 1.0 ? "ok" : "OVER BUDGET");
  // Batched as in use; the process's cpu time leaves the batching wait out by itself.
  Cost k = trade_cost(std::chrono::milliseconds(250));
  const Spread& c = k.cpu;
  std::printf(
      "rithmic trade TLS socket -> bx-rth-trades script, native cpu: median %.2f us/trade (p10 %.2f, p90 %.2f)   "
      "budget <= 5 us  %s\n",
      c.median, c.p10, c.p90, c.median <= 5.0 ? "ok" : "OVER BUDGET");
  Cost each = trade_cost(std::chrono::milliseconds(0));
  std::printf(
      "  every trade emitted on its own: cpu median %.2f us (p10 %.2f, p90 %.2f), wall median %.2f us/trade "
      "(p10 %.2f, p90 %.2f)\n",
      each.cpu.median, each.cpu.p10, each.cpu.p90, each.wall.median, each.wall.p10, each.wall.p90);
  return d.median >= 1.0 && c.median <= 5.0 ? 0 : 1;
}
