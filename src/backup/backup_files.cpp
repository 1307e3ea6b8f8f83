/*
 * Backs up and restores plain files and SQLite databases so that a target is never left
 * half-written. Plain files are written to a temporary file beside the target by ReplacingFile and
 * renamed over the target on Commit; CopyFileReplacing and RecordFileReplacement build on that.
 * Snapshots, restores, safety copies and PutDatabaseBack all copy databases page by page through
 * CopyDatabasePages, so connections that already hold the target open stay usable.
 * RestoreDatabaseFrom checks the copy, takes a dated safety copy, matches page sizes and then
 * copies pages in, and pruning happens only after the restore succeeds. Archives are found by a
 * lower-cased slug prefix and the sealed extension, and sorted by name so that the embedded time
 * stamp orders them.
 */
#include "backup/backup_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "base/file_path.h"
#include "base/text_file.h"
#include "base/text_util.h"

namespace orvanta::backup {

namespace fs = std::filesystem;

namespace {

struct SqliteCloser {
  // sqlite3_close accepts a null pointer, so an empty handle can be reset or destroyed without a
  // check.
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// The handle is stored even when opening fails, because sqlite3_open_v2 can still return a
// connection that must be closed. The message comes from that connection when there is one, and
// otherwise from the result code.
bool OpenDatabase(const std::string& path, int flags, SqliteHandle& handle, std::string& error) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  handle.reset(db);
  if (rc == SQLITE_OK) return true;
  error = "Could not open " + path + ": " +
          (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ".";
  return false;
}

// Combined with TickMilliseconds, this gives temporary database names that differ between threads
// working in one folder.
std::string ThreadIdText() {
  std::ostringstream text;
  text << std::this_thread::get_id();
  return text.str();
}

// Uses the monotonic clock, so the value only serves as a name component and never as a time of
// day.
long long TickMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Expects a name that is already lower-cased, so the extension test ignores the case of the file
// name.
bool IsSealedBackupName(const std::string& lower_name) {
  return lower_name.ends_with(kSealedBackupExtension);
}

// The files (not folders) of the folder whose lower-cased names pass
// `wanted`, sorted by name.
template <typename Wanted>
std::vector<fs::path> FilesSortedByName(const fs::path& folder, Wanted wanted) {
  std::vector<fs::path> files;
  std::error_code ec;
  // Any error ends the listing quietly. An unreadable folder yields whatever was read so far,
  // which may be nothing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    // is_directory returns false when the entry's kind can't be read, so such entries are offered
    // to `wanted`.
    if (it->is_directory(kind_ec)) continue;
    if (wanted(LowerAscii(Utf8FromPath(it->path().filename())))) files.push_back(it->path());
  }
  // Without regard to case, so that the time stamp orders one
  // application's archives whatever case a copy gave their names.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    // BackupFileName writes fixed-width, zero-padded digits, so comparing the names as text gives
    // the same order as comparing their times.
    return LowerAscii(Utf8FromPath(a.filename())) < LowerAscii(Utf8FromPath(b.filename()));
  });
  return files;
}

// Returns "" when the write time can't be read. The file_clock value is converted to system time
// before it is cut to whole seconds and formatted as local time.
std::string ModifiedAt(const fs::path& file) {
  std::error_code ec;
  const fs::file_time_type when = fs::last_write_time(file, ec);
  if (ec) return {};
  const auto system = std::chrono::file_clock::to_sys(when);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
  return FormatTimestamp(LocalTimeAt(static_cast<std::int64_t>(seconds)));
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  // A missing or unopenable file fails here. `in.bad()` below catches errors while reading.
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  // `bytes` is assigned only on success, so after a failure the caller's string keeps its old
  // value.
  bytes = std::move(buffer).str();
  return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error) {
  const fs::path target = PathFromUtf8(ExpandedPath(path));
  const fs::path folder = target.parent_path();
  std::error_code ec;
  // The folder is checked again after create_directories, whose own result is ignored. That also
  // covers another caller creating the same folder at the same moment.
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
      error = "Could not create directory: " + Utf8FromPath(folder);
      return false;
    }
  }
  const FileResult written = WriteBinaryFile(target, bytes);
  if (!written) error = written.error;
  return written.ok;
}

