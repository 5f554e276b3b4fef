// The live session task against the fake gateway over loopback TLS, with the clock scaled:
// login, subscriptions and batches, and every way a connection can fail.
#include <gtest/gtest.h>

#include <set>

#include "fake_rithmic.hpp"
#include "loopback.hpp"
#include "rprotocol.pb.h"
#include "support.hpp"

namespace {

using namespace rithmic_live;
using namespace rithmic_test;
using fakes::FakeRithmic;
using testing_support::eventually;

// A trade converts only with a usable time and price; size and side fall back to zero.
TEST(ConvertTrade, TimesPricesSizesAndSides) {
  using T = rprotocol::LastTrade;
  // Each case starts from a trade that has a price and source seconds, and changes only the fields
  // it is about. The lambda receives the trade before conversion, so it can also take away what
  // the base set.
  auto with = [](auto f) {
    T t;
    t.price = 5000.25;
    t.source_ssboe = 1700000000;
    f(t);
    return convert_trade(t);
  };
  // Nanoseconds are cut to whole milliseconds: 123456789 ns gives 123, added to 1700000000 * 1000.
  EXPECT_EQ(with([](T& t) { t.source_nsecs = 123456789; })->tMs, 1700000000123);
  // The cut never rounds up: 999999 us stays at 999 ms, where rounding would move the trade into
  // the next second.
  EXPECT_EQ(with([](T& t) { t.source_usecs = 999999; })->tMs, 1700000000999);
  // With both fractions present the nanoseconds win: 5000000 ns is 5 ms, while 900000 us would
  // have given 900.
  EXPECT_EQ(with([](T& t) {
              t.source_nsecs = 5000000;
              t.source_usecs = 900000;
            })->tMs,
            1700000000005);
  // Without source seconds the time comes from ssboe and usecs. 999 us is less than one
  // millisecond, so nothing is added.
  EXPECT_EQ(with([](T& t) {
              t.source_ssboe.reset();
              t.ssboe = 1700000000;
              t.usecs = 999;
            })->tMs,
            1700000000000);
  // With neither kind of seconds there is no time to give the trade, and the result is empty.
  EXPECT_FALSE(with([](T& t) { t.source_ssboe.reset(); }));
  // The price must be present, finite and above zero. NaN needs its own case because every ordered
  // comparison with it is false, so a plain "price <= 0" check would let it through.
  EXPECT_FALSE(with([](T& t) { t.price = 0; }));
  EXPECT_FALSE(with([](T& t) { t.price = -1; }));
  EXPECT_FALSE(with([](T& t) { t.price = std::nan(""); }));
  EXPECT_FALSE(with([](T& t) { t.price = INFINITY; }));
  EXPECT_FALSE(with([](T& t) { t.price.reset(); }));
  EXPECT_EQ(with([](T&) {})->size, 0u);
  // A negative size becomes 0 instead of wrapping to a huge unsigned number, and the trade itself
  // is kept.
  EXPECT_EQ(with([](T& t) { t.size = -3; })->size, 0u);
  EXPECT_EQ(with([](T& t) { t.size = 7; })->size, 7u);
  // Aggressor 2 maps to -1 and 1 maps to 1; another value, or none, gives 0 and does not drop the
  // trade.
  EXPECT_EQ(with([](T& t) { t.aggressor = 2; })->s, -1);
  EXPECT_EQ(with([](T& t) { t.aggressor = 1; })->s, 1);
  EXPECT_EQ(with([](T& t) { t.aggressor = 3; })->s, 0);
  EXPECT_EQ(with([](T&) {})->s, 0);
}

// The offset is passed in as seconds, so the expected text does not depend on the time zone of the
// machine that runs the test.
TEST(LoginLines, TheMomentIsWrittenByHand) {
  // 2025-03-01 14:30:00 UTC, five hours west.
  EXPECT_EQ(login_id_line("ticker", std::string("u-1"), 1740839400, -5 * 3600),
            "Rithmic login (ticker): unique_user_id u-1, at 2025-03-01 09:30:00 (UTC-05:00), 2025-03-01 14:30:00 UTC.");
  // An empty id is worded like an absent one. The offset of 19800 seconds checks that the half
  // hour reaches both the local time and the "+05:30" label.
  EXPECT_EQ(login_id_line("history", std::string(""), 1740839400, 5 * 3600 + 1800),
            "Rithmic login (history): accepted, no unique_user_id in the answer, at 2025-03-01 20:00:00 (UTC+05:30), "
            "2025-03-01 14:30:00 UTC.");
  // For a rejected request only the rejection text is shown, and "x" is left out even when there
  // is no rejection. For the protocol error below, the second field supplies the reason.
  rprotocol::Error rejected{rprotocol::ErrorKind::RequestRejected, "x", ""};
  EXPECT_EQ(login_rejected_text(rejected), "Rithmic rejected the login.");
  rejected.rejection = "bad password";
  EXPECT_EQ(login_rejected_text(rejected), "Rithmic rejected the login: bad password");
  EXPECT_EQ(login_rejected_text({rprotocol::ErrorKind::ProtocolError, "garbled", ""}),
            "Rithmic rejected the login: garbled");
  // The result is a variant: a string explains why no config could be built, otherwise it holds
  // the config.
  EXPECT_EQ(std::get<std::string>(build_config({"u", "p", "Rithmic Test", "https://x"})),
            "Rithmic config: the gateway address https://x is not a wss:// address");
  // The environment follows from the system name. Upper-case "TEST" still selects Test, and
  // "Rithmic 01", which names neither test nor paper trading, ends up as Live.
  auto env = [](std::string system) {
    return std::get<rprotocol::Config>(build_config({"u", "p", system, "wss://x"})).environment;
  };
  EXPECT_EQ(env("Rithmic TEST"), rprotocol::Environment::Test);
  EXPECT_EQ(env("Rithmic Paper Trading"), rprotocol::Environment::PaperTrading);
  EXPECT_EQ(env("Rithmic 01"), rprotocol::Environment::Live);
}

// Runs the real session task against a local gateway. Tests change the gateway or st.timing before
// start(), then follow the task through its status, since the work happens on the pool's threads.
class LiveSession_ : public ::testing::Test {
 protected:
  // All of this has to be in place before start(): the executor runs the task, the CA file makes
  // the gateway's certificate acceptable, and the test gateway stands in when a login names no
  // address.
  void SetUp() override {
    store.attach(st);
    st.task_executor = pool.executor();
    st.extra_ca_file = fake.ca_file();
    st.test_gateway = fake.url();
  }
  // The task uses app, st and store, so it must end before these members are destroyed. One test
  // has already stopped the session by then, so stopping twice has to work.
  void TearDown() override {
    pool.run([&]() -> boost::asio::awaitable<void> { co_await stop_on_exit(st); }());
  }
  // The default symbol is lower case on purpose, while the gateway is addressed with "ESH7"; the
  // tests therefore also depend on the pair being cleaned.
  Json start(TypedLogin login = {"trader", "pw", "Rithmic Test", std::nullopt, true}, std::string symbol = "esh7") {
    return pool.run(rth_live_start(&app, st, {symbol, "cme", "es-1", 3, "main", login}));
  }
  Json status() { return pool.run(rth_live_status(st)); }
  // Polls until the condition holds and gathers each lastError seen on the way. A later login
  // clears that field, so tests of passing failures look in errors instead of the final status.
  bool wait_status(const std::function<bool(const Json&)>& cond, std::chrono::milliseconds limit = 5s) {
    Json last;
    bool ok = eventually(
        [&] {
          last = status();
          if (last.contains("lastError")) errors.insert(last["lastError"].get<std::string>());
          return cond(last);
        },
        limit);
    if (!ok) ADD_FAILURE() << "status never got there: " << last.dump();
    return ok;
  }
  // An entry that Rithmic refused stays unsubscribed, so this never holds while one is in the
  // list. An empty list passes.
  static bool logged_in_and_subscribed(const Json& j) {
    if (!j["loggedIn"].get<bool>()) return false;
    for (auto& s : j["subs"])
      if (!s["subscribed"].get<bool>()) return false;
    return true;
  }

