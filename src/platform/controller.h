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

// Shows the controller; `open` runs when the user asks for the UI again.
// Returns when the user quits or closes the controller, or when `shutdown`
// is raised (a console control event or signal, or the session ending).
void RunController(const ControllerTexts& texts, const std::function<void()>& open,
                   ShutdownSignal& shutdown);

}  // namespace orvanta::platform
