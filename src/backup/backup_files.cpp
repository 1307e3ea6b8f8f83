#include "backup/backup_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "base/file_path.h"
#include "base/text_file.h"
#include "base/text_util.h"

namespace orvanta::backup {

namespace fs = std::filesystem;

namespace {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

bool OpenDatabase(const std::string& path, int flags, SqliteHandle& handle, std::string& error) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  handle.reset(db);
  if (rc == SQLITE_OK) return true;
  error = "Could not open " + path + ": " +
          (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ".";
  return false;
}

// Copies the source's "main" database into the file at `copy_path` in one
// step over all pages.
bool CopyWithOnlineBackup(const std::string& source_path, const std::string& copy_path,
                          std::string& error) {
  SqliteHandle source;
  SqliteHandle copy;
  if (!OpenDatabase(source_path, SQLITE_OPEN_READONLY, source, error)) return false;
  if (!OpenDatabase(copy_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, copy, error))
    return false;
  sqlite3_busy_timeout(source.get(), 4000);
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
  if (backup == nullptr) {
    error = std::string("Could not start the database copy: ") + sqlite3_errmsg(copy.get()) + ".";
    return false;
  }
  const int step = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (step == SQLITE_DONE) return true;
  error = std::string("The database copy did not complete: ") + sqlite3_errstr(step) + ".";
  return false;
}

std::string ThreadIdText() {
  std::ostringstream text;
  text << std::this_thread::get_id();
  return text.str();
}

long long TickMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsSealedBackupName(const std::string& lower_name) {
  return lower_name.ends_with(kSealedBackupExtension);
}

// The files (not folders) of the folder whose lower-cased names pass
// `wanted`, sorted by name.
template <typename Wanted>
std::vector<fs::path> FilesSortedByName(const fs::path& folder, Wanted wanted) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) continue;
    if (wanted(LowerAscii(Utf8FromPath(it->path().filename())))) files.push_back(it->path());
  }
  // Without regard to case, so that the time stamp orders one
  // application's archives whatever case a copy gave their names.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return LowerAscii(Utf8FromPath(a.filename())) < LowerAscii(Utf8FromPath(b.filename()));
  });
  return files;
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `lower_name` is a safety copy of the book whose lower-cased name
// followed by ".pre_restore" is `front`: front + ".bak" (the one copy of
// earlier versions, oldest by name), front + "_yyyymmdd_hhnnss.bak", or the
// same with "_nnn" when one second saw more than one restore.
bool IsSafetyCopyName(std::string_view lower_name, std::string_view front) {
  if (!lower_name.starts_with(front) || !lower_name.ends_with(".bak")) return false;
  const std::string_view stamp =
      lower_name.substr(front.size(), lower_name.size() - front.size() - 4);
  if (stamp.empty()) return true;
  const bool dated = stamp.size() >= 16 && stamp[0] == '_' && AllDigits(stamp.substr(1, 8)) &&
                     stamp[9] == '_' && AllDigits(stamp.substr(10, 6));
  if (!dated) return false;
  const std::string_view rest = stamp.substr(16);
  return rest.empty() || (rest.size() == 4 && rest[0] == '_' && AllDigits(rest.substr(1)));
}

// The name of a new safety copy of the book at `target_path` taken at
// `when`, one that no file holds yet; empty when a thousand restores in
// one second have taken every name.
fs::path FreeSafetyCopyPath(const std::string& target_path, const LocalDateTime& when) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d_%02d%02d%02d", when.year, when.month, when.day,
                when.hour, when.minute, when.second);
  const std::string front = target_path + ".pre_restore" + stamp;
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    char more[8] = "";
    if (n > 1) std::snprintf(more, sizeof more, "_%03d", n);
    const fs::path candidate = PathFromUtf8(front + more + ".bak");
    if (!fs::exists(candidate, ec) && !ec) return candidate;
  }
  return {};
}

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
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  bytes = std::move(buffer).str();
  return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error) {
  const fs::path target = PathFromUtf8(ExpandedPath(path));
  const fs::path folder = target.parent_path();
  std::error_code ec;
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
  if (!open_) return;
  out_.close();
  std::error_code ec;
  fs::remove(PathFromUtf8(temp_path_), ec);
}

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
  if (!open_ || !out_) return false;
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out_);
}

bool ReplacingFile::Rewrite(std::uint64_t offset, std::string_view bytes) {
  if (!open_ || !out_) return false;
  out_.seekp(static_cast<std::streamoff>(offset));
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out_.seekp(0, std::ios::end);
  return static_cast<bool>(out_);
}

