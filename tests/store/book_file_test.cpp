// A book is the same kind of file whichever system's program made it, so a
// book (or its backup) moves between Linux and Windows machines unchanged:
// the SQLite build options that shape the file and the threading the store
// relies on agree on both.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/test_support.h"

namespace orvanta {
namespace {

class BookFile : public testing::StoreTest {};

TEST_F(BookFile, ANewBookKeepsItsFreePagesWritesAheadAndIsServedByAThreadSafeSqlite) {
  SqliteConnection& conn = db_->TEST_connection();
  EXPECT_EQ(conn.OpenQuery("PRAGMA auto_vacuum;").Int("auto_vacuum"), 0);  // none
  EXPECT_EQ(conn.OpenQuery("PRAGMA journal_mode;").Text("journal_mode"), "wal");

  std::set<std::string> options;
  for (Query q = conn.OpenQuery("PRAGMA compile_options;"); !q.Eof(); q.Next())
    options.insert(q.Text("compile_options"));
  for (const char* wanted : {"THREADSAFE=1", "SECURE_DELETE", "ENABLE_FTS5", "ENABLE_RTREE",
                             "ENABLE_MATH_FUNCTIONS", "MAX_VARIABLE_NUMBER=250000"})
    EXPECT_TRUE(options.count(wanted)) << wanted << " is missing from this SQLite build";
}

}  // namespace
}  // namespace orvanta
