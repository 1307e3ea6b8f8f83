// The request to shut down from outside: SIGINT or SIGTERM.
//
// Install() routes both signals to a self-pipe. Once raised the signal stays
// raised (the pipe is never drained), so any number of waiters, on any
// thread, see it through fd() or Wait().
#pragma once

namespace orvanta::platform {

class ShutdownSignal {
 public:
  // Installs the handlers (once per process) and returns the process-wide signal.
  static ShutdownSignal& Install();

  // Readable once the signal has been raised; for poll() beside other fds.
  int fd() const;
  bool Raised() const;
  // Waits up to timeout_ms (negative: forever); true when raised.
  bool Wait(int timeout_ms) const;
  // Raises it from inside the program (tests, a "quit" command).
  void Raise();

 private:
  ShutdownSignal();
};

}  // namespace orvanta::platform
