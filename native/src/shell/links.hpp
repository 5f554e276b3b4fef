#pragma once
// Pages of the product's web site opened in the user's browser.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace links {

/// Starts the user's browser on `url` without waiting; answers the system's error text when the
/// browser command cannot be started.
using Launcher = std::function<std::optional<std::string>(const std::string& url)>;

/// The real launcher: `xdg-open <url>` with the app's standard streams, not awaited.
Launcher system_launcher();

/// The address of a link target on `site` ("website" "/", "changelog", "support"); nothing for any
/// other target (matched exactly).
std::optional<std::string> target_url(std::string_view site, std::string_view target);

/// Opens `target`; throws std::runtime_error with "unknown link target: {}" or the launcher's text.
void open_link(const Launcher& launch, std::string_view site, std::string_view target);

}  // namespace links
