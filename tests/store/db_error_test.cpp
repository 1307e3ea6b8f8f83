// Failures of the book told in a bookkeeper's words, the detail kept apart.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "support/test_support.h"

namespace orvanta {
namespace {

// DbError keeps the technical text as what() and picks PlainMessage from the SQLite result code:
// READONLY_DBMOVED and PERM read like READONLY, LOCKED_SHAREDCACHE like BUSY, IOERR_WRITE as a
// disk error, while CONSTRAINT_UNIQUE and 0 fall to the general message that points to the log.
TEST(DbError, PlainMessagesNameWhatFailed) {
  const struct {
    int code;
    const char* plain;
  } cases[] = {
      {SQLITE_FULL, "The book could not be saved: the disk is full."},
      {SQLITE_READONLY, "The book could not be saved: the book file or its folder is read-only."},
      {SQLITE_READONLY_DBMOVED,
       "The book could not be saved: the book file or its folder is read-only."},
      {SQLITE_PERM, "The book could not be saved: the book file or its folder is read-only."},
      {SQLITE_BUSY, "The book is in use by another program. Please try again in a moment."},
      {SQLITE_LOCKED_SHAREDCACHE,
       "The book is in use by another program. Please try again in a moment."},
      {SQLITE_CORRUPT, "The book file is damaged and could not be read."},
      {SQLITE_NOTADB, "The book file is damaged and could not be read."},
      {SQLITE_IOERR_WRITE, "The book could not be read or saved: the disk reported an error."},
      {SQLITE_CANTOPEN, "The book file could not be opened."},
      {SQLITE_CONSTRAINT_UNIQUE,
       "The book could not complete this request. The details are in the program log."},
      {0, "The book could not complete this request. The details are in the program log."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const DbError error("technical detail", c.code);
    EXPECT_EQ(error.PlainMessage(), c.plain);
    EXPECT_STREQ(error.what(), "technical detail");
  }
}

// 8,192 bytes of text are no SQLite database: opening must throw DbError with SQLITE_NOTADB and
// SQLite's own "file is not a database" wording in what(), and the file must stay byte for byte as
// it was.
TEST(DbError, AFileThatIsNoBookIsReportedAsDamagedAndLeftAlone) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "orvanta_books.sqlite3").string();
  const std::string text(8192, 'x');
  std::ofstream(path, std::ios::binary) << text;
  try {
    TAccountingDB db(path);
    // Reaching this line means the constructor accepted the file, which counts as a failure.
    ADD_FAILURE() << "opened";
  } catch (const DbError& e) {
    EXPECT_EQ(e.code(), SQLITE_NOTADB);
    EXPECT_EQ(e.PlainMessage(), "The book file is damaged and could not be read.");
    EXPECT_NE(std::string(e.what()).find("file is not a database"), std::string::npos);
  }
  // Reads the whole file back to show opening neither truncated nor rewrote it.
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

}  // namespace
}  // namespace orvanta