  // Members are destroyed in reverse order, so the gateway outlives the pool and the state that
  // talk to it.
  FakeRithmic fake;
  testing_support::Pool pool{3};
  testing_support::EventApp app;
  RthLiveState st{fast_timing()};
  MemoryStore store;
  std::set<std::string> errors;
};

TEST_F(LiveSession_, LogsInSubscribesSavesTheLoginAndBatchesTrades) {
  auto first = start();
  EXPECT_EQ(first["running"], true);
  // start() answers before the connection exists, because connecting is left to the background
  // task.
  EXPECT_EQ(first["connected"], false);
  ASSERT_TRUE(wait_status(logged_in_and_subscribed));
  auto logins = fake.received();
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins[0].user, "trader");
  EXPECT_EQ(logins[0].system_name, "Rithmic Test");
  EXPECT_EQ(logins[0].infra_type, 1);
  auto j = status();
  EXPECT_EQ(j["fcmId"], "FCM1");
  EXPECT_EQ(j["ibId"], "IB1");
  EXPECT_EQ(j["loginSaved"], true);
  ASSERT_TRUE(store.saved);
  // The typed login named no gateway, so the saved one carries the address that was really used.
  EXPECT_EQ(store.saved->url, fake.url());

  fakes::RithmicTrade t;
  t.symbol = "ESH7";
  t.source_ssboe = 1700000000;
  t.source_nsecs = 123456789;
  t.aggressor = 2;
  t.size = 4;
  fake.send_trade(t);
  t.symbol = "NQH7";  // matches nothing
  fake.send_trade(t);
  // Only the ESH7 trade may produce an event. The NQH7 one has no entry yet and shows up below as
  // unrouted.
  auto ev = app.wait_events("bx-rth-trades", 1);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].dump(),
            R"({"storeKey":"es-1","generation":3,"trades":[{"tMs":1700000000123,"price":6000.25,"size":4,"s":-1}]})");
  ASSERT_TRUE(wait_status([](const Json& s) { return s["unrouted"] == 1 && s["batches"] == 1; }));
  EXPECT_EQ(status()["lastTradeMs"], 1700000000123);

  // A second pair added later is subscribed by the running task.
  auto r = pool.run(rth_live_subscribe(st, "nqh7", "cme", "nq-1", 1));
  EXPECT_EQ(r["created"], true);
  ASSERT_TRUE(wait_status(logged_in_and_subscribed));
  // The trade still carries NQH7, which had no entry before and is now routed to "nq-1".
  fake.send_trade(t);
  ASSERT_TRUE(eventually([&] { return app.events("bx-rth-trades").size() == 2; }));
  EXPECT_EQ(app.events("bx-rth-trades")[1]["storeKey"], "nq-1");
}

