// The program log (data/orvanta.log): what happened to the program that the
// user did not see in full: start, stop, a refused start, and every request
// that failed with status 500, with the technical detail its answer leaves
// out.
//
// One line per event: a local time stamp "yyyy-mm-dd hh:nn:ss", a space and
// the event; line breaks and other control characters in the event become
// spaces, so one event can never pose as two. When a line would take the file
// past its cap, the file first becomes "<name>.1" (replacing an older one)
// and a new file begins: at most twice the cap stays on disk.
//
// Thread-safe: Write() may be called from any thread; `mutex_` guards the
// file. Writing never fails the caller: a log that cannot be written (a
// read-only folder, a full disk) loses the line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "base/clock.h"

namespace orvanta {

class ProgramLog {
 public:
  static constexpr uintmax_t kDefaultCapBytes = 1u << 20;

  explicit ProgramLog(std::filesystem::path path, uintmax_t cap_bytes = kDefaultCapBytes,
                      ClockSource clock = SystemLocalNow);
  ProgramLog(const ProgramLog&) = delete;
  ProgramLog& operator=(const ProgramLog&) = delete;

  void Write(std::string_view event) noexcept;

  const std::filesystem::path& path() const { return path_; }
  // The rotated predecessor, "<name>.1".
  std::filesystem::path previous_path() const;

 private:
  const std::filesystem::path path_;
  const uintmax_t cap_bytes_;
  const ClockSource clock_;
  std::mutex mutex_;
};

}  // namespace orvanta
