// fake_databento_hist: Databento's historical API on loopback HTTPS, to point the app at by hand
// through its test-only settings (BX_TEST_DATABENTO_BASE, BX_TEST_DATABENTO_CA). It accepts one
// key and answers the dataset range, the cost ($0) and canned ES trades and one-minute bars.
//   fake_databento_hist --key KEY --ca-out FILE [--port N]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "fake_databento_hist.hpp"
#include "test_ca.hpp"

int main(int argc, char** argv) {
  int port = 0;
  std::string key, ca_out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
      port = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc)
      key = argv[++i];
    else if (std::strcmp(argv[i], "--ca-out") == 0 && i + 1 < argc)
      ca_out = argv[++i];
    else {
      std::fprintf(stderr, "usage: fake_databento_hist --key KEY --ca-out FILE [--port N]\n");
      return 2;
    }
  }
  if (key.empty() || ca_out.empty()) {
    std::fprintf(stderr, "usage: fake_databento_hist --key KEY --ca-out FILE [--port N]\n");
    return 2;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  fakes::FakeDatabentoHist fake(key, static_cast<std::uint16_t>(port));
  fakes::write_text_file(ca_out, fake.ca_pem());
  std::printf("fake_databento_hist listening on %s\n", fake.origin().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
