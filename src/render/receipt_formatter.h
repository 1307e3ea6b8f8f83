// TReceiptFormatter: turns the store's records and the company settings into
// printable HTML (A4 documents, statements) and plain text (80 mm slips).
// Stateless class-level operations; every value taken from a record or the
// settings is escaped before it goes into markup.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

class TReceiptFormatter {
 public:
  // "&" first, then "<", ">" and the double quote; the apostrophe stays.
  static std::string EscapeHtml(std::string_view text);
};

}  // namespace orvanta
