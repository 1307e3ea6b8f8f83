// TReceiptFormatter: turns the store's records and the company settings into
// printable HTML (A4 documents, statements) and plain text (80 mm slips).
// Stateless class-level operations; every value taken from a record or the
// settings is escaped before it goes into markup.
//
// The operations that take only records are pure and need no lock. Those that
// take the store (journal voucher, statements, exports) read through its one
// connection and must run under whatever serialises store access (the API
// lock); they change nothing in the book.
//
// Sources by concept: paper.cpp (style block, crest, stamp, barcode),
// documents.cpp (A4 business documents), statements.cpp, exports.cpp,
// thermal.cpp (42-column slips).
//
// Text that is not ASCII is counted and cut by whole UTF-8 characters
// wherever a width or a count applies (slip columns, the stamp's ring texts,
// the barcode's bars), so a character is never split. Numbers are written
// with a full stop as decimal separator whatever the process locale.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace orvanta {

class TAccountingDB;

class TReceiptFormatter {
 public:
  // ---- paper and brand graphics
  // "&" first, then "<", ">" and the double quote; the apostrophe stays.
  static std::string EscapeHtml(std::string_view text);
  // The trimmed brand_color setting, or "#047857" when it is empty (not
  // validated, not escaped).
  static std::string ResolveBrandColor(const TAccountingSettings& settings);
  // The complete <style> block shared by every document and statement, on one
  // line, with the escaped brand colour as accent.
  static std::string PaperStyleSheet(const std::string& brand_color);
  // The company logo as an <img>, or the generated balance-scale crest.
  static std::string BuildCrest(const TAccountingSettings& settings, int size);
  // The circular "rubber stamp": company name on the top ring, "DOUBLE-ENTRY *"
  // and the date on the bottom ring, the centre word in the middle.
  static std::string BuildAuditStamp(const TAccountingSettings& settings,
                                     const std::string& date_text, const std::string& centre_word);
  // A decorative bar pattern that carries the text visibly (not a symbology).
  static std::string BuildBarcode(const std::string& text);

  // ---- A4 business documents
  static std::string BuildInvoiceHtml(const TInvoiceRecord& invoice,
                                      const TAccountingSettings& settings);
  static std::string BuildReceiptHtml(const TCustomerReceiptRecord& receipt,
                                      const TAccountingSettings& settings);
  static std::string BuildVoucherHtml(const TExpenseVoucherRecord& voucher,
                                      const TAccountingSettings& settings);
  static std::string BuildQuotationHtml(const TQuotationRecord& quotation,
                                        const TAccountingSettings& settings);
  static std::string BuildCreditNoteHtml(const TCreditNoteRecord& note,
                                         const TAccountingSettings& settings);
  // Reads the entry's lines from the store.
  static std::string BuildJournalHtml(TAccountingDB& store, const TAccountingSettings& settings,
                                      const TJournalEntryRecord& entry);

  // ---- financial statements
  // kind (trimmed, lower-cased): "pnl", "vat", "receivables", "balance_sheet"
  // or "position"; anything else gives the trial balance.
  // The VAT schedule covers `period` by document date, or the current month
  // when the period is empty, and says which in its title. The income
  // statement and the trial balance cover the period by entry date, or the
  // whole ledger without one; the balance sheet stands as at `as_at`, or now.
  struct TStatementPeriod {
    std::string from;   // "yyyy-mm-dd", included
    std::string to;     // "yyyy-mm-dd", included
    std::string as_at;  // "yyyy-mm-dd", included; the balance sheet's date
  };
  static std::string BuildStatementHtml(TAccountingDB& store, const std::string& kind,
                                        const TStatementPeriod& period = {});
  // The dates the statement of `kind` covers when `period` is asked for: the
  // VAT return's period (this month without one), the period of the income
  // statement or the trial balance when both its ends are given, the balance
  // sheet's "as at". Members stay empty where the statement is the ledger as
  // it stands (the aged receivables always are).
  static TStatementPeriod CoveredPeriod(TAccountingDB& store, const std::string& kind,
                                        const TStatementPeriod& period);

  // ---- exports (create missing folders, replace existing files whole; a
  // folder or file that cannot be written throws FileError saying why)
  // A statement as BuildStatementHtml gives it for `period`, on a page of its own.
  static void SaveReportHtml(TAccountingDB& store, const std::string& kind,
                             const std::filesystem::path& path,
                             const TStatementPeriod& period = {});
  static void ExportLedgerCsv(TAccountingDB& store, const std::filesystem::path& path);
  // The activity log as CSV text: the header "When,Who,What,Document,Detail"
  // and one line an entry in the order given, CR LF between lines. Every
  // cell is text, and one that a spreadsheet would run as a formula is
  // written so that it shows as typed.
  static std::string BuildAuditCsv(const std::vector<TAuditEntry>& entries);

  // ---- 80 mm thermal slips: plain text, 42 characters a line, CR LF between
  // lines, no line break at the end
  static constexpr size_t kSlipWidth = 42;
  static std::string BuildThermalInvoice(const TInvoiceRecord& invoice,
                                         const TAccountingSettings& settings);
  static std::string BuildThermalReceipt(const TCustomerReceiptRecord& receipt,
                                         const TAccountingSettings& settings);
  static std::string BuildThermalVoucher(const TExpenseVoucherRecord& voucher,
                                         const TAccountingSettings& settings);
  // Trimmed text centred by padding on the left only, or its first 42 characters.
  static std::string CenterLine(std::string_view text);
  // Label on the left, value (at most 22 characters) ending in column 42.
  static std::string LabelValueLine(std::string_view label, std::string_view value);
  // Appends text broken into lines of at most 42 characters, at the last space
  // from column 13 on (hard at 42 when there is none); centred or left.
  static void AddWrapped(std::vector<std::string>& lines, std::string_view text, bool centred);
};

}  // namespace orvanta
