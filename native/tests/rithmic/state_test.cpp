// Session state, status records and batches, and the live commands' edits of the subscription
// list (on a session that runs without a network).
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace rithmic_live;
using namespace rithmic_test;

// The entry starts unsubscribed, with generation 0 and no trades. Tests set other fields
// afterwards.
SubState entry(std::string sym, std::string ex, std::string key = "k", std::optional<std::string> owner = {}) {
  SubState s;
  s.symbol = std::move(sym);
  s.exchange = std::move(ex);
  s.storeKey = std::move(key);
  s.owner = std::move(owner);
  return s;
}

// Both sides are compared after trimming and upper-casing, and a missing or blank exchange leaves
// the symbol alone to decide.
TEST(RouteIndex, MatchesByCleanedSymbolAndExchange) {
  // ESH7 is listed on two exchanges, so the order matters: without an exchange the first entry,
  // index 0, is taken, and " cbot" leads to index 2.
  std::vector<SubState> subs{entry("ESH7", "CME"), entry("NQH7", "CME"), entry("ESH7", "CBOT")};
  struct Case {
    const char* symbol;
    std::optional<std::string_view> exchange;
    std::optional<std::size_t> want;
  } cases[] = {
      {"ESH7", "CME", 0},     {"ESH7", "CBOT", 2}, {" esh7 ", " cbot", 2}, {"ESH7", "NYMEX", std::nullopt},
      {"ESH7", {}, 0},        {"ESH7", "", 0},     {"NQH7", "  ", 1},      {"CLF7", {}, std::nullopt},
      {"", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(route_index(subs, c.symbol, c.exchange), c.want) << c.symbol;
}

// The result is a variant: index 0 holds the cleaned pair, index 1 the text of the problem.
TEST(CleanPair, TrimsUpperCasesAndNamesWhatIsMissing) {
  // Trimming covers Unicode spaces too: the no-break space here and the ideographic space U+3000
  // below.
  auto ok = clean_pair(" \u00a0esh7\t", " cme ");
  ASSERT_TRUE(ok.index() == 0);
  EXPECT_EQ(std::get<0>(ok), (std::pair<std::string, std::string>{"ESH7", "CME"}));
  // Upper-casing follows Unicode and may change the length: the sharp s becomes two letters, so
  // six characters turn into seven.
  EXPECT_EQ(std::get<0>(clean_pair("stra\u00dfe", "x")).first, "STRASSE");
  EXPECT_EQ(std::get<0>(clean_pair("\u00e9s", "x")).first, "\u00c9S");
  EXPECT_EQ(std::get<1>(clean_pair(" \u3000 ", "CME")), "No symbol to subscribe.");
  // The message names the symbol in its cleaned form, not as it was typed.
  EXPECT_EQ(std::get<1>(clean_pair("es", " ")), "No exchange for ES.");
}

TEST(Records, SnapshotSumsEntriesAndReportsAFinishedTaskAsNotRunning) {
  Shared sh;
  // The flags claim a running session, but the handle below holds no task. The snapshot trusts the
  // handle for running and connected, and passes loggedIn through as it is.
  sh.status.running = sh.status.connected = sh.status.loggedIn = true;
  sh.status.systemName = "Rithmic Test";
  EXPECT_EQ(
      snapshot(sh, runtime::TaskHandle{}).dump(),
      R"({"running":false,"connected":false,"loggedIn":true,"systemName":"Rithmic Test","storeKey":"","symbol":"",)"
      R"("lastTradeMs":0,"lastMsgMs":0,"trades":0,"batches":0,"reconnects":0,"generation":0,"unrouted":0,)"
      R"("lagged":0,"forcedLogout":false,"subs":[]})");
  // These were absent from the record above: optional fields are left out until they have a value,
  // not written as null.
  sh.status.fcmId = "F";
  sh.status.lastError = "oops";
  sh.status.loginSaved = false;
  // Two entries with different numbers show where each field of the record comes from: the key,
  // symbol and generation from the first entry, the trades as a sum (2 + 3 = 5), and the last
  // trade time as the latest (300 over 100).
  auto a = entry("ESH7", "CME", "es", "main");
  a.generation = 4;
  a.trades = 2;
  a.lastTradeMs = 100;
  auto b = entry("NQH7", "CME", "nq");
  b.trades = 3;
  b.lastTradeMs = 300;
  b.rejected = "no entitlement";
  sh.subs = {a, b};
  auto j = snapshot(sh, runtime::TaskHandle{});
  EXPECT_EQ(j["storeKey"], "es");
  EXPECT_EQ(j["symbol"], "ESH7");
  EXPECT_EQ(j["generation"], 4);
  EXPECT_EQ(j["trades"], 5);
  EXPECT_EQ(j["lastTradeMs"], 300);
  EXPECT_EQ(j["fcmId"], "F");
  EXPECT_FALSE(j.contains("ibId"));
  EXPECT_EQ(j["lastError"], "oops");
  EXPECT_EQ(j["loginSaved"], false);
  EXPECT_EQ(j["subs"][0].dump(),
            R"({"symbol":"ESH7","exchange":"CME","storeKey":"es","generation":4,"owner":"main","subscribed":false,)"
            R"("trades":2,"lastTradeMs":100})");
  // An absent owner is written as null, while an absent rejection is left out, as the first
  // entry's text shows.
  EXPECT_TRUE(j["subs"][1]["owner"].is_null());
  EXPECT_EQ(j["subs"][1]["rejected"], "no entitlement");
  EXPECT_EQ(empty_status()["subs"], Json::array());
  EXPECT_EQ(empty_status()["running"], false);
}

TEST(Records, FlushEmitsOneBatchPerEntryWithTradesUnderItsCurrentTarget) {
  testing_support::EventApp app;
  Shared sh;
  sh.subs = {entry("A", "X", "ka"), entry("B", "X", "kb"), entry("C", "X", "kc"), entry("D", "X", "kd")};
  // With every buffer empty, a flush sends nothing and does not count a batch.
  flush_all(app, sh);
  EXPECT_TRUE(app.events("bx-rth-trades").empty());
  EXPECT_EQ(sh.status.batches, 0u);
  // Three of the four entries get trades and C gets none, so three events are expected and D's is
  // the third.
  sh.subs[0].buffer = {{1000, 5000.25, 2, 1}, {1001, 5000.5, 0, -1}};
  sh.subs[1].buffer = {{1002, 10.0, 1, 0}};
  sh.subs[3].buffer = {{1003, 7.0, 1, 0}};
  // The target changes after the trades were buffered. The key and generation are read at the
  // flush, so the batch goes out under the new ones.
  sh.subs[3].generation = 9;
  sh.subs[3].storeKey = "kd2";
  flush_all(app, sh);
  auto ev = app.events("bx-rth-trades");
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].dump(), R"({"storeKey":"ka","generation":0,"trades":[{"tMs":1000,"price":5000.25,"size":2,"s":1},)"
                          R"({"tMs":1001,"price":5000.5,"size":0,"s":-1}]})");
  EXPECT_EQ(ev[2]["storeKey"], "kd2");
  EXPECT_EQ(ev[2]["generation"], 9);
  EXPECT_EQ(sh.status.batches, 3u);
  // A flush must empty the buffers, or the next one would send the same trades again.
  for (auto& s : sh.subs) EXPECT_TRUE(s.buffer.empty());
}

