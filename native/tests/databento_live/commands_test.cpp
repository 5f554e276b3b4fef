// The live commands: checks and their order, owners and releases, the status records and the
// batches, and the stop at exit.
#include <cmath>

#include "databento_live/session.hpp"
#include "support.hpp"

namespace {

using namespace db_test;
using databento_live::SubState;

// Runs a command that is expected to fail and returns the text of its failure.
std::string failure(testing_support::Pool& pool, boost::asio::awaitable<Json> task) {
  auto f = pool.start(std::move(task));
  return testing_support::failure_of(f);
}

struct StartCase {
  const char* name;
  databento_live::StartArgs args;
  const char* failure;
};

// Several rows carry more than one fault, which is what proves the order: the blank symbol also
// comes with a blank key and dataset, and the blank key with a blank dataset. The symbol is
// checked first, then the key, the dataset and the replay start.
TEST_F(Live, StartChecksItsArgumentsInOrderBeforeAnySession) {
  using A = databento_live::StartArgs;
  const std::string k = fakes::kTestKey;
  std::vector<StartCase> cases = {
      {"blank symbol first", A{"", "", "   ", "sk", 1}, "No symbol to subscribe."},
      {"symbol with a bar", A{k, "GLBX.MDP3", "ES|start=0", "sk", 1},
       "A Databento symbol cannot hold control characters, \"|\", \",\" or \"=\"."},
      {"symbol with a line break", A{k, "GLBX.MDP3", "ES\nstart_session", "sk", 1},
       "A Databento symbol cannot hold control characters, \"|\", \",\" or \"=\"."},
      {"symbol list", A{k, "GLBX.MDP3", "ES,NQ", "sk", 1},
       "A Databento symbol cannot hold control characters, \"|\", \",\" or \"=\"."},
      {"blank key", A{"  ", "", "es", "sk", 1}, "No Databento key on file."},
      {"blank dataset", A{k, " ", "es", "sk", 1}, "No dataset named."},
      {"replay after 9999", A{k, "GLBX.MDP3", "es", "sk", 1, 253402300800000},
       "Bad replay start (253402300800000 ms): timestamp was not in range"},
      {"replay before -9999", A{k, "GLBX.MDP3", "es", "sk", 1, -377705116800001},
       "Bad replay start (-377705116800001 ms): timestamp was not in range"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure(pool, databento_live::db_live_start(&app, st, c.args)), c.failure) << c.name;
  // A refused start leaves no trace: the status is the empty record and the gateway has seen no
  // connection.
  EXPECT_EQ(status(), databento_live::empty_status());
  EXPECT_EQ(fake.accepted(), 0);

  // The symbol is checked before the session is looked up, so a bad symbol gets its own text even
  // when nothing is running.
  EXPECT_EQ(failure(pool, databento_live::db_live_subscribe(st, "ES=1", "sk", 1, std::nullopt)),
            "A Databento symbol cannot hold control characters, \"|\", \",\" or \"=\".");
  EXPECT_EQ(failure(pool, databento_live::db_live_subscribe(st, "ES", "sk", 1, std::nullopt)),
            "No running Databento session.");

  // The bounds themselves are in range.
  EXPECT_EQ(databento_live::replay_start_ns(253402300799999), __int128(253402300799999) * 1'000'000);
  // In nanoseconds these limits are about 2.5e20 and -3.8e20, beyond what 64 bits hold, hence the
  // 128-bit type.
  EXPECT_EQ(databento_live::replay_start_ns(-377705116800000), __int128(-377705116800000) * 1'000'000);
}

TEST(DbHeartbeat, DefaultsAndClamps) {
  using databento_live::heartbeat_of;
  // No value gives 10 seconds, but a given 0 is a value and is raised to the minimum of 5. The
  // upper limit is 1800.
  EXPECT_EQ(heartbeat_of(std::nullopt), 10u);
  EXPECT_EQ(heartbeat_of(0), 5u);
  EXPECT_EQ(heartbeat_of(5), 5u);
  EXPECT_EQ(heartbeat_of(60), 60u);
  EXPECT_EQ(heartbeat_of(3600), 1800u);
}

TEST_F(Live, AHeartbeatAskedForReachesTheGatewayAndAKeyGoesUntrimmed) {
  // The last two values are no replay start and a heartbeat of 0, which should reach the gateway
  // as 5.
  databento_live::StartArgs a{fakes::kTestKey, " GLBX.MDP3 ", " es ", "sk", 1, std::nullopt, 0};
  Json s = pool.run(databento_live::db_live_start(&app, st, a));
  EXPECT_EQ(s["symbol"], "ES");
  EXPECT_EQ(s["dataset"], "GLBX.MDP3");
  EXPECT_EQ(s["running"], true);
  ASSERT_TRUE(fake.wait_sessions(1));
  // The heartbeat is read from the line the gateway received, so this covers the whole way out and
  // not just the clamp.
  EXPECT_NE(fake.sessions()[0].auth_line.find("|heartbeat_interval_s=5"), std::string::npos);
}

TEST_F(Live, OwnersHoldOneSymbolAndTakeOverUnownedOnes) {
  start("ES", std::nullopt, "main");
  // The symbol is compared after upper-casing, so "es" collides with the ES that main holds.
  EXPECT_EQ(failure(pool, databento_live::db_live_start(&app, st,
                                                        {fakes::kTestKey, "GLBX.MDP3", "es", "x", 2, std::nullopt,
                                                         std::nullopt, std::string("chart-2")})),
            "ES is already being used by another chart. Pick a different ticker.");
  // main moves to NQ: ES keeps streaming without an owner, and chart-2 may take it.
  Json s = start("NQ", std::nullopt, "main", fakes::kTestKey, "sk-nq", 3);
  ASSERT_EQ(s["subs"].size(), 2u);
  EXPECT_EQ(s["subs"][0]["owner"], nullptr);
  EXPECT_EQ(s["subs"][1]["owner"], "main");
  s = start("ES", std::nullopt, "chart-2", fakes::kTestKey, "sk-2", 4);
  // Taking over reuses the existing entry: it keeps its place in the list, while its owner, store
  // key and generation are replaced.
  EXPECT_EQ(s["subs"][0]["owner"], "chart-2");
  EXPECT_EQ(s["subs"][0]["storeKey"], "sk-2");
  EXPECT_EQ(s["subs"][0]["generation"], 4);
  // A running session keeps its own key and dataset whatever a later start names.
  databento_live::StartArgs other{"db-OTHERKEY000000000000000000000", "XNAS.ITCH", "YM", "sk-ym", 5};
  // The start still succeeds and adds YM as a third subscription without an owner; only its key
  // and dataset are ignored.
  s = pool.run(databento_live::db_live_start(&app, st, other));
  EXPECT_EQ(s["dataset"], "GLBX.MDP3");
  EXPECT_EQ(s["subs"].size(), 3u);
  ASSERT_TRUE(fake.wait_sessions(1));
  for (const auto& session : fake.sessions()) {
    // A session whose auth line is still empty has nothing to compare and is skipped.
    if (!session.auth_line.empty()) {
      EXPECT_NE(session.auth_line.find("-KLMNO|dataset=GLBX.MDP3|"), std::string::npos) << session.auth_line;
    }
  }
  // A subscription that exists keeps what it has.
  Json r = subscribe("es");
  // The symbol is matched after upper-casing, so no fourth entry appears, and the store key from
  // the takeover is kept.
  EXPECT_EQ(r["created"], false);
  EXPECT_EQ(r["status"]["subs"][0]["storeKey"], "sk-2");
  EXPECT_EQ(r["status"]["subs"].size(), 3u);
  // Keys in order, as the page reads them.
  std::vector<std::string> keys;
  // The order is part of what the test fixes, so the record needs a JSON type that keeps insertion
  // order; a sorted one would put batches first.
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"running", "connected", "replayDone", "storeKey", "symbol", "dataset",
                                            "lastTradeMs", "lastMsgMs", "trades", "batches", "reconnects", "generation",
                                            "unrouted", "subs"}));
  keys.clear();
  for (auto it = s["subs"][0].begin(); it != s["subs"][0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"symbol", "storeKey", "generation", "owner", "replayDone", "trades",
                                            "lastTradeMs"}));
}

