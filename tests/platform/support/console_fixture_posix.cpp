/*
 * Carries out the console fixture on POSIX systems: standard input is replaced through descriptor
 * duplication, and the termination request is a SIGTERM sent to this process. The controller is
 * the console here, so the window queries always find nothing, presses do nothing, and the
 * measured text height is 0.
 */
#include "platform/support/console_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace orvanta::testing {

struct FakeStdin::Parts {
  int fds[2] = {-1, -1};
  int saved = -1;
};

FakeStdin::FakeStdin() : parts_(std::make_unique<Parts>()) {
  EXPECT_EQ(pipe(parts_->fds), 0);
  // A copy of the real standard input, put back by the destructor.
  parts_->saved = dup(STDIN_FILENO);
  dup2(parts_->fds[0], STDIN_FILENO);
  // After dup2 the pipe's read end lives on as descriptor 0, so this extra descriptor is closed.
  close(parts_->fds[0]);
}

FakeStdin::~FakeStdin() {
  // Closes the writer before restoring standard input, so a reader still blocked on the pipe sees
  // end of input rather than waiting forever.
  CloseWriter();
  dup2(parts_->saved, STDIN_FILENO);
  close(parts_->saved);
}

void FakeStdin::Type(const std::string& text) {
  ASSERT_EQ(write(parts_->fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void FakeStdin::CloseWriter() {
  if (parts_->fds[1] >= 0) close(parts_->fds[1]);
  parts_->fds[1] = -1;
}

bool SendTerminationRequest() {
  return kill(getpid(), SIGTERM) == 0;
}

std::string ControllerWindowUnavailableReason() {
  return "the controller is the console on this system, tested through the program";
}

std::optional<ControllerWindow> FindControllerWindow(int) {
  return std::nullopt;
}

void PressControllerButton(int) {}

void ChangeControllerDpi(int) {}

int ControllerMessageTextHeight() {
  return 0;
}

}  // namespace orvanta::testing
