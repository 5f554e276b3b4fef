// TWS layer benchmarks, each printed beside its budget:
//  - decoding historical bar update frames through the framing and the decoder (>= 2 M msg/s);
//  - one trade tick from the fake's socket write to the "bx-tick" script for the web view
//    (<= 20 us median), over a real loopback connection.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "async_test.hpp"
#include "chart_feed/commands.hpp"
#include "chart_feed/ticks.hpp"
#include "fake_tws.hpp"
#include "support.hpp"
#include "tws/messages.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

using bench::Spread;
using bench::spread;

// Writes one framed update. The time field moves on by 60 for each i and starts again after 500
// frames, so frame 500 equals frame 0; the other fields are fixed.
std::string update_frame(int i) {
  tws::Writer w;
  w.add(90)
      .add(7)
      .add(12)
      .add(1766000000LL + 60LL * (i % 500))
      .add(6001.25)
      .add(6001.5)
      .add(6002.0)
      .add(6000.75)
      .add(6001.3125)
      .add(1234);
  return w.finish();
}

Spread decode_rate() {
  constexpr int kFrames = 20000;
  std::string stream;
  for (int i = 0; i < kFrames; ++i) stream += update_frame(i);
  std::vector<double> rates;
  for (int run = 0; run < 25; ++run) {
    auto t0 = clock_type::now();
    // A view over the shared stream: taking a frame shortens the view and not the string, so each
    // run starts again from the full 20,000 frames.
    std::string_view buf(stream);
    double sum = 0;
    while (auto f = tws::next_frame(buf)) {
      tws::Decoded d = tws::decode(*f, 151);
      // Also a check of the decoder: std::get throws if the item is of another type, which would
      // end the benchmark instead of timing the wrong path.
      sum += std::get<tws::BarUpdate>(*d.item).bar.close;
    }
    benchmark::DoNotOptimize(sum);
    double secs = std::chrono::duration<double>(clock_type::now() - t0).count();
    // In millions per second: 20,000 frames in 5 ms give 4.
    rates.push_back(kFrames / secs / 1e6);
  }
  return spread(rates);
}

class ScriptApp : public testing_support::EventApp {
 public:
  void emit_all(const std::string& event, const webview::Json& payload) override {
    std::string script = bench::event_script(event, payload);
    benchmark::DoNotOptimize(script.data());
    // Taken once the script is built and before the lock, so waiting for the mutex is not part of
    // the latency.
    auto now = clock_type::now();
    {
      std::lock_guard lock(mu);
      last = now;
      ++count;
    }
    cv.notify_one();
  }
  // Guards last and count, which the emitting side writes and the benchmark thread reads.
  std::mutex mu;
  std::condition_variable cv;
  clock_type::time_point last;
  int count = 0;
};

// Measures ticks one at a time: the next is sent after the event for the one before has come, so
// the figure is a delay and not a throughput. The first 200 ticks warm up the path and are not
// recorded.
Spread tick_latency() {
  testing_support::Pool pool(2);
  fakes::FakeTws fake;
  ScriptApp app;
  chart_feed::ChartFeedState st({}, nullptr, pool.executor());
  pool.run(chart_feed::ib_direct_connect(st, "127.0.0.1", fake.port(), 1));
  pool.run(chart_feed::ib_ticks(&app, st, "ES", "CME", "202612"));
  auto req = fake.wait_for(1);
  // The ticks have to carry the id that the client chose for its request, so it is read from what
  // the fake received.
  int id = fakes::req_id_of(*req);
  std::vector<double> us;
  constexpr int kWarm = 200, kTicks = 3000;
  for (int i = 0; i < kWarm + kTicks; ++i) {
    auto t0 = clock_type::now();
    // The price moves with each tick, so two ticks in a row are not alike.
    fake.send_tick_price(id, 4, 6000.0 + 0.25 * (i % 40), 1 + i % 5);
    std::unique_lock lock(app.mu);
    // Relies on exactly one event for each tick. The wait has no time limit, so a change that
    // merges or drops ticks would leave the benchmark waiting here.
    app.cv.wait(lock, [&] { return app.count == i + 1; });
    if (i >= kWarm) us.push_back(std::chrono::duration<double, std::micro>(app.last - t0).count());
  }
  pool.run(chart_feed::ib_direct_disconnect(st));
  return spread(us);
}

// A connected pair of loopback TCP sockets with Nagle off, as the fake and the client use.
bool tcp_pair(int sv[2]) {
  int l = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  // The port is left at zero, so the system picks a free one, and getsockname reads it back for
  // the connect below.
  bool ok = l >= 0 && ::bind(l, reinterpret_cast<sockaddr*>(&a), n) == 0 && ::listen(l, 1) == 0 &&
            ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &n) == 0;
  sv[0] = ok ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
  // One thread can do both ends, because the listener's queue completes the connection before
  // accept is called.
  ok = ok && sv[0] >= 0 && ::connect(sv[0], reinterpret_cast<sockaddr*>(&a), n) == 0;
  sv[1] = ok ? ::accept(l, nullptr, nullptr) : -1;
  // The listener has done its work once the pair exists; closing it does not affect the accepted
  // socket.
  if (l >= 0) ::close(l);
  int one = 1;
  for (int i = 0; i < 2 && sv[1] >= 0; ++i) ::setsockopt(sv[i], IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return sv[1] >= 0;
}

