// The controller that keeps the engine running while the UI lives in the
// browser: a small window with two buttons on Windows, the console on other
// systems. Runs on the main thread.
#pragma once

#include <functional>
#include <string>

namespace orvanta::platform {

class ShutdownSignal;

struct ControllerTexts {
  std::string caption;     // the window's caption (the console's first line)
  std::string message;     // the text above the buttons
  std::string open_label;  // the button that opens the UI again
  std::string quit_label;  // the button that quits; "&&" shows as one '&'
  std::string icon_path;   // an icon file, or empty: the program's own icon
};

// Window ids of the two buttons.
constexpr int kControllerOpenId = 1001;
constexpr int kControllerQuitId = 1002;

// Where the controller window and its three children go, in pixels of a
// monitor at `dpi` (96 is 100 %): the designed layout (a 480 x 190 window at
// 180, 180; the message at 18, 16, 430 x 68; the buttons at 18, 98 and
// 244, 98, 210 x 36 and 200 x 36) scaled to the monitor, with the message
// box and everything below it moved down as far as the message needs
// (`message_height`, the height its text takes at that width and dpi), so
// that the address in it is never cut off at 125 or 150 %.
struct ControlBox {
  int x = 0, y = 0, width = 0, height = 0;
};
struct ControllerLayout {
  ControlBox window, message, open_button, quit_button;
};
ControllerLayout LayoutController(int dpi, int message_height);

// Shows the controller; `open` runs when the user asks for the UI again.
// Returns when the user quits or closes the controller, or when `shutdown`
// is raised (a console control event or signal, or the session ending).
void RunController(const ControllerTexts& texts, const std::function<void()>& open,
                   ShutdownSignal& shutdown);

}  // namespace orvanta::platform