// A name matches itself or an owner that continues it with a slash and at least one more
// character. For chart-2 that means chart-2 and chart-2/a, but neither chart-20 nor a bare
// chart-2/.
TEST(DbRelease, NamesReleaseThemselvesAndTheirChartsOnly) {
  std::vector<SubState> subs(8);
  const char* owners[] = {"chart-2", "chart-2/a", "chart-20", "chart-2/", "chart", "main", "", nullptr};
  // An empty string and a null differ here: the first is stored as an owner with an empty name,
  // the second leaves the entry without an owner.
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (owners[i]) subs[i].owner = owners[i];
  // An empty name matches nothing, not even the entry whose owner is an empty string.
  EXPECT_EQ(databento_live::release_subs(subs, ""), 0u);
  EXPECT_EQ(databento_live::release_subs(subs, "chart-2"), 2u);
  EXPECT_FALSE(subs[0].owner);
  EXPECT_FALSE(subs[1].owner);
  // Stops before index 7, which had no owner from the start.
  for (std::size_t i = 2; i < 7; ++i) EXPECT_TRUE(subs[i].owner) << owners[i];
  // A second release finds the owners already cleared and counts 0.
  EXPECT_EQ(databento_live::release_subs(subs, "chart-2"), 0u);
}

TEST_F(Live, ReleaseTrimsTheNameAndAnEmptySlotReleasesNothing) {
  // Releasing with no session running is not an error and counts 0.
  EXPECT_EQ(pool.run(databento_live::db_live_release(st, "main")), 0);
  start("ES", std::nullopt, "chart-2/t1");
  EXPECT_EQ(pool.run(databento_live::db_live_release(st, "  chart-2 ")), 1);
  // Release clears the owner but keeps the subscription in the list.
  EXPECT_EQ(status()["subs"][0]["owner"], nullptr);
  EXPECT_EQ(pool.run(databento_live::db_live_stop(st)), nullptr);
  EXPECT_EQ(status(), databento_live::empty_status());
  // Stopping again when nothing is running succeeds as well.
  EXPECT_EQ(pool.run(databento_live::db_live_stop(st)), nullptr);
}

