/*
 * Runs the application from start-up to exit. It registers the feed states, command handler and
 * setup hook on a builder, builds the app, and hands control to the event loop. The loop calls
 * back into on_run_event, where a closed window releases its subscriptions in the background,
 * while exit waits for the feeds to stop. Both paths reach the feeds through the states registered
 * in run.
 */
#include "shell/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "chart_feed/chart_feed.hpp"
#include "databento/fetch.hpp"
#include "runtime/runtime.hpp"
#include "shell/clamp.hpp"
#include "shell/context.hpp"
#include "shell/dispatcher.hpp"
#include "shell/menu.hpp"
#include "shell/pending.hpp"
#ifdef BX_HAVE_PLUGINS
#include "webview/plugin_factories.hpp"
#endif

namespace shell {
namespace {

// The label is taken by value because the task outlives the event it came from. It serves as the
// owner name under which each feed releases what the window held.
boost::asio::awaitable<void> window_destroyed_task(webview::AppHandle* app, std::string label) {
  co_await chart_feed::ib_release_owner(app->state<chart_feed::ChartFeedState>(), label);
  (void)co_await databento_live::release_owner(app->state<databento_live::DbLiveState>(), label);
  (void)co_await rithmic_live::release_owner(app->state<rithmic_live::RthLiveState>(), label);
}

}  // namespace

std::optional<std::string> setup_hook(webview::AppHandle& app) {
  // A menu failure ends setup before the window is fitted.
  if (auto err = menu::install(app)) return err;
  clamp_main_window_to_monitor(app);
  return std::nullopt;
}

void on_run_event(webview::AppHandle& app, const webview::RunEvent& event) {
  switch (event.kind) {
    case webview::RunEventKind::WindowDestroyed: app.runtime().spawn(window_destroyed_task(&app, event.label)); break;
    case webview::RunEventKind::Exit:
      // The IB streams end, and their sending of events into the windows with them, before the
      // windows and the runtime go.
      try {
        // Exit blocks where window closing only spawns, because a spawned task might not finish
        // before the runtime goes. Each stop has its own try block, so one that throws does not
        // keep the next from running.
        app.runtime().block_on(chart_feed::ib_stop_on_exit(app.state<chart_feed::ChartFeedState>()));
      } catch (const std::exception&) {
        // nothing to report at exit
      }
      // The Databento session's trades likewise.
      try {
        app.runtime().block_on(databento_live::db_stop_on_exit(app.state<databento_live::DbLiveState>()));
      } catch (const std::exception&) {
        // nothing to report at exit
      }
      try {
        app.runtime().block_on(rithmic_live::stop_on_exit(app.state<rithmic_live::RthLiveState>()));
      } catch (const std::exception&) {
        // the outcome of the logout is not reported
      }
      // Historical downloads under way are cut off; their answers never reach the runtime.
      databento::stop_on_exit();
      break;
    default: break;
  }
}

void run() {
  chart_feed::register_ib_gateway_aliases();

  webview::Builder builder;
#ifdef BX_HAVE_PLUGINS
  builder.plugin(webview::plugins::window_state_plugin());
  builder.plugin(webview::plugins::updater_plugin());
  builder.plugin(webview::plugins::process_plugin());
  builder.plugin(
      webview::plugins::sql_plugin("sqlite:brenvikedge-history.db", webview::plugins::history_cache_migrations()));
#endif
  // The states must be registered before the loop runs, since commands and run events fetch them
  // by type.
  builder.manage(std::make_shared<chart_feed::ChartFeedState>());
  builder.manage(std::make_shared<databento_live::DbLiveState>());
  builder.manage(std::make_shared<rithmic_live::RthLiveState>());
  builder.invoke_handler(Dispatcher(links::system_launcher()));
  builder.setup(setup_hook);
  if (auto hook = test_hook_from_env()) builder.test_hook(std::move(*hook));

  webview::Context context = build_on_startup_thread(generated_context);

  std::unique_ptr<webview::App> app;
  try {
    app = builder.build(std::move(context));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while building TovrinZevirov: %s\n", e.what());
    std::fflush(stderr);
    // Leaves at once without destructors or exit handlers, which is why stderr is flushed by hand
    // first.
    std::_Exit(101);
  }
  int code = app->run(on_run_event);
  // std::exit does not destroy local objects, so the app is released explicitly before a nonzero
  // code ends the process.
  app.reset();
  if (code != 0) std::exit(code);
}

}  // namespace shell

void run() {
  // The qualifier is needed: a plain run() would call this function again.
  shell::run();
}
