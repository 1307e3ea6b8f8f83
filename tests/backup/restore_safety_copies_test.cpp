// The safety copies restores keep beside the book: one per restore, dated,
// the newest five kept, so restores in a row never destroy the only copy of
// the book as it was; a restore that fails adds none and removes none; files
// that only look like copies are never taken for one.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "backup/backup_files.h"
#include "support/test_support.h"

namespace orvanta::backup {
namespace {

namespace fs = std::filesystem;

// Runs `sql` on the database at `path`, and answers the rows of its last
// one-column read joined by ",".
std::string Sql(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.string().c_str(), &db);
  std::string rows;
  const char* next = sql.c_str();
  while (next != nullptr && *next != '\0') {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, next, -1, &statement, &next) != SQLITE_OK) {
      rows = std::string("error: ") + sqlite3_errmsg(db);
      break;
    }
    if (statement == nullptr) break;
    rows.clear();
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      if (!rows.empty()) rows += ",";
      rows += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return rows;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RestoreSafetyCopiesTest : public ::testing::Test {
 protected:
  RestoreSafetyCopiesTest() {
    fs::create_directories(book_.parent_path());
    const fs::path source = dir_.path() / "source.sqlite3";
    Sql(source, "CREATE TABLE marks(v TEXT); INSERT INTO marks VALUES('backup');");
    backup_bytes_ = Slurp(source);
    Sql(book_, "CREATE TABLE marks(v TEXT); INSERT INTO marks VALUES('real book');");
  }

  // Restores the backup, then marks the restored book with `mark`.
  void RestoreAndMark(const std::string& mark) {
    std::string error;
    ASSERT_TRUE(RestoreDatabase(book_.string(), temp_.string(), backup_bytes_, error)) << error;
    Sql(book_, "INSERT INTO marks VALUES('" + mark + "');");
  }

  // What each safety copy holds, oldest first, one copy a line.
  std::string CopiesHold() const {
    std::string held;
    for (const std::string& copy : ListSafetyCopies(book_.string()))
      held += Sql(copy, "SELECT v FROM marks ORDER BY rowid") + "\n";
    return held;
  }

  testing::TempDir dir_;
  const fs::path book_ = dir_.path() / "data" / "book.sqlite3";
  const fs::path temp_ = dir_.path() / "updates";
  std::string backup_bytes_;
};

TEST_F(RestoreSafetyCopiesTest, ThreeRestoresInARowLeaveThreeDatedCopies) {
  const std::regex kDatedCopy(R"(book\.sqlite3\.pre_restore_\d{8}_\d{6}(_\d+)?\.bak)");
  RestoreAndMark("after 1");
  RestoreAndMark("after 2");
  RestoreAndMark("after 3");
  EXPECT_EQ(CopiesHold(),
            "real book\n"
            "backup,after 1\n"
            "backup,after 2\n");
  EXPECT_EQ(Sql(book_, "SELECT v FROM marks ORDER BY rowid"), "backup,after 3");
  for (const std::string& copy : ListSafetyCopies(book_.string())) {
    const std::string name = fs::path(copy).filename().string();
    EXPECT_TRUE(std::regex_match(name, kDatedCopy)) << name;
  }
}

TEST_F(RestoreSafetyCopiesTest, TheNewestFiveStayAndOtherFilesAreNeverTouched) {
  // The one copy an earlier version kept counts as the oldest; files that
  // only look alike belong to someone else.
  const fs::path data = book_.parent_path();
  Sql(data / "book.sqlite3.pre_restore.bak",
      "CREATE TABLE marks(v TEXT); INSERT INTO marks VALUES('earlier version');");
  const std::vector<std::string> strangers = {
      "book.sqlite3.pre_restore_notes.bak",
      "book.sqlite3.pre_restore_2026121_150000.bak",
      "book.sqlite3.pre_restore_20261217_150000_x.bak",
      "other.sqlite3.pre_restore_20200101_000000.bak",
      "book.sqlite3.pre_restore_20200101_000000.bak.txt",
  };
  for (const std::string& name : strangers) std::ofstream(data / name) << "not a copy";
  ASSERT_EQ(CopiesHold(), "earlier version\n");

  for (int i = 1; i <= 6; ++i) RestoreAndMark("after " + std::to_string(i));
  EXPECT_EQ(CopiesHold(),
            "backup,after 1\n"
            "backup,after 2\n"
            "backup,after 3\n"
            "backup,after 4\n"
            "backup,after 5\n");
  EXPECT_FALSE(fs::exists(data / "book.sqlite3.pre_restore.bak"));
  for (const std::string& name : strangers) EXPECT_EQ(Slurp(data / name), "not a copy") << name;
}

TEST_F(RestoreSafetyCopiesTest, ARestoreThatFailsAddsNoCopyAndRemovesNone) {
  for (int i = 1; i <= 5; ++i) RestoreAndMark("after " + std::to_string(i));
  const std::string before = CopiesHold();
  ASSERT_EQ(ListSafetyCopies(book_.string()).size(), static_cast<std::size_t>(kSafetyCopiesKept));

  // The page copy into the book stops part-way (a full disk, a lock); the
  // backup is large enough to be copied in more than one step.
  const fs::path copy = dir_.path() / "copy.sqlite3";
  Sql(copy,
      "CREATE TABLE marks(v TEXT); INSERT INTO marks VALUES('big backup');"
      "CREATE TABLE pad(b BLOB); INSERT INTO pad VALUES(zeroblob(400000));");
  const PageCopyStep stop = [](std::uint64_t, std::uint64_t) { return false; };
  std::string safety;
  std::string error;
  EXPECT_FALSE(RestoreDatabaseFrom(book_.string(), copy.string(), safety, error, {}, stop));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(CopiesHold(), before);
  EXPECT_EQ(Sql(book_, "SELECT v FROM marks ORDER BY rowid"), "backup,after 5");
}

}  // namespace
}  // namespace orvanta::backup
