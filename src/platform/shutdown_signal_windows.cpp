#include "platform/shutdown_signal_windows.h"

#include "platform/shutdown_signal.h"

namespace orvanta::platform {

namespace {

HANDLE g_event = nullptr;

// How long a closing console, a log-off or a shut-down may wait for the
// ordered shutdown. The system ends the process as soon as the handler
// returns, so the handler holds on while the main thread stops the server
// and closes the book; the process then leaves through main, which ends
// this thread too. The system's own limit (5 s by default) may cut it short.
constexpr DWORD kSessionEndGraceMs = 20000;

BOOL WINAPI OnConsoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      SetEvent(g_event);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      SetEvent(g_event);
      Sleep(kSessionEndGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Ctrl+C, Ctrl+Break, closing the console, log-off and shut-down set one
// manual-reset event that is never reset.
ShutdownSignal::ShutdownSignal() {
  g_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ShutdownSignal& ShutdownSignal::Install() {
  static ShutdownSignal instance;
  return instance;
}

HANDLE ShutdownSignalEvent() {
  return g_event;
}

bool ShutdownSignal::Raised() const {
  return WaitForSingleObject(g_event, 0) == WAIT_OBJECT_0;
}

bool ShutdownSignal::Wait(int timeout_ms) const {
  const DWORD timeout = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  return WaitForSingleObject(g_event, timeout) == WAIT_OBJECT_0;
}

void ShutdownSignal::Raise() {
  SetEvent(g_event);
}

}  // namespace orvanta::platform
