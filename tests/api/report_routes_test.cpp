// The M-Pesa and report routes through the real server: the statement upload
// and where it is written, settling open items, the template, previews, the
// export set, and file-system failures.
#include <filesystem>
#include <fstream>
#include <set>

#include "api/api_fixture.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;

// The six-column header of the simple statement layout. Tests put it in front of statements, and
// the template route must write exactly this line followed by CR LF.
constexpr const char* kHeader =
    "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES";

// Drives the statement and report routes through the running server. The two path helpers name
// where the server writes inside the test's app directory.
class ReportRoutesTest : public ApiServerTest {
 protected:
  // Posts the JSON and returns the parsed reply. A status other than 200 is recorded as a failure
  // showing the path and the first 300 characters of the body, and the test goes on.
  Json PostOk(const std::string& path, const Json& body) {
    const Reply reply = Post(path, body.dump());
    EXPECT_EQ(reply.status, 200) << path << " " << reply.body.substr(0, 300);
    return reply.json;
  }
  // INV-2026-000n: 1000 + 16 % VAT on credit.
  void CreditInvoice() {
    // VAT_16_EXCL treats the 1000 as net, so the invoice totals 1000 + 160 = 1160. That is the
    // balance the import and settling tests pay against.
    PostOk("/api/invoice", {{"customerName", "Wanjiku Stores"},
                            {"itemSummary", "Maize flour"},
                            {"taxMode", "VAT_16_EXCL"},
                            {"amountInputKES", 1000}});
  }
  // Sends the statement text as the only field, with no progressId.
  Reply Import(const std::string& csv) {
    return Post("/api/import-mpesa", Json{{"csvContent", csv}}.dump());
  }
  // Where an accepted import writes the statement. The tests read it back to see how its line
  // breaks were written.
  fs::path Statement() const { return dir_.path() / "imports" / "mpesa_statement.csv"; }
  // Folder for the template and exported files. Refusing tests check that it was never created.
  fs::path Exports() const { return dir_.path() / "exports"; }
};

// The statement is decoded straight out of the body: every JSON escape reads
// as the parser would read it, and a body it cannot take apart that way
// still gets the ordinary parse.
TEST_F(ReportRoutesTest, ImportDecodesEveryEscapeOfTheUploadedText) {
  const std::string body =
      "{ \"fileName\" : \"mpesa.csv\", \"csvContent\" : \"QK1,2026-03-01,0712345678,"
      "Ren\\u00e9e \\\"K\\\" \\ud83d\\ude00\\/\\\\,SHOP,500\\r\\nQK2,2026-03-01,0712345678,"
      "\\u0041,SHOP,600\\rQK3,2026-03-01,0712345678,B\\tC,SHOP,700\" }";
  const Reply reply = Post("/api/import-mpesa", body);
  ASSERT_EQ(reply.status, 200) << reply.body;
  // None of the three references names an invoice, so all three lines become open items.
  EXPECT_EQ(reply.json["unmatchedCount"], 3);
  // GROUP_CONCAT joins the three sender names with '|'. The first name shows every escape decoded,
  // and B\tC keeps a real tab.
  EXPECT_EQ(Text("SELECT GROUP_CONCAT(sender_name, '|') AS v FROM mpesa_unmatched;"),
            "Ren\u00e9e \"K\" \U0001F600/\\|A|B\tC");
  // All three lines end in CR LF in the written file, including the one that arrived with a lone
  // CR and the last, which had no break.
  EXPECT_EQ(ReadFile(Statement()),
            "QK1,2026-03-01,0712345678,Ren\u00e9e \"K\" \U0001F600/\\,SHOP,500\r\n"
            "QK2,2026-03-01,0712345678,A,SHOP,600\r\n"
            "QK3,2026-03-01,0712345678,B\tC,SHOP,700\r\n");
  // A lone surrogate is no JSON text: the ordinary parse refuses it.
  const Reply bad = Post("/api/import-mpesa", "{\"csvContent\":\"QK9,a,b,c,d,1\\ud800\"}");
  // A body that fails to parse answers 500 with ok false, unlike the 400 refusals of a readable
  // but unusable upload.
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.json["ok"], false);
}