// A connection that cannot be made is retried without end, with growing waits, and the session
// stays running.
TEST_F(LiveSession_, ARefusedConnectBacksOffAndCountsRetries) {
  std::uint16_t port = 0;
  ::close(fakes::listen_loopback(0, port, "test"));  // nothing listens there now
  start({"trader", "pw", "Rithmic Test", "wss://127.0.0.1:" + std::to_string(port), true});
  // The waits double from 20 ms: the nth retry comes no sooner than their sum.
  auto began = std::chrono::steady_clock::now();
  std::vector<std::chrono::milliseconds> at;
  // at[n] is the moment when n + 1 retries were first seen. The inner loop is a while because two
  // retries may fall between two polls, and each needs its entry.
  ASSERT_TRUE(wait_status([&](const Json& s) {
    while (s["reconnects"].get<std::size_t>() > at.size())
      at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began));
    return at.size() >= 5;
  }));
  // The fourth retry has at least three waits behind it, 140 ms, and the fifth at least four, 300
  // ms. These are only lower bounds, since a busy machine can make retries later but not earlier.
  EXPECT_GE(at[3].count(), 20 + 40 + 80);
  EXPECT_GE(at[4].count(), 20 + 40 + 80 + 160);
  auto j = status();
  EXPECT_EQ(j["running"], true);
  EXPECT_NE(j["lastError"].get<std::string>().find("refused"), std::string::npos) << j["lastError"];
  // No login was accepted, so nothing was saved and the status does not mention saving at all.
  EXPECT_FALSE(j.contains("loginSaved"));
  EXPECT_FALSE(store.saved);
}

