/*
 * Shrinks and centers a window that exceeds its monitor's limits, and neither resizes nor moves
 * one that fits. Physical sizes are divided by the monitor's scale first, so the comparison is in
 * logical points.
 */
#include "shell/clamp.hpp"

#include <algorithm>
#include <cmath>

namespace shell {
namespace {
// min that keeps `a` when the result would not be a number.
double min_or(double a, double b) {
  double m = std::min(a, b);
  return std::isnan(m) ? a : m;
}
}  // namespace

void clamp_window_to_monitor(webview::Window& window) {
  auto monitor = window.current_monitor();
  if (!monitor) return;
  double s = monitor->scale_factor;
  if (std::isnan(s) || s < 0.5) s = 0.5;
  // At scale 2, a width of 2880 pixels gives 2880 / 2 - 24 = 1416 points.
  double width_limit = std::max(monitor->physical_size.width / s - 24, 1024.0);
  double height_limit = std::max(monitor->physical_size.height / s - 88, 640.0);
  auto outer = window.outer_size();
  if (!outer) return;
  double w = outer->width / s, h = outer->height / s;
  if (w <= width_limit && h <= height_limit) return;
  window.set_inner_size({min_or(w, width_limit), min_or(h, height_limit)});
  window.center();
}

void clamp_main_window_to_monitor(webview::AppHandle& app) {
  if (auto* w = app.window("main")) clamp_window_to_monitor(*w);
}

}  // namespace shell
