// Sealed backups as files, streamed end to end: writing packs, seals and
// writes the archive piece by piece, and opening reads, checks and unpacks
// it piece by piece, so memory stays a few megabytes whatever the size of
// the book (the keystream is computed ahead on worker threads meanwhile).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "backup/backup_archive.h"
#include "backup/sealed_backup.h"
#include "base/progress.h"

namespace orvanta::backup {

// The bytes of a file, read in pieces.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  bool IsOpen() const { return opened_; }
  std::uint64_t Size() const { return size_; }
  std::size_t Read(char* buffer, std::size_t size) override;
  bool Failed() const override { return failed_; }

 private:
  std::ifstream in_;
  bool opened_ = false;
  bool failed_ = false;
  std::uint64_t size_ = 0;
};

// The archive sealed under `passphrase` (fresh salt and IV) and written to
// `path` through a temporary file, so `path` holds the old file or the whole
// new one; `progress` hears how much of the archive's text is sealed (of at
// most TextSizeBound). False, with `error` set, when it cannot be written.
bool WriteSealedBackupFile(const BackupArchive& archive, std::string_view passphrase,
                           const std::string& path, std::string& error,
                           const ProgressReport& progress = {});

// The bytes of `inner` as they are read, counted for `progress` against
// `size`.
class CountedSource : public ByteSource {
 public:
  CountedSource(ByteSource& inner, std::uint64_t size, ProgressReport progress)
      : inner_(inner), size_(size), progress_(std::move(progress)) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  bool Failed() const override { return inner_.Failed(); }

 private:
  ByteSource& inner_;
  std::uint64_t size_;
  std::uint64_t read_ = 0;
  ProgressReport progress_;
};

enum class UnpackOutcome {
  kUnpacked,
  kSealRefused,        // not a sealed backup, damaged, or the wrong passphrase
  kArchiveUnreadable,  // sealed correctly, but not an archive
  kStagingFailed,      // a staging file could not be written
};

// Opens the sealed text read from `sealed` (about `size` bytes) and unpacks
// its archive into `staging_folder`. Whatever was unpacked counts only when
// the MAC matches: a wrong passphrase or a changed file is answered as
// such (after the damaged-text checks), even when the text also fails to
// read as an archive. `error` holds the user-facing message of a failure.
UnpackOutcome UnpackSealedBackup(ByteSource& sealed, std::uint64_t size,
                                 std::string_view passphrase, const std::string& staging_folder,
                                 UnpackedArchive& out, std::string& error);

}  // namespace orvanta::backup