TEST_F(ReportRoutesTest, APortalExportAnswersWhatItReportedAfterTheUsualCounts) {
  CreditInvoice();
  // The portal layout has two preamble lines, a 13-column header, dd-mm-yyyy times, and quoted
  // amounts with thousands separators. TKP7's paid-in 1,160.00 names INV-2026-0001 and equals its
  // whole balance, so it is the one match.
  const std::string csv =
      "Short Code:,600123\r\n"
      "Time Period:,From,01-11-2026 00:00:00,To,30-11-2026 23:59:59\r\n"
      "Receipt No.,Completion Time,Initiation Time,Details,Transaction Status,Paid In,"
      "Withdrawn,Balance,Balance Confirmed,Reason Type,Other Party Info,Linked Transaction ID,"
      "A/C No.\r\n"
      "TKR9,28-11-2026 18:20:11,,Reversal,Completed,,\"-1,160.00\",,true,Reversal,,TKP7,\r\n"
      "TKP8,25-11-2026 12:30:45,,Pay merchant Charge,Completed,,-24.00,,true,,,,\r\n"
      "TKP7,25-11-2026 12:30:44,,Pay Bill,Completed,\"1,160.00\",,,true,Pay Bill,"
      "254711222333 - MARY WANJIKU,,INV-2026-0001\r\n";
  const Reply reply = Import(csv);
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The charge and the reversal are counted and listed with positive amounts, 24.0 and 1160.0,
  // each with its time rewritten as yyyy-mm-dd. The reversal keeps its linked code TKP7.
  EXPECT_EQ(reply.body,
            "{\"ok\":true,\"matchedCount\":1,\"unmatchedCount\":0,\"skippedDupes\":0,"
            "\"skippedBadAmounts\":0,\"statementLayout\":\"portal\",\"reportedWithdrawals\":0,"
            "\"reportedCharges\":1,\"reportedSettlements\":0,\"reportedFailed\":0,"
            "\"reportedReversals\":1,\"reportedRows\":["
            "{\"kind\":\"charge\",\"code\":\"TKP8\",\"time\":\"2026-11-25 12:30:45\","
            "\"details\":\"Pay merchant Charge\",\"linkedCode\":\"\",\"amount\":24.0},"
            "{\"kind\":\"reversal\",\"code\":\"TKR9\",\"time\":\"2026-11-28 18:20:11\","
            "\"details\":\"Reversal\",\"linkedCode\":\"TKP7\",\"amount\":1160.0}]}");
}

TEST_F(ReportRoutesTest, ImportWritesTheStatementWithCrLfAndCountsItsLines) {
  CreditInvoice();
  // LF, CR LF and a lone CR between lines; the last line has no break.
  const std::string csv =
      std::string(kHeader) +
      "\n"
      "QK12ABC,2026-03-01 10:15,0712345678,JANE W,inv-2026-0001,\"1,160.00\"\r\n"
      "QK12ABD,2026-03-01 11:00,0722000000,PETER K,SHOP 4,500\r"
      "qk12abc,2026-03-01 10:15,0712345678,JANE W,inv-2026-0001,1160";
  // inv-2026-0001 matches the invoice despite its lower case, and SHOP 4 stays open. qk12abc
  // repeats QK12ABC in other case and counts as a duplicate, giving 1 matched, 1 unmatched and 1
  // duplicate.
  const Reply reply = Import(csv);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body,
            "{\"ok\":true,\"matchedCount\":1,\"unmatchedCount\":1,\"skippedDupes\":1,"
            "\"skippedBadAmounts\":0," +
                std::string(kSimpleStatementTail));
  // Every line, the header too, is written with CR LF, and a break is added after the last line.
  EXPECT_EQ(ReadFile(Statement()),
            std::string(kHeader) +
                "\r\n"
                "QK12ABC,2026-03-01 10:15,0712345678,JANE W,inv-2026-0001,\"1,160.00\"\r\n"
                "QK12ABD,2026-03-01 11:00,0722000000,PETER K,SHOP 4,500\r\n"
                "qk12abc,2026-03-01 10:15,0712345678,JANE W,inv-2026-0001,1160\r\n");
  // The 1,160.00 covers the 1160 invoice exactly, so it becomes PAID, and the receipt's note names
  // the sender.
  EXPECT_EQ(Text("SELECT status AS v FROM invoices;"), "PAID");
  EXPECT_EQ(Text("SELECT notes AS v FROM customer_receipts;"),
            "Auto-matched M-Pesa Statement (JANE W)");

  // A second upload replaces the file; every code in it is already known.
  const Reply again = Import("QK12ABD,2026-03-01 11:00,0722000000,PETER K,SHOP 4,500\n\n");
  // QK12ABD was stored as an open item by the first upload, so here it only counts as a duplicate.
  // The trailing blank line counts as nothing.
  EXPECT_EQ(again.body,
            "{\"ok\":true,\"matchedCount\":0,\"unmatchedCount\":0,\"skippedDupes\":1,"
            "\"skippedBadAmounts\":0," +
                std::string(kSimpleStatementTail));
  // The file is replaced rather than appended to, and the blank line is kept as a bare CR LF.
  EXPECT_EQ(ReadFile(Statement()),
            "QK12ABD,2026-03-01 11:00,0722000000,PETER K,SHOP 4,500\r\n\r\n");
}

