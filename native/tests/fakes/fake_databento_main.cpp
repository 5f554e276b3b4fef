// fake_databento: a Databento live gateway stand-in to point the app at by hand (set
// BX_DATABENTO_GATEWAY=127.0.0.1:PORT). It accepts the one key it is given and answers every
// trades subscription with a canned ES-like tape: a replay of the last two hours (one trade every
// 20 s) from the start asked for, "replay completed", then live trades a few times a second and
// a heartbeat when nothing else goes out.
//   fake_databento --port N --key K [--version 1|2|3]
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fake_databento.hpp"

namespace {

std::atomic<bool> g_stop{false};
void on_signal(int) {
  g_stop = true;
}

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

struct Tape {
  std::mutex mu;
  std::mt19937 rng{20261227};
  double price = 6000.0;
  double step() {
    std::normal_distribution<double> d(0.0, 1.0);
    price = std::max(1.0, std::round((price + d(rng) * 0.5) * 4.0) / 4.0);
    return price;
  }
  std::uint32_t size() { return 1 + rng() % 12; }
  char side() { return rng() % 2 ? 'B' : 'A'; }
};

void stream(fakes::FakeDatabento& fake, Tape& tape, fakes::DbSession session) {
  std::uint64_t now = now_ns();
  std::uint32_t id = 100;
  bool any_start = false;
  for (const auto& sub : session.subscriptions) {
    if (sub.start) {
      any_start = true;
      std::uint64_t from = std::strtoull(sub.start->c_str(), nullptr, 10);
      std::uint64_t two_hours = 2ull * 3600 * 1'000'000'000ull;
      if (from < now - two_hours) from = now - two_hours;
      std::lock_guard lock(tape.mu);
      for (std::uint64_t t = from; t < now; t += 20'000'000'000ull)
        if (!fake.send_trade(id, t, tape.step(), tape.size(), tape.side())) return;
    }
    ++id;
  }
  if (any_start) fake.send_system(3, "Finished replay");
  std::size_t n = session.subscriptions.size() + session.live_adds.size();
  auto last_beat = std::chrono::steady_clock::now();
  while (!g_stop && fake.accepted() == session.connection) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    bool ok = true;
    {
      std::lock_guard lock(tape.mu);
      for (std::uint32_t i = 0; i < n && ok; ++i)
        if (tape.rng() % 3 == 0) ok = fake.send_trade(100 + i, now_ns(), tape.step(), tape.size(), tape.side());
    }
    if (!ok) return;
    if (std::chrono::steady_clock::now() - last_beat > std::chrono::seconds(5)) {
      if (!fake.send_system(0)) return;
      last_beat = std::chrono::steady_clock::now();
    }
    auto s = fake.sessions();
    n = s.back().subscriptions.size() + s.back().live_adds.size();
  }
}

}  // namespace

int main(int argc, char** argv) {
  int port = 13000;
  std::string key = fakes::kTestKey;
  int version = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--key")) key = argv[i + 1];
    if (!std::strcmp(argv[i], "--version")) version = std::atoi(argv[i + 1]);
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  fakes::FakeDatabento fake(key, static_cast<std::uint16_t>(port));
  fake.set_version(static_cast<std::uint8_t>(version));
  Tape tape;
  std::mutex threads_mu;
  std::vector<std::thread> threads;
  fake.on_start([&](fakes::FakeDatabento& f, const fakes::DbSession& s) {
    std::uint32_t id = 100;
    for (const auto& sub : s.subscriptions) f.send_mapping(id++, sub.symbols);
    std::lock_guard lock(threads_mu);
    threads.emplace_back([&f, &tape, s] { stream(f, tape, s); });
  });
  std::printf("fake_databento listening on 127.0.0.1:%u (DBN version %d)\n", fake.port(), version);
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fake.drop();
  std::lock_guard lock(threads_mu);
  for (auto& t : threads) t.join();
  return 0;
}