// Releasing an owner matches the name itself or the name, a slash and at least one more character.
// So "main" frees "main" and "main/c1", but neither "main/" nor "mainly".
TEST(Release, OwnersOfAWindowAndItsChartsOnly) {
  std::vector<SubState> subs{entry("A", "X", "k", "main"),    entry("B", "X", "k", "main/c1"),
                             entry("C", "X", "k", "main/"),   entry("D", "X", "k", "mainly"),
                             entry("E", "X", "k", "chart-2"), entry("F", "X", "k", "")};
  // An empty name matches nothing, not even the last entry, whose owner is an empty string.
  EXPECT_EQ(release_subs(subs, ""), 0u);
  EXPECT_EQ(release_subs(subs, "main"), 2u);
  EXPECT_FALSE(subs[0].owner);
  EXPECT_FALSE(subs[1].owner);
  EXPECT_EQ(subs[2].owner, "main/");
  EXPECT_EQ(subs[3].owner, "mainly");
  EXPECT_EQ(subs[4].owner, "chart-2");
  EXPECT_EQ(subs[5].owner, "") << "an empty owner can never be released";
}

// A session that is running without a network: the commands' edits of the list.
class RunningSession : public ::testing::Test {
 protected:
  // Puts together by hand what a start would make, so the commands find a running session and no
  // connection is opened.
  void SetUp() override {
    store.attach(st);
    st.task_executor = pool.executor();
    auto sh = std::make_shared<Shared>();
    sh->status.running = true;
    sh->status.systemName = "Rithmic Test";
    sh->subs.push_back(entry("ESH7", "CME", "es-1", "main"));
    sh->subs[0].subscribed = true;
    // The test keeps the same object as the session, and can read or change the list behind the
    // commands' backs.
    shared = sh;
    // The snapshot reports a finished task as not running, so the session needs a task that stays
    // unfinished. This one only waits on an hour-long timer.
    auto task = runtime::TaskHandle::spawn(pool.executor(), wait_forever());
    // Waiting for the session lock suspends, so the session has to be put in place from a
    // coroutine on the pool.
    pool.run([&]() -> boost::asio::awaitable<void> {
      auto slot = co_await st.session.lock();
      *slot = LiveSession{
          {"trader", "pw", "Rithmic Test", "wss://x"}, task, sh, std::make_shared<HistoryState>(st.executor)};
    }());
  }
  // Also ends the waiting task, which would otherwise sit on the pool for the rest of its hour.
  void TearDown() override {
    pool.run([&]() -> boost::asio::awaitable<void> { co_await stop_on_exit(st); }());
  }
  Json start(std::string symbol, std::string exchange, std::string key, std::uint64_t gen,
             std::optional<std::string> owner, TypedLogin login = {}) {
    return pool.run(rth_live_start(&app, st, {symbol, exchange, key, gen, owner, login}));
  }
  // Runs a start that is expected to fail and returns its text. Key and generation do not matter,
  // as the list must stay unchanged.
  std::string start_failure(std::string symbol, std::string exchange, std::optional<std::string> owner) {
    auto f = pool.start(rth_live_start(&app, st, {symbol, exchange, "k", 1, owner, {}}));
    return testing_support::failure_of(f);
  }

