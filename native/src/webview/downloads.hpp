#pragma once
// Where a file the page hands over (an export, a report) is saved: the user's download folder,
// under the page's file name made safe, at a name no file has yet.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace webview {

/// The download folder: $XDG_DOWNLOAD_DIR, else what the user-dirs configuration names (given
/// by the caller as `configured`, empty when none), else ~/Downloads.
std::filesystem::path download_dir(std::string_view configured);

/// The last path element of a suggested name, with control characters and slashes gone and no
/// leading dot; "download" when nothing is left.
std::string safe_file_name(std::string_view suggested);

/// The first of "name.ext", "name (1).ext", "name (2).ext" ... that does not exist in `dir`,
/// created there empty (exclusively, so two saves never share it). The folder is made when
/// missing. Answers the path, or why it could not.
std::variant<std::filesystem::path, std::string> reserve_download(const std::filesystem::path& dir,
                                                                  std::string_view name);

}  // namespace webview
