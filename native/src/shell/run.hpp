#pragma once
#include <optional>
#include <string>

#include "webview/app.hpp"

namespace shell {

/// The whole process: start-up in its fixed order, the event loop, and the exit.
void run();

/// Once, when the loop is first ready: the menu bar, then window "main" fitted to its monitor.
std::optional<std::string> setup_hook(webview::AppHandle& app);

/// For every run event: a destroyed window releases its live subscriptions (Databento, then
/// Rithmic) on the task runtime; the exit ends the IB streams and connection, then waits for the
/// Rithmic logout.
void on_run_event(webview::AppHandle& app, const webview::RunEvent& event);

/// The test hook from the environment (BX_TEST_SCRIPT names the script, BX_TEST_REPORT the report
/// file); nothing unless BX_TEST_SCRIPT is set.
std::optional<webview::TestHook> test_hook_from_env();

}  // namespace shell

/// The library's entry point, as the executable calls it.
void run();