  testing_support::Pool pool{2};
  testing_support::EventApp app;
  RthLiveState st{fast_timing()};
  MemoryStore store;
  std::shared_ptr<Shared> shared;
};

TEST_F(RunningSession, StartEditsTheListAndNeverTouchesTheLogin) {
  // A second pair under the same owner takes the owner off the first, which keeps streaming.
  auto j = start(" nqh7 ", " cme", "nq-1", 1, "main", {"someone", "new-pw", "Other", std::string("wss://y"), true});
  EXPECT_EQ(j["subs"].size(), 2u);
  EXPECT_TRUE(j["subs"][0]["owner"].is_null());
  EXPECT_EQ(j["subs"][0]["subscribed"], true);
  EXPECT_EQ(j["subs"][1]["symbol"], "NQH7");
  EXPECT_EQ(j["subs"][1]["owner"], "main");
  // The typed login names another system and gateway, but the running session keeps its own.
  EXPECT_EQ(j["systemName"], "Rithmic Test");
  // The new pair raised the flag that asks the task to subscribe. exchange() also lowers it, so
  // the check after the retarget can tell whether it was raised again.
  EXPECT_TRUE(shared->pending.exchange(false));
  EXPECT_EQ(store.saves + store.clears, 0);

  // Another chart on that pair is refused, naming the cleaned symbol; nothing changes.
  EXPECT_EQ(start_failure("nqh7", "CME", "chart-2"),
            "NQH7 is already being used by another chart. Pick a different ticker.");
  // The same owner again with a new generation retargets without a new subscription.
  {
    // The inner block lets go of the lock before the next start, which edits the same list on
    // another thread.
    std::lock_guard lock(shared->subs_mu);
    shared->subs[1].subscribed = true;
    shared->subs[1].buffer = {{1, 2.0, 1, 0}};
    shared->subs[1].trades = 7;
  }
  j = start("NQH7", "CME", "nq-2", 2, "main");
  EXPECT_EQ(j["subs"][1]["storeKey"], "nq-2");
  EXPECT_EQ(j["subs"][1]["generation"], 2);
  // The count goes from 7 back to 0 and the buffered trade is dropped, since both belonged to the
  // old key. The subscription itself stays.
  EXPECT_EQ(j["subs"][1]["trades"], 0);
  EXPECT_EQ(j["subs"][1]["subscribed"], true);
  EXPECT_FALSE(shared->pending.load());
  EXPECT_TRUE(shared->subs[1].buffer.empty());
  // A pair Rithmic refused is tried again when started anew.
  {
    std::lock_guard lock(shared->subs_mu);
    shared->subs[0].subscribed = false;
    shared->subs[0].rejected = "no permission";
  }
  j = start("ESH7", "CME", "es-2", 3, std::nullopt);
  // No owner was given, and the entry ends up with "main". That also takes "main" off the NQH7
  // entry, as the last check shows.
  EXPECT_EQ(j["subs"][0]["owner"], "main");
  EXPECT_FALSE(j["subs"][0].contains("rejected"));
  EXPECT_TRUE(shared->pending.load());
  EXPECT_TRUE(j["subs"][1]["owner"].is_null());
}