TEST_F(ReportRoutesTest, LinesWithBadAmountsAreCountedAndAnUnreadableLayoutIsRefused) {
  // Both a non-number (abc) and a negative amount (-50) count as bad amounts; only QK1 becomes an
  // open item.
  const Reply counted = Import(std::string(kHeader) +
                               "\nQK1,2026-03-01 10:15,0712345678,A,B,500"
                               "\nQK2,2026-03-01 10:15,0712345678,A,B,abc"
                               "\nQK3,2026-03-01 10:15,0712345678,A,B,-50\n");
  EXPECT_EQ(counted.body,
            "{\"ok\":true,\"matchedCount\":0,\"unmatchedCount\":1,\"skippedDupes\":0,"
            "\"skippedBadAmounts\":2," +
                std::string(kSimpleStatementTail));

  // Semicolons instead of commas leave no recognisable header, so the upload is refused with an
  // error naming the header it expects.
  const Reply refused = Import(
      "ReceiptNo;CompletionTime;MSISDN;SenderName;AccountReference;"
      "AmountKES\nQK9;2026-03-01 10:15;0712345678;A;B;500\n");
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.json["error"].get<std::string>().find(
                "start with the header "
                "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES"),
            std::string::npos);
  // The refused upload stored nothing: the one open item is QK1 from the first upload.
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM mpesa_unmatched;"), "1");
}

TEST_F(ReportRoutesTest, TheVatScheduleTakesAPeriodOfRealDates) {
  // The VAT preview prints its period into the HTML as "from TO to".
  const Reply april = Get("/api/report-preview?kind=vat&from=2026-04-01&to=2026-04-30");
  ASSERT_EQ(april.status, 200) << april.body;
  EXPECT_NE(april.json["html"].get<std::string>().find("2026-04-01 TO 2026-04-30"),
            std::string::npos);
  // Each query and the exact error it must answer: a day that does not exist, only one end of the
  // period, and a period that ends before it starts.
  const struct {
    const char* query;
    const char* error;
  } refused[] = {
      {"from=2026-02-30&to=2026-03-31",
       "The period's dates must be real calendar dates written yyyy-mm-dd, for example "
       "2026-03-31."},
      {"from=2026-03-01", "Give the period's first and last date, or neither."},
      {"from=2026-03-31&to=2026-03-01", "The period's last date cannot be before its first date."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.query);
    const Reply reply = Get(std::string("/api/report-preview?kind=vat&") + r.query);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json["error"], r.error);
  }
}

TEST_F(ReportRoutesTest, StatementsTakeAPeriodAndTheBalanceSheetAnAsAtDate) {
  // Each report with the dates it takes and how its title ends. The profit and loss and the trial
  // balance print a period; the balance sheet prints an as-at date.
  const struct {
    const char* query;
    const char* title_end;
  } dated[] = {
      {"kind=pnl&from=2026-04-01&to=2026-04-30", ") — 2026-04-01 TO 2026-04-30"},
      {"kind=trial_balance&from=2026-04-01&to=2026-04-30", ") — 2026-04-01 TO 2026-04-30"},
      {"kind=balance_sheet&asAt=2026-03-31", ") — AS AT 2026-03-31"},
  };
  for (const auto& d : dated) {
    SCOPED_TRACE(d.query);
    const Reply reply = Get(std::string("/api/report-preview?") + d.query);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_NE(reply.json["html"].get<std::string>().find(d.title_end), std::string::npos);
  }
  // An impossible day, day-first with slashes, and a month without its leading zero are all
  // refused with the one as-at error.
  for (const char* as_at : {"2026-02-30", "31/03/2026", "2026-3-31"}) {
    SCOPED_TRACE(as_at);
    const Reply reply = Get(std::string("/api/report-preview?kind=balance_sheet&asAt=") + as_at);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json["error"],
              "The \"as at\" date must be a real calendar date written yyyy-mm-dd, for example "
              "2026-03-31.");
  }
  // Only a last date is refused for the profit and loss too, with the same message as the VAT
  // schedule.
  EXPECT_EQ(Get("/api/report-preview?kind=pnl&to=2026-04-30").json["error"],
            "Give the period's first and last date, or neither.");
}

