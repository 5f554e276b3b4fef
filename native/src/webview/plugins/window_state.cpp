/*
 * Keeps the last known state of each window in a map and moves it to and from a JSON file. load
 * replaces the whole map, put and get work on single entries, and save writes everything back. The
 * mutex guards the map only, so file access happens outside it.
 */
#include "window_state.hpp"

#include <fstream>
#include <sstream>

namespace bx::plugins {
namespace {

Json to_json(const WindowState& s) {
  Json j = Json::object();
  j["width"] = s.width;
  j["height"] = s.height;
  if (s.has_position) {
    j["x"] = s.x;
    j["y"] = s.y;
  }
  j["maximized"] = s.maximized;
  j["visible"] = s.visible;
  j["decorated"] = s.decorated;
  j["fullscreen"] = s.fullscreen;
  return j;
}

// A missing or wrongly typed field keeps its WindowState default, so a partial entry still loads.
WindowState from_json(const Json& j) {
  WindowState s;
  auto num = [&](const char* k, int& out) {
    if (j.contains(k) && j[k].is_number()) out = j[k].get<int>();
  };
  auto flag = [&](const char* k, bool& out) {
    if (j.contains(k) && j[k].is_boolean()) out = j[k].get<bool>();
  };
  num("width", s.width);
  num("height", s.height);
  // A position counts only when both coordinates are numbers; one alone is ignored.
  if (j.contains("x") && j["x"].is_number() && j.contains("y") && j["y"].is_number()) {
    s.has_position = true;
    num("x", s.x);
    num("y", s.y);
  }
  flag("maximized", s.maximized);
  flag("visible", s.visible);
  flag("decorated", s.decorated);
  flag("fullscreen", s.fullscreen);
  // One negative dimension discards both: 800 by -1 becomes 0 by 0, meaning unknown.
  if (s.width < 0 || s.height < 0) s.width = s.height = 0;
  return s;
}

}  // namespace

// file_ is declared before settings_, so it reads file_name before settings is moved from.
WindowStateStore::WindowStateStore(std::filesystem::path folder, WindowStateSettings settings)
    : file_(folder / settings.file_name), settings_(std::move(settings)) {}

void WindowStateStore::load() {
  std::ifstream in(file_);
  std::stringstream text;
  text << in.rdbuf();
  // A missing file gives empty text, which parses to a discarded value and leaves the map empty.
  const Json j = Json::parse(text.str(), nullptr, false);
  std::lock_guard lock(mutex_);
  windows_.clear();
  if (!j.is_object()) return;
  for (const auto& [label, entry] : j.items())
    if (entry.is_object()) windows_[label] = from_json(entry);
}

bool WindowStateStore::save() const {
  Json j = Json::object();
  {
    std::lock_guard lock(mutex_);
    for (const auto& [label, s] : windows_) j[label] = to_json(s);
  }
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  const auto tmp = file_.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << j.dump(2) << '\n';
    // Flushing exposes write errors before the rename, so a failed write leaves the old file in
    // place.
    if (!out.flush()) return false;
  }
  std::filesystem::rename(tmp, file_, ec);
  return !ec;
}

std::optional<WindowState> WindowStateStore::restorable(const std::string& label) const {
  // The denylist is checked here too, because load accepts entries for any label.
  if (!tracked(label) || settings_.skip_initial.count(label)) return std::nullopt;
  return get(label);
}

void WindowStateStore::put(const std::string& label, const WindowState& state) {
  if (!tracked(label)) return;
  std::lock_guard lock(mutex_);
  windows_[label] = state;
}

std::optional<WindowState> WindowStateStore::get(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

}  // namespace bx::plugins
