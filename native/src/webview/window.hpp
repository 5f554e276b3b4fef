#pragma once
// What the shell and its plugins may do with a window, free of any toolkit type. All calls are
// made on the main thread. Sizes named "physical" are device pixels; "logical" ones are points.
#include <optional>
#include <string>

namespace webview {

struct Size {
  double width = 0;
  double height = 0;
};
struct Position {
  double x = 0;
  double y = 0;
};

struct Monitor {
  Size physical_size;     // the monitor's full size in device pixels (not its work area)
  Position physical_pos;  // its top-left corner in device pixels
  double scale_factor = 1;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  /// Each query answers nothing when the toolkit cannot tell.
  virtual std::optional<Monitor> current_monitor() const = 0;
  virtual std::optional<Size> outer_size() const = 0;          // physical, frame included
  virtual std::optional<Size> inner_size() const = 0;          // physical, content area
  virtual std::optional<Position> outer_position() const = 0;  // physical
  virtual double scale_factor() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_focused() const = 0;
  virtual std::string title() const = 0;

  /// Requests answer false when the toolkit refused them.
  virtual bool set_inner_size(Size logical) = 0;
  virtual bool set_position(Position logical) = 0;
  virtual bool center() = 0;
  virtual bool set_maximized(bool on) = 0;
  virtual bool set_fullscreen(bool on) = 0;
  virtual bool set_decorated(bool on) = 0;
  virtual bool set_visible(bool on) = 0;
  virtual bool set_focus() = 0;
  virtual bool close() = 0;

  /// Sends an event to this window's page (queued until the page is ready).
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
};

}  // namespace webview
