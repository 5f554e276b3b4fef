#pragma once
#include <optional>
#include <string>

namespace webview {
/// Opens an address in the user's browser (`xdg-open <url>`), not awaited; answers the system's
/// error text when the command cannot be started. The command can be replaced with BX_OPEN_COMMAND
/// (tests point it at a recorder so that no browser starts).
std::optional<std::string> open_external(const std::string& url);
}  // namespace webview