// What this machine charges to wake a thread blocked on a socket: the floor under any
// socket-to-script figure (over TCP, the path a tick takes, and over a local pair).
Spread wake_floor(bool tcp) {
  int sv[2];
  // When no pair can be made the floor is given as zeros. It has no budget, so this does not fail
  // the run.
  if (tcp ? !tcp_pair(sv) : ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return {0, 0, 0};
  std::atomic<int> got{0};
  // Not atomic: the reader writes it before the release store to got, and the main thread reads it
  // after the acquire load that sees the new count.
  clock_type::time_point seen;
  constexpr int kN = 3000;
  std::thread reader([&] {
    char b[16];
    for (int i = 0; i < kN; ++i) {
      if (::recv(sv[1], b, 8, 0) <= 0) break;
      seen = clock_type::now();
      got.store(i + 1, std::memory_order_release);
    }
  });
  std::vector<double> us;
  for (int i = 0; i < kN; ++i) {
    auto t0 = clock_type::now();
    (void)!::send(sv[0], "12345678", 8, 0);
    // Spins instead of sleeping, so that the reader's wake-up is measured and not this thread's
    // own. It also holds back the next send until the reader has taken the last one.
    while (got.load(std::memory_order_acquire) < i + 1) {
    }
    us.push_back(std::chrono::duration<double, std::micro>(seen - t0).count());
  }
  reader.join();
  ::close(sv[0]);
  ::close(sv[1]);
  return spread(us);
}

// The layer's own work per tick once the bytes are read: frame, decode, filter, event, script.
Spread tick_cpu() {
  // Encoded ahead of the timing, so that only the client's side of a tick is measured.
  std::vector<std::string> frames;
  for (int i = 0; i < 1000; ++i)
    frames.push_back(
        tws::Writer().add(1).add(6).add(3).add(4).add(6000.0 + 0.25 * (i % 40)).add(1 + i % 5).add(0).finish());
  std::vector<double> us;
  for (int run = 0; run < 30; ++run) {
    // A new filter for each run, so what it remembers of earlier ticks does not carry over.
    chart_feed::TradeFilter f;
    auto t0 = clock_type::now();
    for (int i = 0; i < 1000; ++i) {
      std::string_view buf(frames[i]);
      auto payload = tws::next_frame(buf);
      auto d = tws::decode(*payload, 151);
      // A tick the filter holds back costs no event and no script, so the figure is a true cost
      // per trade only while the ticks pass.
      if (auto t = f.push(*d.item, 1766000000000 + i)) {
        auto ev = chart_feed::tick_event("ES:202612", t->price, t->size, 1766000000000 + i, f.delayed);
        std::string script = bench::event_script("bx-tick", ev);
        benchmark::DoNotOptimize(script.data());
      }
    }
    // An average over 1,000 ticks: a run of 2,000 us gives 2 us. The spread is therefore between
    // runs, not between single ticks as in the latency figure.
    us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - t0).count() / 1000);
  }
  return spread(us);
}

}  // namespace

int main() {
  Spread d = decode_rate();
  std::printf("tws decode, bar update frames: median %.2f M msg/s (p10 %.2f, p90 %.2f)   budget >= 2 M/s  %s\n",
              d.median, d.p10, d.p90, d.median >= 2.0 ? "ok" : "OVER BUDGET");
  Spread t = tick_latency();
  std::printf("tick socket -> bx-tick script: median %.1f us (p10 %.1f, p90 %.1f)   budget <= 20 us  %s\n", t.median,
              t.p10, t.p90, t.median <= 20.0 ? "ok" : "OVER BUDGET");
  Spread c = tick_cpu();
  std::printf("  of which the layer's own work: median %.2f us (p10 %.2f, p90 %.2f)\n", c.median, c.p10, c.p90);
  Spread w = wake_floor(false);
  std::printf("  this machine's socket wake-up alone: median %.1f us (p10 %.1f, p90 %.1f)\n", w.median, w.p10, w.p90);
  Spread wt = wake_floor(true);
  std::printf("  the same over loopback TCP (the floor under the tick figure): median %.1f us (p10 %.1f, p90 %.1f)\n",
              wt.median, wt.p10, wt.p90);
  // The decode rate and the tick latency decide the exit status. The layer's own work and the two
  // wake-up floors are printed to explain the latency and cannot fail the run.
  return d.median >= 2.0 && t.median <= 20.0 ? 0 : 1;
}
