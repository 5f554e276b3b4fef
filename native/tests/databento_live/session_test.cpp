// The session task against the fake gateway: refusals, drops and silence, broken streams,
// routing and replay, resubscription after a restart, and the batches that reach the windows.
#include "support.hpp"

#include "dbn/records.hpp"

namespace {

using namespace db_test;

// Runs whole sessions through the start, subscribe and status commands while the test plays the
// gateway's side. The session works concurrently, so a test first waits for the fake to see a
// gateway session, then sends records, then polls the status until the expected state shows. Where
// a connection is to end, the fake is often switched to `Stall` first: the retry then hangs in its
// login, and `lastError` and `connected` keep the values the failure left. `has_error` looks for
// the key before reading it, because `lastError` is absent until something has failed.
bool has_error(const Json& s, const std::string& text) {
  return s.contains("lastError") && s["lastError"] == text;
}

TEST_F(Live, ARefusedKeyEndsTheSessionAtOnceAndTheKeyNeverShows) {
  std::string other = fakes::kTestKey;
  other[4] = 'Z';
  // The gateway's text repeats the key on purpose: the status must show `[key]` in its place, even
  // though the text came from outside.
  fake.set_refusal_text("no such key " + other + " on file");
  start("ES", std::nullopt, std::nullopt, other);
  Json s = status_until([](const Json& j) { return j["running"] == false; }, "the session ends");
  EXPECT_EQ(s["connected"], false);
  EXPECT_EQ(s["reconnects"], 0);
  EXPECT_EQ(s["lastError"], "authentication failed: no such key [key] on file");
  EXPECT_EQ(s.dump().find(other), std::string::npos);
  EXPECT_EQ(fake.accepted(), 1);

  // An ended session takes no additions, and the next start replaces it.
  auto added = pool.start(databento_live::db_live_subscribe(st, "NQ", "k", 1, std::nullopt));
  EXPECT_EQ(testing_support::failure_of(added), "No running Databento session.");
  // A malformed key is a bad argument: fatal too, before any connection.
  start("ES", std::nullopt, std::nullopt, "  too short  ");
  s = status_until(
      [](const Json& j) {
        // The first session already left `running` false, so that alone would match at once; the
        // changed text shows that the second session has ended.
        return j["running"] == false && j["lastError"] != "authentication failed: no such key [key] on file";
      },
      "the second session ends");
  EXPECT_EQ(s["lastError"], "bad argument `key`: expected to be 32 characters long");
  EXPECT_EQ(fake.accepted(), 1);
}

TEST(LiveBackoff, ARefusedConnectionBacksOffAndCountsEachRetry) {
  testing_support::Pool pool;
  testing_support::EventApp app;
  databento_live::Settings s;
  {
    // Lives just long enough to lend its address. Once the block closes, connecting there is
    // refused, which gives a real I/O error without a fixed port.
    fakes::FakeDatabento gone(fakes::kTestKey);
    s.gateway = gone.address();
  }  // nothing listens there now
  s.second = 10ms;
  databento_live::DbLiveState st(s, pool.executor());
  auto t0 = std::chrono::steady_clock::now();
  pool.run(databento_live::db_live_start(&app, st, {fakes::kTestKey, "GLBX.MDP3", "ES", "sk", 1}));
  Json last;
  ASSERT_TRUE(testing_support::eventually(
      [&] { return (last = pool.run(databento_live::db_live_status(st)))["reconnects"] >= 4; }, 5s))
      << last.dump();
  // Waits of 1, 2, 4 and 8 units before the fourth retry: at least 150 ms at 10 ms a unit.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 150ms);
  EXPECT_EQ(last["running"], true);
  EXPECT_EQ(last["connected"], false);
  // `rfind` with position 0 tests for a prefix; the rest is the system's own wording and varies.
  EXPECT_EQ(last["lastError"].get<std::string>().rfind("I/O error: ", 0), 0u) << last.dump();
  // The state is local to this test, so no fixture destructor stops its session; that has to
  // happen before `st` and the pool go away.
  pool.run(databento_live::db_stop_on_exit(st));
}

TEST_F(Live, DropsErrorRecordsAndSilenceEachLeaveTheirText) {
  start("ES");
  ASSERT_TRUE(fake.wait_sessions(1));
  status_until([](const Json& j) { return j["connected"] == true; }, "connected");
  // The next attempts hang in the login, so the text of each end stays to be read.
  fake.set_auth(fakes::DbAuth::Stall);
  fake.drop();
  Json s = status_until([](const Json& j) { return has_error(j, "The gateway closed the connection."); }, "closed");
  EXPECT_EQ(s["connected"], false);
  // Unlike a refused key, a dropped connection is not fatal: the session stays alive and goes on
  // trying.
  EXPECT_EQ(s["running"], true);
}

TEST_F(Live, AnErrorRecordBeforeTheCloseKeepsTheGatewaysText) {
  start("ES");
  ASSERT_TRUE(fake.wait_sessions(1));
  fake.send_error("Subscription limit reached");
  // The error record must have been read before the drop, so that the close finds a text already
  // in place and has to leave it there.
  status_until([](const Json& j) { return has_error(j, "Gateway: Subscription limit reached"); }, "gateway text");
  fake.set_auth(fakes::DbAuth::Stall);
  fake.drop();
  // Waits on `connected`, not on the text: the text was there before the drop, so it could not
  // show that the close has been handled.
  Json s = status_until([](const Json& j) { return j["connected"] == false; }, "disconnected");
  EXPECT_EQ(s["lastError"], "Gateway: Subscription limit reached");
}

TEST_F(Live, SilenceForThreeHeartbeatsEndsTheGatewaySession) {
  start("ES");
  ASSERT_TRUE(fake.wait_sessions(1));
  fake.set_auth(fakes::DbAuth::Stall);
  // Heartbeats keep it alive past the limit (600 ms here) ...
  for (int i = 0; i < 8; ++i) {
    // Eight rounds of 100 ms make about 800 ms, more than the 600 ms limit, so the connection
    // survives only if received records restart the silence timer.
    ASSERT_TRUE(fake.send_system(0));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(status()["connected"], true);
  EXPECT_EQ(fake.accepted(), 1);
  // ... and then nothing comes.
  Json s = status_until([](const Json& j) { return j.contains("lastError"); }, "silence");
  // The text counts nominal seconds, 3 heartbeats of 10 s, although with a second of 20 ms the
  // real wait is 600 ms.
  EXPECT_EQ(s["lastError"], "Nothing received for 30s, not even a heartbeat.");
  EXPECT_EQ(s["connected"], false);
}

// One case of the table below. A stream is broken either through `arrange`, in the metadata that
// opens it, or through `bytes`, once the session is connected. An empty `error` means the same
// connection must carry on.
struct Broken {
  const char* name;
  std::function<void(fakes::FakeDatabento&)> arrange;  // before the session starts
  std::string bytes;                                   // sent once it has
  std::string error;                                   // start of lastError; empty: skipped
};

TEST_F(Live, BrokenStreamsAreSkippedOrReconnectedNeverHung) {
  std::string zero_len = dbn::encode_trade(100, 1, 1, 1, 'B');
  // A record of length 0 would never move the reader forward, so it has to end the connection
  // instead of looping.
  zero_len[0] = 0;
  std::string under_header = dbn::encode_trade(100, 1, 1, 1, 'B').substr(0, 12);
  under_header[0] = 3;
  std::string short_trade = dbn::encode_trade(100, 1, 1, 1, 'B').substr(0, 32);
  // 8 units of 4 bytes are the 32 bytes kept, so the framing is right and only the body is too
  // short for a trade. That is why this case is skipped while the two above are errors.
  short_trade[0] = 8;
  std::string unknown = dbn::encode_trade(100, 1, 1, 1, 'B');
  unknown[1] = 0x42;
  std::string big_meta = dbn::encode_metadata(2, "GLBX.MDP3");
  // The highest byte of the metadata length: 0x40 there claims at least 1,073,741,824 bytes.
  big_meta[7] = char(0x40);
  std::string bad_version = dbn::encode_metadata(2, "GLBX.MDP3");
  bad_version[3] = 9;
  // The inner lambda holds its own copy of the string, since it is called later, from the table,
  // when the parameter `m` is gone.
  auto meta = [](std::string m) { return [m](fakes::FakeDatabento& f) { f.set_metadata(m); }; };
  std::vector<Broken> cases = {
      {"length 0", nullptr, zero_len, "DBN error: a record of 0 bytes"},
      {"under a header", nullptr, under_header, "DBN error: a record of 12 bytes"},
      {"short trade", nullptr, short_trade, ""},
      {"unknown type", nullptr, unknown, ""},
      {"oversized metadata", meta(big_meta), "", "DBN error: metadata of"},
      {"bad version", meta(bad_version), "", "DBN error: DBN version 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one state and one fake. The session of the last case may still be retrying,
    // so it is stopped before the fake goes back to accepting logins with its normal metadata.
    pool.run(databento_live::db_stop_on_exit(st));
    fake.set_auth(fakes::DbAuth::Accept);
    fake.set_metadata(std::nullopt);
    if (c.arrange) c.arrange(fake);
    // Two counts, because a retry stalled in its login is a gateway session that never started. If
    // an earlier case left one of each, `before` is 2 and `started` is 1.
    std::size_t before = fake.sessions().size(), started = 0;
    for (const auto& s : fake.sessions()) started += s.started;
    start("ES");
    ASSERT_TRUE(fake.wait_sessions(started + 1));
    if (!c.error.empty()) fake.set_auth(fakes::DbAuth::Stall);  // the retry stays in its login
    if (!c.bytes.empty()) {
      // The broken bytes must follow good metadata; once connected, they are read as records.
      status_until([](const Json& j) { return j["connected"] == true; }, "connected");
      ASSERT_TRUE(fake.send(c.bytes));
    }
    if (c.error.empty()) {
      // Skipped: the next trade still arrives on the same gateway session.
      ASSERT_TRUE(fake.send_trade(100, kWallMs * kMsNs, 6000.0, 1, 'B'));
      // Exactly one trade also shows that the short or unknown record was not counted as one.
      Json s = status_until([](const Json& j) { return j["trades"] == 1; }, "the next trade");
      EXPECT_EQ(s["connected"], true);
      EXPECT_EQ(fake.accepted(), int(before + 1)) << s.dump();
    } else {
      Json s = status_until([](const Json& j) { return j.contains("lastError"); }, "a failure");
      EXPECT_EQ(s["lastError"].get<std::string>().rfind(c.error, 0), 0u) << s.dump();
      EXPECT_EQ(s["running"], true);
      // `before + 2` stands for this case's own connection and its retry. The retry never starts,
      // hence the `false`, which lets unstarted sessions count.
      ASSERT_TRUE(fake.wait_sessions(before + 2, false)) << "it tries again";
    }
  }
}

TEST_F(Live, RoutingFollowsMappingsAndTheOnlyEntryTakesTheRest) {
  // Replaces what the fake does at the start of a stream, so the session gets trades for an
  // instrument it has no name for.
  fake.on_start([](fakes::FakeDatabento&, const fakes::DbSession&) {});  // no mappings at first
  start("ES");
  ASSERT_TRUE(fake.wait_sessions(1));
  // One entry: trades of an unmapped instrument are its own.
  fake.send_trade(555, (kWallMs - 1000) * kMsNs + 7, 6000.25, 2, 'B');
  fake.send_trade(555, (kWallMs - 900) * kMsNs, 6000.5, 1, 'A');
  Json s = status_until([](const Json& j) { return j["trades"] == 2; }, "two trades routed");
  EXPECT_EQ(s["lastTradeMs"], kWallMs - 900);
  EXPECT_EQ(s["unrouted"], 0);

  // Two entries: the mapped instrument goes to its entry, an unmapped one is counted and dropped.
  subscribe("NQ");
  ASSERT_TRUE(fake.wait_live_adds(1));  // the fake maps NQ to 101 as it takes the subscription
  // Needed now that there are two entries: without this mapping, instrument 100 would no longer
  // fall to ES by default.
  fake.send_mapping(100, "ES");
  fake.send_mapping(102, "YM");  // matches no entry
  fake.send_trade(101, kWallMs * kMsNs, 21000.0, 1, 'B');
  fake.send_trade(100, kWallMs * kMsNs, 6001.0, 1, 'B');
  fake.send_trade(555, kWallMs * kMsNs, 1.0, 1, 'B');
  fake.send_trade(102, kWallMs * kMsNs, 1.0, 1, 'B');
  fake.send(dbn::encode_trade(100, kWallMs * kMsNs, dbn::kUndefPrice, 1, 'B'));  // no price: nothing at all
  // ES has its two earlier trades and one more, NQ has one, which makes 4; instruments 555 and 102
  // make the 2 unrouted.
  s = status_until([](const Json& j) { return j["unrouted"] == 2 && j["trades"] == 4; }, "routing");
  EXPECT_EQ(s["subs"][0]["trades"], 3);
  EXPECT_EQ(s["subs"][1]["trades"], 1);
  EXPECT_EQ(s["subs"][1]["replayDone"], true) << "a live-only entry has nothing to replay";

  // The batches carry each entry's storeKey and generation, trades in arrival order.
  std::vector<Json> es, events;
  bool nq = false;
  testing_support::eventually([&] {
    // `app.events` returns the full list on every poll, so the trades are collected afresh;
    // otherwise a second pass would count them twice.
    es.clear();
    events = app.events("bx-db-trades");
    for (const auto& e : events) {
      nq = nq || e["storeKey"] == "w-NQ";
      if (e["storeKey"] == "sk")
        for (const auto& t : e["trades"]) es.push_back(t);
    }
    return nq && es.size() >= 3;
  });
  ASSERT_EQ(es.size(), 3u);
  EXPECT_TRUE(nq);
  EXPECT_EQ(es[0], Json::parse(R"({"tMs":1765999999000,"price":6000.25,"size":2,"s":1})"));
  // Side 'A' becomes -1 and side 'B' becomes 1.
  EXPECT_EQ(es[1]["s"], -1);
  EXPECT_EQ(es[2]["price"], 6001.0);
  // ES was started with generation 1 and store key "sk"; the fixture's `subscribe` passes 9 for
  // the others.
  for (const auto& e : events) EXPECT_EQ(e["generation"], e["storeKey"] == "sk" ? 1 : 9);
}

TEST_F(Live, ReplayIsDoneOnARecentTradeOrOnReplayCompletedForTheOnlyOneWaiting) {
  start("ES", kWallMs - 3'600'000);
  ASSERT_TRUE(fake.wait_sessions(1));
  status_until([](const Json& j) { return j["connected"] == true; }, "connected");
  EXPECT_EQ(status()["replayDone"], false);
  // The test clock stands still, so ages are exact: a trade 6 s old leaves the replay open and one
  // 4 s old closes it.
  fake.send_trade(100, (kWallMs - 6000) * kMsNs, 6000.0, 1, 'B');
  status_until([](const Json& j) { return j["trades"] == 1; }, "an old trade");
  EXPECT_EQ(status()["subs"][0]["replayDone"], false) << "6 s old is still replay";
  fake.send_trade(100, (kWallMs - 4000) * kMsNs, 6000.0, 1, 'B');
  Json s = status_until([](const Json& j) { return j["trades"] == 2; }, "a recent trade");
  EXPECT_EQ(s["subs"][0]["replayDone"], true);
  EXPECT_EQ(s["replayDone"], true);
}

TEST_F(Live, ReplayCompletedCountsOnlyWhenOneEntryAwaitsIt) {
  // Two entries with replay starts in one gateway session: the message cannot be attributed.
  start("ES", kWallMs - 3'600'000);
  ASSERT_TRUE(fake.wait_sessions(1));
  subscribe("NQ", kWallMs - 1'800'000);
  // Adding an entry with a replay start opens a second gateway session, and the records below must
  // go to that one.
  ASSERT_TRUE(fake.wait_sessions(2));
  status_until([](const Json& j) { return j["connected"] == true; }, "connected");
  fake.send_system(dbn::kSystemReplayCompleted, "Finished replay");
  fake.send_trade(101, (kWallMs - 100) * kMsNs, 21000.0, 1, 'B');  // NQ catches up by itself
  Json s = status_until([](const Json& j) { return j["subs"][1]["replayDone"] == true; }, "NQ caught up");
  // Records are read in order, so by the time the NQ trade counts, the earlier message has been
  // read too. ES still waiting shows that it was ignored, not merely late.
  EXPECT_EQ(s["subs"][0]["replayDone"], false);
  // Now ES alone awaits: the message is its.
  fake.send_system(dbn::kSystemReplayCompleted, "Finished replay");
  s = status_until([](const Json& j) { return j["replayDone"] == true; }, "ES done");
  EXPECT_EQ(s["subs"][0]["replayDone"], true);
}

TEST_F(Live, AnEntryAddedWithAReplayStartGetsANewGatewaySessionWithoutAGap) {
  std::int64_t es_start = kWallMs - 3'600'000, nq_start = kWallMs - 1'200'000;
  start("ES", es_start);
  ASSERT_TRUE(fake.wait_sessions(1));
  // The odd 123 ns make the resume point exact to the nanosecond: a position kept in milliseconds
  // would give a different start below.
  std::uint64_t last = (kWallMs - 2000) * kMsNs + 123;
  fake.send_trade(100, last, 6000.0, 1, 'B');
  // Without this wait, the restart could come before the trade was read, and ES would resume from
  // its original start.
  status_until([](const Json& j) { return j["trades"] == 1; }, "the ES trade");

  Json r = subscribe("NQ", nq_start);
  EXPECT_EQ(r["created"], true);
  ASSERT_TRUE(fake.wait_sessions(2));
  auto s2 = fake.sessions().at(1);
  ASSERT_EQ(s2.subscriptions.size(), 2u);
  EXPECT_EQ(s2.subscriptions[0].symbols, "ES");
  EXPECT_EQ(s2.subscriptions[0].start, std::to_string(last + 1)) << "ES goes on 1 ns after its last trade";
  EXPECT_EQ(s2.subscriptions[1].symbols, "NQ");
  EXPECT_EQ(s2.subscriptions[1].start, std::to_string(std::uint64_t(nq_start) * kMsNs));
  EXPECT_TRUE(fake.sessions().at(0).live_adds.empty()) << "no start after the session started";
  Json s = status_until([](const Json& j) { return j["connected"] == true; }, "connected again");
  EXPECT_EQ(s["reconnects"], 0) << "a restart is not a retry";
  EXPECT_FALSE(s.contains("lastError"));

  // One without a replay start is added live, on the same gateway session.
  subscribe("YM");
  ASSERT_TRUE(fake.wait_live_adds(1));
  EXPECT_EQ(fake.sessions().back().live_adds[0].symbols, "YM");
  EXPECT_FALSE(fake.sessions().back().live_adds[0].start);
  EXPECT_EQ(fake.accepted(), 2);
}

TEST_F(Live, AStartOlderThanTheDaysReplayIsSentAsZero) {
  // Three days of 86,400,000 ms, further back than the replay reaches; the request is sent as 0
  // and not left to fail.
  start("ES", kWallMs - 3 * 86'400'000);  // after a quiet weekend
  ASSERT_TRUE(fake.wait_sessions(1));
  EXPECT_EQ(fake.sessions().at(0).subscriptions.at(0).start, "0");
  Json s = status_until([](const Json& j) { return j["connected"] == true; }, "connected");
  EXPECT_FALSE(s.contains("lastError"));
}

TEST_F(Live, ARetargetReplaysFromItsNewStartInANewGatewaySession) {
  start("ES", kWallMs - 3'600'000, "main", fakes::kTestKey, "sk", 1);
  ASSERT_TRUE(fake.wait_sessions(1));
  // Only 10 ms old, so a session that resumed after its last trade would ask for nearly nothing.
  // The start checked below lies ten minutes back.
  fake.send_trade(100, (kWallMs - 10) * kMsNs, 6000.0, 1, 'B');
  status_until([](const Json& j) { return j["trades"] == 1; }, "a trade");
  // The first batch must be out before the events are counted, or a rightful batch of generation 1
  // could land after the mark and fail the loop below.
  app.wait_events("bx-db-trades", 1);
  std::size_t events_before = app.events("bx-db-trades").size();
  // The same owner and symbol with a new store key and generation: the entry is replaced, so its
  // trade count starts again at 0.
  start("ES", kWallMs - 600'000, "main", fakes::kTestKey, "sk2", 2);
  ASSERT_TRUE(fake.wait_sessions(2));
  EXPECT_EQ(fake.sessions().at(1).subscriptions.at(0).start, std::to_string(std::uint64_t(kWallMs - 600'000) * kMsNs));
  Json s = status_until([](const Json& j) { return j["connected"] == true; }, "connected again");
  EXPECT_EQ(s["reconnects"], 0);
  EXPECT_EQ(s["generation"], 2);
  EXPECT_EQ(s["trades"], 0);
  for (std::size_t i = events_before; i < app.events("bx-db-trades").size(); ++i)
    EXPECT_NE(app.events("bx-db-trades")[i]["generation"], 1) << "no batch of the old generation after it";
}

TEST_F(Live, ATradeReadJustAfterARetargetLeavesTheNewReplayWhole) {
  // Real seconds: the task is surely waiting on the gateway when the retarget lands, and the
  // next record it reads is a live trade of the gateway session about to be replaced.
  databento_live::Settings slow_settings = settings();
  slow_settings.second = 1000ms;
  databento_live::DbLiveState slow(slow_settings, pool.executor());
  auto begin = [&](std::int64_t replay_ms, std::uint64_t generation) {
    databento_live::StartArgs a{fakes::kTestKey, "GLBX.MDP3", "ES", "sk", generation, replay_ms, std::nullopt, "main"};
    return pool.run(databento_live::db_live_start(&app, slow, a));
  };
  auto slow_status = [&] { return pool.run(databento_live::db_live_status(slow)); };
  begin(kWallMs - 3'600'000, 1);
  ASSERT_TRUE(testing_support::eventually([&] { return slow_status()["connected"] == true; }, 5s));

  const std::int64_t new_start = kWallMs - 600'000;
  begin(new_start, 2);
  // Goes out on the old gateway session. If it were credited to the retargeted entry, the next
  // start would be just after this trade, 5 ms back, and the ten minutes of replay would be lost.
  fake.send_trade(100, (kWallMs - 5) * kMsNs, 6000.0, 1, 'B');
  ASSERT_TRUE(fake.wait_sessions(2));
  EXPECT_EQ(fake.sessions().at(1).subscriptions.at(0).start, std::to_string(std::uint64_t(new_start) * kMsNs))
      << "the retargeted entry replays from its new start";
  Json s = slow_status();
  EXPECT_EQ(s["generation"], 2);
  EXPECT_EQ(s["trades"], 0);
  // The late trade must not reach a window under the new generation either.
  for (const auto& e : app.events("bx-db-trades")) EXPECT_NE(e["generation"], 2) << e.dump();
  // The fixture's destructor stops only `st`; this second state has to be stopped before it leaves
  // scope.
  pool.run(databento_live::db_stop_on_exit(slow));
}

}  // namespace
