/*
 * Replaces a file by flushing it to disk and renaming it over the target, retrying with growing
 * pauses while the target is held, and installs this as the program's file replacer.
 */
#include "platform/file_replace.h"

#include <algorithm>
#include <thread>

#include "base/text_file.h"

namespace orvanta::platform {

namespace {

constexpr std::chrono::milliseconds kFirstPause{25};
constexpr std::chrono::milliseconds kLongestPause{800};

std::error_code ReplaceWithDefaults(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
  return ReplaceFileDurably(from, to);
}

}  // namespace

std::error_code ReplaceFileDurably(const std::filesystem::path& from,
                                   const std::filesystem::path& to, const ReplaceRetry& retry) {
  if (const std::error_code flushed = FlushFileToDisk(from)) return flushed;
  const auto give_up_at = std::chrono::steady_clock::now() + retry.retry_for;
  std::chrono::milliseconds pause = kFirstPause;
  for (int attempt = 1;; ++attempt) {
    bool held = false;
    const std::error_code ec = RenameOver(from, to, held);
    // A success, or a failure not caused by a held target, returns at once; only a held target is
    // retried.
    if (!ec || !held) return ec;
    if (retry.after_held_attempt) retry.after_held_attempt(attempt);
    const auto now = std::chrono::steady_clock::now();
    if (now >= give_up_at) return ec;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, give_up_at - now));
    // Pauses double from 25 ms to at most 800 ms, each cut to the time left: 25, 50, 100, 200,
    // 400, 800, 800.
    pause = std::min(pause * 2, kLongestPause);
  }
}

void UseDurableFileReplace() {
  SetFileReplacer(&ReplaceWithDefaults);
}

}  // namespace orvanta::platform
