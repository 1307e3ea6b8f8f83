// Fills a book with a realistic mix of documents quickly, straight through
// SQL: invoices (some open on credit, some settled by M-Pesa or bank with a
// reference), receipts, payment vouchers, manual journals with their entries
// and lines, and M-Pesa statement items (some still open). Account totals are
// set from the lines, so the book balances like a real one.
#pragma once

#include <cstdint>
#include <string>

namespace orvanta::bench {

struct PrefillResult {
  int64_t open_invoice_id = 0;  // an open invoice with a huge balance, for receipts
  int64_t documents = 0;
};

// `documents` counts invoices + receipts + vouchers + journals + M-Pesa items.
PrefillResult PrefillBook(const std::string& db_path, int64_t documents);

}  // namespace orvanta::bench
