/*
 * Works out the configuration folder from the environment and the program's own path from /proc.
 */
#include "app_paths.hpp"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>

namespace bx::plugins {

std::filesystem::path config_dir(std::string_view identifier) {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      // Without a usable HOME the user database supplies the folder, and /tmp stands in when it
      // has no entry.
      const passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : "/tmp";
    }
    base = std::filesystem::path(home) / ".config";
  }
  return base / std::filesystem::path(identifier);
}

std::filesystem::path current_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Callers get an empty path when the link cannot be read.
  return ec ? std::filesystem::path() : p;
}

}  // namespace bx::plugins
