#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_file.h"
#include "render/receipt_formatter.h"
#include "render_fixtures.h"
#include "small_book.h"

namespace orvanta {
namespace {

using F = TReceiptFormatter;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Splits a file at CR LF; fails the test on a bare CR or LF.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, pos - start));
    start = pos + 2;
  }
  EXPECT_EQ(start, text.size()) << "the last line must end with CR LF";
  for (const std::string& line : lines)
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  return lines;
}

// The fields of one CSV line, read as a spreadsheet would (double-quoted
// fields may hold commas; a doubled quote inside stands for one).
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

class Exports : public testing::SmallBookTest {};

TEST_F(Exports, LedgerCsvHasEightColumnsPerPostedLine) {
  BuildSmallBook();
  const fs::path path = dir_.path() / "exports" / "nested" / "general_ledger_audit.csv";
  F::ExportLedgerCsv(*db_, path);
  const std::vector<std::string> lines = CrLfLines(ReadFile(path));
  ASSERT_EQ(lines.size(), 18u);  // the header and 17 journal lines
  EXPECT_EQ(lines[0],
            "JournalNo,EntryDate,SourceDoc,AccountCode,AccountName,DebitKES,CreditKES,Memo");
  // Quotes inside the memo become apostrophes; the comma stays in one field.
  EXPECT_EQ(lines[1],
            "JNL-2026-0001,2026-03-01,MANUAL-JNL,1020,\"Bank Account\",100000.00,0.00,"
            "\"Capital 'seed' money, March\"");
  EXPECT_EQ(lines[2],
            "JNL-2026-0001,2026-03-01,MANUAL-JNL,3010,\"Owner Capital\",0.00,100000.00,"
            "\"Capital 'seed' money, March\"");
  EXPECT_EQ(lines[3],
            "JNL-2026-0002,2026-03-01,INV-2026-0001,1100,\"Accounts Receivable\",11600.00,0.00,"
            "\"INV-2026-0001 — Baraka Traders Ltd\"");
  EXPECT_EQ(lines[8],
            "JNL-2026-0004,2026-03-10,INV-2026-0003,1100,\"Accounts Receivable\",2320.00,0.00,"
            "\"INV-2026-0003 — <b>'A&B'</b> O'Neil\"");
  EXPECT_EQ(lines[17],
            "JNL-2026-0007,2026-03-14,PV-2026-0002,1010,\"Cash & M-Pesa\",0.00,1250.00,"
            "\"PV-2026-0002 Paid by M-Pesa\"");
  for (const std::string& line : lines) EXPECT_EQ(CsvFields(line).size(), 8u) << line;
}

// Memos, names and references come from outside; none may turn into a
// formula when the ledger is opened in a spreadsheet. Amounts stay numbers.
TEST_F(Exports, LedgerCsvTextThatStartsLikeAFormulaIsWrittenAsText) {
  Post("2026-03-01", "=HYPERLINK(\"x\")", "Formulas",
       {{"1010", 10, 0, "=1+2"},
        {"1020", 10, 0, "+SUM(A1:A9)"},
        {"5020", 10, 0, "-3"},
        {"5010", 10, 0, "@cmd"},
        {"3010", 0, 40, "plain, safe"}});
  F::ExportLedgerCsv(*db_, dir_.path() / "ledger.csv");
  const std::vector<std::string> lines = CrLfLines(ReadFile(dir_.path() / "ledger.csv"));
  ASSERT_EQ(lines.size(), 6u);
  // (The posting engine trims memos, so a leading tab or CR never reaches
  // the file from one; the export guards against them all the same.)
  const char* memos[] = {"'=1+2", "'+SUM(A1:A9)", "'-3", "'@cmd", "plain, safe"};
  for (size_t i = 0; i < 5; ++i) {
    const std::vector<std::string> fields = CsvFields(lines[i + 1]);
    ASSERT_EQ(fields.size(), 8u) << lines[i + 1];
    EXPECT_EQ(fields[2], "'=HYPERLINK('x')");
    EXPECT_EQ(fields[7], memos[i]);
  }
  // Amounts are written bare, so they stay numbers.
  EXPECT_NE(lines[1].find(",10.00,0.00,"), std::string::npos) << lines[1];
}

TEST_F(Exports, LedgerCsvLineBreaksStayInsideQuotes) {
  Post("2026-03-01", "MANUAL-JNL", "Breaks", {{"1010", 10, 0, "a"}, {"3010", 0, 10, "two\nlines"}});
  F::ExportLedgerCsv(*db_, dir_.path() / "ledger.csv");
  const std::string csv = ReadFile(dir_.path() / "ledger.csv");
  EXPECT_NE(csv.find(",\"two\nlines\"\r\n"), std::string::npos) << csv;
}

