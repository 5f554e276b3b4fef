// The shell's four plugins over the toolkit-free cores of this folder.
#include "webview/plugin_factories.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "app_paths.hpp"
#include "history_schema.hpp"
#include "sql.hpp"
#include "updater.hpp"
#include "webview/app_handle.hpp"
#include "window_state.hpp"

namespace webview::plugins {
namespace {

// The responder is captured by copy, so the returned function can be called after handle has
// returned. Ready-made JSON text takes precedence over `value`, which is used only when that text
// is empty.
bx::plugins::Reply answer_through(const Responder& responder) {
  return [responder](bx::plugins::Outcome o) {
    if (o.ok && !o.json_text.empty())
      responder.resolve_text(std::move(o.json_text));
    else if (o.ok)
      responder.resolve(o.value);
    else
      responder.reject(o.error);
  };
}

// Converts physical pixels to logical ones: 1500 at scale 1.5 gives 1000. A scale of zero or less
// counts as 1, which avoids a division by zero.
int logical(double physical, double scale) {
  return static_cast<int>(std::lround(physical / (scale > 0 ? scale : 1)));
}

// Restores a window's geometry when it is created, follows its moves and resizes, and writes the
// state out when it is asked to close or the loop ends. The store holds what goes to disk, while
// normal_ holds the latest unmaximised geometry of windows still open.
class WindowStatePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window-state"; }

  void setup(AppHandle& app) override {
    store_ = std::make_unique<bx::plugins::WindowStateStore>(app.config_dir());
    store_->load();
  }

  bool handle(AppHandle&, const PluginCall&, const Responder&) override { return false; }

  void on_window_event(AppHandle&, Window& window, WindowEventKind kind) override {
    if (!store_ || !store_->tracked(window.label())) return;
    switch (kind) {
      case WindowEventKind::Created:
        if (auto saved = store_->restorable(window.label())) {
          apply(window, *saved, store_->flags());
          // Seeds the normal geometry, so a window that opens maximised and closes the same way
          // still saves its earlier size and place.
          normal_[window.label()] = *saved;
        }
        break;
      case WindowEventKind::Moved:
      case WindowEventKind::Resized: remember_normal(window); break;
      case WindowEventKind::CloseRequested:
        // Saved here because keep needs a live window to query; Destroyed only drops the
        // remembered entry.
        keep(window);
        store_->save();
        break;
      case WindowEventKind::Destroyed: normal_.erase(window.label()); break;
    }
  }

  void on_exit(AppHandle& app) override {
    if (!store_) return;
    // Covers windows still open at exit; those closed earlier were stored at their close request.
    for (const auto& label : app.window_labels())
      if (Window* w = app.window(label); w && store_->tracked(label)) keep(*w);
    store_->save();
  }

 private:
  static void apply(Window& w, const bx::plugins::WindowState& s, unsigned flags) {
    namespace f = bx::plugins::state_flags;
    if (flags & f::decorations) w.set_decorated(s.decorated);
    // Size and position go before maximised and fullscreen, so that they describe the window's
    // normal state. A zero size or a missing position leaves the window as it was created.
    if ((flags & f::size) && s.width > 0 && s.height > 0) w.set_inner_size({double(s.width), double(s.height)});
    if ((flags & f::position) && s.has_position) w.set_position({double(s.x), double(s.y)});
    if ((flags & f::maximized) && s.maximized) w.set_maximized(true);
    if ((flags & f::fullscreen) && s.fullscreen) w.set_fullscreen(true);
    if ((flags & f::visible) && !s.visible) w.set_visible(false);
  }

  // Size and place while neither maximised nor fullscreen, so that leaving either after a
  // restart returns the window to where the user had it.
  void remember_normal(Window& w) {
    // A maximised window reports the size of the screen area it fills, which would overwrite the
    // size to return to.
    if (w.is_maximized() || w.is_fullscreen()) return;
    auto& n = normal_[w.label()];
    const double scale = w.scale_factor();
    // When the toolkit has no answer for size or position, the values remembered earlier stay.
    if (auto size = w.inner_size()) {
      n.width = logical(size->width, scale);
      n.height = logical(size->height, scale);
    }
    if (auto pos = w.outer_position()) {
      n.x = logical(pos->x, scale);
      n.y = logical(pos->y, scale);
      n.has_position = true;
    }
  }

  // Combines the remembered normal geometry with the window's present flags. A window closed while
  // maximised is thus stored with its normal size and maximized set.
  void keep(Window& w) {
    remember_normal(w);
    bx::plugins::WindowState s = normal_[w.label()];
    s.maximized = w.is_maximized();
    s.fullscreen = w.is_fullscreen();
    s.visible = w.is_visible();
    s.decorated = w.is_decorated();
    store_->put(w.label(), s);
  }