ReplacingFile::~ReplacingFile() {
  // Without a successful Commit, the stream is closed and the temporary file is deleted while the
  // target stays untouched. Commit sets open_ to false, so after it nothing is removed here.
  if (!open_) return;
  out_.close();
  std::error_code ec;
  fs::remove(PathFromUtf8(temp_path_), ec);
}

// Must succeed before Append, Rewrite or Commit do anything. It records the expanded target path
// and creates a fresh, truncated temporary file beside it.
bool ReplacingFile::Open(const std::string& path, std::string& error) {
  const fs::path target = PathFromUtf8(ExpandedPath(path));
  std::error_code ec;
  if (!target.parent_path().empty() && !fs::is_directory(target.parent_path(), ec)) {
    fs::create_directories(target.parent_path(), ec);
    if (!fs::is_directory(target.parent_path(), ec)) {
      error = "Could not create directory: " + Utf8FromPath(target.parent_path());
      return false;
    }
  }
  path_ = Utf8FromPath(target);
  const fs::path temp = TemporaryBeside(target);
  temp_path_ = Utf8FromPath(temp);
  // errno is cleared so that a value found after a failed open belongs to this open.
  errno = 0;
  out_.open(temp, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = "Could not save " + path_ + ": " + LastErrorText() + ".";
    return false;
  }
  open_ = true;
  return true;
}

bool ReplacingFile::Append(std::string_view bytes) {
  // Once a write has failed the stream stays failed, so every later Append returns false and
  // Commit refuses to rename.
  if (!open_ || !out_) return false;
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out_);
}

bool ReplacingFile::Rewrite(std::uint64_t offset, std::string_view bytes) {
  if (!open_ || !out_) return false;
  // Overwrites bytes already appended. The put position then returns to the end so the next Append
  // continues after the data.
  out_.seekp(static_cast<std::streamoff>(offset));
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out_.seekp(0, std::ios::end);
  return static_cast<bool>(out_);
}

bool ReplacingFile::Commit(std::string& error) {
  // Commit ends the object's work either way: open_ turns false before the rename, and on any
  // failure the temporary file is removed here.
  if (!open_) {
    error = "Could not save " + path_ + ".";
    return false;
  }
  errno = 0;
  // The data must have reached the file before the rename makes it the
  // target; a full disk shows up here at the latest.
  if (out_) out_.flush();
  if (out_) out_.close();
  // A failed flush or close leaves the stream failed. The reason is read right then, before later
  // calls can change it.
  std::string reason = out_ ? std::string() : LastErrorText();
  open_ = false;
  if (out_.is_open()) out_.close();
  std::error_code ec;
  if (reason.empty()) {
    // rename replaces an existing target, so the folder holds either the old file or the whole new
    // one.
    fs::rename(PathFromUtf8(temp_path_), PathFromUtf8(path_), ec);
    if (!ec) return true;
    reason = ec.message();
  }
  fs::remove(PathFromUtf8(temp_path_), ec);
  error = "Could not save " + path_ + ": " + reason + ".";
  return false;
}

bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& error) {
  std::ifstream in(PathFromUtf8(from), std::ios::binary);
  if (!in) {
    error = "Could not read " + from + ".";
    return false;
  }
  ReplacingFile out;
  if (!out.Open(to, error)) return false;
  // The copy reads 256 KiB blocks. The last short read still has its gcount bytes appended before
  // end of file ends the loop.
  std::string buffer(256 * 1024, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (!out.Append(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())))) break;
  }
  // End of file is the only success. A failed Append breaks the loop while `in` is still good, and
  // a read error fails without reaching eof; both end here, and the ReplacingFile destructor
  // removes the temporary file.
  if (!in.eof()) {
    error = "Could not copy " + from + " to " + to + ".";
    return false;
  }
  return out.Commit(error);
}

