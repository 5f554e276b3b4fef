#pragma once
#include "webview/app_handle.hpp"
#include "webview/window.hpp"

namespace shell {

/// Keeps a restored or configured window from being larger than its monitor (limits in logical
/// points: monitor − 24 × 88, floors 1024 × 640). Every failed query leaves the window unchanged.
void clamp_window_to_monitor(webview::Window& window);

/// The same for window "main"; nothing when it does not exist.
void clamp_main_window_to_monitor(webview::AppHandle& app);

}  // namespace shell