TEST(DbStatus, EmptyRecordAndEndedTasks) {
  Json e = databento_live::empty_status();
  EXPECT_EQ(e.dump(),
            R"({"running":false,"connected":false,"replayDone":false,"storeKey":"","symbol":"","dataset":"",)"
            R"("lastTradeMs":0,"lastMsgMs":0,"trades":0,"batches":0,"reconnects":0,"generation":0,"unrouted":0,)"
            R"("subs":[]})");
  SubState a;
  a.symbol = "ES";
  a.replay_done = true;
  a.last_trade_ms = 0;
  databento_live::Shared sh("GLBX.MDP3", a);
  SubState b;
  b.symbol = "NQ";
  sh.subs.push_back(b);
  // Set on purpose against the ended task below: the snapshot must report not connected once the
  // task is over, whatever the stored flag says.
  sh.status.connected = true;
  databento_live::TaskHandle ended;  // a handle with no task reads as finished
  Json s = databento_live::snapshot(sh, ended);
  EXPECT_EQ(s["running"], false);
  EXPECT_EQ(s["connected"], false);
  EXPECT_EQ(s["replayDone"], false) << "one of two is not done";
  EXPECT_EQ(s["lastTradeMs"], 0);
  // With no error the key is left out altogether, not sent as null.
  EXPECT_FALSE(s.contains("lastError"));
  EXPECT_EQ(s["subs"][1]["owner"], nullptr);
}