bool SnapshotDatabaseTo(const std::string& database_path, const std::string& copy_path,
                        std::string& error, const PageCopyStep& step) {
  std::error_code ec;
  if (!fs::is_regular_file(PathFromUtf8(database_path), ec)) {
    error = "The database file " + database_path + " does not exist.";
    return false;
  }
  // The result is ignored; a folder that can't be made shows up as an open failure in
  // CopyDatabasePages.
  fs::create_directories(PathFromUtf8(copy_path).parent_path(), ec);
  return CopyDatabasePages(database_path, copy_path, error, step);
}

bool SnapshotDatabase(const std::string& database_path, const std::string& temp_folder,
                      std::string& bytes, std::string& error) {
  // The thread id and millisecond tick keep concurrent snapshots into one temp folder in separate
  // files.
  const std::string copy_path =
      JoinPath(temp_folder,
               "snap_" + ThreadIdText() + "_" + std::to_string(TickMilliseconds()) + ".sqlite3");
  bool ok = SnapshotDatabaseTo(database_path, copy_path, error);
  if (ok && !ReadFileBytes(copy_path, bytes)) {
    error = "Could not read the database copy " + copy_path + ".";
    ok = false;
  }
  std::error_code ec;
  // The copy and any journal, log or shared-memory file SQLite left beside it are removed, whether
  // or not the snapshot succeeded.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    fs::remove(PathFromUtf8(copy_path + suffix), ec);
  return ok;
}

namespace {

constexpr std::string_view kSqliteHeader = "SQLite format 3";
// The SQLite file header is 100 bytes, so a shorter file cannot be a database.
constexpr std::size_t kSmallestDatabase = 100;
// A safety copy's name is the target's file name followed by kSafetyMark, the stamp and
// kSafetyEnd.
constexpr std::string_view kSafetyMark = ".pre_restore";
constexpr std::string_view kSafetyEnd = ".bak";

// Missing files are ignored, because the error code absorbs the failure.
void RemoveDatabaseFiles(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    fs::remove(PathFromUtf8(path + suffix), ec);
}

// Runs statements whose failure only costs time or space (a checkpoint).
void ExecQuietly(sqlite3* db, const char* sql) {
  // Errors are neither reported nor kept. With a null message pointer there is nothing to free.
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// One value of a one-row read, as text ("" on any failure).
std::string ReadValue(sqlite3* db, const char* sql) {
  std::string value;
  sqlite3_stmt* read = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &read, nullptr) == SQLITE_OK &&
      sqlite3_step(read) == SQLITE_ROW && sqlite3_column_text(read, 0) != nullptr)
    value = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
  // Also runs after a failed prepare, where `read` is still null and finalize does nothing.
  sqlite3_finalize(read);
  return value;
}

