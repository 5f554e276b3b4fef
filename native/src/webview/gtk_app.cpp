// The desktop shell over GTK 3 and WebKitGTK 4.1. The only translation unit that sees the toolkit.
#include <cairo.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "runtime/runtime.hpp"
#include "webview/app.hpp"
#include "webview/downloads.hpp"
#include "webview/external.hpp"
#include "webview/gtk_menu.hpp"
#include "webview/launch.hpp"
#include "webview/origin.hpp"
#include "webview/window_icon.hpp"

namespace webview {
namespace {

// Declared early because GtkWin points back to its GtkApp: many signal handlers receive just the
// GtkWin as user data and reach the router, the callback and the window map through it.
class GtkApp;

// A variable that is set but empty counts as unset. With HOME=/home/u and no XDG_CACHE_HOME, the
// fallback ".cache" gives /home/u/.cache.
std::string xdg_dir(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && *v) return v;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + "/" + fallback;
}

// Milliseconds since this process was started by the kernel (not since main): what a user waits.
double ms_since_process_start() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The second field is the program's name in parentheses and may itself hold spaces or
  // parentheses, so counting starts after the last ')'. Skipping it and the space leaves field 3
  // as the first word.
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 22) {
      // Field 22 is the start time in clock ticks since boot, so it is compared with
      // CLOCK_BOOTTIME, which also counts time spent suspended. At 100 ticks a second a field of
      // 5000 is 50 s; read at 50.25 s after boot, the answer is 250.
      double start_s = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
      timespec now{};
      clock_gettime(CLOCK_BOOTTIME, &now);
      return (now.tv_sec + now.tv_nsec / 1e9 - start_s) * 1000.0;
    }
  }
  return -1;
}

// One top-level window, its web view and the events waiting for its page. The record outlives the
// GTK widgets for a moment: on_destroy nulls `window` and `view`, and the record is erased later
// from the main loop. That is why the getters and setters test `window` first. Sizes and positions
// are answered in physical pixels, while the setters take logical units and leave the scaling to
// GTK.
class GtkWin final : public Window {
 public:
  GtkApp* app = nullptr;
  std::string label_;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;  // the menu bar (once set) above the web view
  gtk::WindowMenu menu;
  WebKitWebView* view = nullptr;
  // Set when the page calls `__ready` and cleared by on_load when another load starts.
  bool page_ready = false;
  // Once set, window() and window_labels() skip this record although it is still in the map.
  bool destroyed = false;
  std::vector<std::string> queued;  // event scripts held until the page is ready
  // The geometry on_configure last saw, in logical units, kept to tell a move from a resize.
  int last_x = 0, last_y = 0, last_w = 0, last_h = 0;
  int requested_w = 0, requested_h = 0;  // the last size asked for, until the window has it

  const std::string& label() const override { return label_; }

  double scale_factor() const override { return window ? gtk_widget_get_scale_factor(window) : 1; }

  std::optional<Monitor> current_monitor() const override {
    if (!window) return std::nullopt;
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkWindow* gw = gtk_widget_get_window(window);
    // Before the window is realised it has no GdkWindow, so the primary monitor stands in. A
    // display may name no primary one; then the first monitor is taken.
    GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(display, gw) : gdk_display_get_primary_monitor(display);
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    if (!m) return std::nullopt;
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    int s = gdk_monitor_get_scale_factor(m);
    // GDK gives logical units, so everything is multiplied up: a 1920x1080 monitor at scale 2 is
    // reported as 3840x2160.
    return Monitor{{double(r.width) * s, double(r.height) * s}, {double(r.x) * s, double(r.y) * s}, double(s)};
  }

