/*
 * Drives a POSIX serial line opened non-blocking, with a time budget for each call. Write and both
 * read methods turn their time-out into a deadline and wait in poll for whatever remains of it.
 * ReadSome is the single read step the read methods repeat, appending to one string.
 */
#include "platform/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace orvanta::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The result is clamped at zero, so a passed deadline never gives poll a negative time-out, which
// would wait without end.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

// 115200 8N1, raw: no echo, no line editing, no translation of CR or LF.
bool ConfigureLine(int fd) {
  termios line{};
  if (tcgetattr(fd, &line) != 0) return false;
  cfmakeraw(&line);
  line.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
  // CLOCAL ignores the modem's control lines and CREAD turns the receiver on; clearing CRTSCTS
  // above leaves no hardware flow control.
  line.c_cflag |= CS8 | CLOCAL | CREAD;
  // With VMIN and VTIME at zero, a read returns at once even with nothing to give, and waiting is
  // left to poll.
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  if (cfsetispeed(&line, B115200) != 0 || cfsetospeed(&line, B115200) != 0) return false;
  return tcsetattr(fd, TCSANOW, &line) == 0;
}

}  // namespace

SerialDevice::SerialDevice(const std::string& path) {
  if (path.empty()) return;
  // O_NOCTTY keeps the device from becoming the controlling terminal; O_NONBLOCK lets open and
  // each read or write return without blocking.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (!isatty(fd) || !ConfigureLine(fd)) {
    close(fd);
    return;
  }
  // Whatever the device said before this opening belongs to nobody now.
  tcflush(fd, TCIOFLUSH);
  fd_ = fd;
}

SerialDevice::~SerialDevice() {
  if (fd_ >= 0) close(fd_);
}

bool SerialDevice::Write(std::string_view bytes, int timeout_ms) {
  if (fd_ < 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return false;
    pollfd waiting{fd_, POLLOUT, 0};
    if (poll(&waiting, 1, left) < 0 && errno != EINTR) return false;
  }
  return true;
}

bool SerialDevice::ReadSome(std::string& into, int timeout_ms) {
  pollfd waiting{fd_, POLLIN, 0};
  const int ready = poll(&waiting, 1, timeout_ms);
  // An interrupted poll counts as success with nothing read, so callers try again while time is
  // left.
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  if ((waiting.revents & POLLIN) == 0) return false;  // hung up or in error
  char buffer[512];
  const ssize_t got = read(fd_, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  // A zero read, meaning the device closed, ends the reading; a read that would block does not.
  return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

std::string SerialDevice::ReadAvailable(int wait_ms) {
  std::string arrived;
  if (fd_ < 0) return arrived;
  const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  // ReadAvailable runs until wait_ms has passed, even after bytes have arrived, unless a read
  // fails.
  for (int left = wait_ms; left > 0; left = MillisecondsLeft(deadline)) {
    if (!ReadSome(arrived, left)) break;
  }
  return arrived;
}

std::string SerialDevice::ReadUntil(const std::vector<std::string>& stops, int timeout_ms) {
  std::string arrived;
  if (fd_ < 0) return arrived;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const auto stopped = [&] {
    return std::any_of(stops.begin(), stops.end(), [&](const std::string& stop) {
      return arrived.find(stop) != std::string::npos;
    });
  };
  // Stops are searched in the whole of what arrived, so a stop split across two reads is still
  // found; with no stops, the loop runs the full time-out.
  for (int left = timeout_ms; left > 0 && !stopped(); left = MillisecondsLeft(deadline)) {
    if (!ReadSome(arrived, left)) break;
  }
  return arrived;
}

}  // namespace orvanta::platform