TEST(DbFlush, OneBatchPerEntryInListOrderAndNothingWhenEmpty) {
  testing_support::EventApp app;
  SubState a;
  a.symbol = "ES";
  a.store_key = "k-es";
  a.generation = 5;
  databento_live::Shared sh("GLBX.MDP3", a);
  SubState b;
  b.symbol = "NQ";
  b.store_key = "k-nq";
  sh.subs.push_back(b);

  // A flush with empty buffers sends no event and does not raise the batch count.
  databento_live::flush_all(app, sh);
  EXPECT_TRUE(app.events("bx-db-trades").empty());
  EXPECT_EQ(sh.status.batches, 0u);

  sh.subs[0].buffer.push_back({1, 6000.25, 2, 1});
  // JSON has no NaN, so this price must arrive as null while the trade itself is kept.
  sh.subs[0].buffer.push_back({2, std::nan(""), 1, -1});
  sh.subs[1].buffer.push_back({3, 21000.0, 1, 0});
  databento_live::flush_all(app, sh);
  auto ev = app.events("bx-db-trades");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].dump(), R"({"storeKey":"k-es","generation":5,"trades":[{"tMs":1,"price":6000.25,"size":2,"s":1},)"
                          R"({"tMs":2,"price":null,"size":1,"s":-1}]})");
  EXPECT_EQ(ev[1]["storeKey"], "k-nq");
  // Batches count events and not trades: three trades in two subscriptions make two.
  EXPECT_EQ(sh.status.batches, 2u);
  // Flushed trades have to leave the buffers, or the next flush would send them again.
  EXPECT_TRUE(sh.subs[0].buffer.empty() && sh.subs[1].buffer.empty());

  // A retarget empties the buffer: nothing of the old generation goes out after it.
  sh.subs[0].buffer.push_back({4, 6000.0, 1, 1});
  sh.subs[0].retarget("k-es2", 6, std::string("main"), std::nullopt);
  databento_live::flush_all(app, sh);
  EXPECT_EQ(app.events("bx-db-trades").size(), 2u);
}

TEST(DbStart, TimesTheGatewayCannotTakeAreMended) {
  using databento_live::start_to_send;
  const std::int64_t now = kWallMs;
  // The multiplication is done in 128 bits to match the replay start values, which can lie beyond
  // the 64-bit range.
  const __int128 day = __int128(86'400'000) * 1'000'000;
  EXPECT_EQ(start_to_send(std::nullopt, now), std::nullopt);
  // One nanosecond less than a day back is still accepted and passed on exactly.
  EXPECT_EQ(start_to_send(__int128(now) * 1'000'000 - day + 1, now),
            std::uint64_t(now) * 1'000'000 - 86'400'000'000'000 + 1);
  // One nanosecond more than a day back becomes 0, as does a time before the epoch.
  EXPECT_EQ(start_to_send(__int128(now) * 1'000'000 - day - 1, now), 0u);
  EXPECT_EQ(start_to_send(__int128(-5), now), 0u);
  // About 2.5e20 ns is more than an unsigned 64-bit value holds (about 1.8e19), so no start is
  // sent rather than a wrapped one.
  EXPECT_EQ(start_to_send(__int128(253402300799999) * 1'000'000, now), std::nullopt) << "past what u64 holds";
}

TEST_F(Live, StopAtExitEndsTheStreamBeforeItReturns) {
  start("ES");
  ASSERT_TRUE(fake.wait_sessions(1));
  std::atomic<bool> stop{false};
  // Trades keep coming during and after the stop, so silence afterwards is due to the stop and not
  // to an idle gateway.
  std::thread feeder([&] {
    for (std::uint64_t i = 0; !stop; ++i) {
      fake.send_trade(100, kWallMs * kMsNs + i, 6000.0, 1, 'B');
      std::this_thread::sleep_for(1ms);
    }
  });
  // Waits until batches are flowing, so that the stop interrupts a live stream.
  app.wait_events("bx-db-trades", 3);
  pool.run(databento_live::db_stop_on_exit(st));
  // Counted as soon as the stop has returned; a batch that appears in the following 100 ms would
  // mean the stream outlived it.
  std::size_t n = app.events("bx-db-trades").size();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(app.events("bx-db-trades").size(), n);
  EXPECT_EQ(status(), databento_live::empty_status());
  // The feeder is ended only after the checks, and must be joined before it goes out of scope,
  // since destroying a joinable thread terminates the program. For the same reason the checks
  // after its start are ones that do not leave the test early.
  stop = true;
  feeder.join();
}

}  // namespace