  std::unique_ptr<bx::plugins::WindowStateStore> store_;
  std::map<std::string, bx::plugins::WindowState, std::less<>> normal_;
};

// Passes page calls to the updater core, which exists only once setup has run.
class UpdaterPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }

  void setup(AppHandle& app) override {
    const auto& cfg = app.config();
    bx::plugins::UpdaterConfig u;
    // Only the first endpoint is used; with none configured the core receives an empty string.
    u.endpoint = cfg.updater.endpoints.empty() ? std::string() : cfg.updater.endpoints.front();
    u.public_key = cfg.updater.pubkey;
    u.current_version = cfg.version;
    // Taken now, while it still names the installed file.
    u.installed = bx::plugins::current_executable();
    updater_ = std::make_unique<bx::plugins::Updater>(std::move(u));
  }

  bool handle(AppHandle&, const PluginCall& call, const Responder& reply) override {
    if (call.command != "check" && call.command != "download_and_install") return false;
    if (!updater_) {
      reply.reject("The updater is not ready.");
      return true;
    }
    updater_->call(call.command, call.args, answer_through(reply));
    return true;
  }

 private:
  std::unique_ptr<bx::plugins::Updater> updater_;
};

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }

  bool handle(AppHandle& app, const PluginCall& call, const Responder& reply) override {
    if (call.command == "exit") {
      int code = 0;
      // A missing or non-integer code, such as "3" or 3.5, leaves the exit code at 0.
      if (auto it = call.args.find("code"); it != call.args.end() && it->is_number_integer()) code = it->get<int>();
      // Answered before the exit is requested, so the page's call is settled before shutdown
      // begins.
      reply.resolve(nullptr);
      app.exit(code);
      return true;
    }
    if (call.command == "restart") {
      reply.resolve(nullptr);
      app.restart();
      return true;
    }
    return false;
  }
};

// Adapts the SQL core of the same name in bx::plugins to the shell's plugin interface. Migrations
// wait in migrations_ between construction and setup, because the core needs the configuration
// folder, which is known only from the app.
class SqlPlugin final : public Plugin {
 public:
  SqlPlugin(std::string db_url, std::vector<Migration> migrations) {
    auto& list = migrations_[std::move(db_url)];
    // The shell and the core each have their own Migration type, so the fields are carried over
    // one by one.
    for (auto& m : migrations) list.push_back({m.version, std::move(m.description), std::move(m.sql)});
  }

  std::string_view name() const override { return "sql"; }

  void setup(AppHandle& app) override {
    // Moves the migrations into the core, so setup must run only once.
    sql_ = std::make_unique<bx::plugins::SqlPlugin>(app.config_dir(), std::move(migrations_));
  }

  bool handle(AppHandle&, const PluginCall& call, const Responder& reply) override {
    // Commands are filtered here so that an unknown one gets the shell's usual "not found"
    // rejection. A command added to the core must be listed here too.
    static constexpr std::string_view known[] = {"load", "select", "select_columns", "execute", "batch", "close"};
    if (std::find(std::begin(known), std::end(known), call.command) == std::end(known)) return false;
    // True before setup and again after on_exit, when a late call is rejected instead of reaching
    // a null pointer.
    if (!sql_) {
      reply.reject("SQL access is not ready.");
      return true;
    }
    sql_->call(call.command, call.args, answer_through(reply));
    return true;
  }

  void on_exit(AppHandle&) override {
    // Joins the database threads after their queued work, so the files close cleanly.
    sql_.reset();
  }

 private:
  std::map<std::string, std::vector<bx::plugins::Migration>> migrations_;
  std::unique_ptr<bx::plugins::SqlPlugin> sql_;
};

}  // namespace

std::unique_ptr<Plugin> window_state_plugin() {
  return std::make_unique<WindowStatePlugin>();
}
std::unique_ptr<Plugin> updater_plugin() {
  return std::make_unique<UpdaterPlugin>();
}
std::unique_ptr<Plugin> process_plugin() {
  return std::make_unique<ProcessPlugin>();
}

std::unique_ptr<Plugin> sql_plugin(std::string db_url, std::vector<Migration> migrations) {
  return std::make_unique<SqlPlugin>(std::move(db_url), std::move(migrations));
}

std::vector<Migration> history_cache_migrations() {
  std::vector<Migration> out;
  // Copies each entry, since the core's list is shared and constant while the caller receives a
  // vector it may move from.
  for (const auto& m : bx::plugins::history_cache_migrations()) out.push_back({m.version, m.description, m.sql});
  return out;
}

}  // namespace webview::plugins