  std::optional<Size> outer_size() const override {
    if (!window) return std::nullopt;
    double s = scale_factor();
    GdkWindow* gw = gtk_widget_get_window(window);
    // Frame extents, which include the window manager's decoration, are asked for only while the
    // window is mapped. Until then the answer is the same as inner_size().
    if (gw && gtk_widget_get_mapped(window)) {
      GdkRectangle r;
      gdk_window_get_frame_extents(gw, &r);
      return Size{double(r.width) * s, double(r.height) * s};
    }
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window), &w, &h);
    return Size{w * s, h * s};
  }

  std::optional<Size> inner_size() const override {
    if (!window) return std::nullopt;
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window), &w, &h);
    double s = scale_factor();
    return Size{w * s, h * s};
  }

  std::optional<Position> outer_position() const override {
    if (!window) return std::nullopt;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    double s = scale_factor();
    return Position{x * s, y * s};
  }

  bool is_maximized() const override { return window && gtk_window_is_maximized(GTK_WINDOW(window)); }
  bool is_fullscreen() const override {
    // GTK 3 has no fullscreen getter on GtkWindow, so the state is read from the GdkWindow. A
    // window not yet realised counts as not fullscreen.
    GdkWindow* gw = window ? gtk_widget_get_window(window) : nullptr;
    return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_FULLSCREEN);
  }
  bool is_visible() const override { return window && gtk_widget_get_visible(window); }
  bool is_decorated() const override { return window && gtk_window_get_decorated(GTK_WINDOW(window)); }
  bool is_focused() const override { return window && gtk_window_is_active(GTK_WINDOW(window)); }
  std::string title() const override {
    const char* t = window ? gtk_window_get_title(GTK_WINDOW(window)) : nullptr;
    return t ? t : "";
  }

  bool set_inner_size(Size logical) override {
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
    if (!window || !(logical.width > 0) || !(logical.height > 0)) return false;
    // The request is remembered because the resize takes effect later; center() uses it and
    // on_configure clears it once the window has this size. At scale 2, asking for 800x600 makes
    // inner_size() answer 1600x1200 afterwards.
    requested_w = int(std::lround(logical.width));
    requested_h = int(std::lround(logical.height));
    gtk_window_resize(GTK_WINDOW(window), requested_w, requested_h);
    return true;
  }
  bool set_position(Position logical) override {
    if (!window) return false;
    gtk_window_move(GTK_WINDOW(window), int(std::lround(logical.x)), int(std::lround(logical.y)));
    return true;
  }
  bool center() override {
    auto m = current_monitor();
    if (!window || !m) return false;
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window), &w, &h);
    // A resize just requested has not reached the window yet: centre the size it will have.
    if (requested_w > 0) w = requested_w, h = requested_h;
    double s = m->scale_factor;
    // The monitor is brought back to logical units, as gtk_window_move expects. A 3840x2160
    // monitor at scale 2 and origin 0,0 is 1920x1080, so a 1200x800 window goes to 360,140. A
    // window 2000 wide would get x = -40; the max below holds it at the monitor's left edge.
    double x = m->physical_pos.x / s + (m->physical_size.width / s - w) / 2;
    double y = m->physical_pos.y / s + (m->physical_size.height / s - h) / 2;
    gtk_window_move(GTK_WINDOW(window), int(std::max(x, m->physical_pos.x / s)),
                    int(std::max(y, m->physical_pos.y / s)));
    return true;
  }
  bool set_maximized(bool on) override {
    if (!window) return false;
    on ? gtk_window_maximize(GTK_WINDOW(window)) : gtk_window_unmaximize(GTK_WINDOW(window));
    return true;
  }
  bool set_fullscreen(bool on) override {
    if (!window) return false;
    on ? gtk_window_fullscreen(GTK_WINDOW(window)) : gtk_window_unfullscreen(GTK_WINDOW(window));
    return true;
  }
  bool set_decorated(bool on) override {
    if (!window) return false;
    gtk_window_set_decorated(GTK_WINDOW(window), on);
    return true;
  }
  bool set_visible(bool on) override {
    if (!window) return false;
    on ? gtk_widget_show(window) : gtk_widget_hide(window);
    return true;
  }
  bool set_focus() override {
    if (!window) return false;
    gtk_window_present(GTK_WINDOW(window));
    return true;
  }
  bool close() override {
    if (!window) return false;
    // This asks for a close as the title bar button does, so on_delete and then on_destroy run;
    // the widget is not destroyed directly here.
    gtk_window_close(GTK_WINDOW(window));
    return true;
  }

  void emit(const std::string& event, const std::string& payload_json) override {
    // The event name is dumped as JSON to get a quoted, escaped JavaScript string, while
    // `payload_json` is pasted in as an expression and so must already be JSON text. The && test
    // makes the script do nothing on a page that has no dispatcher.
    std::string script = "window.__bxDispatch&&window.__bxDispatch(" + Json(event).dump() + "," + payload_json + ")";
    if (page_ready && view)
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    else
      queued.push_back(std::move(script));
  }

  // Runs the held scripts in the order they were emitted. `view` is used unchecked, so this is
  // called only for a live window, from page_ready().
  void flush() {
    for (const auto& s : queued)
      webkit_web_view_evaluate_javascript(view, s.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    queued.clear();
  }
};

