// The file work of backups, shared by making them and restoring them: whole
// files read and replaced, a consistent copy of a live database, the names of
// sealed archives, and the archives a folder holds (listed and pruned).
//
// Paths are UTF-8 text. Every function is safe on any thread; two callers
// working on the same folder at once may each see the other's files.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace orvanta::backup {

inline constexpr std::string_view kSealedBackupExtension = ".tvnbkp";

// `ReadFileBytes`: false when the file does not exist or cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes);

// `WriteFileReplacing`: writes the bytes beside `path` and renames them over
// it, so the folder holds the old file or the new one, never a part; missing
// folders are made. On failure `error` says why and any earlier file at
// `path` stands.
bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error);

// A file written through a temporary one beside it and renamed over `path`
// by Commit, so the folder holds the old file or the whole new one; missing
// folders are made. Without Commit the temporary file is removed.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  bool Open(const std::string& path, std::string& error);
  bool Append(std::string_view bytes);
  // Writes `bytes` again at `offset`, over what Append wrote there.
  bool Rewrite(std::uint64_t offset, std::string_view bytes);
  bool Commit(std::string& error);

 private:
  std::string path_;
  std::string temp_path_;
  std::ofstream out_;
  bool open_ = false;
};

// The file at `from` copied to `to` through ReplacingFile.
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& error);

// `SnapshotDatabaseTo`: a consistent copy of the SQLite database at
// `database_path` written to `copy_path` (a path no file holds), taken with
// SQLite's online backup while other connections (the accounting store's)
// keep the database open and writing. False, with `error` set, when the file
// is missing or the copy cannot be taken; the raw bytes of a live database
// may be torn, so they are never a stand-in.
bool SnapshotDatabaseTo(const std::string& database_path, const std::string& copy_path,
                        std::string& error);

// `SnapshotDatabase`: a consistent copy of the SQLite database at
// `database_path`, taken with SQLite's online backup while other connections
// (the accounting store's) keep it open. The copy passes through a file in
// `temp_folder`, removed again in every case. False, with `error` set, when
// the file is missing or the copy cannot be taken: the raw bytes of a live
// database may be torn, so they are never a stand-in.
bool SnapshotDatabase(const std::string& database_path, const std::string& temp_folder,
                      std::string& bytes, std::string& error);

// `RestoreDatabase`: brings the database `bytes` (a whole SQLite file) into
// the database at `target_path`. When the target exists, its current content
// is first saved beside it as a dated safety copy (see ListSafetyCopies; a
// failed safety copy does not stop the restore, the copy of a restore that
// fails is removed again, and after one that succeeds the newest
// kSafetyCopiesKept stay), and then every table the copy holds is emptied
// and refilled from it inside one transaction, on a connection of its own
// that waits up to 5 s for other writers; the file itself stays, so
// connections that hold it open (the accounting store's) stay valid and read
// the restored rows from their next statement on. Tables only the target
// has keep their rows. When that table copy cannot be made, nothing of the
// target changes and `error` says why: the file's bytes are never written
// over a database that may be open. A missing target is written whole.
// The copy passes through a file in `temp_folder`, removed again in every
// case.
bool RestoreDatabase(const std::string& target_path, const std::string& temp_folder,
                     std::string_view bytes, std::string& error);
// RestoreDatabase from the copy in the file at `copy_path`, which stays.
bool RestoreDatabaseFrom(const std::string& target_path, const std::string& copy_path,
                         std::string& error);

inline constexpr std::size_t kSafetyCopiesKept = 5;

// The safety copies that restores left beside the book at `target_path`,
// oldest first (target + ".pre_restore_yyyymmdd_hhnnss.bak", with "_nnn"
// after the time when one second saw more than one; a copy named target +
// ".pre_restore.bak" by earlier versions counts as the oldest).
std::vector<std::string> ListSafetyCopies(const std::string& target_path);

// slug + "_" + "yyyymmdd_hhnnss" + ".tvnbkp".
std::string BackupFileName(std::string_view slug, const LocalDateTime& when);

// The path made absolute and normal (for comparing two folders); the
// trimmed text itself when it cannot be.
std::string ExpandedPath(std::string_view folder);

// `folder` and `name` joined with one separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// `PruneBackups`: when `keep` is at least 2 and the trimmed folder exists,
// deletes the oldest of this application's archives (slug + "_*.tvnbkp",
// oldest first by name) until `keep` remain. Other files are never touched.
void PruneBackups(std::string_view folder, std::string_view slug, int keep);

struct StoredBackup {
  std::string file_name;
  std::string full_path;
  bool matches_app = false;  // the lower-cased name begins with slug + "_"
  std::string modified_at;   // "yyyy-mm-dd hh:nn:ss", or "" when unavailable
  std::uintmax_t size_bytes = 0;
};

// Every "*.tvnbkp" file of the trimmed folder (all applications), newest
// name first; empty when the folder does not exist.
std::vector<StoredBackup> ListBackupFiles(std::string_view folder, std::string_view slug);

}  // namespace orvanta::backup
