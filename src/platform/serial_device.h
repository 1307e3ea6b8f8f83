// A serial device (a GSM modem on /dev/ttyUSB0 and the like) opened at
// 115200 baud, 8 data bits, no parity, one stop bit, raw, for the AT
// dialogues of the modem paths. Bytes go out and come back exactly as given;
// nothing passes through a shell. Built where the system drives serial
// devices directly (POSIX); Windows reaches its ports through scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::platform {

class SerialDevice {
 public:
  // Opens `path`; Ready() is false when it cannot be opened or is not a
  // terminal device.
  explicit SerialDevice(const std::string& path);
  ~SerialDevice();
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  bool Ready() const { return fd_ >= 0; }

  // Writes every byte of `bytes`, waiting up to `timeout_ms` in all; false when
  // the device is not ready, fails, or stalls past the time-out.
  bool Write(std::string_view bytes, int timeout_ms);

  // Waits `wait_ms` and answers everything the device sent meanwhile.
  std::string ReadAvailable(int wait_ms);

  // Reads until what arrived holds one of `stops` or `timeout_ms` passes, and
  // answers what arrived either way.
  std::string ReadUntil(const std::vector<std::string>& stops, int timeout_ms);

 private:
  // Appends what arrives within `timeout_ms` to `into`; false on a failure.
  bool ReadSome(std::string& into, int timeout_ms);

  int fd_ = -1;
};

}  // namespace orvanta::platform
