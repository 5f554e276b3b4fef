#pragma once
// Window geometry kept across runs in ".window-state.json", one entry per window label.
// Sizes and positions are logical pixels; the size is the content area's.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "plugin_result.hpp"

namespace bx::plugins {

namespace state_flags {
inline constexpr unsigned size = 1, position = 2, maximized = 4, visible = 8, decorations = 16, fullscreen = 32;
inline constexpr unsigned all = 63;
}  // namespace state_flags

inline constexpr const char* kWindowStateFile = ".window-state.json";

struct WindowState {
  int width = 0, height = 0;  // 0 = unknown
  int x = 0, y = 0;
  bool has_position = false;
  bool maximized = false, visible = true, decorated = true, fullscreen = false;

  friend bool operator==(const WindowState&, const WindowState&) = default;
};

struct WindowStateSettings {
  unsigned flags = state_flags::all;
  std::string file_name = kWindowStateFile;
  std::set<std::string> denylist;      // windows never tracked
  std::set<std::string> skip_initial;  // tracked, but not restored at creation
};

class WindowStateStore {
 public:
  WindowStateStore(std::filesystem::path folder, WindowStateSettings settings = {});

  // Reads the file; a missing or unreadable file means no saved windows.
  void load();
  // Writes every known window; replaces the file in one rename.
  bool save() const;

  bool tracked(const std::string& label) const { return !settings_.denylist.count(label); }
  // The state to apply when `label` is created.
  std::optional<WindowState> restorable(const std::string& label) const;
  void put(const std::string& label, const WindowState& state);
  std::optional<WindowState> get(const std::string& label) const;

  unsigned flags() const { return settings_.flags; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  WindowStateSettings settings_;
  mutable std::mutex mutex_;
  std::map<std::string, WindowState> windows_;
};

}  // namespace bx::plugins
