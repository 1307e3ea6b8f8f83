// The request to shut down from outside the program: SIGINT or SIGTERM on
// POSIX systems, a console control event on Windows.
//
// Install() routes those requests to one process-wide signal. Once raised it
// stays raised, so any number of waiters, on any thread, see it through
// Raised(), Wait() or a console wait (console.h).
#pragma once

namespace orvanta::platform {

class ShutdownSignal {
 public:
  // Installs the handlers (once per process) and returns the process-wide signal.
  static ShutdownSignal& Install();

  bool Raised() const;
  // Waits up to timeout_ms (negative: forever); true when raised.
  bool Wait(int timeout_ms) const;
  // Raises it from inside the program (tests, a "quit" command).
  void Raise();

 private:
  ShutdownSignal();
};

}  // namespace orvanta::platform