// Owns the toolkit side of the app: the web context, the windows, the menu and the main loop. The
// constructor prepares all that windows need, run() creates the configured ones and loops until
// exit(), and the static handlers turn GTK and WebKit signals into router calls, plugin events and
// run events. A page's call enters at on_message and its answer leaves through a Responder.
// Windows and `windows_` are touched on the main thread; work from other threads gets there
// through run_on_main.
class GtkApp final : public App, public AppHandle {
 public:
  GtkApp(std::vector<std::unique_ptr<Plugin>> plugins, StateRegistry states, InvokeHandler handler, SetupHook setup,
         std::optional<TestHook> hook, Context ctx)
      : states_(std::move(states)),
        setup_(std::move(setup)),
        hook_(std::move(hook)),
        ctx_(std::move(ctx)),
        main_thread_(std::this_thread::get_id()),
        launch_(LaunchCommand::of_this_process()) {
    // The built-in plugins go in before the app's own; run() and the window events walk the
    // router's list.
    for (auto& p : core_plugins()) router_.add_plugin(std::move(p));
    for (auto& p : plugins) router_.add_plugin(std::move(p));
    router_.set_handler(std::move(handler));
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
    if (ctx_.icons) set_default_window_icons(ctx_.config.icons, *ctx_.icons);
    // The app's identifier is the last folder of the config, data and cache paths, so apps with
    // different identifiers keep separate files.
    config_dir_ = std::filesystem::path(xdg_dir("XDG_CONFIG_HOME", ".config")) / ctx_.config.identifier;
    data_dir_ = std::filesystem::path(xdg_dir("XDG_DATA_HOME", ".local/share")) / ctx_.config.identifier;
    std::error_code ec;
    std::filesystem::create_directories(config_dir_, ec);
    std::filesystem::create_directories(data_dir_, ec);
    std::string cache = (std::filesystem::path(xdg_dir("XDG_CACHE_HOME", ".cache")) / ctx_.config.identifier).string();
    std::string web_data = (data_dir_ / "webview").string();
    // The manager is handed to the context and then released here, as the context holds its own
    // reference.
    WebKitWebsiteDataManager* mgr = webkit_website_data_manager_new("base-data-directory", web_data.c_str(),
                                                                    "base-cache-directory", cache.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(mgr);
    g_object_unref(mgr);
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(web_context_);
    // The scheme is marked and its handler registered before any view exists, so the first page
    // already loads under these rules.
    webkit_security_manager_register_uri_scheme_as_secure(sm, std::string(kScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, std::string(kScheme).c_str());
    webkit_web_context_register_uri_scheme(web_context_, std::string(kScheme).c_str(), &GtkApp::on_scheme, this,
                                           nullptr);
    g_signal_connect(web_context_, "download-started", G_CALLBACK(&GtkApp::on_download), this);
    // Pages on the app origin start with notifications allowed, so an alert shows one at once.
    g_signal_connect(web_context_, "initialize-notification-permissions",
                     G_CALLBACK(+[](WebKitWebContext* c, gpointer) {
                       // The list does not own the origin, so list and origin are released
                       // separately, after the call that reads them.
                       WebKitSecurityOrigin* app = webkit_security_origin_new_for_uri("bx://app/");
                       GList* allowed = g_list_append(nullptr, app);
                       webkit_web_context_initialize_notification_permissions(c, allowed, nullptr);
                       g_list_free(allowed);
                       webkit_security_origin_unref(app);
                     }),
                     nullptr);
  }

  ~GtkApp() override {
    // After run() the windows are already gone and this loop finds nothing to destroy. The
    // records, the runtime and the context are then dropped in that order, ahead of the members.
    for (auto& [label, w] : windows_)
      if (w->window && !w->destroyed) {
        w->destroyed = true;
        gtk_widget_destroy(w->window);
      }
    windows_.clear();
    runtime_.stop();
    if (web_context_) g_object_unref(web_context_);
  }

  // --- App -------------------------------------------------------------------------------------
  AppHandle& handle() override { return *this; }

  // Plugins are set up before the configured windows are created, since creating a window already
  // sends them a Created event. A window that cannot be created ends the start with an exception.
  // When the loop has ended, the order is: the Exit callback, each plugin's on_exit, the windows,
  // the runtime, and last the restart. Callback and plugins thus still find windows and runtime in
  // place.
  int run(RunCallback callback) override {
    callback_ = std::move(callback);
    for (auto& p : router_.plugins()) p->setup(*this);
    for (const auto& wc : ctx_.config.windows) {
      auto err = create_window(wc);
      if (!err.empty()) throw std::runtime_error(err);
    }
    // Queued now but run inside gtk_main, when `running_` is already true. An exit() from the
    // setup hook therefore has a loop to quit.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkApp::on_ready, this, nullptr);
    running_ = true;
    gtk_main();
    running_ = false;
    // From here on_destroy only clears the window pointer: closing the remaining windows sends no
    // Destroyed events and asks for no second exit.
    exiting_ = true;
    if (callback_) callback_(*this, RunEvent{RunEventKind::Exit, {}});
    for (auto& p : router_.plugins()) p->on_exit(*this);
    for (auto& [label, w] : windows_)
      if (w->window && !w->destroyed) {
        w->destroyed = true;
        gtk_widget_destroy(w->window);
      }
    runtime_.stop();
    if (restart_) {
      // The path and arguments were read at start-up: after an update has replaced the executable,
      // /proc/self/exe names the old, deleted file, and the new version is what must start.
      std::vector<char*> argv;
      // execv wants a null-terminated array of writable strings; the pointers borrow from
      // launch_.args. It returns only on failure, in which case the process ends normally with the
      // exit code.
      for (auto& a : launch_.args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(launch_.path.c_str(), argv.data());
      std::perror("restart failed");
    }
    return exit_code_;
  }

  // --- AppHandle -------------------------------------------------------------------------------
  const AppConfig& config() const override { return ctx_.config; }

  Window* window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    // A record that is marked destroyed but not yet erased is answered as no window, so its label
    // can be used again at once.
    return it == windows_.end() || it->second->destroyed ? nullptr : it->second.get();
  }

  std::vector<std::string> window_labels() const override {
    std::vector<std::string> out;
    for (const auto& [label, w] : windows_)
      if (!w->destroyed) out.push_back(label);
    return out;
  }

  // Answers empty text on success, else the reason. All checks come before the first change, so a
  // refused call leaves the existing windows as they were.
  std::string create_window(const WindowConfig& wc) override {
    if (wc.label.empty()) return "a window needs a label";
    if (window(wc.label)) return "a window labelled " + wc.label + " already exists";
    auto url = resolve_window_url(wc.url);
    if (!url) return "window address refused (not an app page): " + wc.url;
    // A destroyed window's record may still be waiting under this label for its deferred erase; it
    // is dropped here to make room.
    windows_.erase(wc.label);
    auto w = std::make_unique<GtkWin>();
    w->app = this;
    w->label_ = wc.label;
    // The handlers connected here and below keep the raw GtkWin pointer. Moving the unique_ptr
    // into the map later does not move the object, so the pointer stays good.
    build_view(*w);
    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w->window), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w->window), int(wc.width), int(wc.height));
    // GDK takes both minimums together; when just one is given, the other becomes 1, which sets no
    // real limit.
    if (wc.min_width || wc.min_height) {
      GdkGeometry g{};
      g.min_width = int(wc.min_width.value_or(1));
      g.min_height = int(wc.min_height.value_or(1));
      gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &g, GDK_HINT_MIN_SIZE);
    }
    w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Packed from the end, while the menu bar is packed from the start. The bar thus lands above
    // the page even when set_menu adds it later.
    gtk_box_pack_end(GTK_BOX(w->box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(w->window), w->box);
    attach_menu(*w);
    g_signal_connect(w->window, "delete-event", G_CALLBACK(&GtkApp::on_delete), w.get());
    g_signal_connect(w->window, "destroy", G_CALLBACK(&GtkApp::on_destroy), w.get());
    g_signal_connect(w->window, "configure-event", G_CALLBACK(&GtkApp::on_configure), w.get());
    // `w` is empty once it has been moved into the map, so the rest goes through this reference.
    GtkWin& ref = *w;
    windows_[wc.label] = std::move(w);
    // Plugins hear of the window when it can be found by label but before its page starts to load.
    for (auto& p : router_.plugins()) p->on_window_event(*this, ref, WindowEventKind::Created);
    webkit_web_view_load_uri(ref.view, url->c_str());
    if (wc.visible) gtk_widget_show_all(ref.window);
    return {};
  }

  void emit_all(const std::string& event, const Json& payload) override {
    // The payload is turned into text on the calling thread, so the caller's Json need not live
    // until the main loop gets to it.
    auto text = to_reply_text(payload);
    // The windows are walked when the queued call runs, not when it is posted: one closed in
    // between is skipped and one created in between gets the event.
    run_on_main([this, event, text] {
      for (auto& [label, w] : windows_)
        if (!w->destroyed) w->emit(event, text);
    });
  }

  void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    auto text = to_reply_text(payload);
    run_on_main([this, label, event, text] {
      // The label is looked up at delivery time; an event for a window that is gone by then is
      // dropped.
      if (auto* w = window(label)) w->emit(event, text);
    });
  }

  std::optional<std::string> set_menu(const MenuBar& bar, MenuClick on_click) override {
    // The new bar is stored first, then each live window loses its old bar and gets one built
    // anew. Resetting w->menu drops the pointers to items that went with the old bar. Windows
    // created later pick the menu up in create_window.
    menu_.set(*this, bar, std::move(on_click));
    for (auto& [label, w] : windows_)
      if (!w->destroyed && w->window) {
        if (w->menu.bar) gtk_widget_destroy(w->menu.bar);
        w->menu = {};
        attach_menu(*w);
      }
    return std::nullopt;
  }

  std::shared_ptr<MenuCheck> menu_check(std::string_view id) override { return menu_.check(id); }

  StateRegistry& states() override { return states_; }
  runtime::Runtime& runtime() override { return runtime_; }

  void run_on_main(std::function<void()> fn) override {
    // May be called from any thread, as GLib lets idle sources be added from all of them. The
    // function is always queued, even on the main thread, so it never runs inside the caller. The
    // heap copy is freed by the destroy notify, which also covers a source removed before it ran.
    // Default priority puts it ahead of ordinary idle work.
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

  std::filesystem::path config_dir() const override { return config_dir_; }
  std::filesystem::path data_dir() const override { return data_dir_; }

  void exit(int code) override {
    // Before the loop runs there is nothing to quit, so only the code is stored. The rest of the
    // shutdown happens in run() after gtk_main returns.
    exit_code_ = code;
    if (running_) gtk_main_quit();
  }
  void restart() override {
    // Only sets the flag and ends the loop; run() starts the new process after the windows and the
    // runtime are gone.
    restart_ = true;
    exit(0);
  }

 private:
  void attach_menu(GtkWin& w) {
    // Does nothing until a menu has been set, which lets create_window call it for every window.
    if (!menu_.has_menu() || !w.box) return;
    GtkWin* win = &w;
    // The click handler keeps a raw pointer to the window; run_system_item checks that its widgets
    // are still there before acting.
    w.menu = menu_.build_for(GTK_WINDOW(w.window), [this, win](SystemAction a) { run_system_item(*win, a); });
    gtk_box_pack_start(GTK_BOX(w.box), w.menu.bar, FALSE, FALSE, 0);
    // The window may be on screen already when set_menu runs, and widgets added to it later start
    // hidden.
    gtk_widget_show_all(w.menu.bar);
  }

  // The standard items act on the window whose bar was clicked. Services and hiding have no
  // meaning here and are not in the bar.
  void run_system_item(GtkWin& w, SystemAction a) {
    if (w.destroyed || !w.window) return;
    // Editing goes to the web view, which applies the command to whatever has the focus in the
    // page.
    auto edit = [&](const char* command) {
      if (w.view) webkit_web_view_execute_editing_command(w.view, command);
    };
    switch (a) {
      case SystemAction::Quit: exit(0); break;
      case SystemAction::CloseWindow: gtk_window_close(GTK_WINDOW(w.window)); break;
      case SystemAction::Cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
      case SystemAction::Copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
      case SystemAction::Paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
      case SystemAction::SelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
      case SystemAction::Minimize: gtk_window_iconify(GTK_WINDOW(w.window)); break;
      // A toggle: a maximised window is restored, another one is maximised.
      case SystemAction::Maximize: w.set_maximized(!w.is_maximized()); break;
      default: break;
    }
  }

  void build_view(GtkWin& w) {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    std::string script = ctx_.bridge_script;
    auto at = script.find("__BX_LABEL__");
    // The placeholder is 12 characters long and is replaced by the label as a quoted JSON string,
    // so main becomes "main" with its quotes and a quote inside a label is escaped. Only the first
    // occurrence is replaced.
    if (at != std::string::npos) script.replace(at, 12, Json(w.label_).dump());
    // For test runs that ask for it, a stored agreement is put in place before the page's scripts
    // run. A value already there is kept, and the try block covers pages where localStorage
    // throws.
    if (hook_ && hook_->agreed)
      script +=
          "\ntry{if(localStorage.getItem('tp:eula2')===null)localStorage.setItem('tp:eula2',"
          "'{\"v\":1,\"data\":{\"v\":\"1.0\",\"at\":0}}')}catch(e){}\n";
    // Injected at document start, so the bridge exists before the page's own scripts run, and only
    // into the top frame, so embedded frames do not get it.
    WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, us);
    webkit_user_script_unref(us);
    // The "with reply" form gives the page a promise, settled by the answer on_message sends. The
    // name "bx" must match the detail in the signal name below.
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bx", nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::bx", G_CALLBACK(&GtkApp::on_message), &w);

    WebKitSettings* settings = webkit_settings_new();
