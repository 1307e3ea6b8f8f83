// Closing the book in time when the user's session ends (log-off, shut-down,
// restart), and a way for the installer to ask the running program to close.
//
// Windows tells every top-level window that the session ends
// (WM_QUERYENDSESSION, then WM_ENDSESSION) and ends the process a few
// seconds after the window has answered; console control events for log-off
// reach services only. So the program keeps a hidden top-level window of its
// own, in every mode, on a thread of its own: on WM_ENDSESSION it closes the
// book before it answers, and while it does, the system names the reason on
// its "closing programs" screen (ShutdownBlockReasonCreate). The same window
// takes WM_CLOSE as a request to close the program cleanly: the installer
// finds it by its class, kSessionWindowClass, to close a running program
// before it replaces its files.
//
// Elsewhere the session's end arrives as SIGTERM (shutdown_signal.h) and
// this does nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orvanta::platform {

inline constexpr const char* kSessionWindowClass = "OrvantaSessionWindow";

class SessionEndWatch {
 public:
  // `close_now` runs on the watch's thread when the session ends and must
  // have closed the book when it returns; `reason` is what Windows shows
  // meanwhile. `asked_to_close` runs (on the same thread) when another
  // program asks this one to close, and should only start the ordered
  // shutdown.
  SessionEndWatch(std::function<void()> close_now, std::function<void()> asked_to_close,
                  std::string reason);
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace orvanta::platform
