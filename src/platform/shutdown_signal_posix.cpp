/*
 * Routes SIGINT and SIGTERM to a flag that stays set and to a self-pipe, so a shutdown request can
 * be checked, waited for with poll, or watched beside other descriptors through
 * ShutdownSignalPollFd. Install builds the single instance on its first call, which makes the pipe
 * and sets the handlers. Raise takes the handler's own path.
 */
#include "platform/shutdown_signal_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shutdown_signal.h"

namespace orvanta::platform {

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_raised = 0;

void OnSignal(int) {
  const int saved = errno;
  // Only the first raise writes, so the pipe holds at most one byte and stays readable from then
  // on.
  if (!g_raised) {
    g_raised = 1;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

// SIGINT and SIGTERM write one byte to a self-pipe that is never drained.
ShutdownSignal::ShutdownSignal() {
  // If the pipe cannot be made, both ends stay -1; poll then ignores the descriptor, and Wait
  // reports only the flag, after a timeout or an interrupting signal.
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A client that hangs up mid-answer must not end the program.
  signal(SIGPIPE, SIG_IGN);
}

ShutdownSignal& ShutdownSignal::Install() {
  static ShutdownSignal instance;
  return instance;
}

int ShutdownSignalPollFd() {
  return g_pipe[0];
}

bool ShutdownSignal::Raised() const {
  return g_raised != 0;
}

bool ShutdownSignal::Wait(int timeout_ms) const {
  if (Raised()) return true;
  pollfd p{g_pipe[0], POLLIN, 0};
  for (;;) {
    const int rc = poll(&p, 1, timeout_ms);
    if (rc < 0 && errno == EINTR) {
      if (Raised()) return true;
      continue;
    }
    return Raised();
  }
}

void ShutdownSignal::Raise() {
  OnSignal(0);
}

}  // namespace orvanta::platform