TEST_F(RunningSession, SubscribeAddsOwnerlessPairsAndStartTakesThemOver) {
  auto r = pool.run(rth_live_subscribe(st, "clf7", "nymex", "cl-1", 5));
  EXPECT_EQ(r["created"], true);
  EXPECT_TRUE(r["status"]["subs"][1]["owner"].is_null());
  // Subscribing to a pair already listed changes nothing: the key "cl-1" and generation 5 stay,
  // and created tells the caller so.
  r = pool.run(rth_live_subscribe(st, "CLF7", "NYMEX", "cl-other", 9));
  EXPECT_EQ(r["created"], false);
  EXPECT_EQ(r["status"]["subs"][1]["storeKey"], "cl-1");
  EXPECT_EQ(r["status"]["subs"][1]["generation"], 5);
  // An entry without an owner is free to take, so this start is not refused and may set the key.
  auto j = start("CLF7", "NYMEX", "cl-2", 6, "chart-2/a");
  EXPECT_EQ(j["subs"][1]["storeKey"], "cl-2");
  EXPECT_EQ(j["subs"][1]["owner"], "chart-2/a");
  EXPECT_EQ(pool.run(release_owner(st, "chart-2")), 1u);
  // Releasing only clears the owner. The entry stays in the list with its key, and can be taken
  // over again.
  EXPECT_EQ(pool.run(rth_live_status(st))["subs"][1]["storeKey"], "cl-2");
}

TEST(NoSession, StatusSubscribeAndReleaseAnswerEmpty) {
  testing_support::Pool pool{2};
  RthLiveState st{fast_timing()};
  auto j = pool.run(rth_live_status(st));
  EXPECT_EQ(j, empty_status());
  auto f = pool.start(rth_live_subscribe(st, "ES", "CME", "k", 1));
  EXPECT_EQ(testing_support::failure_of(f), "No running Rithmic session.");
  EXPECT_EQ(pool.run(release_owner(st, "main")), 0u);
  // The pair is checked before the session: there is none here either, yet the text is about the
  // symbol.
  auto g = pool.start(rth_live_subscribe(st, " ", "CME", "k", 1));
  EXPECT_EQ(testing_support::failure_of(g), "No symbol to subscribe.");
}

}  // namespace
