// SearchDocuments: one page of a document list, newest first, narrowed by
// what the bookkeeper typed. It reaches every document in the book, not only
// the newest ones the state snapshot carries.
//
// The typed text is matched, case-insensitively and as a part of the value,
// against the document's number and the names, KRA PINs and payment
// references it carries. Pages walk the table's primary key from the newest
// row down. Reads only; runs under the caller's lock like every store read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvanta {

class TAccountingDB;

// One field of a found document: its column name and value (ids as integers,
// amounts as floating point, the rest as text; NULL reads as 0 or "").
using TSearchValue = std::variant<int64_t, double, std::string>;
using TSearchRow = std::vector<std::pair<std::string, TSearchValue>>;

struct TSearchPage {
  int64_t total = 0;  // matching documents over all pages
  std::vector<TSearchRow> rows;
};

// The document kinds, named as the snapshot names its lists.
bool IsSearchKind(std::string_view kind);

// One page (1-based) of at most `page_size` documents of `kind` matching
// `text` (empty text: every document). `open_only` keeps invoices with a
// balance left, quotations not yet invoiced and M-Pesa items not yet
// reconciled; other kinds ignore it.
// An unknown kind is a programming error: callers check IsSearchKind first.
TSearchPage SearchDocuments(TAccountingDB& store, std::string_view kind, std::string_view text,
                            bool open_only, int page, int page_size);

}  // namespace orvanta
