// Shared by the renderer tests: realistic company settings and one record of
// each A4 document (every customer named with the hostile name), a reader that
// turns rendered tables into cell texts, a UTF-8 validity check and a guard
// that switches the process to a locale with a decimal comma.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <locale>
#include <string>
#include <vector>

#include "store/records.h"
#include "support/record_printers.h"

namespace orvanta::testing {

// The hostile name used across the renderer tests.
inline constexpr const char* kHostileName = "<b>\"A&B\"</b> O'Neil";
// This is what EscapeHtml must make of kHostileName: angle brackets, double quotes and the
// ampersand become entities, and the apostrophe is left alone.
inline constexpr const char* kHostileEscaped = "&lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt; O'Neil";

// Several fields carry an ampersand, a pipe or a dash, so a missing escape or a broken encoding
// shows in rendered output. The brand colour here is the one the crest and stamp tests look for.
inline TAccountingSettings SampleSettings() {
  TAccountingSettings s;
  s.company_name = "Baraka Agro Supplies Ltd";
  s.business_type = "sme_trading";
  s.tagline = "Wholesale & Retail Tax Invoicing";
  s.address_line = "P.O. Box 4521-00100, Nairobi";
  s.phone_email = "+254 722 000 111 | accounts@baraka.example";
  s.kra_pin_info = "KRA PIN: P051234567X | VAT Control Enabled | Nairobi Branch";
  s.paybill_bank_info = "Paybill 522522 / Account = Invoice No";
  s.client_label = "Customer / Trade Buyer";
  s.revenue_label = "Merchandise & Service Sales";
  s.direct_cost_label = "Cost of Goods Sold (COGS)";
  s.default_vat_mode = "VAT_16_EXCL";
  s.vat_rate_pct = 16;
  s.payment_terms_days = 30;
  s.receipt_footer = "Double-Entry Verified Document — Retain for Audit & KRA Tax Records";
  s.brand_color = "#0369a1";
  s.sign1_title = "Accounts & Billing Officer";
  s.sign2_title = "Chief Accountant / CPA(K)";
  s.sign3_title = "Managing Director";
  return s;
}

// One of each business document, with amounts whose words and separators show.
inline TInvoiceRecord SampleInvoice() {
  // The amounts add up: 1000 + 160 = 1160, and 400.5 paid plus 759.5 still owed is 1160 again,
  // which matches the PARTIAL status. The customer PIN is left empty.
  TInvoiceRecord inv;
  inv.invoice_no = "INV-2026-0007";
  inv.journal_no = "JNL-2026-0015";
  inv.customer_name = kHostileName;
  inv.customer_kra_pin = "";
  inv.invoice_date = "2026-03-15";
  inv.due_date = "2026-04-14";
  inv.item_summary = "Maize flour & cooking oil";
  inv.tax_mode = "VAT_16_EXCL";
  inv.tender_mode = "CREDIT_INVOICE";
  inv.subtotal_kes = 1000;
  inv.vat_kes = 160;
  inv.total_kes = 1160;
  inv.paid_kes = 400.5;
  inv.balance_kes = 759.5;
  inv.status = "PARTIAL";
  return inv;
}

// The balances move by the amount paid: 1160 - 105.5 = 1054.5.
inline TCustomerReceiptRecord SampleReceipt() {
  TCustomerReceiptRecord r;
  r.receipt_no = "RCT-2026-0003";
  r.journal_no = "JNL-2026-0021";
  r.invoice_no = "INV-2026-0007";
  r.customer_name = kHostileName;
  r.payment_mode = "MPESA";
  r.ref_code = "QK7X129ABC";
  r.amount_kes = 105.5;
  r.balance_before_kes = 1160;
  r.balance_after_kes = 1054.5;
  r.notes = "";
  r.created_at = "2026-03-15 14:05:09";
  return r;
}

// The total includes VAT. 10000 / 1.16 ≈ 8620.69 is the net, and the remaining 1379.31 is input
// VAT.
inline TExpenseVoucherRecord SampleVoucher() {
  TExpenseVoucherRecord v;
  v.voucher_no = "PV-2026-0004";
  v.journal_no = "JNL-2026-0030";
  v.payee_name = kHostileName;
  v.payee_kra_pin = "P000111222Q";
  v.expense_category = "Utilities & Power";
  v.expense_account_code = "5020";
  v.item_summary = "Electricity tokens";
  v.vat_mode = "VAT_16_INCL";
  v.payment_mode = "BANK";
  v.ref_code = "EFT-0099";
  v.net_expense_kes = 8620.69;
  v.input_vat_kes = 1379.31;
  v.total_kes = 10000;
  v.created_at = "2026-03-16 09:12:44";
  return v;
}

// 1234567.89 × 0.16 = 197530.8624, rounded to 197530.86. The seven-figure total exercises the
// thousands separators. The PIN is a single space.
inline TQuotationRecord SampleQuotation() {
  TQuotationRecord q;
  q.quote_no = "QTN-2026-0003";
  q.quote_date = "2026-03-15";
  q.valid_until = "2026-04-14";
  q.customer_name = kHostileName;
  q.customer_pin = " ";
  q.description = "Supply of 200 bags of maize flour";
  q.subtotal_kes = 1234567.89;
  q.vat_rate = 16;
  q.vat_kes = 197530.86;
  q.total_kes = 1432098.75;
  q.status = "Open Quote";
  return q;
}

// The VAT is 16% of 500, so the credit note total is 580.
inline TCreditNoteRecord SampleCreditNote() {
  TCreditNoteRecord cn;
  cn.cn_no = "CN-2026-0001";
  cn.cn_date = "2026-03-18";
  cn.invoice_no = "INV-2026-0007";
  cn.customer_name = kHostileName;
  cn.reason = "Returned 5 bags (torn)";
  cn.amount_kes = 500;
  cn.vat_kes = 80;
  cn.total_kes = 580;
  cn.journal_no = "JNL-2026-0040";
  return cn;
}

// Matches are counted without overlap, because the search resumes past each one: "aa" occurs once
// in "aaa".
inline int CountOf(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t pos = haystack.find(needle); pos != std::string::npos;
       pos = haystack.find(needle, pos + needle.size()))
    ++n;
  return n;
}