TEST_F(ReportRoutesTest, EmptyStatementIsRefusedWithoutWritingAFile) {
  // Each body leaves no usable text: empty, whitespace only, NUL and 0x1f plus a space (the length
  // 3 keeps the NUL), a number, a misnamed field, and no field.
  const std::string bodies[] = {
      Json{{"csvContent", ""}}.dump(),
      Json{{"csvContent", " \r\n\t\n  \r"}}.dump(),
      Json{{"csvContent", std::string("\0\x1f ", 3)}}.dump(),
      Json{{"csvContent", 42}}.dump(),  // not text: the default '' applies
      Json{{"csv", "QK1,t,0712345678,A,B,10"}}.dump(),
      "{}",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    const Reply reply = Post("/api/import-mpesa", body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, "{\"ok\":false,\"error\":\"Selected CSV file is empty.\"}");
  }
  // Refused uploads make no folder, so imports does not exist yet.
  EXPECT_FALSE(fs::exists(dir_.path() / "imports"));

  // An earlier statement stays as it was.
  ASSERT_EQ(Import("QK1,t,0712345678,A,B,10").status, 200);
  // bodies[1] is the whitespace-only upload. Refusing it after a good import must leave the
  // earlier file as it was.
  EXPECT_EQ(Post("/api/import-mpesa", bodies[1]).status, 400);
  EXPECT_EQ(ReadFile(Statement()), "QK1,t,0712345678,A,B,10\r\n");
}

TEST_F(ReportRoutesTest, AssignUnmatchedSettlesOneOpenItem) {
  CreditInvoice();
  // One reference is SHOP and the other empty, so both lines stay open items, numbered 1 and 2 in
  // this fresh database.
  ASSERT_EQ(Import("QA1,2026-03-02 09:00,0712000001,JOHN M,SHOP,500\n"
                   "QA2,2026-03-02 09:05,0712000002,MARY N,,300\n")
                .body,
            "{\"ok\":true,\"matchedCount\":0,\"unmatchedCount\":2,\"skippedDupes\":0,"
            "\"skippedBadAmounts\":0," +
                std::string(kSimpleStatementTail));

  // No targetMode: the item settles an invoice.
  const Reply settled = Post("/api/assign-unmatched", "{\"unmatchedId\":1,\"invoiceId\":1}");
  ASSERT_EQ(settled.status, 200) << settled.body;
  EXPECT_EQ(KeysOf(settled.json), (Keys{"ok", "info"}));
  // The 500 becomes receipt RCT-2026-0001 against the 1160 invoice, leaving 1160 - 500 = 660
  // owing.
  EXPECT_EQ(settled.json["info"], "QA1 -> INV-2026-0001 (RCT-2026-0001, KES 500.00)");
  EXPECT_EQ(Text("SELECT balance_kes AS v FROM invoices;"), "660.0");

  // Item 1 is no longer open, so assigning it a second time is refused.
  const Reply twice = Post("/api/assign-unmatched", "{\"unmatchedId\":1,\"invoiceId\":1}");
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.json["error"], "Unmatched M-Pesa item was not found or is already reconciled.");
  // The default target is an invoice, so no invoice id is refused rather than
  // booked to revenue.
  const Reply no_invoice = Post("/api/assign-unmatched", "{\"unmatchedId\":2}");
  EXPECT_EQ(no_invoice.status, 400);
  EXPECT_EQ(no_invoice.json["error"], "Please select a valid open customer invoice.");

  // targetMode capital books the 300 to ledger account 3010 in a journal instead of to an invoice.
  const Reply capital =
      Post("/api/assign-unmatched", "{\"unmatchedId\":2,\"targetMode\":\"capital\"}");
  ASSERT_EQ(capital.status, 200) << capital.body;
  EXPECT_EQ(capital.json["info"], "QA2 -> Ledger 3010 (JNL-2026-0003, KES 300.00)");
  // Both items are now settled, so none is left open.
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM mpesa_unmatched WHERE status = 'OPEN';"), "0");
}

