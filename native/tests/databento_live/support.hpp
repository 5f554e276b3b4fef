#pragma once
#include <gtest/gtest.h>

#include "async_test.hpp"
#include "databento_live/commands.hpp"
#include "fake_databento.hpp"

namespace db_test {

using namespace std::chrono_literals;
using databento_live::Json;

// The wall clock the session and the fake read: 2025-12-17 19:33:20 UTC.
inline constexpr std::int64_t kWallMs = 1'766'000'000'000;
inline constexpr std::uint64_t kMsNs = 1'000'000;

// One connector against one fake gateway, with a second of 20 ms: back-off 20 ms doubling to
// 600 ms, pacing 5 ms, and a silence limit of 3 heartbeats (600 ms at the default 10 s).
class Live : public testing::Test {
 protected:
  Live() : st(settings(), pool.executor()) {
    fake.set_clock([this] { return wall.load(); });
  }
  ~Live() override { pool.run(databento_live::db_stop_on_exit(st)); }

  databento_live::Settings settings() {
    databento_live::Settings s;
    s.gateway = fake.address();
    s.connect_limit = 2000ms;
    s.auth_limit = 2000ms;
    s.second = 20ms;
    s.wall_ms = [this] { return wall.load(); };
    return s;
  }

  Json start(const std::string& symbol, std::optional<std::int64_t> replay_ms = std::nullopt,
             std::optional<std::string> owner = std::nullopt, std::string key = fakes::kTestKey,
             std::string store_key = "sk", std::uint64_t generation = 1) {
    databento_live::StartArgs a{key, "GLBX.MDP3", symbol, store_key, generation, replay_ms, std::nullopt, owner};
    return pool.run(databento_live::db_live_start(&app, st, a));
  }
  Json subscribe(const std::string& symbol, std::optional<std::int64_t> replay_ms = std::nullopt) {
    return pool.run(databento_live::db_live_subscribe(st, symbol, "w-" + symbol, 9, replay_ms));
  }
  Json status() { return pool.run(databento_live::db_live_status(st)); }
  /// Polls the status until `pred` holds (5 s at most); answers the last status read.
  Json status_until(const std::function<bool(const Json&)>& pred, const char* what) {
    Json s;
    bool ok = testing_support::eventually([&] { return pred(s = status()); }, 5s);
    EXPECT_TRUE(ok) << "timed out waiting for: " << what << "\nlast status: " << s.dump();
    return s;
  }

  testing_support::Pool pool;
  fakes::FakeDatabento fake{fakes::kTestKey};
  testing_support::EventApp app;
  std::atomic<std::int64_t> wall{kWallMs};
  databento_live::DbLiveState st;
};

}  // namespace db_test