bool ReplacingFile::Commit(std::string& error) {
  if (!open_) {
    error = "Could not save " + path_ + ".";
    return false;
  }
  errno = 0;
  // The data must have reached the file before the rename makes it the
  // target; a full disk shows up here at the latest.
  if (out_) out_.flush();
  if (out_) out_.close();
  std::string reason = out_ ? std::string() : LastErrorText();
  open_ = false;
  if (out_.is_open()) out_.close();
  std::error_code ec;
  if (reason.empty()) {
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
  std::string buffer(256 * 1024, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (!out.Append(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())))) break;
  }
  if (!in.eof()) {
    error = "Could not copy " + from + " to " + to + ".";
    return false;
  }
  return out.Commit(error);
}

bool SnapshotDatabaseTo(const std::string& database_path, const std::string& copy_path,
                        std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(PathFromUtf8(database_path), ec)) {
    error = "The database file " + database_path + " does not exist.";
    return false;
  }
  fs::create_directories(PathFromUtf8(copy_path).parent_path(), ec);
  return CopyWithOnlineBackup(database_path, copy_path, error);
}

bool SnapshotDatabase(const std::string& database_path, const std::string& temp_folder,
                      std::string& bytes, std::string& error) {
  const std::string copy_path =
      JoinPath(temp_folder,
               "snap_" + ThreadIdText() + "_" + std::to_string(TickMilliseconds()) + ".sqlite3");
  bool ok = SnapshotDatabaseTo(database_path, copy_path, error);
  if (ok && !ReadFileBytes(copy_path, bytes)) {
    error = "Could not read the database copy " + copy_path + ".";
    ok = false;
  }
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    fs::remove(PathFromUtf8(copy_path + suffix), ec);
  return ok;
}

namespace {

constexpr std::string_view kSqliteHeader = "SQLite format 3";
constexpr std::size_t kSmallestDatabase = 100;

// "name" as an SQL identifier: between double quotes, each inner one doubled.
std::string QuotedIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string SqliteMessage(sqlite3* db) {
  return db != nullptr ? sqlite3_errmsg(db) : "out of memory";
}

void RemoveDatabaseFiles(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    fs::remove(PathFromUtf8(path + suffix), ec);
}

// Empties every table of the target that the copy at `copy_path` holds and
// fills it from the copy, all in one transaction; nothing changes when any
// step fails.
bool CopyTablesInto(const std::string& target_path, const std::string& copy_path,
                    std::string& error) {
  SqliteHandle target;
  if (!OpenDatabase(target_path, SQLITE_OPEN_READWRITE, target, error)) return false;
  sqlite3* db = target.get();
  sqlite3_busy_timeout(db, 5000);

  // The copy's path is bound, never spliced into the statement.
  sqlite3_stmt* attach = nullptr;
  int rc = sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS bkp_src;", -1, &attach, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(attach, 1, copy_path.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(attach);
  }
  sqlite3_finalize(attach);
  if (rc != SQLITE_DONE) {
    error = "The backup copy could not be attached: " + SqliteMessage(db) + ".";
    return false;
  }

  std::vector<std::string> tables;
  bool has_sequence = false;
  sqlite3_stmt* list = nullptr;
  rc = sqlite3_prepare_v2(db, "SELECT name FROM bkp_src.sqlite_master WHERE type='table';", -1,
                          &list, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(list)) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(list, 0);
      const std::string name = text != nullptr ? reinterpret_cast<const char*>(text) : "";
      const std::string lower = LowerAscii(name);
      if (lower == "sqlite_sequence") {
        has_sequence = true;
      } else if (!lower.starts_with("sqlite_")) {
        tables.push_back(name);
      }
    }
  }
  sqlite3_finalize(list);
  if (rc != SQLITE_DONE) {
    error = "The backup copy could not be read: " + SqliteMessage(db) + ".";
    sqlite3_exec(db, "DETACH DATABASE bkp_src;", nullptr, nullptr, nullptr);
    return false;
  }

  std::string script = "PRAGMA foreign_keys=OFF; BEGIN IMMEDIATE;";
  for (const std::string& table : tables) {
    const std::string q = QuotedIdentifier(table);
    script +=
        " DELETE FROM main." + q + "; INSERT INTO main." + q + " SELECT * FROM bkp_src." + q + ";";
  }
  if (has_sequence)
    script +=
        " DELETE FROM main.sqlite_sequence;"
        " INSERT INTO main.sqlite_sequence SELECT * FROM bkp_src.sqlite_sequence;";
  script += " COMMIT; PRAGMA foreign_keys=ON;";
  char* message = nullptr;
  if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = std::string("The records could not be copied into the book: ") +
            (message != nullptr ? message : SqliteMessage(db)) + ".";
    sqlite3_free(message);
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys=ON; DETACH DATABASE bkp_src;", nullptr, nullptr, nullptr);
    return false;
  }
  sqlite3_exec(db, "DETACH DATABASE bkp_src;", nullptr, nullptr, nullptr);
  return true;
}

}  // namespace

