/*
 * Waits on the shutdown signal's descriptor and standard input together, reading one byte per
 * wakeup so nothing past the line's end is consumed.
 */
#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shutdown_signal.h"
#include "platform/shutdown_signal_posix.h"

namespace orvanta::platform {

bool StdinIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

ConsoleEvent WaitConsoleLine(const ShutdownSignal& shutdown, std::string& line) {
  line.clear();
  if (shutdown.Raised()) return ConsoleEvent::kShutdown;
  const int shutdown_fd = ShutdownSignalPollFd();
  for (;;) {
    pollfd fds[2] = {{shutdown_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int rc = poll(fds, 2, -1);
    if (rc < 0) {
      // A signal that interrupts poll just restarts it; any other poll error counts as end of
      // input.
      if (errno == EINTR) continue;
      return ConsoleEvent::kEndOfInput;
    }
    // Shutdown is checked first, so it wins when both are ready.
    if (fds[0].revents & POLLIN) return ConsoleEvent::kShutdown;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char c = 0;
      const ssize_t n = read(STDIN_FILENO, &c, 1);
      if (n <= 0) return line.empty() ? ConsoleEvent::kEndOfInput : ConsoleEvent::kLine;
      if (c == '\n') return ConsoleEvent::kLine;
      if (c != '\r') line += c;
    }
  }
}

}  // namespace orvanta::platform
