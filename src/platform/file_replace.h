// Replacing a file whole by renaming a finished one over it, so that it
// survives a power cut and a moment when another program holds the file.
//
// The finished file is flushed to the disk first; the rename replaces the
// target in one step (MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH on Windows, rename(2) and the folder flushed
// elsewhere). On Windows a virus scanner, the search indexer or a sync client
// often holds a file for a moment, and the rename then fails with "in use"
// or "access denied": it is tried again with growing pauses for a few
// seconds before the failure counts. Either way the target is the old file
// or the new one, never a part.
//
// Safe on any thread; blocks for up to the retry time.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>

namespace orvanta::platform {

inline constexpr std::chrono::milliseconds kReplaceRetryTime{5000};

struct ReplaceRetry {
  std::chrono::milliseconds retry_for = kReplaceRetryTime;
  // Runs after every attempt that failed because the file was held, with the
  // attempt's number (from 1), before the pause.
  std::function<void(int attempt)> after_held_attempt;
};

// Flushes `from`, then renames it over `to` (replacing a file there).
// Empty on success; on failure `from` stays where it was and `to` is
// unchanged, and the code says why.
std::error_code ReplaceFileDurably(const std::filesystem::path& from,
                                   const std::filesystem::path& to, const ReplaceRetry& retry = {});

// Makes ReplaceFileDurably the replacement every whole-file writer of the
// program uses (base/text_file.h). Called once at process start.
void UseDurableFileReplace();

// --- The pieces, one implementation per system. ---

// Writes what the system still holds of the file's data to the disk.
std::error_code FlushFileToDisk(const std::filesystem::path& file);

// One attempt at the rename. `held` tells whether the failure is one that
// passes when another program lets go of the file.
std::error_code RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                           bool& held);

}  // namespace orvanta::platform
