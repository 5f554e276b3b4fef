// The four plugins as the shell drives them.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "fake_shell.hpp"
#include "test_support.hpp"
#include "webview/plugin_factories.hpp"

namespace bx::plugins {
namespace {

using testing::call_plugin;
using testing::FakeApp;
using testing::FakeWindow;
using testing::TempDir;
using webview::WindowEventKind;

// Two runs share one folder: the first saves, the second restores into new windows. The main
// window covers saving by its own events, the chart window saving at exit.
TEST(WindowStatePlugin, GeometryOfEveryWindowSurvivesARestart) {
  TempDir dir;
  {
    FakeApp app(dir.path());
    auto plugin = webview::plugins::window_state_plugin();
    plugin->setup(app);
    // The scales differ so that a mix-up of units shows: at 2.0, main comes back as 2400 x 1600
    // only if the plugin sets 1200 x 800.
    FakeWindow main("main", 2.0), chart("chart-2", 1.0);
    app.windows = {{"main", &main}, {"chart-2", &chart}};
    plugin->on_window_event(app, main, WindowEventKind::Created);
    plugin->on_window_event(app, chart, WindowEventKind::Created);

    main.inner = {2400, 1600};
    main.pos = {200, 100};
    plugin->on_window_event(app, main, WindowEventKind::Resized);
    // Maximised afterwards: the normal geometry is what comes back on un-maximising.
    main.maximized = true;
    // The screen-filling size arrives with the maximised flag set, and must not replace the 2400 x
    // 1600 noted before.
    main.inner = {3840, 2100};
    main.pos = {0, 0};
    plugin->on_window_event(app, main, WindowEventKind::Resized);
    plugin->on_window_event(app, main, WindowEventKind::CloseRequested);
    plugin->on_window_event(app, main, WindowEventKind::Destroyed);
    // Main can no longer be looked up at exit, so its state has to come from the earlier events.
    app.windows.erase("main");

    chart.inner = {900, 700};
    chart.pos = {50, 60};
    plugin->on_window_event(app, chart, WindowEventKind::Moved);
    // No event follows these two changes, so `on_exit` has to read them from the open window.
    chart.decorated = false;
    chart.fullscreen = true;
    plugin->on_exit(app);  // still open at exit
  }
  ASSERT_TRUE(std::filesystem::exists(dir.path() / ".window-state.json"));

  // A new app and plugin share nothing with the first run but the folder, so what is restored came
  // from the file.
  FakeApp app(dir.path());
  auto plugin = webview::plugins::window_state_plugin();
  plugin->setup(app);
  FakeWindow main("main", 2.0), chart("chart-2", 1.0), fresh("chart-3", 1.0);
  plugin->on_window_event(app, main, WindowEventKind::Created);
  plugin->on_window_event(app, chart, WindowEventKind::Created);
  plugin->on_window_event(app, fresh, WindowEventKind::Created);

  EXPECT_EQ(main.inner.width, 2400);
  EXPECT_EQ(main.inner.height, 1600);
  EXPECT_EQ(main.pos.x, 200);
  EXPECT_EQ(main.pos.y, 100);
  EXPECT_TRUE(main.maximized);
  EXPECT_TRUE(main.decorated);

  EXPECT_EQ(chart.inner.width, 900);
  EXPECT_EQ(chart.pos.y, 60);
  EXPECT_FALSE(chart.decorated);
  EXPECT_TRUE(chart.fullscreen);

  EXPECT_EQ(fresh.inner.width, 1600);  // never saved: left as the shell made it
  EXPECT_FALSE(fresh.maximized);
}

// A damaged file must not stop the start: setup goes through and the window keeps its default
// width of 1600.
TEST(WindowStatePlugin, UnreadableFileRestoresNothing) {
  TempDir dir;
  std::ofstream(dir.path() / ".window-state.json") << "{ not json";
  FakeApp app(dir.path());
  auto plugin = webview::plugins::window_state_plugin();
  plugin->setup(app);
  FakeWindow main("main", 1.0);
  plugin->on_window_event(app, main, WindowEventKind::Created);
  EXPECT_EQ(main.inner.width, 1600);
  // Starts as true, so the false below must come from the call.
  bool handled = true;
  call_plugin(*plugin, app, "save", webview::Json::object(), "main", &handled);
  EXPECT_FALSE(handled);  // the page has no commands on this plugin
}

TEST(ProcessPlugin, ExitAndRestartGoThroughTheShell) {
  TempDir dir;
  FakeApp app(dir.path());
  auto plugin = webview::plugins::process_plugin();
  EXPECT_TRUE(call_plugin(*plugin, app, "exit", {{"code", 3}}).ok);
  // Without a code the plugin exits with 0, as the recorded "exit 0" shows.
  EXPECT_TRUE(call_plugin(*plugin, app, "exit", webview::Json::object()).ok);
  EXPECT_TRUE(call_plugin(*plugin, app, "restart", webview::Json::object()).ok);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"exit 3", "exit 0", "restart"}));
}

TEST(SqlPlugin, OpensTheHistoryCacheInTheConfigFolder) {
  TempDir dir;
  // Nothing in the test creates this subfolder, so the plugin has to do so before the database can
  // be opened.
  FakeApp app(dir.path() / "com.example.app");
  auto plugin =
      webview::plugins::sql_plugin("sqlite:brenvikedge-history.db", webview::plugins::history_cache_migrations());
  plugin->setup(app);
  // Called from a window other than main, as any window may load the database.
  auto loaded = call_plugin(*plugin, app, "load", {{"db", "sqlite:brenvikedge-history.db"}}, "chart-2");
  ASSERT_TRUE(loaded.ok) << loaded.text;
  // Successful answers are JSON text, hence the quotes inside the raw string. The name in the
  // answer is the one the page used, while the file on disk has another.
  EXPECT_EQ(loaded.text, R"("sqlite:brenvikedge-history.db")");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "com.example.app" / "devuveruziz-history.db"));
  // Each applied migration leaves one row, so versions 1 to 4 count as 4.
  auto rows = call_plugin(*plugin, app, "select",
                          {{"db", "sqlite:brenvikedge-history.db"},
                           {"query", "SELECT count(*) AS n FROM _bx_migrations WHERE version <= $1"},
                           {"values", {4}}});
  EXPECT_EQ(rows.text, R"([{"n":4}])");
  auto bad =
      call_plugin(*plugin, app, "execute", {{"db", "sqlite:brenvikedge-history.db"}, {"query", "DROP TABLE nope"}});
  EXPECT_FALSE(bad.ok);
  // An error is plain text, without JSON quotes.
  EXPECT_EQ(bad.text, "no such table: nope");
  plugin->on_exit(app);
}

}  // namespace
}  // namespace bx::plugins
