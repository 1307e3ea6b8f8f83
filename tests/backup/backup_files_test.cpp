// The file work of backups: replacing a file whole, the database snapshot
// of a live book, archive names, pruning and listing.
#include "backup/backup_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/test_support.h"

namespace orvanta::backup {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders, then writes in binary so the bytes land exactly as given, truncating
// any file already there.
void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Holds the names of the direct entries, folders included, sorted; the directory iterator throws
// when the folder is missing.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The ASSERT returns only from this helper, so the calling test keeps running after a failed
// statement; SQLite's message is printed with the failure.
void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
}

TEST(BackupFilesTest, WriteFileReplacingReplacesWholeAndMakesFolders) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "a" / "b" / "x.tvnbkp";
  std::string error;
  // An 11-byte content with an embedded NUL, and the folders a and b do not exist yet.
  ASSERT_TRUE(WriteFileReplacing(target.string(), std::string("first\0bytes", 11), error)) << error;
  ASSERT_TRUE(WriteFileReplacing(target.string(), "second", error)) << error;
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(target.string(), bytes));
  EXPECT_EQ(bytes, "second");
  // Only the target is left after two replacements.
  EXPECT_EQ(Names(target.parent_path()), std::set<std::string>{"x.tvnbkp"})
      << "no temporary file stays behind";
  EXPECT_FALSE(ReadFileBytes((dir.path() / "missing").string(), bytes));
  EXPECT_EQ(bytes, "second") << "a failed read leaves the bytes alone";

  // A file where the folder should be: the folder cannot be made.
  Put(dir.path() / "blocker", "file");
  // "blocker" is a regular file, so blocker/sub cannot be made; rfind with position 0 checks that
  // the error starts with the prefix.
  EXPECT_FALSE(WriteFileReplacing((dir.path() / "blocker" / "sub" / "x").string(), "y", error));
  EXPECT_EQ(error.rfind("Could not create directory: ", 0), 0u) << error;
}

TEST(BackupFilesTest, SnapshotOfALiveBookHoldsWhatOnlyItsLogHolds) {
  testing::TempDir dir;
  const fs::path book = dir.path() / "data" / "book.sqlite3";
  fs::create_directories(book.parent_path());
  sqlite3* live = nullptr;
  ASSERT_EQ(sqlite3_open(book.string().c_str(), &live), SQLITE_OK);
  // With WAL mode and automatic checkpoints off, the inserted row exists only in the -wal file, so
  // a copy of the main file alone would lack it.
  Exec(live,
       "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
       "CREATE TABLE t(v TEXT); INSERT INTO t VALUES('kept in the log');");
  ASSERT_TRUE(fs::exists(book.string() + "-wal"));

  std::string bytes;
  std::string error;
  const fs::path temp = dir.path() / "updates";
  // The snapshot is taken while the live connection is still open; the temp folder takes an
  // intermediate copy that must be gone afterwards.
  ASSERT_TRUE(SnapshotDatabase(book.string(), temp.string(), bytes, error)) << error;
  sqlite3_close(live);
  EXPECT_TRUE(Names(temp).empty()) << "the copy is removed";

  const fs::path copy = dir.path() / "copy.sqlite3";
  // Writing the bytes to a fresh file with no -wal beside it shows the snapshot is a complete
  // database on its own.
  Put(copy, bytes);
  sqlite3* opened = nullptr;
  ASSERT_EQ(sqlite3_open(copy.string().c_str(), &opened), SQLITE_OK);
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(opened, "SELECT v FROM t", -1, &read, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)), "kept in the log");
  sqlite3_finalize(read);
  sqlite3_close(opened);

  EXPECT_FALSE(
      SnapshotDatabase((dir.path() / "none.sqlite3").string(), temp.string(), bytes, error));
  // Not a database: no raw bytes stand in for a copy.
  Put(dir.path() / "junk.db", std::string(4096, 'x'));
  // Cleared first, so the emptiness check shows the failed call wrote nothing.
  bytes.clear();
  EXPECT_FALSE(SnapshotDatabase((dir.path() / "junk.db").string(), temp.string(), bytes, error));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(error.empty());
}

TEST(BackupFilesTest, ArchiveNamesCarryTheSlugAndTheLocalTime) {
  // Month and hour are zero-padded to two digits, e.g. 3 becomes 03 and 9 becomes 09.
  EXPECT_EQ(BackupFileName("orvanta", {2026, 3, 14, 9, 15, 0}), "orvanta_20260314_091500.tvnbkp");
}

