/*
 * Gives the connector tests a fixture that joins the real client state to a fake TWS on the local
 * machine. Commands run on the pool and are waited for, so tests read as plain sequential code.
 * Time limits are shortened, and the wall clock is a variable that a test can set.
 */
#pragma once
#include <gtest/gtest.h>

#include "async_test.hpp"
#include "chart_feed/commands.hpp"
#include "fake_tws.hpp"

namespace cf_test {

using namespace std::chrono_literals;
using chart_feed::Json;

// Limits short enough for tests that wait for a timeout to finish quickly.
inline chart_feed::Timing fast_timing() {
  chart_feed::Timing t;
  t.probe = 300ms;
  t.handshake = 400ms;
  t.first_item = 2000ms;
  t.quiet = 2000ms;
  t.restart_after = 300ms;
  t.contfut = 300ms;
  t.depth_step = 1000ms;
  t.doctor_tcp = 500ms;
  t.doctor_handshake = 1000ms;
  t.doctor_bars = 1000ms;
  t.history = 1000ms;
  return t;
}

class Connector : public testing::Test {
 protected:
  explicit Connector(chart_feed::Timing t = fast_timing())
      : st(
            t, [this] { return wall_ms.load(); }, pool.executor()) {}

  Json connect(int client_id = 7) {
    return pool.run(chart_feed::ib_direct_connect(st, "127.0.0.1", fake.port(), client_id));
  }
  Json status() { return pool.run(chart_feed::ib_direct_status(st)); }
  Json bars(const std::string& sym, const std::string& month, std::int64_t days = 0, std::int64_t since = 0,
            const std::string& exch = "CME") {
    return pool.run(chart_feed::ib_bars(&app, st, sym, exch, month, days, since));
  }

  // The state is declared last because it is built from the pool's executor and a clock that reads
  // wall_ms. Members are destroyed in reverse order, so it also goes before both of them.
  testing_support::Pool pool;
  fakes::FakeTws fake;
  testing_support::EventApp app;
  std::atomic<std::int64_t> wall_ms{1'766'000'000'000};
  chart_feed::ChartFeedState st;
};

}  // namespace cf_test