// The system completes the TCP connection from the listen backlog, so connecting succeeds and only
// the time limit can end the wait for TLS. The descriptor stays open until the end, as closing it
// would cause another error.
TEST_F(LiveSession_, AGatewayThatNeverAnswersTheHandshakeTimesOut) {
  std::uint16_t port = 0;
  int fd = fakes::listen_loopback(0, port, "test");  // takes the connection, never speaks TLS
  st.timing.connect = 150ms;
  std::string url = "wss://127.0.0.1:" + std::to_string(port);
  start({"trader", "pw", "Rithmic Test", url, true});
  ASSERT_TRUE(wait_status([](const Json& s) { return s["reconnects"].get<int>() >= 1; }));
  EXPECT_TRUE(errors.count("Connecting to " + url + " timed out.")) << ::testing::PrintToString(errors);
  ::close(fd);
}

// Two steps of 400 ms take 800 ms, over the 600 ms limit, though each alone is under it. A limit
// that started anew for each step would not fire here.
TEST_F(LiveSession_, TheConnectLimitCoversTheWholeHandshake) {
  fake.set_handshake_delay(400ms);  // each step in time, the two together not
  st.timing.connect = 600ms;
  start();
  ASSERT_TRUE(wait_status([](const Json& s) { return s["reconnects"].get<int>() >= 1; }));
  EXPECT_TRUE(errors.count("Connecting to " + fake.url() + " timed out.")) << ::testing::PrintToString(errors);
  EXPECT_EQ(fake.count(rprotocol::tid::kLoginRequest), 0u);
}

// Unlike a lost connection, a refused login is not retried: the same credentials would be refused
// again.
TEST_F(LiveSession_, ARefusedLoginEndsTheSessionAndALaterStartMakesANewOne) {
  fake.set_login(FakeRithmic::Login::Refuse, "permission denied");
  start();
  ASSERT_TRUE(wait_status([](const Json& s) { return !s["running"].get<bool>(); }));
  auto j = status();
  EXPECT_EQ(j["lastError"], "Rithmic rejected the login: permission denied");
  EXPECT_FALSE(j.contains("loginSaved"));
  EXPECT_EQ(store.saves, 0) << "a refused login is never saved";
  // The ended session still has a status to read, but it no longer takes subscriptions.
  auto f = pool.start(rth_live_subscribe(st, "NQH7", "CME", "k", 1));
  EXPECT_EQ(testing_support::failure_of(f), "No running Rithmic session.");
  fake.set_login(FakeRithmic::Login::Accept);
  EXPECT_EQ(start()["running"], true);
  ASSERT_TRUE(wait_status(logged_in_and_subscribed));
}

// Two ways to fail verification: first an unknown authority, then a known authority whose
// certificate names another host.
TEST_F(LiveSession_, ACertificateNotFromATrustedAuthorityOrForAnotherHostIsRefused) {
  st.extra_ca_file.clear();
  start();
  ASSERT_TRUE(wait_status([](const Json& s) { return s.contains("lastError"); }));
  EXPECT_NE(status()["lastError"].get<std::string>().find("certificate verify failed"), std::string::npos);
  EXPECT_EQ(fake.count(rprotocol::tid::kLoginRequest), 0u) << "no password leaves for an unverified peer";
  // The first session would go on retrying, and a start while it runs only edits its list, so it
  // has to be stopped before the second case.
  pool.run([&]() -> boost::asio::awaitable<void> { co_await stop_on_exit(st); }());

  // This gateway's own CA is accepted below, which leaves the host name as the only thing that can
  // fail.
  FakeRithmic elsewhere(0, "DNS:elsewhere.invalid");
  st.extra_ca_file = elsewhere.ca_file();
  start({"trader", "pw", "Rithmic Test", elsewhere.url(), true});
  ASSERT_TRUE(wait_status([](const Json& s) { return s.contains("lastError"); }));
  EXPECT_NE(status()["lastError"].get<std::string>().find("certificate verify failed"), std::string::npos);
  EXPECT_EQ(elsewhere.count(rprotocol::tid::kLoginRequest), 0u);
}

