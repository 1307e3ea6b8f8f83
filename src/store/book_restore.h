// The book's side of a restore: a book copied out of a backup is made into a
// book of this program's format before its pages are copied into the open
// book, so that a backup made before the format changed restores like one
// made today.
//
// The staged copy is opened as a book of its own (as at start: a book of a
// newer format is refused untouched, an older one upgraded by the same steps,
// its settings and chart of accounts seeded where missing), then checked to
// hold every table of the format with the format's columns. The open book's
// tables that are no part of the format (and their indexes and triggers, and
// its views outside the format) are copied into it with their rows, so that
// they keep them: the staged copy then holds the whole book as it is to be.
//
// The staged copy must be a file no other connection holds; the open book is
// only read, through a connection of its own.
#pragma once

#include <string>

namespace orvanta {

enum class StagedBookOutcome {
  kReady,
  kRefused,  // a newer format, a damaged file, or tables of another layout
  kFailed,   // the copy could not be read or written
};

// `error` says why in the user's words when the outcome is not kReady. When
// no file is at `book_path`, nothing is kept from it.
StagedBookOutcome PrepareBookForRestore(const std::string& staged_path,
                                        const std::string& book_path, std::string& error);

}  // namespace orvanta