#ifdef BX_DEVTOOLS
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // In test runs the page's console output goes to stdout, where the test can read it.
    if (hook_) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                          ucm, "settings", settings, nullptr));
    // The view holds its own references to both objects, so the ones from their creation are given
    // back here.
    g_object_unref(ucm);
    g_object_unref(settings);
    g_signal_connect(w.view, "decide-policy", G_CALLBACK(&GtkApp::on_policy), &w);
    g_signal_connect(w.view, "load-changed", G_CALLBACK(&GtkApp::on_load), &w);
    g_signal_connect(w.view, "run-file-chooser", G_CALLBACK(&GtkApp::on_file_chooser), &w);
    g_signal_connect(w.view, "permission-request", G_CALLBACK(&GtkApp::on_permission), nullptr);
#ifndef BX_DEVTOOLS
    g_signal_connect(
        w.view, "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean {
          // No "Inspect Element" or page reload entries in a release build.
          webkit_context_menu_remove_all(menu);
          return TRUE;
        }),
        nullptr);
#endif
  }

  // --- page requests for the app origin --------------------------------------------------------
  static void on_scheme(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<GtkApp*>(self_ptr);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // A refused path, an unknown asset and one that does not decompress all end in the same "not
    // found" error below. Once `bytes` is set, `path` is known to hold a value, which the
    // mime_type call relies on.
    auto path = app_request_path(uri ? uri : "");
    const Asset* asset = path ? self->ctx_.assets->find(*path) : nullptr;
    std::optional<std::string> bytes = asset ? decompress(*asset) : std::nullopt;
    if (!bytes) {
      GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri ? uri : "");
      webkit_uri_scheme_request_finish_error(request, err);
      g_error_free(err);
      return;
    }
    gsize size = bytes->size();
    // The content is copied because `bytes` dies with this function while WebKit reads the stream
    // later. The GBytes owns the copy and the stream holds the GBytes.
    GBytes* data = g_bytes_new_take(g_memdup2(bytes->data(), size), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    g_bytes_unref(data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    std::string mime(mime_type(*path));
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    // WebKit drops the content type once custom headers are set, so it goes in the headers too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", mime.c_str());
    // The configured content policy goes out with every asset served, not just with HTML pages.
    soup_message_headers_replace(headers, "Content-Security-Policy", self->ctx_.config.csp.c_str());
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  }

  // --- navigation: app windows stay on the app origin ------------------------------------------
  static gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Only navigations and new windows are decided here. FALSE leaves response decisions to
    // WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string target = uri ? uri : "";
    // A case that breaks out of the switch reaches the ignore call below it, so the web view stays
    // where it is. Only an allowed navigation in the same window and a download return early.
    switch (classify_navigation(target)) {
      case Navigation::Allow:
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
          webkit_policy_decision_use(decision);
          return TRUE;
        }
        break;  // new windows come only through the window plugin
      case Navigation::OpenInBrowser:
        // An outside address is opened only for a user gesture or a clicked link. A page that
        // navigates by itself, from a timer for instance, is ignored without starting a browser.
        if (webkit_navigation_action_is_user_gesture(action) ||
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
          (void)open_external(target);
        break;
      case Navigation::Download:
        // A file the page made (an export, a report): saved by on_download, never shown.
        webkit_policy_decision_download(decision);
        return TRUE;
      case Navigation::Refuse: break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // --- downloads: into the user's download folder, the outcome told to the page ----------------
  struct DownloadJob {
    GtkApp* app;
    std::string label;      // the window that started it
    std::string requested;  // the page's file name
    std::filesystem::path path;
    // Empty means no failure so far; on_download_finished takes it as success.
    std::string error;
  };

  static void on_download(WebKitWebContext*, WebKitDownload* download, gpointer self_ptr) {
    auto* self = static_cast<GtkApp*>(self_ptr);
    auto* job = new DownloadJob{self, {}, {}, {}, {}};
    WebKitWebView* view = webkit_download_get_web_view(download);
    // The label is copied instead of keeping the window, which may close before the download ends.
    // A download that belongs to no known view keeps an empty label, and nobody is told its
    // outcome.
    for (const auto& [label, w] : self->windows_)
      if (view && w->view == view) job->label = label;
    // The job belongs to the download object and is freed with it, so the three handlers below can
    // use the raw pointer.
    g_object_set_data_full(G_OBJECT(download), "bx-download", job,
                           [](gpointer p) { delete static_cast<DownloadJob*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(&GtkApp::on_download_destination), job);
    g_signal_connect(download, "failed", G_CALLBACK(&GtkApp::on_download_failed), job);
    g_signal_connect(download, "finished", G_CALLBACK(&GtkApp::on_download_finished), job);
  }

  static gboolean on_download_destination(WebKitDownload* download, gchar* suggested, gpointer jp) {
    auto* job = static_cast<DownloadJob*>(jp);
    // Kept as the page gave it, because the page gets this name back in the event; the name on
    // disk may differ.
    job->requested = suggested ? suggested : "";
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    auto got = reserve_download(download_dir(configured ? configured : ""), job->requested);
    if (auto* why = std::get_if<std::string>(&got)) {
      // The reason is stored before cancelling, because the cancel leads to on_download_failed,
      // which would otherwise record WebKit's own cancel message.
      job->error = *why;
      webkit_download_cancel(download);
      return TRUE;
    }
    job->path = std::get<std::filesystem::path>(got);
    // The empty file holds the free name; the download writes over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, job->path.c_str());
    return TRUE;
  }

  static void on_download_failed(WebKitDownload*, GError* err, gpointer jp) {
    auto* job = static_cast<DownloadJob*>(jp);
    if (job->error.empty()) job->error = err && err->message ? err->message : "The download failed.";
    // By now the path holds the reserved empty file or a partial download, and either is removed.
    // An empty path means that nothing was reserved.
    if (!job->path.empty()) {
      std::error_code ec;
      std::filesystem::remove(job->path, ec);
    }
  }

  // WebKit emits this after a failure too, following "failed", so both outcomes are reported from
  // this one place.
  static void on_download_finished(WebKitDownload*, gpointer jp) {
    auto* job = static_cast<DownloadJob*>(jp);
    Json ev = Json::object();
    ev["name"] = job->requested;
    ev["ok"] = job->error.empty();
    if (job->error.empty()) {
      ev["path"] = job->path.string();
      // `file` is the name really used and can differ from `name`: a second report.csv is saved as
      // "report (1).csv".
      ev["file"] = job->path.filename().string();
    } else {
      ev["error"] = "Could not save " + safe_file_name(job->requested) + ": " + job->error;
    }
    if (!job->label.empty()) job->app->emit_to(job->label, "bx-download", ev);
  }

  // --- the page's file inputs ------------------------------------------------------------------
  // The chooser opens with its location field shown, so that a path typed at once goes into a
  // field that is on screen (typing into the file list brings the field up mid-keystroke, and GTK
  // then hands that key to a widget not yet realised). It goes once the key or click that
  // answered it has been handled, never from inside that handling.
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    // The decision rests on the kind of request and the page's current address. Requests that are
    // not for notifications are passed on as Other, and TRUE tells WebKit that the request has
    // been answered either way.
    const char* uri = webkit_web_view_get_uri(view);
    auto kind =
        WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) ? PermissionKind::Notification : PermissionKind::Other;
    if (grant_permission(kind, uri ? uri : ""))
      webkit_permission_request_allow(request);
    else
      webkit_permission_request_deny(request);
    return TRUE;
  }

  static gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer wp) {
    auto* w = static_cast<GtkWin*>(wp);
    bool many = webkit_file_chooser_request_get_select_multiple(request);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        many ? "Select Files" : "Select File", w->window ? GTK_WINDOW(w->window) : nullptr,
        GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Ties the dialog to its window, so closing the window takes the chooser with it.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
      gtk_file_chooser_set_filter(chooser, filter);
    gtk_file_chooser_set_select_multiple(chooser, many);
    // Shows the earlier choice again; with several files only the first is selected.
    if (const gchar* const* chosen = webkit_file_chooser_request_get_selected_files(request); chosen && chosen[0])
      gtk_file_chooser_select_filename(chooser, chosen[0]);
    // The reference taken here keeps the request alive while the dialog is open, after this
    // handler has returned. on_chooser_response gives it back.
    g_signal_connect(dialog, "response", G_CALLBACK(&GtkApp::on_chooser_response), g_object_ref(request));
    gtk_widget_show(dialog);
    // The location field is opened through a signal of the inner chooser widget, so that widget
    // has to be found among the dialog's children first.
    GList* kids = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))));
    for (GList* k = kids; k; k = k->next)
      if (GTK_IS_FILE_CHOOSER_WIDGET(k->data)) g_signal_emit_by_name(k->data, "location-popup", "");
    g_list_free(kids);
    return TRUE;
  }

  static void on_chooser_response(GtkDialog* dialog, gint response, gpointer rp) {
    auto* request = WEBKIT_FILE_CHOOSER_REQUEST(rp);
    // Disconnected first so that the request is answered, and its reference released, only once.
    g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(&GtkApp::on_chooser_response), rp);
    if (response == GTK_RESPONSE_ACCEPT) {
      GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      std::vector<const gchar*> list;
      // The list borrows its strings from `names`, which is therefore freed only after the request
      // was answered. With the closing null, two files give a size of 3; a size of 1 means no file
      // came back, and that counts as a cancel.
      for (GSList* n = names; n; n = n->next) list.push_back(static_cast<const gchar*>(n->data));
      list.push_back(nullptr);
      if (list.size() > 1)
        webkit_file_chooser_request_select_files(request, list.data());
      else
        webkit_file_chooser_request_cancel(request);
      g_slist_free_full(names, g_free);
    } else {
      webkit_file_chooser_request_cancel(request);
    }
    g_object_unref(request);
    gtk_widget_hide(GTK_WIDGET(dialog));
    // Hidden at once but destroyed from an idle call, when the event that caused this response is
    // over.
    g_idle_add(
        [](gpointer d) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(d));
          return G_SOURCE_REMOVE;
        },
        dialog);
  }

  static void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer wp) {
    auto* w = static_cast<GtkWin*>(wp);
    // The next page has no dispatcher yet, so events are queued again until it calls `__ready`.
    if (event == WEBKIT_LOAD_STARTED) w->page_ready = false;
  }

  // --- calls from the page ---------------------------------------------------------------------
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer wp) {
    auto* w = static_cast<GtkWin*>(wp);
    GtkApp* self = w->app;
    JSCContext* js = jsc_value_get_context(value);
    // An answer may come long after this handler returns, so the JavaScript context and the reply
    // are both kept alive until then.
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    // Gives back the two references taken above, so it may run just once for each call.
    auto answer = [js, reply](const Outcome& o) {
      if (o.ok) {
        JSCValue* v = jsc_value_new_string(js, o.text.c_str());
        webkit_script_message_reply_return_value(reply, v);
        g_object_unref(v);
      } else {
        webkit_script_message_reply_return_error_message(reply, o.text.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };
    // Commands may finish on any thread, but the reply may be touched only on the main one. There
    // the answer is sent directly; from elsewhere the outcome is moved into a queued call.
    Responder responder([self, answer](Outcome o) {
      if (std::this_thread::get_id() == self->main_thread_)
        answer(o);
      else
        self->run_on_main([answer, o = std::move(o)] { answer(o); });
    });
    if (w->destroyed || !w->view) {
      responder.reject("window closed");
      return TRUE;
    }
    std::string text, cmd, args_text;
    // A message that is not a string leaves `text` empty and goes through the same parse as the
    // others.
    if (jsc_value_is_string(value)) {
      char* s = jsc_value_to_string(value);
      text = s ? s : "";
      g_free(s);
    }
    if (!split_call(text, cmd, args_text)) {
      responder.reject("malformed call");
      return TRUE;
    }
    // The address is read from the view, not from the message. It is checked before every command,
    // including `__ready`, so a foreign page cannot release the queued events either.
    const char* page = webkit_web_view_get_uri(w->view);
    std::string page_uri = page ? page : "";
    if (!is_app_uri(page_uri)) {
      responder.reject(kForeignOriginText);
      return TRUE;
    }
    if (cmd == "__ready") {
      self->page_ready(*w);
      responder.resolve(nullptr);
      return TRUE;
    }
    // A call without arguments is treated as an empty object, so commands can look up keys without
    // a special case.
    Json args = parse_json(args_text.empty() ? std::string_view("{}") : std::string_view(args_text));
    if (args.is_discarded()) {
      responder.reject("invalid args for command " + cmd + ": not JSON");
      return TRUE;
    }
    // Test commands exist only when a hook was given; without one the text goes to the router like
    // any other command. The prefix is 7 characters long, so "__test|report" becomes "report".
    if (self->hook_ && cmd.rfind("__test|", 0) == 0) {
      self->test_command(*w, cmd.substr(7), args, responder);
      return TRUE;
    }
    // The label comes from the window's own record, so a page cannot pass for another window.
    self->router_.route(*self, page_uri, w->label_, cmd, args, responder);
    return TRUE;
  }

  void page_ready(GtkWin& w) {
    // A repeated `__ready` from the same page is ignored. The flag is set before the flush, so
    // later events go straight to the page, behind the queued ones.
    if (w.page_ready) return;
    w.page_ready = true;
    w.flush();
    // The test script starts once per process, in the window labelled "main"; reloading that page
    // does not start it again.
    if (hook_ && w.label_ == "main" && !hook_started_) {
      hook_started_ = true;
      webkit_web_view_evaluate_javascript(w.view, hook_->script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
    }
  }

  // --- test hook (only with BX_TEST_SCRIPT) ----------------------------------------------------
  void test_command(GtkWin& w, const std::string& cmd, const Json& args, const Responder& reply) {
    if (cmd == "report") {
      Json line = args;
      // These two fields replace any the page sent under the same names.
      line["processMs"] = ms_since_process_start();
      line["window"] = w.label_;
      // Opened in append mode for each report, one JSON object per line, so several reports can
      // share the file.
      if (!hook_->report_path.empty()) std::ofstream(hook_->report_path, std::ios::app) << line.dump() << "\n";
      reply.resolve(line["processMs"]);
      // The reply goes out before the loop is told to quit.
      if (args.value("exit", false)) exit(args.value("code", 0));
    } else if (cmd == "emit") {
      auto event = args.value("event", std::string());
      Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
      if (args.contains("target"))
        emit_to(args["target"].get<std::string>(), event, payload);
      else
        emit_all(event, payload);
      reply.resolve(nullptr);
    } else if (cmd == "snapshot") {
      std::string label = args.value("label", std::string("main"));
      auto* target = static_cast<GtkWin*>(window(label));
      if (!target) return reply.reject("no such window");
      std::string path = args.value("path", std::string());
      // Without a path the name is built from the report path and the label, so windows do not
      // overwrite each other: /tmp/bx-main.png for "main" when there is no report path either.
      if (path.empty())
        path = (hook_->report_path.empty() ? std::string("/tmp/bx") : hook_->report_path) + "-" + label + ".png";
      // The snapshot arrives in a later callback that takes a single pointer, so path and
      // responder travel in a heap pair, which the callback's unique_ptr frees on each way out.
      auto* job = new std::pair<std::string, Responder>(path, reply);
      webkit_web_view_get_snapshot(
          target->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
          [](GObject* src, GAsyncResult* res, gpointer p) {
            std::unique_ptr<std::pair<std::string, Responder>> job(static_cast<std::pair<std::string, Responder>*>(p));
            GError* err = nullptr;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, &err);
            if (!surface) {
              job->second.reject(err ? err->message : "snapshot failed");
              if (err) g_error_free(err);
              return;
            }
            auto rc = cairo_surface_write_to_png(surface, job->first.c_str());
            cairo_surface_destroy(surface);
            if (rc == CAIRO_STATUS_SUCCESS)
              job->second.resolve(job->first);
            else
              job->second.reject("cannot write " + job->first);
          },
          job);
    } else if (cmd == "menu") {
      // Clicks an item of a window's bar ({label, item}: an id or "system:<name>") as the user
      // would, and answers the window's check marks afterwards.
      auto* target = static_cast<GtkWin*>(window(args.value("label", std::string("main"))));
      if (!target) return reply.reject("no such window");
      std::string item = args.value("item", std::string());
      if (!item.empty()) {
        auto it = target->menu.items.find(item);
        if (it == target->menu.items.end()) return reply.reject("no menu item " + item);
        // Activates the widget, so the same handler runs as for a real click. Check marks are read
        // afterwards and show its effect; without an item the marks are just read.
        gtk_menu_item_activate(GTK_MENU_ITEM(it->second));
      }
      Json marks = Json::object();
      for (const auto& [key, widget] : target->menu.items)
        if (GTK_IS_CHECK_MENU_ITEM(widget))
          marks[key] = bool(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
      reply.resolve(marks);
    } else if (cmd == "eval") {
      // Runs an async function body in a window's page ({label, body}) and answers its JSON value.
      auto* target = static_cast<GtkWin*>(window(args.value("label", std::string("main"))));
      if (!target || !target->view) return reply.reject("no such window");
      std::string body = args.value("body", std::string());
      // The responder is copied to the heap because the script may take any time to settle; the
      // callback owns the copy.
      webkit_web_view_call_async_javascript_function(
          target->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
          [](GObject* src, GAsyncResult* res, gpointer p) {
            std::unique_ptr<Responder> r(static_cast<Responder*>(p));
            GError* err = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
            if (!v) {
              r->reject(err ? err->message : "script failed");
              if (err) g_error_free(err);
              return;
            }
            // undefined has no JSON form, so a body that returns nothing is answered as null.
            char* text = jsc_value_is_undefined(v) ? nullptr : jsc_value_to_json(v, 0);
            r->resolve(text ? parse_json(text) : Json(nullptr));
            g_free(text);
            g_object_unref(v);
          },
          new Responder(reply));
    } else if (cmd == "chooser") {
      // Whether a file chooser is open; with {text}, the text of its focused field, set first
      // when it is a string (the keys themselves come from the X server, as the user's do).
      GtkWindow* chooser = nullptr;
      GList* tops = gtk_window_list_toplevels();
      // GTK's own list of top-level windows is searched, since the chooser is not kept in
      // `windows_`. A chooser that is hidden and waiting for its deferred destroy does not count.
      for (GList* l = tops; l; l = l->next)
        if (GTK_IS_FILE_CHOOSER(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) chooser = GTK_WINDOW(l->data);
      g_list_free(tops);
      if (!chooser) return reply.resolve(false);
      if (args.contains("text")) {
        // What the user has typed so far into the field with the focus (the location field).
        GtkWidget* focus = gtk_window_get_focus(chooser);
        if (!focus || !GTK_IS_ENTRY(focus)) return reply.reject("no text field has the focus");
        if (args["text"].is_string()) {
          gtk_entry_set_text(GTK_ENTRY(focus), args["text"].get<std::string>().c_str());
          // Moves the cursor to the end, so keys that follow are added after the text.
          gtk_editable_set_position(GTK_EDITABLE(focus), -1);
        }
        return reply.resolve(gtk_entry_get_text(GTK_ENTRY(focus)));
      }
      reply.resolve(true);
    } else if (cmd == "windows") {
      Json list = Json::array();
      for (const auto& [label, win] : windows_)
        if (!win->destroyed)
          list.push_back(
              {{"label", label},
               {"ready", win->page_ready},
               {"uri", win->view && webkit_web_view_get_uri(win->view) ? webkit_web_view_get_uri(win->view) : ""},
               {"title", win->title()}});
      reply.resolve(list);
    } else {
      reply.reject("Command __test|" + cmd + " not found");
    }
  }

  // --- window signals --------------------------------------------------------------------------
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer wp) {
    auto* w = static_cast<GtkWin*>(wp);
    // Plugins are told but cannot stop the close: FALSE lets GTK go on to destroy the window,
    // which leads to on_destroy.
    for (auto& p : w->app->router_.plugins()) p->on_window_event(*w->app, *w, WindowEventKind::CloseRequested);
    return FALSE;
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer wp) {
    auto* w = static_cast<GtkWin*>(wp);
    // GTK sends this signal for moves and resizes alike, so comparing with the last geometry
    // decides which events go out. One signal can produce both, Moved first, or neither.
    bool moved = e->x != w->last_x || e->y != w->last_y;
    bool resized = e->width != w->last_w || e->height != w->last_h;
    w->last_x = e->x, w->last_y = e->y, w->last_w = e->width, w->last_h = e->height;
    // The window has reached the requested size, so center() can trust the window's real size
    // again.
    if (e->width == w->requested_w && e->height == w->requested_h) w->requested_w = w->requested_h = 0;
    for (auto& p : w->app->router_.plugins()) {
      if (moved) p->on_window_event(*w->app, *w, WindowEventKind::Moved);
      if (resized) p->on_window_event(*w->app, *w, WindowEventKind::Resized);
    }
    return FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer wp) {
    auto* w = static_cast<GtkWin*>(wp);
    GtkApp* self = w->app;
    // During shutdown run() has already marked the record and told the plugins, so only the
    // pointer to the dying widget is cleared.
    if (self->exiting_) {
      w->window = nullptr;
      return;
    }
    // Marked first, so plugins and the callback no longer find the window by its label. The widget
    // pointers are cleared only after the plugins have been told.
    w->destroyed = true;
    for (auto& p : self->router_.plugins()) p->on_window_event(*self, *w, WindowEventKind::Destroyed);
    w->window = nullptr;
    w->view = nullptr;
    // Copied before the callback runs, because the callback may create a window under the same
    // label and so erase this record.
    std::string label = w->label_;
    if (self->callback_) self->callback_(*self, RunEvent{RunEventKind::WindowDestroyed, label});
    // The record goes once this signal has returned; late replies still find it marked destroyed.
    self->run_on_main([self, label] {
      auto it = self->windows_.find(label);
      // The label may belong to a new window by the time this runs; the `destroyed` test keeps
      // that one.
      if (it != self->windows_.end() && it->second->destroyed) self->windows_.erase(it);
    });
    // Checked after the callback, so a window opened there keeps the app running. Otherwise the
    // last close ends the loop, with the exit code that is already stored.
    if (self->window_labels().empty()) {
      if (self->callback_) self->callback_(*self, RunEvent{RunEventKind::ExitRequested, {}});
      self->exit(self->exit_code_);
    }
  }

  static gboolean on_ready(gpointer self_ptr) {
    auto* self = static_cast<GtkApp*>(self_ptr);
    // Runs once, as the first step inside the main loop: the setup hook, then the Ready event. The
    // configured windows exist by now.
    if (self->setup_) {
      if (auto err = self->setup_(*self)) {
        std::fprintf(stderr, "tovrin_zevirov shell: setup failed: %s\n", err->c_str());
        std::fflush(stderr);
        // Ends the process at once, without destructors or exit handlers; that is why stderr is
        // flushed by hand just before.
        std::_Exit(101);
      }
    }
    if (self->callback_) self->callback_(*self, RunEvent{RunEventKind::Ready, {}});
    return G_SOURCE_REMOVE;
  }

  // First, so it goes last: the states, plugins and windows may hold objects bound to it
  // (sockets, timers, strands), and its stop() has dropped the work that refers to them.
  runtime::Runtime runtime_;
  Router router_;
  StateRegistry states_;
  SetupHook setup_;
  std::optional<TestHook> hook_;
  Context ctx_;
  RunCallback callback_;
  // The thread that constructed the app; on_message compares against it to decide whether an
  // answer may be sent directly.
  std::thread::id main_thread_;
  gtk::MenuHost menu_;  // outlives the windows whose bars it built
  std::map<std::string, std::unique_ptr<GtkWin>> windows_;
  WebKitWebContext* web_context_ = nullptr;
  std::filesystem::path config_dir_, data_dir_;
  // `running_` is true only around gtk_main and guards the quit in exit(); `exiting_` switches
  // on_destroy to its short path.
  bool running_ = false, exiting_ = false, restart_ = false, hook_started_ = false;
  LaunchCommand launch_;
  int exit_code_ = 0;
};

}  // namespace

std::unique_ptr<App> Builder::build(Context context) {
  // Refused here because on_scheme uses the assets pointer without testing it.
  if (!context.assets) throw std::runtime_error("no page assets");
  // The builder's parts are moved out, so one builder makes one app.
  return std::make_unique<GtkApp>(std::move(plugins_), std::move(states_), std::move(handler_), std::move(setup_),
                                  std::move(test_hook_), std::move(context));
}

}  // namespace webview