TEST_F(ReportRoutesTest, TemplateIsWrittenUnderExportsWithoutReadingTheBody) {
  // An empty body and text that is not JSON both succeed, since this route never parses its body.
  // The second pass also shows the file is rewritten in place.
  for (const char* body : {"", "{not json"}) {
    SCOPED_TRACE(body);
    const Reply reply = Post("/api/template", body);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(KeysOf(reply.json), (Keys{"ok", "filePath"}));
    EXPECT_EQ(reply.json["filePath"], AppPath("exports/accounting_mpesa_template.csv"));
    EXPECT_EQ(ReadFile(Exports() / "accounting_mpesa_template.csv"), std::string(kHeader) + "\r\n");
  }
}

TEST_F(ReportRoutesTest, ReportPreviewDefaultsToTheTrialBalance) {
  CreditInvoice();
  struct Case {
    const char* query;
    const char* title;
  };
  // An empty, missing or unknown kind falls back to the trial balance. "%20Position%20", with its
  // spaces, still picks the balance sheet. The profit and loss title is expected HTML-escaped as
  // &amp;.
  const Case cases[] = {
      {"", "BALANCED TRIAL BALANCE (DEBITS = CREDITS PROOF)"},
      {"?kind=", "BALANCED TRIAL BALANCE (DEBITS = CREDITS PROOF)"},
      {"?kind=anything", "BALANCED TRIAL BALANCE (DEBITS = CREDITS PROOF)"},
      {"?kind=pnl", "INCOME STATEMENT (PROFIT &amp; LOSS STATEMENT)"},
      {"?kind=vat", "KRA VAT RETURN SCHEDULE"},
      {"?kind=receivables", "AGED CUSTOMER INVOICES"},
      {"?kind=%20Position%20", "BALANCE SHEET (STATEMENT OF FINANCIAL POSITION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Reply reply = Get(std::string("/api/report-preview") + c.query);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(KeysOf(reply.json), (Keys{"ok", "html"}));
    const std::string html = reply.json["html"];
    EXPECT_NE(html.find(c.title), std::string::npos);
    // Every report shows the credit invoice's 1160 total.
    EXPECT_NE(html.find("KES 1,160.00"), std::string::npos);  // the ledger as it stands
  }
}

TEST_F(ReportRoutesTest, ExportWritesTheSixFilesAndOverwritesThemTheSecondTime) {
  // Only the VAT schedule's name carries a period: the month these tests treat as the current one.
  // The other statements keep plain names when no dates are given.
  const std::set<std::string> kFiles = {
      "1_balanced_trial_balance.html",
      "2_income_statement_pnl.html",
      "3_kra_vat_return_schedule_2026-03-01_to_2026-03-31.html",  // this month's
      "4_balance_sheet_position.html",
      "5_aged_receivables_cashflow.html",
      "general_ledger_audit.csv"};
  // Lists the export folder's names, so any extra or leftover file fails the set comparison.
  const auto files = [&] {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(Exports()))
      names.insert(e.path().filename().string());
    return names;
  };
  // The audit CSV's header. With an empty ledger, the first export holds only this line.
  const char* kCsvHeader =
      "JournalNo,EntryDate,SourceDoc,AccountCode,AccountName,DebitKES,"
      "CreditKES,Memo\r\n";

  const Reply first = Post("/api/export-reports", "");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(KeysOf(first.json), (Keys{"ok", "exportDir", "files", "zipName"}));
  EXPECT_EQ(first.json["exportDir"], AppPath("exports/"));
  EXPECT_EQ(files(), kFiles);
  EXPECT_EQ(ReadFile(Exports() / "general_ledger_audit.csv"), kCsvHeader);
  // Before any invoice, the income statement shows no 1,000.00 of revenue.
  EXPECT_EQ(ReadFile(Exports() / "2_income_statement_pnl.html").find("KES 1,000.00"),
            std::string::npos);

  CreditInvoice();
  const Reply second = Post("/api/export-reports", "");
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(second.json["exportDir"], AppPath("exports/"));
  EXPECT_EQ(files(), kFiles);
  // The credit invoice's journal debits receivables 1160 and credits revenue 1000 and VAT control
  // 160, so debits equal credits.
  EXPECT_EQ(ReadFile(Exports() / "general_ledger_audit.csv"),
            std::string(kCsvHeader) +
                "JNL-2026-0001,2026-03-15,INV-2026-0001,1100,\"Accounts Receivable\",1160.00,0.00,"
                "\"INV-2026-0001 — Wanjiku Stores\"\r\n"
                "JNL-2026-0001,2026-03-15,INV-2026-0001,4010,\"Sales & Service Revenue\",0.00,"
                "1000.00,\"INV-2026-0001 Net Revenue\"\r\n"
                "JNL-2026-0001,2026-03-15,INV-2026-0001,2100,\"KRA VAT Control\",0.00,160.00,"
                "\"INV-2026-0001 KRA Output VAT\"\r\n");
  for (const std::string& name : kFiles) {
    if (name.ends_with(".csv")) continue;
    SCOPED_TRACE(name);
    const std::string html = ReadFile(Exports() / name);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>") || html.starts_with("<!doctype html>"));
    // find from position 1 and rfind both land on the one "<html" tag. A second document joined on
    // would make them differ.
    EXPECT_EQ(html.find("<html", 1), html.rfind("<html"));  // one document, not two
    EXPECT_NE(html.find("KES 1,160.00"), std::string::npos);
  }
}

