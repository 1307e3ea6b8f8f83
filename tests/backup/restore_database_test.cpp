// Restoring a database copy into a book that another connection holds open:
// the table copy, the safety copy, and the refusals that leave the book as
// it was.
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
    // The live book, held open in WAL mode the way the store holds it,
    // with more rows than the backup and a table of its own.
    live_ = std::make_unique<Db>(book_);
    live_->Exec("PRAGMA journal_mode=WAL;");
    live_->Exec(kSchema);
    live_->Exec(
        "CREATE TABLE local_only(v TEXT); INSERT INTO local_only VALUES('mine');"
        "INSERT INTO invoices(no) VALUES('INV-1'),('INV-2'),('INV-3'),('INV-4');"
        "INSERT INTO \"odd\"\"name\" VALUES('new');");
  }

  std::string TempFiles() const {
    std::string names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(temp_, ec))
      names += entry.path().filename().string() + " ";
    return names;
  }

  testing::TempDir dir_;
  const fs::path book_ = dir_.path() / "data" / "book.sqlite3";
  const fs::path temp_ = dir_.path() / "updates";
  const fs::path copy_source_ = dir_.path() / "source.sqlite3";
  std::string backup_bytes_;
  std::unique_ptr<Db> live_;
};

TEST_F(RestoreDatabaseTest, TheTablesComeBackWhileTheBookStaysOpen) {
  std::string error;
  ASSERT_TRUE(RestoreDatabase(book_.string(), temp_.string(), backup_bytes_, error)) << error;

  // The connection that was open all along reads the restored rows.
  EXPECT_EQ(live_->Rows("SELECT no FROM invoices ORDER BY id"), "INV-1,INV-2");
  EXPECT_EQ(live_->Rows("SELECT v FROM \"odd\"\"name\""), "kept");
  EXPECT_EQ(live_->Rows("SELECT v FROM local_only"), "mine") << "a table only the book has";
  // Numbering goes on from the backup's counter, not the replaced one.
  live_->Exec("INSERT INTO invoices(no) VALUES('INV-next')");
  EXPECT_EQ(live_->Rows("SELECT id FROM invoices WHERE no = 'INV-next'"), "3");

  // The safety copy holds the book as it was before.
  const std::vector<std::string> copies = ListSafetyCopies(book_.string());
  ASSERT_EQ(copies.size(), 1u);
  Db safety(copies[0]);
  EXPECT_EQ(safety.Rows("SELECT COUNT(*) FROM invoices"), "4");
  EXPECT_EQ(TempFiles(), "") << "the working copies are gone";
}

TEST_F(RestoreDatabaseTest, WhatCannotBeCopiedLeavesTheBookAsItWas) {
  // A backup whose invoices have another shape than the book's.
  const fs::path other = dir_.path() / "other.sqlite3";
  {
    Db source(other);
    source.Exec(
        "CREATE TABLE invoices(id INTEGER PRIMARY KEY, no TEXT, extra TEXT);"
        "INSERT INTO invoices VALUES(1, 'X', 'y');");
  }
  struct Case {
    std::string bytes;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {std::string(99, 'x'), "Backup copy appears incomplete."},
      {backup_bytes_.substr(0, 99), "Backup copy appears incomplete."},
      {std::string(100, 'x'), "Backup copy could not be opened."},
      {"SQLite format 3" + std::string(4096, '\x01'), "The backup copy could not be attached: "},
      {Slurp(other), "The records could not be copied into the book: "},
  };
  const std::string before = live_->Rows("SELECT no FROM invoices ORDER BY id");
  for (const Case& item : cases) {
    std::string error;
    EXPECT_FALSE(RestoreDatabase(book_.string(), temp_.string(), item.bytes, error));
    EXPECT_TRUE(error.starts_with(item.error_start)) << error;
    EXPECT_EQ(live_->Rows("SELECT no FROM invoices ORDER BY id"), before) << item.error_start;
    EXPECT_EQ(live_->Rows("SELECT v FROM \"odd\"\"name\""), "new");
    EXPECT_EQ(TempFiles(), "");
    EXPECT_TRUE(ListSafetyCopies(book_.string()).empty()) << "the book was never changed";
  }
  // The file was never written over: the open connection still writes to it.
  live_->Exec("INSERT INTO invoices(no) VALUES('INV-5')");
  Db again(book_);
  EXPECT_EQ(again.Rows("SELECT COUNT(*) FROM invoices"), "5");
}

TEST_F(RestoreDatabaseTest, ABookThatIsMissingIsWrittenWhole) {
  const fs::path fresh = dir_.path() / "data" / "fresh.sqlite3";
  std::string error;
  ASSERT_TRUE(RestoreDatabase(fresh.string(), temp_.string(), backup_bytes_, error)) << error;
  EXPECT_EQ(Slurp(fresh), backup_bytes_);
  EXPECT_TRUE(ListSafetyCopies(fresh.string()).empty());
}

}  // namespace
}  // namespace orvanta::backup
