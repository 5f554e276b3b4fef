/*
 * Builds the optional test hook from environment variables, reading the whole script into memory;
 * an empty script path or a file that cannot be opened gives no hook.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/run.hpp"

namespace shell {

std::optional<webview::TestHook> test_hook_from_env() {
  const char* script = std::getenv("BX_TEST_SCRIPT");
  if (!script || !*script) return std::nullopt;
  std::ifstream in(script);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  const char* report = std::getenv("BX_TEST_REPORT");
  const char* agreement = std::getenv("BX_TEST_AGREEMENT");
  // Agreement is assumed unless the variable is exactly "ask"; unset counts as agreed.
  bool agreed = !agreement || std::string(agreement) != "ask";
  return webview::TestHook{text.str(), report ? report : "", agreed};
}

}  // namespace shell
