/*
 * Waits, on every system, until the captured output contains a text. It calls the platform's
 * ReadSome with the time left before the deadline.
 */
#include "app/support/child_program.h"

#include <chrono>

namespace orvanta::testing {

bool ChildProgram::WaitForOutput(const std::string& text, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (output_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    // Checked before reading, so a deadline already passed returns at once.
    if (left <= 0) return false;
    // ReadSome returns false at the end of the output, so no more text can arrive; the answer
    // rests on what was gathered.
    if (!ReadSome(static_cast<int>(left))) return output_.find(text) != std::string::npos;
  }
  return true;
}

}  // namespace orvanta::testing