// The staged copy brought to the page size of an open book in write-ahead
// log mode, which takes pages only of its own size.
bool MatchPageSize(const std::string& copy_path, const std::string& target_path,
                   std::string& error) {
  SqliteHandle target;
  if (!OpenDatabase(target_path, SQLITE_OPEN_READONLY, target, error)) return false;
  sqlite3_busy_timeout(target.get(), 5000);
  const std::string mode = LowerAscii(ReadValue(target.get(), "PRAGMA journal_mode;"));
  const std::string size = ReadValue(target.get(), "PRAGMA page_size;");
  target.reset();
  // Only a target in write-ahead log mode needs a match. Any other mode, or an unreadable page
  // size, leaves the copy as it is.
  if (mode != "wal" || size.empty()) return true;
  SqliteHandle copy;
  if (!OpenDatabase(copy_path, SQLITE_OPEN_READWRITE, copy, error)) return false;
  if (ReadValue(copy.get(), "PRAGMA page_size;") == size) return true;
  // SQLite cannot change the page size while a database is in WAL mode, and the change takes
  // effect only on VACUUM, hence DELETE first. For example, with a 4096-byte target and a
  // 1024-byte copy, the copy is vacuumed to 4096-byte pages.
  const std::string sql = "PRAGMA journal_mode=DELETE; PRAGMA page_size=" + size + "; VACUUM;";
  char* message = nullptr;
  if (sqlite3_exec(copy.get(), sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = std::string("The backup copy could not be prepared: ") +
          (message != nullptr ? message : sqlite3_errmsg(copy.get())) + ".";
  sqlite3_free(message);
  return false;
}

// One safety copy of a database: target + ".pre_restore" + stamp + ".bak",
// where the stamp is "" (the one copy older versions kept) or
// "_yyyymmdd_hhnnss" with "_N" (N from 2) for a later copy of one second.
struct SafetyCopy {
  // Holds only "" or "_yyyymmdd_hhnnss"; any "_N" suffix is split off into `number`.
  std::string stamp;
  // 1 for a copy with no "_N", so the unnumbered copy of a second sorts before its "_2".
  long number = 1;
  fs::path path;
};

bool AllDigits(std::string_view text) {
  // Empty text is not all digits, so a bare "_" after the time stamp is rejected.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `stamp` is one a safety copy's name carries: "" or
// "_yyyymmdd_hhnnss", that with "_N" after it.
bool IsSafetyCopyStamp(std::string_view stamp) {
  if (stamp.empty()) return true;
  // The layout is "_" at 0, eight digits at 1–8, "_" at 9 and six digits at 10–15. Anything from
  // 16 on must be "_" followed by at least one digit.
  if (stamp.size() < 16 || stamp[0] != '_' || !AllDigits(stamp.substr(1, 8)) || stamp[9] != '_' ||
      !AllDigits(stamp.substr(10, 6)))
    return false;
  const std::string_view number = stamp.substr(16);
  return number.empty() || (number[0] == '_' && AllDigits(number.substr(1)));
}

// The safety copies of `target_path` in its folder, oldest first.
std::vector<SafetyCopy> SafetyCopiesOf(const std::string& target_path) {
  const fs::path target = PathFromUtf8(target_path);
  const std::string prefix = Utf8FromPath(target.filename()) + std::string(kSafetyMark);
  std::vector<SafetyCopy> found;
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = Utf8FromPath(it->path().filename());
    // Matching here is case-sensitive, unlike the archive names.
    if (name.size() < prefix.size() + kSafetyEnd.size() || !name.starts_with(prefix) ||
        !name.ends_with(kSafetyEnd))
      continue;
    SafetyCopy copy;
    copy.stamp = name.substr(prefix.size(), name.size() - prefix.size() - kSafetyEnd.size());
    // Files that only look alike belong to someone else and are never pruned.
    if (!IsSafetyCopyStamp(copy.stamp)) continue;
    // For a stamp "_yyyymmdd_hhnnss_3", the number becomes 3 and the stamp is cut back to its 16
    // characters.
    if (copy.stamp.size() > 17 && copy.stamp[16] == '_') {
      copy.number = std::strtol(copy.stamp.c_str() + 17, nullptr, 10);
      copy.stamp.resize(16);
    }
    copy.path = it->path();
    found.push_back(std::move(copy));
  }
  std::sort(found.begin(), found.end(), [](const SafetyCopy& a, const SafetyCopy& b) {
    // Fixed-width stamps sort by time as text, and "" sorts first as the oldest. Numbers compare
    // as integers, so "_10" comes after "_9".
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
  });
  return found;
}

// The name of a new safety copy, after every one there is.
std::string NewSafetyCopyPath(const std::string& target_path) {
  const LocalDateTime now = SystemLocalNow();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d_%02d%02d%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  // last stays 0 when no copy carries this second's stamp, which gives the unnumbered name. If an
  // unnumbered copy (number 1) exists, the new one gets "_2"; with "_2" present it gets "_3".
  long last = 0;
  for (const SafetyCopy& copy : SafetyCopiesOf(target_path))
    if (copy.stamp == stamp) last = std::max(last, copy.number);
  const std::string base = target_path + std::string(kSafetyMark) + stamp;
  return base + (last == 0 ? std::string() : "_" + std::to_string(last + 1)) +
         std::string(kSafetyEnd);
}

}  // namespace

bool CopyDatabasePages(const std::string& source_path, const std::string& target_path,
                       std::string& error, const PageCopyStep& step) {
  SqliteHandle source;
  SqliteHandle target;
  // The source opens read-only, while the target is created when missing.
  if (!OpenDatabase(source_path, SQLITE_OPEN_READONLY, source, error)) return false;
  if (!OpenDatabase(target_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, target, error))
    return false;
  // Each connection waits up to 5 seconds on locks held by other connections before a step fails
  // as busy.
  sqlite3_busy_timeout(source.get(), 5000);
  sqlite3_busy_timeout(target.get(), 5000);
  // The target synced as the store syncs the book: a log at its
  // checkpoint, a file at the commit that makes it whole.
  ExecQuietly(target.get(), "PRAGMA synchronous=NORMAL;");
  // One read transaction over the whole copy: the copy is of one moment,
  // and other connections writing meanwhile do not make it start again.
  if (sqlite3_exec(source.get(), "BEGIN; SELECT COUNT(*) FROM sqlite_master;", nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    error = std::string("The database could not be read: ") + sqlite3_errmsg(source.get()) + ".";
    return false;
  }
  // Read inside the transaction, so it matches what the backup will copy. An unreadable value
  // parses as 0.
  const std::uint64_t total = static_cast<std::uint64_t>(
      std::strtoull(ReadValue(source.get(), "PRAGMA page_count;").c_str(), nullptr, 10));
  // About 64 steps, so that progress shows and a stop comes soon.
  const int per_step = static_cast<int>(std::clamp<std::uint64_t>(total / 64, 16, 4096));
  // When init fails, the error is held by the target connection, which is why its message is used.
  sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
  if (backup == nullptr) {
    error = std::string("Could not start the database copy: ") + sqlite3_errmsg(target.get()) + ".";
    // The read transaction begun above is ended on every path out.
    ExecQuietly(source.get(), "COMMIT;");
    return false;
  }
  int rc = SQLITE_OK;
  bool stopped = false;
  while (true) {
    rc = sqlite3_backup_step(backup, per_step);
    // Both counts are those after this step and feed the progress report.
    const auto pages = static_cast<std::uint64_t>(sqlite3_backup_pagecount(backup));
    const auto left = static_cast<std::uint64_t>(sqlite3_backup_remaining(backup));
    if (rc == SQLITE_DONE) {
      if (step) step(pages, pages);
      break;
    }
    // Any other code, including busy after the timeout, ends the copy as a failure; rc keeps the
    // code for the message.
    if (rc != SQLITE_OK) break;
    // min keeps the unsigned subtraction from wrapping. For example, 1000 pages with 744 left
    // reports 256 of 1000.
    if (step && !step(pages - std::min(left, pages), pages)) {
      stopped = true;
      break;
    }
  }
  // Unfinished, the target's transaction is rolled back: it stays as it was.
  sqlite3_backup_finish(backup);
  ExecQuietly(source.get(), "COMMIT;");
  if (rc == SQLITE_DONE) {
    if (LowerAscii(ReadValue(target.get(), "PRAGMA journal_mode;")) == "wal") {
      // Fold the copied pages into the file and empty the log; when a reader
      // is in the way the log is folded later.
      sqlite3_busy_timeout(target.get(), 1000);
      // The shorter timeout limits the wait. If the checkpoint fails, the copy still counts as a
      // success.
      ExecQuietly(target.get(), "PRAGMA wal_checkpoint(TRUNCATE);");
    }
    return true;
  }
  error = stopped ? std::string("The database copy was stopped.")
                  : std::string("The database copy did not complete: ") + sqlite3_errstr(rc) + ".";
  return false;
}

bool CheckDatabaseCopy(const std::string& copy_path, std::string& error) {
  std::string front(kSmallestDatabase, '\0');
  {
    // A file that can't be opened reads zero bytes and fails as incomplete.
    std::ifstream in(PathFromUtf8(copy_path), std::ios::binary);
    in.read(front.data(), static_cast<std::streamsize>(front.size()));
    front.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (front.size() < kSmallestDatabase) {
    error = "Backup copy appears incomplete.";
    return false;
  }
  if (!front.starts_with(kSqliteHeader)) {
    error = "Backup copy could not be opened.";
    return false;
  }
  // Its header is no promise: the copy must read as a database too.
  SqliteHandle copy;
  std::string ignored;
  // Opening read-write without create makes a missing file fail instead of creating one. Counting
  // sqlite_master forces SQLite to read the schema, and the open's own message is replaced by the
  // fixed text.
  if (!OpenDatabase(copy_path, SQLITE_OPEN_READWRITE, copy, ignored) ||
      sqlite3_exec(copy.get(), "SELECT COUNT(*) FROM sqlite_master;", nullptr, nullptr, nullptr) !=
          SQLITE_OK) {
    error = "Backup copy could not be opened.";
    return false;
  }
  return true;
}

bool RestoreDatabase(const std::string& target_path, const std::string& temp_folder,
                     std::string_view bytes, std::string& error) {
  std::error_code ec;
  // The staged bytes become a file of their own, which is removed whatever the outcome.
  fs::create_directories(PathFromUtf8(temp_folder), ec);
  const std::string copy_path =
      JoinPath(temp_folder,
               "restore_" + ThreadIdText() + "_" + std::to_string(TickMilliseconds()) + ".sqlite3");
  if (!WriteFileReplacing(copy_path, bytes, error)) return false;
  std::string safety_copy;
  const bool restored = RestoreDatabaseFrom(target_path, copy_path, safety_copy, error);
  RemoveDatabaseFiles(copy_path);
  // Pruning runs only after success. The new safety copy is the newest, so it is among those kept.
  if (restored) PruneSafetyCopies(target_path, kSafetyCopiesKept);
  return restored;
}

bool RestoreDatabaseFrom(const std::string& target_path, const std::string& copy_path,
                         std::string& safety_copy, std::string& error,
                         const PageCopyStep& safety_step, const PageCopyStep& restore_step) {
  // Cleared first, so every failure returns with it empty.
  safety_copy.clear();
  if (!CheckDatabaseCopy(copy_path, error)) return false;
  std::error_code ec;
  if (!fs::exists(PathFromUtf8(target_path), ec))
    return CopyFileReplacing(copy_path, target_path, error);

  // The safety copy: the book as it is, page by page, into a file of its
  // own beside it, renamed to its dated name once whole.
  const std::string safety = NewSafetyCopyPath(target_path);
  const std::string safety_temp = Utf8FromPath(TemporaryBeside(PathFromUtf8(safety)));
  // The safety copy is built under a temporary name, so a dated name only ever holds a whole copy.
  if (!CopyDatabasePages(target_path, safety_temp, error, safety_step)) {
    RemoveDatabaseFiles(safety_temp);
    error = "The safety copy of the book could not be made: " + error;
    return false;
  }
  fs::rename(PathFromUtf8(safety_temp), PathFromUtf8(safety), ec);
  // After a successful rename only SQLite's side files of the temporary name remain. After a
  // failed rename the temporary file goes as well.
  RemoveDatabaseFiles(safety_temp);
  if (ec) {
    error = "The safety copy of the book could not be made: " + ec.message() + ".";
    return false;
  }

  // If matching or copying fails, the new safety copy is removed. The target keeps its pages
  // because an unfinished backup is rolled back.
  if (!MatchPageSize(copy_path, target_path, error) ||
      !CopyDatabasePages(copy_path, target_path, error, restore_step)) {
    RemoveDatabaseFiles(safety);
    return false;
  }
  safety_copy = safety;
  return true;
}

bool PutDatabaseBack(const std::string& target_path, const std::string& safety_copy,
                     std::string& error) {
  // Expects the safety_copy set by RestoreDatabaseFrom; an empty one means the target did not
  // exist before.
  if (safety_copy.empty()) {
    // The database was new: it goes again.
    std::error_code ec;
    fs::remove(PathFromUtf8(target_path), ec);
    if (!ec) return true;
    error = "Could not remove " + target_path + ": " + ec.message() + ".";
    return false;
  }
  // Copied back page by page, so open connections stay valid. The safety copy itself stays for
  // DiscardSafetyCopy or pruning.
  return CopyDatabasePages(safety_copy, target_path, error, {});
}

void DiscardSafetyCopy(const std::string& safety_copy) {
  // An empty name, from a restore into a new target, removes nothing.
  if (!safety_copy.empty()) RemoveDatabaseFiles(safety_copy);
}

std::vector<std::string> ListSafetyCopies(const std::string& target_path) {
  std::vector<std::string> names;
  for (const SafetyCopy& copy : SafetyCopiesOf(target_path))
    names.push_back(Utf8FromPath(copy.path));
  return names;
}

void PruneSafetyCopies(const std::string& target_path, int keep) {
  const std::vector<SafetyCopy> copies = SafetyCopiesOf(target_path);
  // A keep below 1 counts as 1, so at least one safety copy survives.
  const std::size_t kept = static_cast<std::size_t>(std::max(keep, 1));
  std::error_code ec;
  // With 7 copies and keep 5, i runs over 0 and 1, removing the two oldest. When keep is at least
  // the count, nothing goes.
  for (std::size_t i = 0; i + kept < copies.size(); ++i) fs::remove(copies[i].path, ec);
}

// The aside folder is created only when a Replace first needs it.
RecordFileReplacement::RecordFileReplacement(std::string aside_folder)
    : aside_folder_(std::move(aside_folder)) {}

RecordFileReplacement::~RecordFileReplacement() {
  std::error_code ec;
  // Aside copies are deleted whether or not PutBack ran, so PutBack must come before the object is
  // destroyed.
  for (const Replaced& file : replaced_)
    if (!file.aside.empty()) fs::remove(PathFromUtf8(file.aside), ec);
}

bool RecordFileReplacement::Replace(const std::string& staged_path, const std::string& target,
                                    std::string& error) {
  Replaced file{target, "", false};
  std::error_code ec;
  file.existed = fs::exists(PathFromUtf8(target), ec);
  if (file.existed) {
    fs::create_directories(PathFromUtf8(aside_folder_), ec);
    // The name is built from the index this entry will take in replaced_, then passed through
    // TemporaryBeside.
    file.aside = Utf8FromPath(TemporaryBeside(PathFromUtf8(aside_folder_) /
                                              ("aside_" + std::to_string(replaced_.size()))));
    // The aside copy is made before the target is touched, so if it fails nothing has changed.
    if (!CopyFileReplacing(target, file.aside, error)) return false;
  }
  if (!CopyFileReplacing(staged_path, target, error)) {
    // The target still stands because ReplacingFile never committed. The aside copy is dropped and
    // the entry is not recorded.
    if (!file.aside.empty()) fs::remove(PathFromUtf8(file.aside), ec);
    return false;
  }
  // Only completed replacements are recorded, so PutBack undoes only those.
  replaced_.push_back(std::move(file));
  return true;
}

bool RecordFileReplacement::PutBack(std::string& error) {
  bool all = true;
  // Newest first, so a target replaced twice ends up with its earliest aside copy, which is the
  // file as it was before the first Replace.
  for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) {
    std::string failed;
    std::error_code ec;
    const bool back = it->existed ? CopyFileReplacing(it->aside, it->target, failed)
                                  : (fs::remove(PathFromUtf8(it->target), ec), !ec);
    // Only the first failure's message is kept, and the loop still tries every other file.
    if (!back && all) {
      // An empty `failed` means the removal branch failed.
      error = failed.empty() ? "Could not remove " + it->target + "." : failed;
      all = false;
    }
  }
  return all;
}

std::string BackupFileName(std::string_view slug, const LocalDateTime& when) {
  char stamp[32];
  // Zero-padded, fixed-width fields make names sort by time, which FilesSortedByName relies on.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", when.year, when.month, when.day,
                when.hour, when.minute, when.second);
  return std::string(slug) + "_" + stamp + std::string(kSealedBackupExtension);
}

std::string ExpandedPath(std::string_view folder) {
  const std::string trimmed = Trim(folder);
  std::error_code ec;
  const fs::path absolute = fs::absolute(PathFromUtf8(trimmed), ec);
  // Empty text stays empty instead of becoming the current folder. lexically_normal removes "."
  // and ".." without touching the disk.
  if (ec || trimmed.empty()) return trimmed;
  return Utf8FromPath(absolute.lexically_normal());
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  return Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(name));
}

