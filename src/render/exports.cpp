// Exports for the accountant and KRA: a statement as a standalone HTML file,
// and the whole general ledger as a CSV file (one row per posted journal
// line). Both create the target folder and replace an existing file whole
// (WriteTextFile); a file that cannot be written throws FileError saying why.
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/text_file.h"
#include "base/text_util.h"
#include "render/receipt_formatter.h"
#include "render/render_text.h"
#include "store/accounting_db.h"

namespace orvanta {

namespace {

// A spreadsheet takes a field that starts with one of these for a formula
// and runs it; a memo or a name from outside must only ever show as text.
bool StartsLikeFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// A text field in double quotes; a double quote inside becomes an apostrophe,
// so the field never needs escaping. A field that starts like a formula gets
// a leading apostrophe, which spreadsheets read as "this is text". Line
// breaks stay inside the quotes.
std::string QuotedField(std::string text) {
  for (char& c : text)
    if (c == '"') c = '\'';
  if (StartsLikeFormula(text)) text.insert(0, 1, '\'');
  return "\"" + text + "\"";
}

// Numbers, dates and codes go out as stored. A value that would break the
// row (a separator, a quote or a line break, as a typed entry date could
// hold) is quoted like a text field instead.
std::string PlainField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") != std::string::npos || StartsLikeFormula(text))
    return QuotedField(text);
  return text;
}

}  // namespace

void TReceiptFormatter::SaveReportHtml(TAccountingDB& store, const std::string& kind,
                                       const std::filesystem::path& path,
                                       const TStatementPeriod& period) {
  const std::string document =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Orvanta "
      "Report</title><style>@page{size:A4;margin:10mm}body{background:#f1f5f9;padding:24px}"
      "@media print{body{background:#ffffff;padding:0}}</style></head><body>" +
      BuildStatementHtml(store, kind, period) + "</body></html>";
  WriteTextFile(path, SplitLines(document), LineEnding::kCrLf).ThrowIfFailed();
}

void TReceiptFormatter::ExportLedgerCsv(TAccountingDB& store, const std::filesystem::path& path) {
  std::vector<std::string> lines;
  lines.push_back("JournalNo,EntryDate,SourceDoc,AccountCode,AccountName,DebitKES,CreditKES,Memo");
  store.ForEachLedgerLine([&lines](const TLedgerLineRecord& l) {
    lines.push_back(PlainField(l.entry_no) + "," + PlainField(l.entry_date) + "," +
                    PlainField(l.source_doc) + "," + PlainField(l.account_code) + "," +
                    QuotedField(l.account_name) + "," + render_text::FixedDecimal(l.debit_kes, 2) +
                    "," + render_text::FixedDecimal(l.credit_kes, 2) + "," +
                    QuotedField(l.line_memo));
  });
  WriteTextFile(path, lines, LineEnding::kCrLf).ThrowIfFailed();
}

std::string TReceiptFormatter::BuildAuditCsv(const std::vector<TAuditEntry>& entries) {
  std::string out = "When,Who,What,Document,Detail\r\n";
  for (const TAuditEntry& e : entries)
    out += QuotedField(e.logged_at) + "," + QuotedField(e.actor) + "," + QuotedField(e.action) +
           "," + QuotedField(e.reference) + "," + QuotedField(e.detail) + "\r\n";
  return out;
}

}  // namespace orvanta
