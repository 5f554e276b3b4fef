// fake_rithmic: a Rithmic gateway on 127.0.0.1 for trying the app by hand and for desktop tests.
// Accepts any login, streams a canned ES session on every subscription, answers history replays
// with a few records inside the asked window (out of order), names ESH7 the front month of ES,
// lists two systems (--ticks N: every tick replay answers N trades instead), and writes the
// certificate authority the app must trust (BX_RITHMIC_TEST_CA) to --ca (default ./fake_rithmic_ca.pem).
// On SIGINT or SIGTERM it prints what it received, the logouts counted by plant.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "fake_rithmic.hpp"

int main(int argc, char** argv) {
  int port = 0, every_ms = 50, logout_delay_ms = 0, ticks = 0;
  std::string ca = "fake_rithmic_ca.pem";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--port"))
      port = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--ca"))
      ca = argv[i + 1];
    else if (!std::strcmp(argv[i], "--every-ms"))
      every_ms = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--ticks"))
      ticks = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--logout-delay-ms"))
      logout_delay_ms = std::atoi(argv[i + 1]);
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  fakes::FakeRithmic fake(static_cast<std::uint16_t>(port));
  fake.set_streaming(std::chrono::milliseconds(every_ms));
  fake.set_canned_history(true);
  fake.set_logout(fakes::FakeRithmic::Logout::Answer, std::chrono::milliseconds(logout_delay_ms));
  if (ticks > 0) {  // every tick replay answers this many trades, whatever its window
    std::vector<fakes::RithmicTick> list(static_cast<std::size_t>(ticks));
    for (int i = 0; i < ticks; ++i) {
      auto& t = list[static_cast<std::size_t>(i)];
      std::int32_t sec = 1766000000 + i / 50;
      t.close = 6000.0 + 0.25 * (i % 40);
      t.seconds = {sec, sec};
      t.usecs = {0, i % 50 * 20000};
      t.volume = static_cast<std::uint64_t>(1 + i % 9);
      (i % 2 ? t.bid_volume : t.ask_volume) = t.volume;
    }
    fake.set_canned_history(false);
    fake.set_ticks(std::move(list));
  }
  fake.set_front_month({"ES", "CME", " esh7 ", true});
  fake.write_ca(ca);
  std::printf("fake_rithmic listening on %s, authority in %s\n", fake.url().c_str(), ca.c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  std::printf("fake_rithmic: received %zu logins, %zu subscriptions\n", fake.count(10), fake.count(100));
  // The logouts by plant (1 ticker, 3 history), each connection named by its login.
  std::map<int, int> plant_of;
  std::map<int, std::size_t> logouts;
  for (const auto& r : fake.received()) {
    if (r.template_id == 10) plant_of[r.connection] = r.infra_type;
    if (r.template_id == 12) ++logouts[plant_of[r.connection]];
  }
  std::printf("fake_rithmic: logouts ticker %zu, history %zu\n", logouts[1], logouts[3]);
  return 0;
}