// The set covers the period and the balance sheet's date the reports screen
// shows, each statement exactly as its preview for them, and every file's
// name says which dates it holds.
TEST_F(ReportRoutesTest, ExportCoversThePeriodAndDateChosenAndItsNamesSayWhich) {
  // February's invoice is 1000 net, 1160 gross; March's is 2000 net, 2320 gross. A period and
  // as-at date in February must see only the first.
  PostOk("/api/invoice", {{"customerName", "February Buyer"},
                          {"itemSummary", "Seed"},
                          {"taxMode", "VAT_16_EXCL"},
                          {"amountInputKES", 1000},
                          {"invoiceDate", "2026-02-10"}});
  PostOk("/api/invoice", {{"customerName", "March Buyer"},
                          {"itemSummary", "Fertiliser"},
                          {"taxMode", "VAT_16_EXCL"},
                          {"amountInputKES", 2000},
                          {"invoiceDate", "2026-03-05"}});
  const Reply february =
      Post("/api/export-reports",
           Json{{"from", "2026-02-01"}, {"to", "2026-02-28"}, {"asAt", "2026-02-28"}}.dump());
  ASSERT_EQ(february.status, 200) << february.body;
  // Each statement's kind, the preview query for the same dates, and the file name the export
  // gives it. Receivables takes no dates and keeps its plain name.
  const struct {
    const char* kind;
    const char* query;  // the preview's dates
    const char* file;
  } set[] = {
      {"trial_balance", "&from=2026-02-01&to=2026-02-28",
       "1_balanced_trial_balance_2026-02-01_to_2026-02-28.html"},
      {"pnl", "&from=2026-02-01&to=2026-02-28",
       "2_income_statement_pnl_2026-02-01_to_2026-02-28.html"},
      {"vat", "&from=2026-02-01&to=2026-02-28",
       "3_kra_vat_return_schedule_2026-02-01_to_2026-02-28.html"},
      {"balance_sheet", "&asAt=2026-02-28", "4_balance_sheet_position_as_at_2026-02-28.html"},
      {"receivables", "", "5_aged_receivables_cashflow.html"},
  };
  Json expected_files = Json::array();
  for (const auto& c : set) {
    SCOPED_TRACE(c.file);
    expected_files.push_back(c.file);
    const Reply preview = Get(std::string("/api/report-preview?kind=") + c.kind + c.query);
    ASSERT_EQ(preview.status, 200);
    // The exported file must contain the preview's HTML verbatim, so what is saved matches what
    // the screen showed for those dates.
    EXPECT_NE(ReadFile(Exports() / c.file).find(preview.json["html"].get<std::string>()),
              std::string::npos);
  }
  expected_files.push_back("general_ledger_audit.csv");
  // The five statements in order, then the audit CSV.
  EXPECT_EQ(february.json["files"], expected_files);
  // With dates given, the zip name carries both the period and the as-at date.
  EXPECT_EQ(february.json["zipName"],
            "statements_export_2026-02-01_to_2026-02-28_as_at_2026-02-28.zip");
  const std::string vat = ReadFile(Exports() / set[2].file);
  EXPECT_NE(vat.find("— 2026-02-01 TO 2026-02-28"), std::string::npos);
  EXPECT_NE(vat.find("February Buyer"), std::string::npos);
  EXPECT_EQ(vat.find("March Buyer"), std::string::npos);
  const std::string position = ReadFile(Exports() / set[3].file);
  EXPECT_NE(position.find("AS AT 2026-02-28"), std::string::npos);
  // As at 2026-02-28 only February's invoice is open, for 1000 + 16% = 1,160.00.
  EXPECT_NE(position.find("KES 1,160.00 (1 Open Invoices)"), std::string::npos);

  // Without dates: this month's VAT return, the rest as the ledger stands.
  const Reply now = Post("/api/export-reports", "{}");
  ASSERT_EQ(now.status, 200) << now.body;
  EXPECT_EQ(now.json["files"][2], "3_kra_vat_return_schedule_2026-03-01_to_2026-03-31.html");
  EXPECT_EQ(now.json["zipName"], "statements_export.zip");
  const std::string march =
      ReadFile(Exports() / "3_kra_vat_return_schedule_2026-03-01_to_2026-03-31.html");
  EXPECT_NE(march.find("March Buyer"), std::string::npos);
  EXPECT_EQ(march.find("February Buyer"), std::string::npos);
  EXPECT_NE(ReadFile(Exports() / "4_balance_sheet_position.html").find("(2 Open Invoices)"),
            std::string::npos);
}

