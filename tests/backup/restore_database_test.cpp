// Restoring a database copy into a book that another connection holds open:
// the page copy, the dated safety copies, a copy stopped part-way, and the
// refusals that leave the book as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "backup/backup_files.h"
#include "support/test_support.h"

namespace orvanta::backup {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One connection to a database file, closed at the end.
class Db {
 public:
  explicit Db(const fs::path& path) { sqlite3_open(path.string().c_str(), &db_); }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "") << " in " << sql;
  }
  // The rows of a one-column read, joined by ",".
  std::string Rows(const std::string& sql) {
    std::string rows;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &read, nullptr) != SQLITE_OK)
      return std::string("error: ") + sqlite3_errmsg(db_);
    while (sqlite3_step(read) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(read, 0);
      if (!rows.empty()) rows += ",";
      rows += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3_finalize(read);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

constexpr const char* kSchema =
    "CREATE TABLE invoices(id INTEGER PRIMARY KEY AUTOINCREMENT, no TEXT);"
    "CREATE TABLE \"odd\"\"name\"(v TEXT);";

class RestoreDatabaseTest : public ::testing::Test {
 protected:
  RestoreDatabaseTest() {
    fs::create_directories(book_.parent_path());
    // The backup: two invoices, a table named with a double quote.
    {
      Db source(copy_source_);
      source.Exec(kSchema);
      source.Exec(
          "INSERT INTO invoices(no) VALUES('INV-1'),('INV-2');"
          "INSERT INTO \"odd\"\"name\" VALUES('kept');");
    }
    backup_bytes_ = Slurp(copy_source_);
    // The live book, held open in WAL mode the way the store holds it, with
    // more rows than the backup, a table of its own, and enough pages that
    // a copy of it takes several steps.
    live_ = std::make_unique<Db>(book_);
    live_->Exec("PRAGMA journal_mode=WAL;");
    live_->Exec(kSchema);
    live_->Exec(
        "CREATE TABLE local_only(v TEXT); INSERT INTO local_only VALUES('mine');"
        "INSERT INTO invoices(no) VALUES('INV-1'),('INV-2'),('INV-3'),('INV-4');"
        "INSERT INTO \"odd\"\"name\" VALUES('new');"
        "CREATE TABLE padding(v BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
        " INSERT INTO padding SELECT randomblob(2000) FROM n;");
  }

  std::string TempFiles() const {
    std::string names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(temp_, ec))
      names += entry.path().filename().string() + " ";
    return names;
  }
  // What a restore must not change when it fails.
  std::string LiveBook() {
    return live_->Rows("SELECT no FROM invoices ORDER BY id") + "|" +
           live_->Rows("SELECT v FROM \"odd\"\"name\"") + "|" +
           live_->Rows("SELECT v FROM local_only") + "|" +
           live_->Rows("SELECT COUNT(*) || ':' || SUM(length(v)) FROM padding");
  }

  testing::TempDir dir_;
  const fs::path book_ = dir_.path() / "data" / "book.sqlite3";
  const fs::path temp_ = dir_.path() / "updates";
  const fs::path copy_source_ = dir_.path() / "source.sqlite3";
  std::string backup_bytes_;
  std::unique_ptr<Db> live_;
};