TEST(BackupFilesTest, PruningDeletesOnlyThisApplicationsOldestArchives) {
  testing::TempDir dir;
  // Five of this application's archives, one in capitals, two of another slug and a text file.
  for (const char* name : {"orvanta_20260101_000000.tvnbkp", "orvanta_20260102_000000.tvnbkp",
                           "orvanta_20260103_000000.tvnbkp", "ORVANTA_20260104_000000.TVNBKP",
                           "orvanta_20260105_000000.tvnbkp", "other_20250101_000000.tvnbkp",
                           "other_20250102_000000.tvnbkp", "orvanta_notes.txt"})
    Put(dir.path() / name, "x");
  // A folder with an archive's name and the oldest time in its name, which must survive pruning.
  fs::create_directories(dir.path() / "orvanta_20200101_000000.tvnbkp");  // a folder

  PruneBackups(dir.str(), "orvanta", 1);
  PruneBackups(dir.str(), "orvanta", 0);
  // 8 files plus the folder make 9.
  EXPECT_EQ(Names(dir.path()).size(), 9u) << "a keep count under 2 prunes nothing";

  // The padded path is trimmed; of the five archives (the capitalised one counts), the three
  // newest stay and the two oldest go, while others' archives, the text file and the folder stay.
  PruneBackups(" " + dir.str() + " ", "orvanta", 3);
  EXPECT_EQ(
      Names(dir.path()),
      (std::set<std::string>{"orvanta_20260103_000000.tvnbkp", "ORVANTA_20260104_000000.TVNBKP",
                             "orvanta_20260105_000000.tvnbkp", "other_20250101_000000.tvnbkp",
                             "other_20250102_000000.tvnbkp", "orvanta_notes.txt",
                             "orvanta_20200101_000000.tvnbkp"}));
  PruneBackups((dir.path() / "missing").string(), "orvanta", 2);  // no folder: nothing happens
}

// The files are written in the order 0101, 0301, zeta, and zeta lists first, so the order follows
// the files' times, not the times in the names.
TEST(BackupFilesTest, ListingShowsEveryArchiveNewestFirst) {
  testing::TempDir dir;
  Put(dir.path() / "orvanta_20260101_000000.tvnbkp", "12345");
  Put(dir.path() / "orvanta_20260301_000000.tvnbkp", "1");
  Put(dir.path() / "zeta_20260201_000000.tvnbkp", "12");
  Put(dir.path() / "readme.txt", "x");
  const std::vector<StoredBackup> listed = ListBackupFiles(dir.str(), "orvanta");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].file_name, "zeta_20260201_000000.tvnbkp");
  EXPECT_FALSE(listed[0].matches_app);
  EXPECT_EQ(listed[1].file_name, "orvanta_20260301_000000.tvnbkp");
  EXPECT_TRUE(listed[1].matches_app);
  // The oldest, "12345", is 5 bytes.
  EXPECT_EQ(listed[2].size_bytes, 5u);
  EXPECT_EQ(listed[2].full_path, (dir.path() / "orvanta_20260101_000000.tvnbkp").string());
  // The time is a fixed 19-character text.
  EXPECT_EQ(listed[2].modified_at.size(), 19u) << listed[2].modified_at;
  EXPECT_TRUE(ListBackupFiles((dir.path() / "missing").string(), "orvanta").empty());
}

}  // namespace
}  // namespace orvanta::backup

namespace orvanta::backup {
namespace {

// Returns an empty string when the file cannot be opened.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RecordFileReplacementTest, ReplacedFilesComeBackAsTheyWere) {
  testing::TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path staging = dir.path() / "staging";
  const fs::path aside = dir.path() / "aside";
  Put(data / "tavuni_business.json", R"({"name":"Before"})");
  Put(data / "tavuni_customers.json", "[1,2,3]");
  Put(staging / "business", R"({"name":"Restored"})");
  Put(staging / "customers", "[]");
  Put(staging / "sms", "[\"new\"]");
  {
    // Originals are kept in the aside folder so PutBack can bring them back.
    RecordFileReplacement replacement(aside.string());
    std::string error;
    ASSERT_TRUE(replacement.Replace((staging / "business").string(),
                                    (data / "tavuni_business.json").string(), error))
        << error;
    // tavuni_sms_log.json did not exist before, so it is recorded as new.
    ASSERT_TRUE(replacement.Replace((staging / "sms").string(),
                                    (data / "tavuni_sms_log.json").string(), error))
        << error;
    // A staged file that is gone cannot replace anything, and the target stays.
    EXPECT_FALSE(replacement.Replace((staging / "missing").string(),
                                     (data / "tavuni_customers.json").string(), error));
    EXPECT_FALSE(error.empty());
    // Only the two replacements that succeeded count.
    EXPECT_EQ(replacement.Count(), 2u);
    EXPECT_EQ(Read(data / "tavuni_business.json"), R"({"name":"Restored"})");
    EXPECT_EQ(Read(data / "tavuni_sms_log.json"), "[\"new\"]");
    EXPECT_EQ(Read(data / "tavuni_customers.json"), "[1,2,3]");

    // Brings back the business file from its aside copy and deletes the new sms log; the customers
    // file was never replaced and stays as it was.
    ASSERT_TRUE(replacement.PutBack(error)) << error;
    EXPECT_EQ(Read(data / "tavuni_business.json"), R"({"name":"Before"})");
    EXPECT_FALSE(fs::exists(data / "tavuni_sms_log.json")) << "a file that was new goes again";
    EXPECT_EQ(Names(data), (std::set<std::string>{"tavuni_business.json", "tavuni_customers.json"}))
        << "no temporary file is left beside the records";
  }
  // Once the replacement is destroyed, the aside folder is gone or empty.
  EXPECT_TRUE(!fs::exists(aside) || fs::is_empty(aside)) << "the aside copies are removed";
}

}  // namespace
}  // namespace orvanta::backup
