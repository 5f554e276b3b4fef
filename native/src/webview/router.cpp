/*
 * Parses the text of a page call and dispatches the command. A call passes the origin check first,
 * then, for a plugin command, the grant check and the plugin lookup; other commands go to the
 * handler. A refusal, an unknown command or a thrown std::exception becomes a rejection on the
 * same Responder.
 */
#include "webview/router.hpp"

#include <exception>
#include <stdexcept>

#include "webview/origin.hpp"

namespace webview {

bool split_call(std::string_view text, std::string& cmd, std::string& args) {
  auto colon = text.find(':');
  // At most nine digits are accepted, so n stays below one billion and cannot overflow.
  if (colon == std::string_view::npos || colon == 0 || colon > 9) return false;
  size_t n = 0;
  for (size_t i = 0; i < colon; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + size_t(text[i] - '0');
  }
  // The name's bytes: one UTF-16 unit per UTF-8 sequence, two for one of four bytes.
  size_t end = colon + 1, units = 0;
  // For "4:ping{}" this stops after four bytes, leaving "{}" as the arguments; a two-byte
  // character moves end by two but units by one.
  while (units < n) {
    if (end >= text.size()) return false;
    auto lead = static_cast<unsigned char>(text[end]);
    size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    units += len == 4 ? 2 : 1;
    end += len;
  }
  // The first test catches a count that ends inside a surrogate pair (n is 1, units reaches 2),
  // the second a last sequence cut short by the end of the text.
  if (units != n || end > text.size()) return false;
  cmd = std::string(text.substr(colon + 1, end - colon - 1));
  args = std::string(text.substr(end));
  return true;
}

void Router::add_plugin(std::unique_ptr<Plugin> plugin) {
  for (const auto& p : plugins_)
    if (p->name() == plugin->name()) throw std::logic_error("plugin added twice: " + std::string(plugin->name()));
  plugins_.push_back(std::move(plugin));
}

void Router::route(AppHandle& app, std::string_view page_uri, std::string_view window, std::string_view cmd,
                   const Json& args, const Responder& reply) const {
  if (!is_app_uri(page_uri)) {
    reply.reject(kForeignOriginText);
    return;
  }
  const Json empty = Json::object();
  // Arguments that are not an object, such as null or an array, reach the command as an empty
  // object.
  const Json& a = args.is_object() ? args : empty;
  auto not_found = [&] { reply.reject("Command " + std::string(cmd) + " not found"); };
  try {
    std::string_view plugin_name, command;
    if (split_plugin_command(cmd, plugin_name, command)) {
      // Checked before the lookup, so an ungranted call to an unknown plugin is answered "not
      // allowed", not "not found".
      if (!app.config().grants.allows(window, plugin_name, command)) {
        reply.reject(std::string(plugin_name) + "." + std::string(command) + " not allowed on window " +
                     std::string(window));
        return;
      }
      for (const auto& p : plugins_)
        if (p->name() == plugin_name) {
          if (!p->handle(app, PluginCall{command, a, window}, reply)) not_found();
          return;
        }
      not_found();
      return;
    }
    if (!handler_ || !handler_(app, Invoke{cmd, a, window}, reply)) not_found();
  } catch (const std::exception& e) {
    // If the command had already answered before it threw, this rejection is ignored.
    reply.reject(e.what());
  }
}

}  // namespace webview
