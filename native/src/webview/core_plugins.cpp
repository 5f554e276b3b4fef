/*
 * Answers the plugin commands the shell itself supplies: creating and querying windows, reading
 * the app's name and version, and sending events. Each plugin's handle() compares the command
 * text, does the work through the AppHandle and answers through the Responder. A true return means
 * a reply was made; false means the command was not recognised and no reply was made. A missing
 * required argument or an unknown window is thrown as an exception before any reply, so whoever
 * calls handle() has to turn it into one.
 */
#include <cmath>

#include "webview/origin.hpp"
#include "webview/router.hpp"

namespace webview {
namespace {

std::string text_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) throw std::runtime_error(std::string("missing text `") + key + "`");
  return it->get<std::string>();
}

// Absent, not a number, not finite, zero and negative all count as "not given", and the caller
// picks the default: a width of -5 becomes 1200 in create_webview_window, and a minWidth of 0 sets
// no minimum.
std::optional<double> number_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  return std::isfinite(v) && v > 0 ? std::optional<double>(v) : std::nullopt;
}

Json size_json(std::optional<Size> s) {
  if (!s) return nullptr;
  return Json{{"width", s->width}, {"height", s->height}};
}

// The window a window command acts on: `label` when given, else the caller.
Window& target(AppHandle& app, const PluginCall& call) {
  auto it = call.args.find("label");
  // A `label` that is present but not a string is ignored, and the calling window is used instead.
  std::string label = it != call.args.end() && it->is_string() ? it->get<std::string>() : std::string(call.window);
  Window* w = app.window(label);
  if (!w) throw std::runtime_error("window not found: " + label);
  return *w;
}

class WebviewPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }
  bool handle(AppHandle& app, const PluginCall& call, const Responder& reply) override {
    if (call.command == "create_webview_window") {
      // The settings come from an `options` object when there is one, else from the args
      // themselves, so {options: {label}} and {label} both work.
      const Json& o =
          call.args.contains("options") && call.args["options"].is_object() ? call.args["options"] : call.args;
      WindowConfig c;
      c.label = text_arg(o, "label");
      c.url = o.contains("url") && o["url"].is_string() ? o["url"].get<std::string>() : "index.html";
      c.title =
          o.contains("title") && o["title"].is_string() ? o["title"].get<std::string>() : app.config().product_name;
      c.width = number_arg(o, "width").value_or(1200);
      c.height = number_arg(o, "height").value_or(800);
      c.min_width = number_arg(o, "minWidth");
      c.min_height = number_arg(o, "minHeight");
      // create_window reports trouble as text rather than by throwing; empty text means the window
      // was made.
      auto err = app.create_window(c);
      if (err.empty())
        reply.resolve(nullptr);
      else
        reply.reject(err);
      return true;
    }
    if (call.command == "get_all_webviews") {
      reply.resolve(app.window_labels());
      return true;
    }
    return false;
  }
};

class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  bool handle(AppHandle& app, const PluginCall& call, const Responder& reply) override {
    const auto& c = call.command;
    if (c == "get_all_windows") {
      reply.resolve(app.window_labels());
      return true;
    }
    Window* w = nullptr;
    // The window is looked up on first use, inside a matched branch. An unknown command therefore
    // returns false without failing on a missing window first.
    auto get = [&]() -> Window& { return w ? *w : *(w = &target(app, call)); };
    if (c == "close") {
      get().close();
      reply.resolve(nullptr);
    } else if (c == "title") {
      reply.resolve(get().title());
    } else if (c == "is_focused") {
      reply.resolve(get().is_focused());
    } else if (c == "is_visible") {
      reply.resolve(get().is_visible());
    } else if (c == "is_maximized") {
      reply.resolve(get().is_maximized());
    } else if (c == "is_fullscreen") {
      reply.resolve(get().is_fullscreen());
    } else if (c == "is_decorated") {
      reply.resolve(get().is_decorated());
    } else if (c == "scale_factor") {
      reply.resolve(get().scale_factor());
    } else if (c == "inner_size") {
      reply.resolve(size_json(get().inner_size()));
    } else if (c == "outer_size") {
      reply.resolve(size_json(get().outer_size()));
    } else if (c == "outer_position") {
      auto p = get().outer_position();
      // A position that is not known is answered as null, as size_json does for sizes.
      reply.resolve(p ? Json{{"x", p->x}, {"y", p->y}} : Json(nullptr));
    } else {
      return false;
    }
    return true;
  }
};

class AppInfoPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool handle(AppHandle& app, const PluginCall& call, const Responder& reply) override {
    const auto& cfg = app.config();
    if (call.command == "version")
      reply.resolve(cfg.version);
    else if (call.command == "name")
      reply.resolve(cfg.product_name);
    else if (call.command == "identifier")
      reply.resolve(cfg.identifier);
    else
      return false;
    return true;
  }
};

class EventPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  bool handle(AppHandle& app, const PluginCall& call, const Responder& reply) override {
    if (call.command != "emit" && call.command != "emit_to") return false;
    // text_arg throws for a missing `event` or `target` before anything is sent, so a bad call
    // emits nothing.
    auto event = text_arg(call.args, "event");
    Json payload = call.args.contains("payload") ? call.args["payload"] : Json(nullptr);
    if (call.command == "emit")
      app.emit_all(event, payload);
    else
      app.emit_to(text_arg(call.args, "target"), event, payload);
    reply.resolve(nullptr);
    return true;
  }
};

}  // namespace

// GtkApp registers these ahead of the plugins it is given. Each name() is the part before the bar
// in a call such as "plugin:window|title".
std::vector<std::unique_ptr<Plugin>> core_plugins() {
  std::vector<std::unique_ptr<Plugin>> out;
  out.push_back(std::make_unique<WebviewPlugin>());
  out.push_back(std::make_unique<WindowPlugin>());
  out.push_back(std::make_unique<AppInfoPlugin>());
  out.push_back(std::make_unique<EventPlugin>());
  return out;
}

}  // namespace webview
