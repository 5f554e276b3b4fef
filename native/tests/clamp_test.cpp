/*
 * Checks how a window is fitted to its monitor, using a window object that returns preset sizes
 * and records what is done to it. Each table row gives physical pixels and a scale, and the wanted
 * result is in logical points. A window that is too large must be both resized and centred, and
 * one that fits must be left alone. The same holds when the monitor or the size cannot be read.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

#include "shell/clamp.hpp"

namespace {

// The public fields are both script and record: an empty monitor or outer size acts as a failed
// query, and an empty resized field means that no new size was set.
class FakeWindow : public webview::Window {
 public:
  std::optional<webview::Monitor> monitor;
  std::optional<webview::Size> outer;
  std::optional<webview::Size> resized;
  bool centred = false;

  const std::string& label() const override { return label_; }
  std::optional<webview::Monitor> current_monitor() const override { return monitor; }
  std::optional<webview::Size> outer_size() const override { return outer; }
  // The inner size equals the outer one, so the window frame adds nothing to the expected numbers.
  std::optional<webview::Size> inner_size() const override { return outer; }
  std::optional<webview::Position> outer_position() const override { return webview::Position{}; }
  // Stays 1 in every case; the scale under test comes with the monitor instead.
  double scale_factor() const override { return 1; }
  bool is_maximized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  bool is_visible() const override { return true; }
  bool is_decorated() const override { return true; }
  bool is_focused() const override { return true; }
  std::string title() const override { return ""; }
  bool set_inner_size(webview::Size s) override {
    resized = s;
    return true;
  }
  bool set_position(webview::Position) override { return true; }
  // Assigns and returns in one step: the call is recorded and reports success.
  bool center() override { return centred = true; }
  bool set_maximized(bool) override { return true; }
  bool set_fullscreen(bool) override { return true; }
  bool set_decorated(bool) override { return true; }
  bool set_visible(bool) override { return true; }
  bool set_focus() override { return true; }
  bool close() override { return true; }
  void emit(const std::string&, const std::string&) override {}

 private:
  std::string label_ = "main";
};

struct ClampCase {
  const char* name;
  double mon_w, mon_h, scale;  // monitor in physical pixels
  double win_w, win_h;         // outer size in physical pixels
  bool changed;
  double want_w, want_h;  // content size set, logical points
};
// Lets the test framework print a case by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const ClampCase& c) {
  return os << c.name;
}

class Clamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(Clamp, FitsTheWindowByTheRule) {
  const auto& c = GetParam();
  FakeWindow w;
  w.monitor = webview::Monitor{{c.mon_w, c.mon_h}, {0, 0}, c.scale};
  w.outer = webview::Size{c.win_w, c.win_h};
  shell::clamp_window_to_monitor(w);
  EXPECT_EQ(w.centred, c.changed);
  // Has to stop the test on a mismatch, because the lines below read the new size.
  ASSERT_EQ(w.resized.has_value(), c.changed);
  if (c.changed) {
    EXPECT_DOUBLE_EQ(w.resized->width, c.want_w);
    EXPECT_DOUBLE_EQ(w.resized->height, c.want_h);
  }
}

// The limits are the monitor's logical size less 24 in width and 88 in height. At 2880x1800 and
// scale 2 that is 1440 - 24 = 1416 by 900 - 88 = 812. They do not fall below 1024x640, so the
// 1024x600 monitor gets a window taller than itself. A scale under 0.5, or NaN, counts as 0.5:
// 1920 / 0.5 - 24 = 3816, while the height of 1000 / 0.5 = 2000 is under its limit of 2072 and
// stays.
INSTANTIATE_TEST_SUITE_P(
    Table, Clamp,
    ::testing::Values(ClampCase{"retina_1440x900", 2880, 1800, 2, 2960, 1840, true, 1416, 812},
                      ClampCase{"only_height_exceeds", 1280, 800, 1, 1200, 900, true, 1200, 712},
                      ClampCase{"small_window_untouched", 1280, 800, 1, 1000, 600, false, 0, 0},
                      ClampCase{"small_window_untouched_hidpi", 2880, 1800, 2, 2000, 1200, false, 0, 0},
                      ClampCase{"floors_win_on_small_monitor", 1024, 600, 1, 1480, 920, true, 1024, 640},
                      ClampCase{"scale_below_half_counts_as_half", 1920, 1080, 0.25, 4000, 1000, true, 3816, 2000},
                      ClampCase{"nan_scale_counts_as_half", 1920, 1080, std::nan(""), 4000, 1000, true, 3816, 2000},
                      ClampCase{"exactly_at_limit_untouched", 1920, 1080, 1, 1896, 992, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clamp, FailedQueriesLeaveTheWindowAlone) {
  FakeWindow no_monitor;
  // Large enough to be shrunk on the monitors in the table, so only the missing monitor can
  // explain why nothing happens.
  no_monitor.outer = webview::Size{5000, 5000};
  shell::clamp_window_to_monitor(no_monitor);
  FakeWindow no_size;
  no_size.monitor = webview::Monitor{{1280, 800}, {0, 0}, 1};
  shell::clamp_window_to_monitor(no_size);
  for (auto* w : {&no_monitor, &no_size}) {
    EXPECT_FALSE(w->resized);
    EXPECT_FALSE(w->centred);
  }
}

}  // namespace
