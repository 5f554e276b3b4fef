/*
 * Turns a short target name into an address on the configured site and hands it to a launcher, so
 * callers choose among fixed pages and cannot supply an address.
 */
#include "shell/links.hpp"

#include <array>
#include <cstring>
#include <stdexcept>

#include "webview/external.hpp"

namespace links {

std::optional<std::string> target_url(std::string_view site, std::string_view target) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kTargets{{
      {"website", "/"},
      {"changelog", "/changelog"},
      {"support", "/support"},
  }};
  // Site and path are joined as they stand: a site ending in "/" would give "//changelog".
  for (const auto& [name, path] : kTargets)
    if (name == target) return std::string(site) + std::string(path);
  return std::nullopt;
}

void open_link(const Launcher& launch, std::string_view site, std::string_view target) {
  auto url = target_url(site, target);
  if (!url) throw std::runtime_error("unknown link target: " + std::string(target));
  // A returned text means failure; an empty optional means the browser was started.
  if (auto err = launch(*url)) throw std::runtime_error(*err);
}

Launcher system_launcher() {
  return [](const std::string& url) { return webview::open_external(url); };
}

}  // namespace links