void PruneBackups(std::string_view folder, std::string_view slug, int keep) {
  const std::string trimmed = Trim(folder);
  std::error_code ec;
  // A keep below 2 does nothing, so this never leaves fewer than two archives.
  if (keep < 2 || trimmed.empty() || !fs::is_directory(PathFromUtf8(trimmed), ec)) return;
  // Lower-cased to compare against the lower-cased names that FilesSortedByName passes in.
  const std::string prefix = LowerAscii(slug) + "_";
  std::vector<fs::path> archives =
      FilesSortedByName(PathFromUtf8(trimmed), [&prefix](const std::string& lower_name) {
        return lower_name.starts_with(prefix) && IsSealedBackupName(lower_name);
      });
  const std::size_t kept = static_cast<std::size_t>(keep);
  // With 12 archives and keep 10, the two with the smallest names (the oldest stamps) are removed.
  for (std::size_t i = 0; i + kept < archives.size(); ++i) fs::remove(archives[i], ec);
}

std::vector<StoredBackup> ListBackupFiles(std::string_view folder, std::string_view slug) {
  std::vector<StoredBackup> listed;
  const std::string trimmed = Trim(folder);
  std::error_code ec;
  if (trimmed.empty() || !fs::is_directory(PathFromUtf8(trimmed), ec)) return listed;
  const std::string prefix = LowerAscii(slug) + "_";
  const std::vector<fs::path> archives =
      FilesSortedByName(PathFromUtf8(trimmed), IsSealedBackupName);
  // Walks the name-sorted list backwards, so the newest stamp comes first.
  for (auto it = archives.rbegin(); it != archives.rend(); ++it) {
    StoredBackup item;
    item.file_name = Utf8FromPath(it->filename());
    // Built from the trimmed folder text the caller gave, not from the iterator's path.
    item.full_path = JoinPath(trimmed, item.file_name);
    item.matches_app = LowerAscii(item.file_name).starts_with(prefix);
    item.modified_at = ModifiedAt(*it);
    const std::uintmax_t size = fs::file_size(*it, ec);
    // A size that can't be read is reported as 0 instead of dropping the entry.
    item.size_bytes = ec ? 0 : size;
    listed.push_back(std::move(item));
  }
  return listed;
}

}  // namespace orvanta::backup