TEST_F(RestoreDatabaseTest, TheBookBecomesTheCopyPageForPageWhileItStaysOpen) {
  const std::string before = LiveBook();
  std::string error;
  ASSERT_TRUE(RestoreDatabase(book_.string(), temp_.string(), backup_bytes_, error)) << error;

  // The connection that was open all along reads the restored book: the
  // copy's tables and rows, and nothing of the book's own.
  EXPECT_EQ(live_->Rows("SELECT no FROM invoices ORDER BY id"), "INV-1,INV-2");
  EXPECT_EQ(live_->Rows("SELECT v FROM \"odd\"\"name\""), "kept");
  EXPECT_EQ(live_->Rows("SELECT name FROM sqlite_master ORDER BY name"),
            "invoices,odd\"name,sqlite_sequence");
  // Numbering goes on from the backup's counter, not the replaced one.
  live_->Exec("INSERT INTO invoices(no) VALUES('INV-next')");
  EXPECT_EQ(live_->Rows("SELECT id FROM invoices WHERE no = 'INV-next'"), "3");
  EXPECT_EQ(live_->Rows("PRAGMA journal_mode"), "wal") << "the book keeps its write-ahead log";

  // The dated safety copy holds the book as it was before.
  const std::vector<std::string> copies = ListSafetyCopies(book_.string());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(fs::path(copies[0]).filename().string().starts_with("book.sqlite3.pre_restore_"));
  EXPECT_TRUE(copies[0].ends_with(".bak"));
  {
    Db safety(copies[0]);
    EXPECT_EQ(safety.Rows("SELECT COUNT(*) FROM invoices"), "4");
    EXPECT_EQ(safety.Rows("SELECT v FROM local_only"), "mine");
  }
  EXPECT_EQ(TempFiles(), "") << "the working copies are gone";

  // And the safety copy puts the book back, page for page.
  std::string back_error;
  ASSERT_TRUE(PutDatabaseBack(book_.string(), copies[0], back_error)) << back_error;
  EXPECT_EQ(LiveBook(), before);
}

TEST_F(RestoreDatabaseTest, WhatCannotBeCopiedLeavesTheBookAsItWas) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {std::string(99, 'x'), "Backup copy appears incomplete."},
      {backup_bytes_.substr(0, 99), "Backup copy appears incomplete."},
      {std::string(100, 'x'), "Backup copy could not be opened."},
      {"SQLite format 3" + std::string(4096, '\x01'), "Backup copy could not be opened."},
  };
  const std::string before = LiveBook();
  for (const Case& item : cases) {
    std::string error;
    EXPECT_FALSE(RestoreDatabase(book_.string(), temp_.string(), item.bytes, error));
    EXPECT_EQ(error, item.error);
    EXPECT_EQ(LiveBook(), before) << item.error;
    EXPECT_EQ(TempFiles(), "");
    EXPECT_TRUE(ListSafetyCopies(book_.string()).empty());
  }
  // The file was never written over: the open connection still writes to it.
  live_->Exec("INSERT INTO invoices(no) VALUES('INV-5')");
  Db again(book_);
  EXPECT_EQ(again.Rows("SELECT COUNT(*) FROM invoices"), "5");
}

TEST_F(RestoreDatabaseTest, ACopyStoppedPartWayLeavesTheBookAndNoSafetyCopy) {
  const fs::path copy = dir_.path() / "bigger.sqlite3";
  {
    // A copy of many pages, so that its copy takes several steps.
    Db source(copy);
    source.Exec(kSchema);
    source.Exec(
        "CREATE TABLE filler(v BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
        " INSERT INTO filler SELECT randomblob(3000) FROM n;");
  }
  const std::string before = LiveBook();
  struct Case {
    const char* which;
    bool stop_safety;
    std::string error;
  };
  for (const Case& item : {Case{"the safety copy", true,
                                "The safety copy of the book could not be made: The database copy "
                                "was stopped."},
                           Case{"the book", false, "The database copy was stopped."}}) {
    int steps = 0;
    const PageCopyStep stop_at_second = [&steps](std::uint64_t copied, std::uint64_t total) {
      EXPECT_LT(copied, total) << "asked only between steps";
      return ++steps < 2;
    };
    const PageCopyStep go_on = [](std::uint64_t, std::uint64_t) { return true; };
    std::string safety;
    std::string error;
    EXPECT_FALSE(RestoreDatabaseFrom(book_.string(), copy.string(), safety, error,
                                     item.stop_safety ? stop_at_second : go_on,
                                     item.stop_safety ? go_on : stop_at_second));
    EXPECT_EQ(error, item.error) << item.which;
    EXPECT_EQ(steps, 2) << item.which;
    EXPECT_EQ(LiveBook(), before) << item.which;
    EXPECT_EQ(safety, "");
    EXPECT_TRUE(ListSafetyCopies(book_.string()).empty()) << item.which;
    std::string names;
    for (const auto& entry : fs::directory_iterator(book_.parent_path()))
      names += entry.path().filename().string() + " ";
    EXPECT_EQ(names.find(".pre_restore"), std::string::npos) << names;
  }
  live_->Exec("INSERT INTO invoices(no) VALUES('INV-5')");
  EXPECT_EQ(live_->Rows("SELECT COUNT(*) FROM invoices"), "5");
}

