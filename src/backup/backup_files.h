// The file work of backups, shared by making them and restoring them: whole
// files read and replaced, a consistent copy of a live database, the names of
// sealed archives, and the archives a folder holds (listed and pruned).
//
// Paths are UTF-8 text. Every function is safe on any thread; two callers
// working on the same folder at once may each see the other's files.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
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

// Told after each step of a page copy how many of the database's pages are
// copied so far; false stops the copy there, and its target stays as it was.
using PageCopyStep = std::function<bool(std::uint64_t copied, std::uint64_t total)>;

// Every page of the SQLite database at `source_path` copied into the one at
// `target_path` (made when missing) with SQLite's online backup, in steps,
// under one read transaction of the source: a copy of one moment while other
// connections (the accounting store's) keep reading and writing either
// file. Connections that hold the target open stay valid and see the new
// content from their next statement. A target in write-ahead log mode takes
// only pages of its own size, and has its log folded into the file after
// the copy where no reader is in the way. False, with `error` set, when the
// copy cannot be made; the target then stays as it was.
bool CopyDatabasePages(const std::string& source_path, const std::string& target_path,
                       std::string& error, const PageCopyStep& step = {});

// `SnapshotDatabaseTo`: a consistent copy of the SQLite database at
// `database_path` written to `copy_path` (a path no file holds), made by
// CopyDatabasePages while other connections keep the database open and
// writing. False, with `error` set, when the file is missing or the copy
// cannot be taken; the raw bytes of a live database may be torn, so they
// are never a stand-in.
bool SnapshotDatabaseTo(const std::string& database_path, const std::string& copy_path,
                        std::string& error, const PageCopyStep& step = {});

// `SnapshotDatabase`: SnapshotDatabaseTo through a file in `temp_folder`,
// removed again in every case, and read back into `bytes`.
bool SnapshotDatabase(const std::string& database_path, const std::string& temp_folder,
                      std::string& bytes, std::string& error);

// Whether the file at `copy_path` is a database: "Backup copy appears
// incomplete." under 100 bytes, "Backup copy could not be opened." without
// SQLite's header or when it does not read as a database.
bool CheckDatabaseCopy(const std::string& copy_path, std::string& error);

// How many safety copies of a database restores keep beside it.
inline constexpr int kSafetyCopiesKept = 5;

// `RestoreDatabaseFrom`: the database copy at `copy_path` brought into the
// database at `target_path`. When the target exists, a safety copy of it is
// first taken page by page beside it, dated (target +
// ".pre_restore_yyyymmdd_hhnnss.bak", numbered within one second) and named
// in `safety_copy`; then every page of the copy replaces the target's, in
// one transaction on a connection of its own that waits up to 5 s for
// other writers. The file itself stays, so connections that hold it open
// (the accounting store's) stay valid and read the restored book from their
// next statement on. The copy may be rewritten to the target's page size.
// A missing target is written whole (and `safety_copy` stays empty). On
// failure, with `error` set, the target and the other safety copies are as
// they were and no new safety copy is left. Pruning the safety copies is
// the caller's, once the whole restore has succeeded.
bool RestoreDatabaseFrom(const std::string& target_path, const std::string& copy_path,
                         std::string& safety_copy, std::string& error,
                         const PageCopyStep& safety_step = {},
                         const PageCopyStep& restore_step = {});

// `RestoreDatabase`: RestoreDatabaseFrom the `bytes` (a whole SQLite file),
// passed through a file in `temp_folder` that is removed again; the safety
// copies are pruned to kSafetyCopiesKept on success.
bool RestoreDatabase(const std::string& target_path, const std::string& temp_folder,
                     std::string_view bytes, std::string& error);

// Undoes RestoreDatabaseFrom: the safety copy's pages copied back into the
// target (or, when there was none, the target removed).
bool PutDatabaseBack(const std::string& target_path, const std::string& safety_copy,
                     std::string& error);
// Removes a safety copy that is not wanted (the restore did not happen).
void DiscardSafetyCopy(const std::string& safety_copy);
// The safety copies beside `target_path`, oldest first.
std::vector<std::string> ListSafetyCopies(const std::string& target_path);
// Deletes the oldest safety copies until `keep` (at least 1) remain.
void PruneSafetyCopies(const std::string& target_path, int keep);

// Record files replaced as one: each Replace copies the target's current
// file aside and puts the new one in place through a temporary file renamed
// over it; PutBack brings back every file replaced so far (newest first),
// removing those that were new. The aside copies live in `aside_folder`
// and are removed with the object.
class RecordFileReplacement {
 public:
  explicit RecordFileReplacement(std::string aside_folder);
  RecordFileReplacement(const RecordFileReplacement&) = delete;
  RecordFileReplacement& operator=(const RecordFileReplacement&) = delete;
  ~RecordFileReplacement();

  // False, with `error` set, when the file could not be replaced; the
  // target then stays as it was.
  bool Replace(const std::string& staged_path, const std::string& target, std::string& error);
  // False, with `error` naming the first failure, when a file could not be
  // brought back; every other one is still brought back.
  bool PutBack(std::string& error);
  std::size_t Count() const { return replaced_.size(); }

 private:
  struct Replaced {
    std::string target;
    std::string aside;  // "" when the target did not exist
    bool existed;
  };
  std::string aside_folder_;
  std::vector<Replaced> replaced_;
};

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
