/*
 * Appends single-line, time-stamped events to a file with a size cap. The file is rotated to
 * "<name>.1" before a line would take it past the cap.
 */
#include "base/program_log.h"

#include <fstream>
#include <system_error>

namespace orvanta {

namespace fs = std::filesystem;

ProgramLog::ProgramLog(fs::path path, uintmax_t cap_bytes, ClockSource clock)
    : path_(std::move(path)), cap_bytes_(cap_bytes), clock_(std::move(clock)) {}

fs::path ProgramLog::previous_path() const {
  fs::path previous = path_;
  previous += ".1";
  return previous;
}

void ProgramLog::Write(std::string_view event) noexcept {
  try {
    std::string line = FormatTimestamp(clock_()) + " ";
    line.reserve(line.size() + event.size() + 1);
    // The line is built before the lock is taken, so the mutex covers only the file work.
    for (const char c : event) line += static_cast<unsigned char>(c) < 32 || c == '\x7f' ? ' ' : c;
    line += '\n';

    const std::lock_guard<std::mutex> lock(mutex_);
    std::error_code ec;
    if (!path_.parent_path().empty()) fs::create_directories(path_.parent_path(), ec);
    // A missing file sets ec, so nothing is rotated and the append below creates the file.
    const uintmax_t size = fs::file_size(path_, ec);
    // Only a non-empty file is rotated, so a line longer than the cap is still written, to a fresh
    // file.
    if (!ec && size > 0 && size + line.size() > cap_bytes_) fs::rename(path_, previous_path(), ec);
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  } catch (...) {
    // The log is a help for later, never a reason for the caller to fail.
  }
}

}  // namespace orvanta