TEST_F(ReportRoutesTest, ExportRefusesDatesItCannotCoverAndWritesNothing) {
  // Each bad set of dates and its error, the same messages the preview route gives.
  const struct {
    Json body;
    const char* error;
  } cases[] = {
      {{{"from", "2026-02-01"}}, "Give the period's first and last date, or neither."},
      {{{"to", "2026-02-28"}}, "Give the period's first and last date, or neither."},
      {{{"from", "2026-02-30"}, {"to", "2026-03-31"}},
       "The period's dates must be real calendar dates written yyyy-mm-dd, for example "
       "2026-03-31."},
      {{{"from", "2026-03-01"}, {"to", "2026-02-01"}},
       "The period's last date cannot be before its first date."},
      {{{"asAt", "28/02/2026"}},
       "The \"as at\" date must be a real calendar date written yyyy-mm-dd, for example "
       "2026-03-31."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const Reply reply = Post("/api/export-reports", c.body.dump());
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json["error"], c.error);
  }
  // Every case is refused before anything is written, so exports is never created.
  EXPECT_FALSE(fs::exists(Exports()));
}

TEST_F(ReportRoutesTest, FileSystemFailuresEndIn500) {
  // A file where the folder should be.
  std::ofstream(dir_.path() / "imports") << "in the way";
  std::ofstream(dir_.path() / "exports") << "in the way";
  const struct {
    const char* path;
    std::string body;
    std::string error;  // which folder could not be made, and why
  } cases[] = {
      {"/api/import-mpesa", Json{{"csvContent", "QK1,t,0712345678,A,B,10"}}.dump(),
       "Could not create the folder " + AppPath("imports") + ": Not a directory."},
      {"/api/template", "",
       "Could not create the folder " + AppPath("exports") + ": Not a directory."},
      {"/api/export-reports", "",
       "Could not create the folder " + AppPath("exports") + ": Not a directory."},
  };
  // Each route answers 500 with only ok and error, and the server log records a " 500 POST <path>:
  // " line for it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Reply reply = Post(c.path, c.body);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(KeysOf(reply.json), (Keys{"ok", "error"}));
    EXPECT_EQ(reply.json["ok"], false);
    EXPECT_EQ(reply.json["error"], c.error);
    EXPECT_NE(ReadFile(log_.path()).find(std::string(" 500 POST ") + c.path + ": "),
              std::string::npos);
  }
  // The failed import stored no open item.
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM mpesa_unmatched;"), "0");
  // The server goes on serving.
  EXPECT_EQ(Get("/api/report-preview").status, 200);
}

}  // namespace
}  // namespace orvanta::testing
