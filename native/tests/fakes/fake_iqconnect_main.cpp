// fake_iqconnect: an IQConnect lookup port to point the app at by hand (the app's test-only
// setting BX_TEST_IQFEED_PORT moves it off 9100). It answers history requests with canned ES
// one-minute bars, 09:30 to 16:00 New York, in the protocol 6.2 layout.
//   fake_iqconnect [--port 9100]
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "fake_iqconnect.hpp"

int main(int argc, char** argv) {
  int port = 9100;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
      port = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: fake_iqconnect [--port N]\n");
      return 2;
    }
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  fakes::FakeIqConnect fake(static_cast<std::uint16_t>(port));
  std::printf("fake_iqconnect listening on 127.0.0.1:%u\n", fake.port());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
