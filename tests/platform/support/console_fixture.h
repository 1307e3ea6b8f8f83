// The console as the platform tests drive it: standard input replaced by a
// pipe, a real termination request sent to this process, and the controller
// window looked at from outside.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvanta::testing {

// Puts a pipe in place of standard input for the life of the object.
class FakeStdin {
 public:
  FakeStdin();
  ~FakeStdin();
  FakeStdin(const FakeStdin&) = delete;
  FakeStdin& operator=(const FakeStdin&) = delete;
  void Type(const std::string& text);
  void CloseWriter();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Sends this process the system's own request to end: SIGTERM on POSIX
// systems, a Ctrl+C console control event (on a console of its own) on
// Windows. False when it could not be sent.
bool SendTerminationRequest();

// What the controller window shows, read from outside through the window
// system; positions of children are relative to the window's client area.
struct ShownWindow {
  std::string class_name;
  std::string text;
  int id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  unsigned long style = 0;
};
struct ControllerWindow {
  ShownWindow frame;
  bool resizable = false, maximizable = false, minimizable = false, has_icon = false;
  bool default_button = false;  // the open button is the default push button
  std::vector<ShownWindow> children;
};

// Empty when the controller window can be looked at here; otherwise why not
// (the controller is no window on this system, or no window can be created).
std::string ControllerWindowUnavailableReason();
// The controller window of this process once it shows (up to `timeout_ms`).
std::optional<ControllerWindow> FindControllerWindow(int timeout_ms);
// Clicks a controller button (by window id), or closes the window with id 0.
void PressControllerButton(int id);
// Tells the controller window that its monitor's scale is now `dpi` (96 is
// 100 %), as Windows does when the window moves to another monitor.
void ChangeControllerDpi(int dpi);
// The height the controller's message takes when drawn in its own font at
// the width of its box; 0 when there is no controller window.
int ControllerMessageTextHeight();

}  // namespace orvanta::testing