TEST_F(RestoreDatabaseTest, SafetyCopiesAreDatedAndTheLastFiveKept) {
  // The single copy older versions kept counts as the oldest.
  std::ofstream(book_.string() + ".pre_restore.bak") << "from an older version";
  std::vector<std::string> counts;
  for (int restore = 1; restore <= 6; ++restore) {
    live_->Exec("INSERT INTO invoices(no) VALUES('before restore " + std::to_string(restore) +
                "')");
    std::string error;
    ASSERT_TRUE(RestoreDatabase(book_.string(), temp_.string(), backup_bytes_, error)) << error;
    const std::vector<std::string> copies = ListSafetyCopies(book_.string());
    EXPECT_EQ(copies.size(), std::min<std::size_t>(restore + 1, kSafetyCopiesKept)) << restore;
    // Each restore's copy is the newest, and holds the book as it stood.
    Db newest(copies.back());
    EXPECT_EQ(newest.Rows("SELECT no FROM invoices ORDER BY id DESC LIMIT 1"),
              "before restore " + std::to_string(restore));
  }
  EXPECT_FALSE(fs::exists(book_.string() + ".pre_restore.bak")) << "the oldest went first";
  // Restores within one second are numbered, never one over another.
  const std::vector<std::string> copies = ListSafetyCopies(book_.string());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    Db copy(copies[i]);
    EXPECT_EQ(copy.Rows("SELECT no FROM invoices ORDER BY id DESC LIMIT 1"),
              "before restore " + std::to_string(i + 2));
  }
}

TEST_F(RestoreDatabaseTest, ACopyOfAnotherPageSizeIsBroughtToTheBooks) {
  const fs::path small_pages = dir_.path() / "small_pages.sqlite3";
  {
    Db source(small_pages);
    source.Exec("PRAGMA page_size=1024;");
    source.Exec(kSchema);
    source.Exec("INSERT INTO invoices(no) VALUES('SMALL-1');");
  }
  ASSERT_EQ(Db(small_pages).Rows("PRAGMA page_size"), "1024");
  std::string safety;
  std::string error;
  ASSERT_TRUE(RestoreDatabaseFrom(book_.string(), small_pages.string(), safety, error)) << error;
  EXPECT_EQ(live_->Rows("SELECT no FROM invoices"), "SMALL-1");
  EXPECT_EQ(live_->Rows("PRAGMA page_size"), "4096");
}

TEST_F(RestoreDatabaseTest, ABookThatIsMissingIsWrittenWhole) {
  const fs::path fresh = dir_.path() / "data" / "fresh.sqlite3";
  std::string error;
  ASSERT_TRUE(RestoreDatabase(fresh.string(), temp_.string(), backup_bytes_, error)) << error;
  EXPECT_EQ(Slurp(fresh), backup_bytes_);
  EXPECT_TRUE(ListSafetyCopies(fresh.string()).empty());
  // Undone, it goes again.
  ASSERT_TRUE(PutDatabaseBack(fresh.string(), "", error)) << error;
  EXPECT_FALSE(fs::exists(fresh));
}

}  // namespace
}  // namespace orvanta::backup