// Removes every tag; entities stay as written, so escaping remains visible.
inline std::string StripTags(const std::string& html) {
  // A '>' outside a tag is dropped too, and any '<' starts a tag. Escaped text has neither
  // character, so its entities come through unchanged.
  std::string out;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      out += c;
    }
  }
  return out;
}

using Cells = std::vector<std::string>;
using TableRows = std::vector<Cells>;

// Every <table> of the markup, in order, as rows of cell texts (heading row
// first), each cell with its tags stripped.
inline std::vector<TableRows> ReadTables(const std::string& html) {
  std::vector<TableRows> tables;
  // Rows are only taken before this table's closing tag.
  for (size_t t = html.find("<table"); t != std::string::npos; t = html.find("<table", t + 1)) {
    const size_t t_end = html.find("</table>", t);
    TableRows rows;
    for (size_t r = html.find("<tr", t); r != std::string::npos && r < t_end;
         r = html.find("<tr", r + 1)) {
      const size_t r_end = html.find("</tr>", r);
      Cells cells;
      size_t c = r;
      for (;;) {
        const size_t td = html.find("<td", c);
        const size_t th = html.find("<th", c);
        // Whichever kind of cell opens first is taken, and a cell found past the row's end stops
        // the row.
        c = std::min(td, th);
        if (c == std::string::npos || c > r_end) break;
        const size_t open_end = html.find('>', c);
        const size_t close = html.find(c == td ? "</td>" : "</th>", open_end);
        cells.push_back(StripTags(html.substr(open_end + 1, close - open_end - 1)));
        // The search resumes at the closing tag, so the next cell is looked for after this one.
        c = close;
      }
      rows.push_back(cells);
    }
    tables.push_back(rows);
  }
  return tables;
}

// Every <table> of the markup, in order, as the number of columns each of
// its rows spans (a cell's colspan, 1 without one), heading row first.
inline std::vector<std::vector<int>> ColumnSpans(const std::string& html) {
  std::vector<std::vector<int>> tables;
  for (size_t t = html.find("<table"); t != std::string::npos; t = html.find("<table", t + 1)) {
    const size_t t_end = html.find("</table>", t);
    std::vector<int> rows;
    for (size_t r = html.find("<tr", t); r != std::string::npos && r < t_end;
         r = html.find("<tr", r + 1)) {
      const size_t r_end = html.find("</tr>", r);
      int span = 0;
      // The search starts three characters in, past the row's own "<tr". Other tags that start
      // with "<t" are skipped just below.
      for (size_t c = html.find("<t", r + 3); c != std::string::npos && c < r_end;
           c = html.find("<t", c + 1)) {
        if (html.compare(c, 3, "<td") != 0 && html.compare(c, 3, "<th") != 0) continue;
        const std::string open_tag = html.substr(c, html.find('>', c) - c);
        const size_t attr = open_tag.find("colspan=\"");
        // The digits after colspan=" are read by stoi, so colspan="3" adds 3, and a cell with no
        // colspan adds 1.
        span += attr == std::string::npos ? 1 : std::stoi(open_tag.substr(attr + 9));
      }
      rows.push_back(span);
    }
    tables.push_back(rows);
  }
  return tables;
}

inline bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    unsigned cp = 0;
    // Lead bytes C0, C1 and F5 to FF are rejected outright. C0 and C1 could only start an overlong
    // two-byte form.
    if (b < 0x80) {
      len = 1;
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the string is invalid.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The decoded value rejects overlong forms, values above 10FFFF and surrogates. E0 80 80
    // decodes to 0, below 800, so it fails. ED A0 80 decodes to D800, a surrogate, so it fails
    // too.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Switches the C and C++ locales to one that writes 1.5 as "1,5" for the
// lifetime of the guard. available() is false when the machine has none.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale() {
    // The name is copied, because a later setlocale call may overwrite the string it returns.
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_c_ = current != nullptr ? current : "C";
    saved_cpp_ = std::locale();
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                             "nl_NL.UTF-8", "es_ES.UTF-8", "de_DE", "fr_FR"}) {
      if (std::setlocale(LC_ALL, name) == nullptr) continue;
      char probe[16];
      // The probe confirms that the C library really prints a comma under this name, not just that
      // the name exists.
      std::snprintf(probe, sizeof probe, "%.1f", 1.5);
      if (std::string(probe) == "1,5") {
        name_ = name;
        try {
          // The C++ library may not know the name and throw. The C locale stays switched either
          // way, and available() still reports true.
          std::locale::global(std::locale(name));
        } catch (const std::exception&) {
        }
        return;
      }
    }
    // With no candidate found, the C locale goes back to the saved one and the name stays empty.
    std::setlocale(LC_ALL, saved_c_.c_str());
  }
  ~CommaDecimalLocale() {
    std::locale::global(saved_cpp_);
    // The C locale is restored last, so the saved C setting wins over whatever the global C++ call
    // set.
    std::setlocale(LC_ALL, saved_c_.c_str());
  }
  // A copy would restore the saved locales a second time when it is destroyed.
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
  // This is true only when a comma-printing C locale was found.
  bool available() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

 private:
  std::string saved_c_;
  std::locale saved_cpp_;
  std::string name_;
};

}  // namespace orvanta::testing
