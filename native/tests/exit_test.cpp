// Quitting while IB bars and ticks stream: the exit ends the connector's work before the windows
// and the task runtime go, the runtime drops its queued work while what it refers to lives, and
// the desktop app's states (which hold sockets and strands bound to the runtime) go before it.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>
#include <thread>

#include "async_test.hpp"
#include "chart_feed/chart_feed.hpp"
#include "fake_databento.hpp"
#include "fake_rithmic.hpp"
#include "fake_tws.hpp"
#include "runtime/runtime.hpp"
#include "shell/context.hpp"
#include "shell/pending.hpp"
#include "shell/run.hpp"
#include "tws/messages.hpp"
#include "webview/app.hpp"

namespace {

using namespace std::chrono_literals;

// The runtime goes last, after the states, as in the desktop app.
struct RuntimeFirst {
  runtime::Runtime rt{2};
};
class ExitApp : private RuntimeFirst, public testing_support::EventApp {
 public:
  ExitApp() {
    states().manage(std::make_shared<chart_feed::ChartFeedState>());
    states().manage(std::make_shared<databento_live::DbLiveState>());
    states().manage(std::make_shared<rithmic_live::RthLiveState>());
  }
  runtime::Runtime& runtime() override { return rt; }
  chart_feed::ChartFeedState& ib() { return state<chart_feed::ChartFeedState>(); }
};

// Sends a trade and a bar update on both requests every millisecond until stopped.
class Streamer {
 public:
  Streamer(fakes::FakeTws& fake, int ticks_id, int bars_id)
      : thread_([this, &fake, ticks_id, bars_id] {
          for (int i = 0; !stop_; ++i) {
            fake.send_tick_price(ticks_id, 4, 5000 + i % 8 * 0.25, 1 + i % 3);
            fake.send_update(bars_id, {std::to_string(1'766'000'000 + i / 60 * 60), 5000, 5002, 4999, 5001, 1.0 + i});
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  ~Streamer() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(IbExit, ExitEndsTheStreamsAndTheirEventsBeforeItReturns) {
  fakes::FakeTws fake;
  {
    ExitApp app;
    auto& rt = app.runtime();
    rt.block_on(chart_feed::ib_direct_connect(app.ib(), "127.0.0.1", fake.port(), 7));
    rt.block_on(chart_feed::ib_bars(&app, app.ib(), "ES", "CME", "202703", 0, 0));
    rt.block_on(chart_feed::ib_ticks(&app, app.ib(), "ES", "CME", "202703"));
    auto hist = fake.wait_for(tws::out::kReqHistoricalData);
    auto mkt = fake.wait_for(tws::out::kReqMktData);
    ASSERT_TRUE(hist && mkt);
    Streamer streamer(fake, fakes::req_id_of(*mkt), fakes::req_id_of(*hist));
    ASSERT_GE(app.wait_events("bx-tick", 20).size(), 20u);
    ASSERT_GE(app.wait_events("bx-bar", 20).size(), 20u);

    shell::on_run_event(app, webview::RunEvent{webview::RunEventKind::Exit, {}});

    // Nothing more reaches the windows, though the gateway goes on sending.
    std::size_t ticks = app.events("bx-tick").size(), bars = app.events("bx-bar").size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(app.events("bx-tick").size(), ticks);
    EXPECT_EQ(app.events("bx-bar").size(), bars);
    // The connector holds no stream and no connection any more.
    auto status = rt.block_on(chart_feed::ib_direct_status(app.ib()));
    EXPECT_EQ(status["connected"], false);
    EXPECT_TRUE(status["feeds"].empty());
    EXPECT_TRUE(status["tickers"].empty());

    // The app's own order from here: runtime stopped, then the states, then the runtime.
    rt.stop();
  }
}

// A history request still waiting for TWS holds the connection: the exit ends it at once
// instead of waiting out its limit with the windows frozen.
TEST(IbExit, AHistoryRequestUnderWayDoesNotHoldTheExit) {
  fakes::FakeTws fake;
  fake.set_silent(tws::out::kReqHistoricalData);
  fake.set_silent(tws::out::kReqHeadTimestamp);
  {
    ExitApp app;
    auto& rt = app.runtime();
    rt.block_on(chart_feed::ib_direct_connect(app.ib(), "127.0.0.1", fake.port(), 7));
    auto range = std::async(std::launch::async, [&] {
      try {
        rt.block_on(chart_feed::ib_bars_range(app.ib(), "ES", "CME", "202703", 1, 1'766'000'000'000));
      } catch (const std::exception&) {
      }
    });
    auto contfut = std::async(std::launch::async, [&] {
      try {
        rt.block_on(chart_feed::ib_bars_contfut(app.ib(), "ES", "CME"));
      } catch (const std::exception&) {
      }
    });
    ASSERT_TRUE(fake.wait_for(tws::out::kReqHistoricalData));
    ASSERT_TRUE(fake.wait_for(tws::out::kReqHeadTimestamp));

    auto start = std::chrono::steady_clock::now();
    shell::on_run_event(app, webview::RunEvent{webview::RunEventKind::Exit, {}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_TRUE(testing_support::eventually([&] { return fake.open_connections() == 0; }));
    EXPECT_EQ(range.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(contfut.wait_for(5s), std::future_status::ready);
    rt.stop();
  }
}

TEST(RithmicExit, ExitEndsTheSessionTaskAndItsBatchesBeforeItReturns) {
  fakes::FakeRithmic fake;
  fake.set_streaming(1ms);
  {
    ExitApp app;
    auto& rt = app.runtime();
    auto& st = app.state<rithmic_live::RthLiveState>();
    st.extra_ca_file = fake.ca_file();
    st.load = [](webview::AppHandle&) { return std::optional<rithmic_creds::StoredLogin>(); };
    rithmic_live::StartArgs args{"ES", "CME", "es", 1, std::nullopt, {"trader", "pw", "Rithmic Test", fake.url(), {}}};
    rt.block_on(rithmic_live::rth_live_start(&app, st, args));
    ASSERT_GE(app.wait_events("bx-rth-trades", 3).size(), 3u);

    auto began = std::chrono::steady_clock::now();
    shell::on_run_event(app, webview::RunEvent{webview::RunEventKind::Exit, {}});
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2500ms);

    std::size_t batches = app.events("bx-rth-trades").size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(app.events("bx-rth-trades").size(), batches);
    EXPECT_EQ(rt.block_on(rithmic_live::rth_live_status(st))["running"], false);
    rt.stop();
  }
}

// The same for the Databento session: its trades stop reaching the windows before exit returns.
class DbExitApp : private RuntimeFirst, public testing_support::EventApp {
 public:
  explicit DbExitApp(std::string gateway) {
    databento_live::Settings s;
    s.gateway = std::move(gateway);
    s.second = std::chrono::milliseconds(20);
    states().manage(std::make_shared<chart_feed::ChartFeedState>());
    states().manage(std::make_shared<databento_live::DbLiveState>(s, rt.io().get_executor()));
    states().manage(std::make_shared<rithmic_live::RthLiveState>());
  }
  runtime::Runtime& runtime() override { return rt; }
};

TEST(DatabentoExit, ExitEndsTheSessionAndItsTradesBeforeItReturns) {
  fakes::FakeDatabento fake(fakes::kTestKey);
  {
    DbExitApp app(fake.address());
    auto& rt = app.runtime();
    rt.block_on(databento_live::db_live_start(&app, app.state<databento_live::DbLiveState>(),
                                              {fakes::kTestKey, "GLBX.MDP3", "ES", "sk", 1}));
    ASSERT_TRUE(fake.wait_sessions(1));
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
      for (std::uint64_t i = 0; !stop; ++i) {
        fake.send_trade(100, 1'766'000'000'000'000'000 + i, 6000.25, 1, 'B');
        std::this_thread::sleep_for(1ms);
      }
    });
    ASSERT_GE(app.wait_events("bx-db-trades", 3).size(), 3u);

    shell::on_run_event(app, webview::RunEvent{webview::RunEventKind::Exit, {}});

    std::size_t batches = app.events("bx-db-trades").size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(app.events("bx-db-trades").size(), batches);
    auto status = rt.block_on(databento_live::db_live_status(app.state<databento_live::DbLiveState>()));
    EXPECT_EQ(status["running"], false);
    stop = true;
    feeder.join();
    rt.stop();
  }
}

struct Mark {
  std::shared_ptr<std::atomic<bool>> gone;
  ~Mark() { *gone = true; }
};

boost::asio::awaitable<void> wait_long(std::shared_ptr<std::atomic<bool>> gone, std::promise<void>* started) {
  Mark mark{std::move(gone)};
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::hours(1));
  started->set_value();
  co_await timer.async_wait(boost::asio::use_awaitable);
}

TEST(RuntimeStop, DestroysTheWorkStillWaitingBeforeItReturns) {
  runtime::Runtime rt(1);
  auto gone = std::make_shared<std::atomic<bool>>(false);
  std::promise<void> started;
  rt.spawn(wait_long(gone, &started));
  ASSERT_EQ(started.get_future().wait_for(5s), std::future_status::ready);
  rt.stop();
  EXPECT_TRUE(*gone);
}

// A service of the runtime's io_context that notes when the context destroys it.
std::atomic<bool> g_runtime_services_gone{false};
struct ServiceProbe : boost::asio::execution_context::service {
  using key_type = ServiceProbe;
  static inline boost::asio::execution_context::id id;
  explicit ServiceProbe(boost::asio::execution_context& c) : service(c) {}
  ~ServiceProbe() override { g_runtime_services_gone = true; }
  void shutdown() override {}
};
// A state holding what is bound to the runtime: its services must still be there when it goes.
struct BoundState {
  std::shared_ptr<std::atomic<int>> ended;  // 1: the runtime was alive then, 2: it was gone
  ~BoundState() { *ended = g_runtime_services_gone ? 2 : 1; }
};

TEST(DesktopExit, TheStatesGoBeforeTheRuntime) {
  auto ended = std::make_shared<std::atomic<int>>(0);
  g_runtime_services_gone = false;
  webview::Builder builder;
  builder.manage(std::make_shared<BoundState>(BoundState{ended}));
  builder.invoke_handler([](webview::AppHandle&, const webview::Invoke&, const webview::Responder& r) {
    r.reject("not in this test");
    return true;
  });
  std::unique_ptr<webview::App> app;
  try {
    app = builder.build(shell::generated_context());
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << e.what();
  }
  int code = app->run([](webview::AppHandle& h, const webview::RunEvent& e) {
    if (e.kind != webview::RunEventKind::Ready) return;
    (void)boost::asio::use_service<ServiceProbe>(h.runtime().io());
    h.exit(0);
  });
  EXPECT_EQ(code, 0);
  app.reset();
  EXPECT_EQ(*ended, 1);
  EXPECT_TRUE(g_runtime_services_gone);
}

}  // namespace