bool RestoreDatabase(const std::string& target_path, const std::string& temp_folder,
                     std::string_view bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(PathFromUtf8(temp_folder), ec);
  const std::string copy_path =
      JoinPath(temp_folder,
               "restore_" + ThreadIdText() + "_" + std::to_string(TickMilliseconds()) + ".sqlite3");
  if (!WriteFileReplacing(copy_path, bytes, error)) return false;
  const bool restored = RestoreDatabaseFrom(target_path, copy_path, error);
  RemoveDatabaseFiles(copy_path);
  return restored;
}

bool RestoreDatabaseFrom(const std::string& target_path, const std::string& copy_path,
                         std::string& error) {
  std::string front(kSmallestDatabase, '\0');
  {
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
  std::error_code ec;
  if (!fs::exists(PathFromUtf8(target_path), ec))
    return CopyFileReplacing(copy_path, target_path, error);

  // A dated safety copy, taken beside the book and renamed into place; a
  // restore goes on without one. The newest few are kept, so that restores
  // in a row never replace the only copy of the book as it was.
  const fs::path safety = FreeSafetyCopyPath(target_path, SystemLocalNow());
  bool safety_taken = false;
  if (!safety.empty()) {
    const std::string safety_temp = Utf8FromPath(TemporaryBeside(safety));
    std::string ignored;
    if (SnapshotDatabaseTo(target_path, safety_temp, ignored)) {
      fs::rename(PathFromUtf8(safety_temp), safety, ec);
      safety_taken = !ec;
    }
    RemoveDatabaseFiles(safety_temp);
  }

  if (!CopyTablesInto(target_path, copy_path, error)) {
    // The book is as it was: a copy of it would only push an older one out.
    if (safety_taken) fs::remove(safety, ec);
    return false;
  }
  if (safety_taken) {
    const std::vector<std::string> copies = ListSafetyCopies(target_path);
    for (std::size_t i = 0; i + kSafetyCopiesKept < copies.size(); ++i)
      fs::remove(PathFromUtf8(copies[i]), ec);
  }
  return true;
}

std::vector<std::string> ListSafetyCopies(const std::string& target_path) {
  const fs::path target = PathFromUtf8(target_path);
  const std::string front = LowerAscii(Utf8FromPath(target.filename())) + ".pre_restore";
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const auto wanted = [&front](const std::string& lower_name) {
    return IsSafetyCopyName(lower_name, front);
  };
  std::vector<std::string> copies;
  for (const fs::path& file : FilesSortedByName(folder, wanted))
    copies.push_back(Utf8FromPath(file));
  return copies;
}

std::string BackupFileName(std::string_view slug, const LocalDateTime& when) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", when.year, when.month, when.day,
                when.hour, when.minute, when.second);
  return std::string(slug) + "_" + stamp + std::string(kSealedBackupExtension);
}

std::string ExpandedPath(std::string_view folder) {
  const std::string trimmed = Trim(folder);
  std::error_code ec;
  const fs::path absolute = fs::absolute(PathFromUtf8(trimmed), ec);
  if (ec || trimmed.empty()) return trimmed;
  return Utf8FromPath(absolute.lexically_normal());
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  return Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(name));
}

void PruneBackups(std::string_view folder, std::string_view slug, int keep) {
  const std::string trimmed = Trim(folder);
  std::error_code ec;
  if (keep < 2 || trimmed.empty() || !fs::is_directory(PathFromUtf8(trimmed), ec)) return;
  const std::string prefix = LowerAscii(slug) + "_";
  std::vector<fs::path> archives =
      FilesSortedByName(PathFromUtf8(trimmed), [&prefix](const std::string& lower_name) {
        return lower_name.starts_with(prefix) && IsSealedBackupName(lower_name);
      });
  const std::size_t kept = static_cast<std::size_t>(keep);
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
  for (auto it = archives.rbegin(); it != archives.rend(); ++it) {
    StoredBackup item;
    item.file_name = Utf8FromPath(it->filename());
    item.full_path = JoinPath(trimmed, item.file_name);
    item.matches_app = LowerAscii(item.file_name).starts_with(prefix);
    item.modified_at = ModifiedAt(*it);
    const std::uintmax_t size = fs::file_size(*it, ec);
    item.size_bytes = ec ? 0 : size;
    listed.push_back(std::move(item));
  }
  return listed;
}

}  // namespace orvanta::backup
