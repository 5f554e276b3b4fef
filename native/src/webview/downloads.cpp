/*
 * Chooses the folder and file name for a saved download and claims that name on disk.
 * reserve_download cleans the suggestion with safe_file_name, then creates an empty file at the
 * first free name, for the caller to overwrite.
 */
#include "webview/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace webview {

std::filesystem::path download_dir(std::string_view configured) {
  if (const char* env = std::getenv("XDG_DOWNLOAD_DIR"); env && *env) return env;
  if (!configured.empty()) return std::filesystem::path(configured);
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / "Downloads";
}

std::string safe_file_name(std::string_view suggested) {
  auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string out;
  // Bytes from 0x80 up are kept, so UTF-8 names survive; this needs the unsigned type.
  for (unsigned char c : suggested)
    if (c >= 0x20 && c != 0x7f) out.push_back(char(c));
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(out.begin());
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.empty() ? "download" : out;
}

std::variant<std::filesystem::path, std::string> reserve_download(const std::filesystem::path& dir,
                                                                  std::string_view name) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return "Could not create the folder " + dir.string() + ": " + ec.message();
  std::filesystem::path base(safe_file_name(name));
  std::string stem = base.stem().string(), ext = base.extension().string();
  for (int n = 0; n < 10000; ++n) {
    std::filesystem::path candidate = dir / (n == 0 ? stem + ext : stem + " (" + std::to_string(n) + ")" + ext);
    // O_EXCL makes check and creation one step. Only EEXIST moves on to the next number; another
    // error ends the search. "a.tar.gz" is followed by "a.tar (1).gz", as only the last extension
    // is split off.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return "Could not write " + candidate.string() + ": " + std::strerror(errno);
  }
  return "Could not find a free file name for " + base.string() + " in " + dir.string();
}

}  // namespace webview
