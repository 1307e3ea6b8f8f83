// Exports for the accountant and KRA: a statement as a standalone HTML file,
// and the whole general ledger as a CSV file (one row per posted journal
// line). Both create the target folder and overwrite an existing file.
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "render/receipt_formatter.h"
#include "render/render_text.h"
#include "store/accounting_db.h"
#include "store/text_util.h"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

void CreateParentFolder(const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (folder.empty()) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder))
    throw std::runtime_error("Cannot create the export folder " + folder.string() + ": " +
                             ec.message());
}

// Writes the lines as UTF-8, each ending with CR LF, replacing the file.
void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot write the export file " + path.string());
  for (const std::string& line : lines) out << line << "\r\n";
  out.close();
  if (!out) throw std::runtime_error("Cannot write the export file " + path.string());
}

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

bool TReceiptFormatter::SaveReportHtml(TAccountingDB& store, const std::string& kind,
                                       const std::filesystem::path& path) {
  CreateParentFolder(path);
  const std::string document =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Orvanta "
      "Report</title></head><body style=\"background:#f1f5f9;padding:24px\">" +
      BuildStatementHtml(store, kind) + "</body></html>";
  WriteLines(path, SplitLines(document));
  return true;
}

bool TReceiptFormatter::ExportLedgerCsv(TAccountingDB& store, const std::filesystem::path& path) {
  CreateParentFolder(path);
  std::vector<std::string> lines;
  lines.push_back("JournalNo,EntryDate,SourceDoc,AccountCode,AccountName,DebitKES,CreditKES,Memo");
  {
    Query q = store.OpenQuery(
        "SELECT j.entry_no, j.entry_date, j.source_doc, l.account_code, a.name AS acc_name,   "
        "l.debit_kes, l.credit_kes, l.line_memo FROM journal_lines l JOIN journal_entries j ON "
        "j.id = l.journal_id JOIN accounts a ON a.code = l.account_code ORDER BY l.id ASC;");
    for (; !q.Eof(); q.Next()) {
      lines.push_back(PlainField(q.Text("entry_no")) + "," + PlainField(q.Text("entry_date")) +
                      "," + PlainField(q.Text("source_doc")) + "," +
                      PlainField(q.Text("account_code")) + "," + QuotedField(q.Text("acc_name")) +
                      "," + render_text::FixedDecimal(q.Real("debit_kes"), 2) + "," +
                      render_text::FixedDecimal(q.Real("credit_kes"), 2) + "," +
                      QuotedField(q.Text("line_memo")));
    }
  }
  WriteLines(path, lines);
  return true;
}

}  // namespace orvanta
