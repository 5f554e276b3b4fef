#include "webview/external.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace webview {

std::optional<std::string> open_external(const std::string& url) {
  const char* override_cmd = std::getenv("BX_OPEN_COMMAND");
  std::string prog = override_cmd && *override_cmd ? override_cmd : "xdg-open";
  std::string arg = url;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return std::string(std::strerror(rc));
  // Reaped in the background so that it leaves no zombie; nobody waits for the browser.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return std::nullopt;
}

}  // namespace webview
