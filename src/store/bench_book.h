// Books for the benchmarks in bench/: a book filled in bulk, and the floor
// that a CreateInvoice is measured against. Both write SQL straight into the
// book's tables, which only the store may do; the program itself never calls
// them (and, as nothing in it refers to them, they are not linked into it).
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace orvanta {
class TAccountingDB;
}

namespace orvanta::bench {

struct PrefillResult {
  int64_t open_invoice_id = 0;  // an open invoice with a huge balance, for receipts
  int64_t documents = 0;
};

// Fills a book with a realistic mix of documents quickly, straight through
// SQL: invoices (some open on credit, some settled by M-Pesa or bank with a
// reference), receipts, payment vouchers, manual journals with their entries
// and lines, and M-Pesa statement items (some still open). Account totals are
// set from the lines, so the book balances like a real one.
// `documents` counts invoices + receipts + vouchers + journals + M-Pesa items.
PrefillResult PrefillBook(const std::string& db_path, int64_t documents);

// The floor: the rows one CreateInvoice writes (entry, three lines, three
// account updates, the invoice), by plain prepared statements in one
// transaction on the same book, with none of the store's checks.
class PlainInvoiceFloor {
 public:
  explicit PlainInvoiceFloor(TAccountingDB& db);
  ~PlainInvoiceFloor();
  PlainInvoiceFloor(const PlainInvoiceFloor&) = delete;
  PlainInvoiceFloor& operator=(const PlainInvoiceFloor&) = delete;

  // Writes one invoice's rows; `n` makes its numbers and reference unique.
  void Write(int64_t n);

 private:
  sqlite3* db_;
  sqlite3_stmt* begin_;
  sqlite3_stmt* commit_;
  sqlite3_stmt* entry_;
  sqlite3_stmt* line_;
  sqlite3_stmt* account_;
  sqlite3_stmt* invoice_;
};

}  // namespace orvanta::bench