TEST_F(LiveSession_, AClosedConnectionReconnectsAndResubscribesEverythingRefusalsIncluded) {
  fake.refuse_symbol("NQH7", "no market data permission");
  start();
  ASSERT_TRUE(wait_status(logged_in_and_subscribed));
  pool.run(rth_live_subscribe(st, "NQH7", "CME", "nq", 1));
  // The general wait would never end here, because the refused pair stays unsubscribed.
  ASSERT_TRUE(wait_status([](const Json& s) { return s["subs"][1].contains("rejected"); }));
  EXPECT_EQ(status()["subs"][1]["rejected"], "no market data permission");
  EXPECT_EQ(status()["subs"][1]["subscribed"], false);
  fake.close_all();
  ASSERT_TRUE(wait_status([](const Json& s) { return s["reconnects"] == 1 && s["subs"][0]["subscribed"] == true; }));
  // The same close can be seen as an orderly end or as a broken connection, depending on timing,
  // so both texts are accepted.
  EXPECT_TRUE(errors.count("The Rithmic connection closed.") || errors.count("The Rithmic connection dropped."));
  // Two pairs on two connections make four requests. Waiting for the fourth keeps the count below
  // from running too early.
  ASSERT_TRUE(fake.wait_count(rprotocol::tid::kMarketDataRequest, 4));
  std::size_t nq = 0;
  for (auto& r : fake.received()) nq += r.template_id == rprotocol::tid::kMarketDataRequest && r.symbol == "NQH7";
  EXPECT_EQ(nq, 2u) << "the refused pair is tried again on the new connection";
  EXPECT_FALSE(status().contains("lastError")) << "a new login clears the last problem";
}

// The gateway asks for a heartbeat every 50 ms and then ignores them. The last check makes sure
// that one was really sent, so the silence was about heartbeats.
TEST_F(LiveSession_, UnansweredHeartbeatsEndTheConnection) {
  fake.set_heartbeat_interval(0.05);
  fake.set_answer_heartbeats(false);
  start();
  ASSERT_TRUE(wait_status([](const Json& s) { return s["reconnects"].get<int>() >= 1; }));
  EXPECT_TRUE(errors.count("Rithmic stopped answering heartbeats.")) << ::testing::PrintToString(errors);
  EXPECT_GE(fake.count(rprotocol::tid::kHeartbeatRequest), 1u);
}

// Only the first login goes unanswered. The second succeeds and clears lastError, so the text has
// to come from the gathered errors.
TEST_F(LiveSession_, AnswerTimeOutsRetryWithTheirTexts) {
  fake.set_login_for(1, FakeRithmic::Login::Silent);
  start();
  ASSERT_TRUE(wait_status(logged_in_and_subscribed));
  EXPECT_TRUE(errors.count("Rithmic login timed out.")) << ::testing::PrintToString(errors);
  EXPECT_EQ(status()["reconnects"], 1);
}

TEST_F(LiveSession_, ASubscribeTimeOutRetriesAndLeavesNoTickerPlantToAsk) {
  fake.silence_symbol("ESH7");
  st.timing.backoff_first = 2000ms;  // long enough to ask while the task waits to retry
  start();
  ASSERT_TRUE(
      wait_status([](const Json& s) { return s.value("lastError", std::string()) == "Subscribing ESH7 timed out."; }));
  EXPECT_EQ(status()["loggedIn"], false);
  // The login was accepted earlier, but that connection is gone. The request must fail at once
  // instead of waiting for the next one, and nothing is sent.
  auto asked = pool.start(rth_front_month(st, "es", "cme"));
  EXPECT_EQ(testing_support::failure_of(asked), "Rithmic is not logged in yet.");
  EXPECT_EQ(fake.count(rprotocol::tid::kFrontMonthRequest), 0u);
}