TEST_F(Exports, LedgerCsvAmountsHaveTwoDecimalsAndATypedDateCannotBreakTheRow) {
  F::ExportLedgerCsv(*db_, dir_.path() / "empty.csv");
  EXPECT_EQ(ReadFile(dir_.path() / "empty.csv"),
            "JournalNo,EntryDate,SourceDoc,AccountCode,AccountName,DebitKES,CreditKES,Memo\r\n");

  // The posting engine takes the entry date as typed; a comma or quote in it
  // must not shift the columns.
  Post("15,03\"2026", "MANUAL-JNL", "Odd date",
       {{"1010", 1234.5, 0, ""}, {"3010", 0, 1234.5, "a,b"}});
  F::ExportLedgerCsv(*db_, dir_.path() / "empty.csv");
  const std::vector<std::string> lines = CrLfLines(ReadFile(dir_.path() / "empty.csv"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1],
            "JNL-2026-0001,\"15,03'2026\",MANUAL-JNL,1010,\"Cash & M-Pesa\",1234.50,0.00,\"\"");
  EXPECT_EQ(CsvFields(lines[2]),
            (std::vector<std::string>{"JNL-2026-0001", "15,03'2026", "MANUAL-JNL", "3010",
                                      "Owner Capital", "0.00", "1234.50", "a,b"}));
}

TEST_F(Exports, ReportFileIsOneStandaloneLineAndASecondExportOverwrites) {
  BuildSmallBook();
  const fs::path folder = dir_.path() / "app" / "exports";
  const fs::path report = folder / "trial_balance.html";
  const fs::path ledger = folder / "general_ledger_audit.csv";
  F::SaveReportHtml(*db_, "trial_balance", report);
  F::ExportLedgerCsv(*db_, ledger);

  const std::string text = ReadFile(report);
  const std::vector<std::string> lines = CrLfLines(text);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Orvanta "
            "Report</title><style>@page{size:A4;margin:10mm}body{background:#f1f5f9;padding:"
            "24px}@media print{body{background:#ffffff;padding:0}}</style></head><body>" +
                F::BuildStatementHtml(*db_, "trial_balance") + "</body></html>");
  const std::string first_ledger = ReadFile(ledger);

  // More postings, then the same export again: both files are replaced.
  Post("2026-03-15", "MANUAL-JNL", "Cash banked",
       {{"1020", 500, 0, "Banked"}, {"1010", 0, 500, "Banked"}});
  F::SaveReportHtml(*db_, "trial_balance", report);
  F::ExportLedgerCsv(*db_, ledger);
  EXPECT_NE(ReadFile(report), text);
  EXPECT_NE(ReadFile(report).find("KES 9,250.00"), std::string::npos);  // 1010 after banking
  const std::string second_ledger = ReadFile(ledger);
  EXPECT_EQ(second_ledger.substr(0, first_ledger.size()), first_ledger);
  EXPECT_EQ(CrLfLines(second_ledger).size(), 20u);
}

TEST_F(Exports, UnwritablePathsRaiseAnErrorThatSaysWhy) {
  // A file where the folder should be: the folder cannot be created.
  std::ofstream(dir_.path() / "blocker") << "x";
  EXPECT_THROW(F::ExportLedgerCsv(*db_, dir_.path() / "blocker" / "ledger.csv"), FileError);
  EXPECT_THROW(F::SaveReportHtml(*db_, "pnl", dir_.path() / "blocker" / "pnl.html"), FileError);
  // A folder where the file should be: the file cannot be replaced.
  fs::create_directories(dir_.path() / "taken.csv");
  try {
    F::ExportLedgerCsv(*db_, dir_.path() / "taken.csv");
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not save " + (dir_.path() / "taken.csv").string() + ": Is a directory.");
  }
}

// Numbers in markup, stamps and exports keep the full stop whatever the
// process locale says.
TEST_F(Exports, NumbersIgnoreTheProcessLocale) {
  BuildSmallBook();
  testing::CommaDecimalLocale locale;
  if (!locale.available()) GTEST_SKIP() << "no locale with a decimal comma is installed";

  TAccountingSettings s;
  db_->LoadSettings(s);
  const std::string pnl = F::BuildStatementHtml(*db_, "pnl");
  EXPECT_NE(pnl.find("GROSS PROFIT (Gross Margin: 82.4%)"), std::string::npos) << locale.name();
  EXPECT_NE(pnl.find("KES 14,000.00"), std::string::npos);
  EXPECT_NE(pnl.find("rotate(-8deg);opacity:0.90"), std::string::npos);
  // 24 characters: 196/23 is wider than 7.2, so the first letter stands at -82.80.
  EXPECT_NE(pnl.find("transform=\"rotate(-82.80 75 75)\">B</text>"), std::string::npos);
  EXPECT_EQ(pnl.find("rotate(-82,80"), std::string::npos);

  TQuotationRecord q;
  q.vat_rate = 16;
  EXPECT_EQ(testing::ReadTables(F::BuildQuotationHtml(q, s))[0][1][1], "16.0%");

  F::ExportLedgerCsv(*db_, dir_.path() / "ledger.csv");
  const std::vector<std::string> lines = CrLfLines(ReadFile(dir_.path() / "ledger.csv"));
  EXPECT_EQ(CsvFields(lines[1])[5], "100000.00");
  for (const std::string& line : lines) EXPECT_EQ(CsvFields(line).size(), 8u) << line;

  EXPECT_NE(F::BuildThermalVoucher(TExpenseVoucherRecord{}, s).find("KES 0.00"), std::string::npos);
}

}  // namespace
}  // namespace orvanta
