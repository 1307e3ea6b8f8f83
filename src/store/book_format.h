// The book's format version and the steps that upgrade an older book.
//
// The version lives in the file itself (SQLite's `PRAGMA user_version`).
// Opening a book runs, in order, every step whose number is above the
// book's version, each in a transaction of its own that also records the
// step's number, so an interrupted upgrade resumes at the step that failed.
// A book that carries no version (0) is new or was made before books were
// versioned; its format is version 1 either way, and step 1, which creates
// the version-1 tables and indexes only where they are missing, completes it
// and records the number without touching a row. A book whose version is
// above the newest step was made by a newer program and is refused before
// anything in the file is touched.
//
// The steps themselves and the rules for adding one are in schema.cpp.
#pragma once

#include <span>
#include <stdexcept>
#include <string>

namespace orvanta {

class SqliteConnection;

struct BookUpgradeStep {
  int version;  // the version the book has once this step has run
  void (*apply)(SqliteConnection& conn);
};

// A book made by a newer program. The message says so in the user's words.
class BookTooNewError : public std::runtime_error {
 public:
  BookTooNewError(int book_version, int known_version);
  int book_version() const { return book_version_; }

 private:
  int book_version_;
};

// This program's steps, oldest first.
std::span<const BookUpgradeStep> BookUpgradeSteps();

// The version recorded in the book (0 for none). Reads only.
int StoredBookVersion(SqliteConnection& conn);

// Throws BookTooNewError when the book's version is above the newest of
// `steps`; writes nothing either way.
void RefuseNewerBook(SqliteConnection& conn, std::span<const BookUpgradeStep> steps);

// Brings the book to the newest version of `steps` (see above). The steps
// must be numbered 1, 2, 3, ... in order; anything else is a programming
// error (std::logic_error), found before any step runs.
void UpgradeBook(SqliteConnection& conn, std::span<const BookUpgradeStep> steps);

}  // namespace orvanta