TEST_F(LiveSession_, MalformedFramesAndRejectsAreNotedAndTheSessionGoesOn) {
  start();
  ASSERT_TRUE(wait_status(logged_in_and_subscribed));
  fake.send_raw("\xff\xff\xff\xff");
  ASSERT_TRUE(wait_status([](const Json& s) { return s.contains("lastError"); }));
  EXPECT_EQ(status()["lastError"], "Rithmic sent a frame that is not an R | Protocol message.");
  fake.send_reject({"3", "bad request"});
  ASSERT_TRUE(wait_status([](const Json& s) { return s["lastError"] == "Rithmic: bad request"; }));
  fakes::RithmicTrade t;
  t.ssboe = 1700000000;
  fake.send_trade(t);
  // A trade that still arrives shows that the session lives on, and zero reconnects shows that it
  // is the same connection.
  ASSERT_EQ(app.wait_events("bx-rth-trades", 1).size(), 1u);
  EXPECT_EQ(status()["reconnects"], 0);
  EXPECT_EQ(status()["loggedIn"], true);
}

TEST_F(LiveSession_, AForcedLogoutEndsTheSession) {
  start();
  ASSERT_TRUE(wait_status(logged_in_and_subscribed));
  fake.send_forced_logout();
  ASSERT_TRUE(wait_status([](const Json& s) { return !s["running"].get<bool>(); }));
  auto j = status();
  EXPECT_EQ(j["forcedLogout"], true);
  EXPECT_EQ(j["loggedIn"], false);
  // The length is checked apart from the constant, so a change to the constant's own text fails
  // here too.
  EXPECT_EQ(j["lastError"].get<std::string>().size(), 200u);
  EXPECT_EQ(j["lastError"], std::string(kForcedLogoutText));
  // One login in all: after a forced logout the task does not log in again, as it would after a
  // dropped connection.
  EXPECT_EQ(fake.count(rprotocol::tid::kLoginRequest), 1u);
}

TEST_F(LiveSession_, ExitEndsTheTaskAndItsBatchesPromptly) {
  fake.set_streaming(2ms);
  start();
  ASSERT_TRUE(wait_status(logged_in_and_subscribed));
  // Two batches show that trades are flowing, so the stop below happens in the middle of the work.
  ASSERT_GE(app.wait_events("bx-rth-trades", 2).size(), 2u);
  auto began = std::chrono::steady_clock::now();
  pool.run([&]() -> boost::asio::awaitable<void> { co_await stop_on_exit(st); }());
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2500ms);
  auto n = app.events("bx-rth-trades").size();
  // 100 ms is four batch periods of 25 ms, enough for a batch loop that was still alive to show
  // itself.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(app.events("bx-rth-trades").size(), n);
  EXPECT_EQ(status(), empty_status());
}

}  // namespace

namespace {

// The layer on its own: a connection that asks for the system list without logging in, as the
// system-list command does.
TEST(Connection, AnswersARequestWithoutALoginAndEndsCleanly) {
  fakes::FakeRithmic fake;
  testing_support::Pool pool(2);
  auto cfg = rprotocol::make_config(rprotocol::Environment::Test, fake.url(), fake.url(), "x", "x", "Rithmic Test",
                                    "DevuverUziz", "0.2.9");
  cfg.extra_ca_file = fake.ca_file();
  auto answers = pool.run([&]() -> boost::asio::awaitable<std::vector<rprotocol::Answer>> {
    auto conn = co_await rprotocol::Connection::connect(cfg, rprotocol::Plant::Ticker);
    rprotocol::pb::RequestRithmicSystemInfo m;
    m.set_template_id(rprotocol::tid::kSystemInfoRequest);
    // Answers are gathered until one carries a response code, which marks the last. Here the
    // single answer is also the last one.
    auto all = co_await conn->handle().request_many(m.SerializeAsString(),
                                                    [](const rprotocol::Answer& a) { return !a.rp_code.empty(); });
    co_return all;
  }());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].template_id, rprotocol::tid::kSystemInfoResponse);
  EXPECT_FALSE(answers[0].error);
  // The answer keeps the raw frame, so fields that Answer does not offer are read by parsing it
  // again.
  rprotocol::pb::ResponseRithmicSystemInfo info;
  ASSERT_TRUE(info.ParseFromString(answers[0].frame));
  ASSERT_EQ(info.system_name_size(), 2);
  EXPECT_EQ(info.system_name(0), "Rithmic Test");
  EXPECT_EQ(info.has_aggregated_quotes(1), true);
  EXPECT_EQ(fake.count(rprotocol::tid::kLoginRequest), 0u);
}

}  // namespace
