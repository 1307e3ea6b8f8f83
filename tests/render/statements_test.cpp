/*
 * Checks the statement pages that TReceiptFormatter::BuildStatementHtml renders from the
 * hand-worked small book: trial balance, income statement, VAT return, receivables ageing and
 * balance sheet. Each test builds the book through SmallBookTest, renders a page by kind string
 * and an optional period, then compares three things: the totals band read by Band, the headline
 * grid read by GridTexts, and the tables parsed by ReadTables. Several tests then change account
 * or invoice rows with plain SQL, or move clock_.now, to push a check out of balance or to age
 * invoices. The page is rendered again after each change.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "render/receipt_formatter.h"
#include "render_fixtures.h"
#include "small_book.h"

namespace orvanta {
namespace {

using F = TReceiptFormatter;
using testing::CountOf;
using testing::kHostileEscaped;
using testing::kHostileName;
using testing::ReadTables;
using testing::TableRows;

// Plain substring search, so a fragment must match the rendered markup byte for byte, entities and
// attribute order included.
bool Has(const std::string& html, const std::string& part) {
  return html.find(part) != std::string::npos;
}

// Titles are kept in their escaped form (&amp;) because they are compared against rendered HTML,
// not against text.
const char* kTrialTitle = "BALANCED TRIAL BALANCE (DEBITS = CREDITS PROOF)";
const char* kPnlTitle = "INCOME STATEMENT (PROFIT &amp; LOSS STATEMENT)";
const char* kReceivablesTitle = "AGED CUSTOMER INVOICES &amp; CASHFLOW LIQUIDITY STATEMENT";
const char* kBalanceTitle =
    "BALANCE SHEET (STATEMENT OF FINANCIAL POSITION — ASSETS, LIABILITIES &amp; EQUITY)";

using BandTexts = std::pair<std::string, std::string>;

// The left and right texts of the page's totals band, tags stripped.
BandTexts Band(const std::string& html) {
  // Only the first jr-tot block on the page is read. Its left text lies between open and middle,
  // and its right text runs up to the next "</div></div>".
  const std::string open = "<div class=\"jr-tot\"><div>";
  const std::string middle = "</div><div style=\"text-align:right\">";
  const size_t left = html.find(open);
  // A page without a totals band yields a pair of empty strings, which any expected band text will
  // fail to match.
  if (left == std::string::npos) return {};
  const size_t right = html.find(middle, left);
  const size_t end = html.find("</div></div>", right);
  return {testing::StripTags(html.substr(left + open.size(), right - left - open.size())),
          testing::StripTags(html.substr(right + middle.size(), end - right - middle.size()))};
}

// The exact title markup. A dated statement appends " — from TO to" inside the div, so
// TitleBlock(kPnlTitle) matches only an undated page.
std::string TitleBlock(const char* title) {
  return "<div style=\"font-size:13px;font-weight:900;margin-top:6px\">" + std::string(title) +
         "</div>";
}

// Gives every test the small book helpers and the db_ and clock_ of the store fixture.
class Statements : public testing::SmallBookTest {};

// Checks the frame every statement shares, whatever its kind: stylesheet, crest, company lines,
// certification badge, signature line, footer and audit stamp.
TEST_F(Statements, EveryPageCarriesTheCertifiedFrameAndTheLedgerHeadlines) {
  BuildSmallBook();
  // An empty kind renders the trial balance, as the title checked below shows.
  const std::string html = F::BuildStatementHtml(*db_, "");
  const TAccountingSettings s = testing::SampleSettings();
  const std::string head = F::PaperStyleSheet("#0369a1") + "<div class=\"jr-paper\">";
  // The page must begin with the stylesheet in this colour, directly followed by the paper div.
  EXPECT_EQ(html.substr(0, head.size()), head);
  // Headline figures from the small book: cash and bank 9,750 + 96,520 = 106,270. Receivables of
  // 7,920 come from two open invoices, INV-0001 and INV-0003, because INV-0002 is fully paid.
  for (const std::string& part : {
           F::BuildCrest(s, 56),
           std::string("<h2 class=\"jr-title\">Baraka Agro Supplies Ltd</h2>"),
           std::string("<div class=\"jr-sub\">P.O. Box 4521-00100, Nairobi &bull; +254 722 000 "
                       "111 | accounts@baraka.example</div>"),
           std::string("<div class=\"jr-sub\">KRA PIN: P051234567X | VAT Control Enabled | "
                       "Nairobi Branch</div>"),
           std::string("<div class=\"jr-badge\">CERTIFIED FINANCIAL STATEMENT</div>"),
           TitleBlock(kTrialTitle),
           std::string("<div class=\"jr-sub\">Generated: 2026-03-15</div>"),
           std::string("<strong>Net Operating Revenue:</strong> KES 17,000.00 (Net Profit: KES "
                       "12,750.00)"),
           std::string("<strong>Liquid Cash &amp; Bank:</strong> KES 106,270.00"),
           std::string("<strong>Open Receivables (1100):</strong> KES 7,920.00 (2 Open "
                       "Invoices)"),
           std::string("<strong>Net KRA VAT Payable (2100):</strong> KES 1,440.00"),
           std::string("<div class=\"jr-sign-line\">Managing Director</div>"),
           std::string("<div class=\"jr-foot\"><div><div class=\"jr-sub\">Double-Entry Verified "
                       "Document — Retain for Audit &amp; KRA Tax Records</div></div>"),
           F::BuildAuditStamp(s, "2026-03-15", "CERTIFIED"),
       })
    EXPECT_TRUE(Has(html, part)) << part;
  EXPECT_FALSE(Has(html, "<rect x=\"8\" y=\"4\""));  // statements have no barcode
}

// Every account appears, including 1150 and 2010 with nothing posted. Each closing balance sits on
// the side its sign puts it, and "—" marks the other side.
TEST_F(Statements, TrialBalanceListsEveryAccountAndProvesDebitsEqualCredits) {
  BuildSmallBook();
  const std::string html = F::BuildStatementHtml(*db_, "trial_balance");
  EXPECT_EQ(Band(html), BandTexts("Audit Integrity Check: DEBITS = CREDITS VERIFIED (KES 0.00 "
                                  "VARIANCE)",
                                  "Closing Dr: KES 118,440.00 = Closing Cr: KES 118,440.00"));
  // A figure in the band is never split over two lines.
  EXPECT_TRUE(Has(html, "Closing Dr: <span style=\"white-space:nowrap\">KES 118,440.00</span>"));
  // The trial balance page holds exactly one table.
  const std::vector<TableRows> tables = ReadTables(html);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(
      tables[0],
      (TableRows{
          {"Code", "Ledger Account", "Class", "Gross Dr", "Gross Cr", "Closing Debit",
           "Closing Credit"},
          {"1010", "Cash &amp; M-Pesa", "ASSET", "KES 11,000.00", "KES 1,250.00", "KES 9,750.00",
           "—"},
          {"1020", "Bank Account", "ASSET", "KES 100,000.00", "KES 3,480.00", "KES 96,520.00", "—"},
          {"1100", "Accounts Receivable", "ASSET", "KES 13,920.00", "KES 6,000.00", "KES 7,920.00",
           "—"},
          {"1150", "Withholding Tax Receivable", "ASSET", "KES 0.00", "KES 0.00", "—", "—"},
          {"2010", "Accounts Payable", "LIABILITY", "KES 0.00", "KES 0.00", "—", "—"},
          {"2100", "KRA VAT Control", "LIABILITY", "KES 480.00", "KES 1,920.00", "—",
           "KES 1,440.00"},
          {"3010", "Owner Capital", "EQUITY", "KES 0.00", "KES 100,000.00", "—", "KES 100,000.00"},
          {"4010", "Sales &amp; Service Revenue", "REVENUE", "KES 0.00", "KES 17,000.00", "—",
           "KES 17,000.00"},
          {"5010", "Cost of Sales / Direct Costs", "EXPENSE", "KES 3,000.00", "KES 0.00",
           "KES 3,000.00", "—"},
          {"5020", "Operating &amp; Admin Expenses", "EXPENSE", "KES 1,250.00", "KES 0.00",
           "KES 1,250.00", "—"},
          {"TRIAL BALANCE TOTALS", "KES 129,650.00", "KES 129,650.00", "KES 118,440.00",
           "KES 118,440.00"},
      }));
  // The totals label spans three columns, so the totals row has five cells against the heading's
  // seven.
  EXPECT_TRUE(Has(html,
                  "<tr style=\"background:#ecfdf5\"><td colspan=\"3\"><strong>TRIAL "
                  "BALANCE TOTALS</strong></td>"));

  // One cent of difference between the closing sides is out of balance.
  db_->TEST_Prepare("UPDATE accounts SET total_debit_kes = 11000.01 WHERE code = '1010';").Exec();
  // With 0.01 more debited to 1010, closing Dr becomes 118,440.01 against Cr 118,440.00. A single
  // cent flips the band to OUT OF BALANCE, and no variance figure is shown.
  EXPECT_EQ(Band(F::BuildStatementHtml(*db_, "trial_balance")),
            BandTexts("Audit Integrity Check: OUT OF BALANCE",
                      "Closing Dr: KES 118,440.01 = Closing Cr: KES 118,440.00"));
}

// " PNL " with spaces and upper case still selects the income statement, so the kind is matched
// after trimming and ignoring case.
TEST_F(Statements, IncomeStatementShowsMarginAndNetProfit) {
  BuildSmallBook();
  const std::string html = F::BuildStatementHtml(*db_, " PNL ");
  EXPECT_TRUE(Has(html, TitleBlock(kPnlTitle)));
  // Margin is gross profit over revenue: 14,000 / 17,000 = 82.35 %, shown to one decimal as 82.4%.
  EXPECT_EQ(
      ReadTables(html)[0],
      (TableRows{
          {"GL Code", "Income Statement Line", "Amount (KES)"},
          {"4010", "Merchandise &amp; Service Sales (Sales &amp; Service Revenue — Net of VAT)",
           "KES 17,000.00"},
          {"5010", "Less: Cost of Goods Sold (COGS) (Cost of Sales / Direct Costs)",
           "(KES 3,000.00)"},
          {"GROSS PROFIT (Gross Margin: 82.4%)", "KES 14,000.00"},
          {"5020", "Less: Operating &amp; Administrative Expenses", "(KES 1,250.00)"},
          {"NET PROFIT / (SURPLUS) FOR THE PERIOD", "KES 12,750.00"},
      }));
  // The gross profit row and the net profit row are each a two-column label cell plus an amount
  // cell, told apart by their background and font size.
  EXPECT_TRUE(Has(html, "<tr style=\"background:#f0fdf4\"><td colspan=\"2\">"));
  EXPECT_TRUE(Has(html, "<tr style=\"background:#ecfdf5;font-size:13.5px\"><td colspan=\"2\">"));
}

// No book is built here, so 4010 is the only account with a figure and there are no costs.
TEST_F(Statements, GrossMarginNeedsRevenueOfAtLeastOneCent) {
  // Revenue reaches the statement rounded to cents: a running total that
  // rounds to nothing gives no margin, one cent of pure profit gives 100 %.
  db_->TEST_Prepare("UPDATE accounts SET total_credit_kes = 0.004 WHERE code = '4010';").Exec();
  // A credit of 0.004 rounds to 0.00 revenue. The margin then reads 0.0% instead of coming from a
  // division by zero.
  EXPECT_TRUE(Has(F::BuildStatementHtml(*db_, "pnl"), "GROSS PROFIT (Gross Margin: 0.0%)"));
  db_->TEST_Prepare("UPDATE accounts SET total_credit_kes = 0.01 WHERE code = '4010';").Exec();
  // One cent of revenue with no cost of sales gives 0.01 / 0.01 = 100.0%.
  EXPECT_TRUE(Has(F::BuildStatementHtml(*db_, "pnl"), "GROSS PROFIT (Gross Margin: 100.0%)"));
}

// The return of March from the small book: every document of the month,
// sections that add up to the band. Output VAT 1,600 + 320 = 1,920; a credit
// note of 500 + 80 on INV-0001 reverses 80; input VAT 480 on PV-0001 (the
// water bill has none): payable 1,920 - 80 - 480 = 1,360.
TEST_F(Statements, VatScheduleListsEveryDocumentOfTheMonthInItsSection) {
  // Adds a credit note, a zero-rated invoice and an April invoice to the small book, so that each
  // VAT section has rows and the period filter has something to exclude.
  BuildSmallBook();
  // The credit note is tied to INV-2026-0001 by invoice_id 1 and invoice_no, and reverses 80 of
  // VAT on a net credit of 500.
  db_->TEST_Prepare(
         "INSERT INTO credit_notes (cn_no, cn_date, invoice_id, invoice_no, customer_name, "
         "reason, amount_kes, vat_kes, total_kes) VALUES ('CN-2026-0001', '2026-03-12', 1, "
         "'INV-2026-0001', 'Baraka Traders Ltd', 'Returned', 500, 80, 580);")
      .Exec();
  // A zero-rated March sale: it must appear in its own section and add nothing to output VAT.
  AddInvoice("INV-2026-0004", "Export Buyer", "", "2026-03-14", "2026-04-13", "ZERO_RATED", "BANK",
             700, 0, 0, "PAID");
  AddInvoice("INV-2026-0005", "April Customer", "", "2026-04-01", "2026-05-01", "VAT_16_EXCL",
             "BANK", 100, 16, 0, "PAID");  // outside the month
  db_->CommitRetaining();
  // With no period given, the VAT return covers the calendar month of the fixture clock, here
  // March.
  const std::string html = F::BuildStatementHtml(*db_, "VAT");  // today is 15 March
  EXPECT_TRUE(Has(html, "CURRENT MONTH, 2026-03-01 TO 2026-03-31"));
  // The band works through the return: 1,600 + 320 = 1,920 output, less 80 reversed = 1,840, less
  // 480 input VAT = 1,360 payable.
  EXPECT_EQ(Band(html), BandTexts("Output VAT: KES 1,920.00 less Credit Notes: KES 80.00 = KES "
                                  "1,840.00 &bull; Less Input VAT Claimable: KES 480.00",
                                  "NET VAT PAYABLE FOR THE PERIOD: KES 1,360.00"));
  const std::vector<TableRows> t = ReadTables(html);
  // The five tables are standard-rated sales, credit notes, zero-rated sales, exempt sales and
  // supplier vouchers, in that order.
  ASSERT_EQ(t.size(), 5u);
  // A customer with a KRA PIN shows it in brackets; one without shows "(No PIN)". The hostile name
  // appears only in escaped form.
  EXPECT_EQ(t[0], (TableRows{
                      {"Invoice", "Date", "Customer &amp; PIN", "Taxable Net", "Output VAT KES"},
                      {"INV-2026-0001", "2026-03-01", "Baraka Traders Ltd (P051234567X)",
                       "KES 10,000.00", "KES 1,600.00"},
                      {"INV-2026-0003", "2026-03-10", std::string(kHostileEscaped) + " (No PIN)",
                       "KES 2,000.00", "KES 320.00"},
                      {"TOTAL", "KES 12,000.00", "KES 1,920.00"},
                  }));
  EXPECT_EQ(
      t[1],
      (TableRows{
          {"Credit Note", "Date", "Invoice &amp; Customer", "Net Credited", "VAT Reversed KES"},
          {"CN-2026-0001", "2026-03-12", "INV-2026-0001 — Baraka Traders Ltd", "KES 500.00",
           "KES 80.00"},
          {"TOTAL", "KES 500.00", "KES 80.00"},
      }));
  EXPECT_EQ(t[2][1],
            (testing::Cells{"INV-2026-0004", "2026-03-14", "Export Buyer (No PIN)", "KES 700.00"}));
  EXPECT_EQ(t[3][1], (testing::Cells{"INV-2026-0002", "2026-03-05", "Wanjiku Njeri (No PIN)",
                                     "KES 5,000.00"}));
  EXPECT_EQ(t[4].size(), 4u);  // heading, both vouchers, total
  // The voucher total adds the net amounts 3,000 + 1,250 = 4,250 and the input VAT 480 + 0.
  EXPECT_EQ(t[4][3], (testing::Cells{"TOTAL", "KES 4,250.00", "KES 480.00"}));
  // The raw hostile name must not reach the page anywhere, only its escaped form.
  EXPECT_FALSE(Has(html, kHostileName));

  // A period of its own: April holds one invoice.
  const std::string april = F::BuildStatementHtml(*db_, "vat", {"2026-04-01", "2026-04-30", ""});
  // An explicit period replaces the "CURRENT MONTH" label with the dates themselves.
  EXPECT_TRUE(Has(april, "— 2026-04-01 TO 2026-04-30"));
  EXPECT_FALSE(Has(april, "CURRENT MONTH"));
  // April holds only INV-2026-0005, with no credit notes or vouchers, so the payable is its 16 of
  // output VAT.
  EXPECT_EQ(Band(april).second, "NET VAT PAYABLE FOR THE PERIOD: KES 16.00");
}

// 65 invoices in one month are all listed, and the total is their sum.
TEST_F(Statements, VatScheduleListsEveryInvoiceOfAFullMonth) {
  // No small book here: the only documents are 65 standard-rated invoices dated 1 March.
  for (int i = 1; i <= 65; ++i) {
    char no[32];
    std::snprintf(no, sizeof no, "INV-2026-%04d", i);
    AddInvoice(no, "Customer", "", "2026-03-01", "2026-03-31", "VAT_16_EXCL", "CREDIT_INVOICE",
               1000, 160, 0, "UNPAID");
  }
  // Rendered without a period, so the current month of the clock selects all 65 invoices.
  const TableRows sales = ReadTables(F::BuildStatementHtml(*db_, "vat"))[0];
  // One heading row, 65 invoice rows and one total row. None of the invoices may be dropped by a
  // row limit.
  ASSERT_EQ(sales.size(), 67u);  // heading, 65 invoices, total
  EXPECT_EQ(sales[1][0], "INV-2026-0001");
  EXPECT_EQ(sales[65][0], "INV-2026-0065");
  // The total is 65 × 1,000 = 65,000 net and 65 × 160 = 10,400 VAT.
  EXPECT_EQ(sales[66], (testing::Cells{"TOTAL", "KES 65,000.00", "KES 10,400.00"}));
}

// Only invoices with a balance left are listed, sorted by due date. Each balance goes into one age
// bucket, chosen by days past due on the clock's date.
TEST_F(Statements, ReceivablesListOpenInvoicesByDueDate) {
  BuildSmallBook();
  const std::string html = F::BuildStatementHtml(*db_, "receivables");
  EXPECT_TRUE(Has(html, TitleBlock(kReceivablesTitle)));
  // The band lists each cash account's balance and their sum, 9,750 + 96,520 = 106,270.
  EXPECT_EQ(Band(html),
            BandTexts("1010 Cash &amp; M-Pesa: KES 9,750.00 &bull; 1020 Bank Account: KES "
                      "96,520.00",
                      "TOTAL CASH &amp; BANK: KES 106,270.00"));
  const testing::Cells header = {"Invoice No",    "Customer",    "Due Date",    "Days Past Due",
                                 "Invoice Total", "Settled KES", "Current",     "1–30 Days",
                                 "31–60 Days",    "61–90 Days",  "Over 90 Days"};
  // Today is 15 March: neither is due yet. Issued later but due first.
  const TableRows expected = {
      header,
      {"INV-2026-0003", kHostileEscaped, "2026-03-20", "0", "KES 2,320.00", "KES 0.00",
       "KES 2,320.00", "—", "—", "—", "—"},
      {"INV-2026-0001", "Baraka Traders Ltd", "2026-03-31", "0", "KES 11,600.00", "KES 6,000.00",
       "KES 5,600.00", "—", "—", "—", "—"},
      {"TOTALS BY AGE", "KES 13,920.00", "KES 6,000.00", "KES 7,920.00", "KES 0.00", "KES 0.00",
       "KES 0.00", "KES 0.00"},
  };
  // INV-0003 is due 20 March and INV-0001 is due 31 March. On 15 March both are 0 days past due,
  // so each full balance sits under Current. The totals row reads 11,600 + 2,320 = 13,920
  // invoiced, 6,000 settled and 7,920 current.
  EXPECT_EQ(ReadTables(html)[0], expected);

  // A balance of 0.009 counts as settled; 0.01 is still open.
  AddInvoice("INV-2026-0004", "Almost Paid", "", "2026-03-02", "2026-03-03", "EXEMPT", "MPESA", 100,
             0, 0, "PARTIAL");
  AddInvoice("INV-2026-0005", "One Cent Left", "", "2026-03-02", "2026-03-04", "EXEMPT", "MPESA",
             100, 0, 0, "PARTIAL");
  // A balance of 0.009 rounds to 0.00, so INV-0004 must drop out of the list even though it is due
  // earliest.
  db_->TEST_Prepare("UPDATE invoices SET balance_kes = 0.009 WHERE invoice_no = 'INV-2026-0004';")
      .Exec();
  db_->TEST_Prepare("UPDATE invoices SET balance_kes = 0.01 WHERE invoice_no = 'INV-2026-0005';")
      .Exec();
  // Heading, INV-0005, INV-0003, INV-0001 and totals make five rows. INV-0005 comes first, being
  // due on 4 March.
  const TableRows rows = ReadTables(F::BuildStatementHtml(*db_, "receivables"))[0];
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1][0], "INV-2026-0005");
  // From 4 March to 15 March is 11 days, which puts the 0.01 in the 1–30 Days column.
  EXPECT_EQ(rows[1][3], "11");  // due 4 March
  EXPECT_EQ(rows[1][7], "KES 0.01");

  // On 20 June every open invoice has aged: 108 and 92 days are over 90, 81
  // days is 61-90; a credit note counts as settled, so each row adds up.
  db_->TEST_Prepare("UPDATE invoices SET balance_kes = 5000 WHERE invoice_no = 'INV-2026-0001';")
      .Exec();  // 600 more credited against it
  // From 4 March to 20 June is 27 + 30 + 31 + 20 = 108 days. From 20 March it is 11 + 30 + 31 + 20
  // = 92 days. From 31 March it is 30 + 31 + 20 = 81 days, which falls in 61–90.
  clock_.now = {2026, 6, 20, 9, 0, 0};
  const TableRows aged = ReadTables(F::BuildStatementHtml(*db_, "receivables"))[0];
  ASSERT_EQ(aged.size(), 5u);
  // Settled is total less balance, 100 - 0.01 = 99.99. It is not read from paid_kes.
  EXPECT_EQ(aged[1], (testing::Cells{"INV-2026-0005", "One Cent Left", "2026-03-04", "108",
                                     "KES 100.00", "KES 99.99", "—", "—", "—", "—", "KES 0.01"}));
  EXPECT_EQ(aged[2][3], "92");
  // INV-0001 keeps paid_kes at 6,000, but its settled figure is 11,600 - 5,000 = 6,600, again
  // derived from the balance.
  EXPECT_EQ(aged[3],
            (testing::Cells{"INV-2026-0001", "Baraka Traders Ltd", "2026-03-31", "81",
                            "KES 11,600.00", "KES 6,600.00", "—", "—", "—", "KES 5,000.00", "—"}));
  // Invoiced 100 + 2,320 + 11,600 = 14,020. Settled 99.99 + 0 + 6,600 = 6,699.99. Over 90 holds
  // 0.01 + 2,320 = 2,320.01, and 61–90 holds 5,000.
  EXPECT_EQ(aged[4], (testing::Cells{"TOTALS BY AGE", "KES 14,020.00", "KES 6,699.99", "KES 0.00",
                                     "KES 0.00", "KES 0.00", "KES 5,000.00", "KES 2,320.01"}));
}

TEST_F(Statements, BalanceSheetCarriesProfitIntoEquityAndChecksTheEquation) {
  BuildSmallBook();
  // "Position" selects the balance sheet.
  const std::string html = F::BuildStatementHtml(*db_, "Position");
  EXPECT_TRUE(Has(html, TitleBlock(kBalanceTitle)));
  EXPECT_EQ(Band(html),
            BandTexts("Accounting Equation Check: ASSETS = LIABILITIES + EQUITY VERIFIED (KES "
                      "0.00 VARIANCE)",
                      "Assets: KES 114,190.00 = Liabilities &amp; Equity: KES 114,190.00"));
  for (const char* heading : {"Section 1 — Assets", "Section 2 — Liabilities",
                              "Section 3 — Capital, Reserves &amp; Retained Surplus (Equity)"})
    EXPECT_TRUE(Has(html, "<h4 style=\"margin:8px 0\">" + std::string(heading) + "</h4>"));
  // All three section tables share the same fixed-width GL Code heading.
  EXPECT_EQ(CountOf(html, "<th style=\"width:90px\">GL Code</th>"), 3);

  const std::vector<TableRows> tables = ReadTables(html);
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0], (TableRows{
                           {"GL Code", "Asset Account", "Carrying Balance (KES)"},
                           {"1010", "Cash &amp; M-Pesa", "KES 9,750.00"},
                           {"1020", "Bank Account", "KES 96,520.00"},
                           {"1100", "Accounts Receivable", "KES 7,920.00"},
                           {"1150", "Withholding Tax Receivable", "KES 0.00"},
                           {"TOTAL ASSETS", "KES 114,190.00"},
                       }));
  EXPECT_EQ(tables[1], (TableRows{
                           {"GL Code", "Liability Account", "Carrying Balance (KES)"},
                           {"2010", "Accounts Payable", "KES 0.00"},
                           {"2100", "KRA VAT Control", "KES 1,440.00"},
                           {"TOTAL LIABILITIES", "KES 1,440.00"},
                       }));
  EXPECT_EQ(tables[2],
            (TableRows{
                {"GL Code", "Equity &amp; Surplus Line", "Carrying Balance (KES)"},
                {"3010", "Owner Capital", "KES 100,000.00"},
                {"3100", "Current Period Retained Surplus / Net Profit (from Income Statement)",
                 "KES 12,750.00"},
                {"TOTAL EQUITY &amp; RETAINED SURPLUS", "KES 112,750.00"},
                {"TOTAL LIABILITIES &amp; EQUITY", "KES 114,190.00"},
            }));

  // Two cents of assets without a matching claim fail the check.
  db_->TEST_Prepare("UPDATE accounts SET total_debit_kes = 11000.02 WHERE code = '1010';").Exec();
  // Only the asset side moves, to 114,190.02. The two-cent gap shows the band as CHECK BALANCE
  // SHEET with no variance figure.
  EXPECT_EQ(Band(F::BuildStatementHtml(*db_, "balance_sheet")),
            BandTexts("Accounting Equation Check: CHECK BALANCE SHEET",
                      "Assets: KES 114,190.02 = Liabilities &amp; Equity: KES 114,190.00"));
}

// The small book's March and an April by hand: an invoice of 5,000 + 800 VAT
// on 2 April, a 700 water bill by M-Pesa on 20 April and the invoice paid by
// bank on 25 April. April alone: revenue 5,000, expenses 700, profit 4,300;
// gross 12,300 each side, closing balances 6,500 each side. Cash and bank at
// the end of April: 9,750 - 700 + 96,520 + 5,800 = 111,370.
TEST_F(Statements, IncomeStatementTrialBalanceAndBalanceSheetTakeTheirDates) {
  BuildSmallBook();
  // The March balance sheet is captured before the April entries exist, to compare with the as-at
  // view later.
  const std::vector<TableRows> march_position = ReadTables(F::BuildStatementHtml(*db_, "position"));
  Post("2026-04-02", "INV-2026-0004", "Tax Invoice INV-2026-0004",
       {{"1100", 5800, 0, "INV-2026-0004"}, {"4010", 0, 5000, "Net"}, {"2100", 0, 800, "VAT"}});
  Post("2026-04-20", "PV-2026-0003", "Payment Voucher PV-2026-0003",
       {{"5020", 700, 0, "Water"}, {"1010", 0, 700, "M-Pesa"}});
  Post("2026-04-25", "RCT-2026-0002", "Customer Receipt RCT-2026-0002",
       {{"1020", 5800, 0, "Bank"}, {"1100", 0, 5800, "Clears INV-2026-0004"}});
  using P = F::TStatementPeriod;
  // The period's fields are from, to and as_at, in that order. An empty string leaves a field
  // unset.
  const P april{"2026-04-01", "2026-04-30", ""};

  // Each period picks only its own month; without one, the whole ledger.
  const struct {
    P period;
    const char* revenue;
    const char* net_profit;
  } incomes[] = {
      {april, "KES 5,000.00", "KES 4,300.00"},
      {{"2026-03-01", "2026-03-31", ""}, "KES 17,000.00", "KES 12,750.00"},
      {{}, "KES 22,000.00", "KES 17,050.00"},
  };
  // Row 1 holds the revenue line, with its amount in cell 2. Row 5 is the net profit row, whose
  // amount is cell 1 because its label spans two columns. The whole-ledger case adds both months:
  // 17,000 + 5,000 and 12,750 + 4,300.
  for (const auto& c : incomes) {
    SCOPED_TRACE(c.period.from);
    const TableRows pnl = ReadTables(F::BuildStatementHtml(*db_, "pnl", c.period))[0];
    EXPECT_EQ(pnl[1][2], c.revenue);
    EXPECT_EQ(pnl[5][1], c.net_profit);
  }
  const std::string pnl = F::BuildStatementHtml(*db_, "pnl", april);
  EXPECT_TRUE(Has(pnl, TitleBlock("INCOME STATEMENT (PROFIT &amp; LOSS STATEMENT) — 2026-04-01 "
                                  "TO 2026-04-30")));
  EXPECT_TRUE(Has(pnl, "KES 5,000.00 (Net Profit: KES 4,300.00)"));
  // The headline cash stands at the period's last day, not just April's movement: 9,750 - 700 +
  // 96,520 + 5,800 = 111,370.
  EXPECT_TRUE(Has(pnl, "KES 111,370.00"));  // cash and bank at the period's end
  // Without a period the title carries no date suffix.
  EXPECT_TRUE(Has(F::BuildStatementHtml(*db_, "pnl"), TitleBlock(kPnlTitle)));

  const std::string trial = F::BuildStatementHtml(*db_, "trial_balance", april);
  EXPECT_TRUE(Has(trial, TitleBlock("BALANCED TRIAL BALANCE (DEBITS = CREDITS PROOF) — "
                                    "2026-04-01 TO 2026-04-30")));
  // April alone: gross 12,300 on each side. Closing Dr is 1020's 5,800 + 5020's 700; closing Cr is
  // 1010's 700 + 2100's 800 + 4010's 5,000.
  EXPECT_EQ(Band(trial),
            BandTexts("Audit Integrity Check: DEBITS = CREDITS VERIFIED (KES 0.00 VARIANCE)",
                      "Closing Dr: KES 6,500.00 = Closing Cr: KES 6,500.00"));
  const TableRows tb = ReadTables(trial)[0];
  // Heading, ten accounts and totals, even though most accounts had no April entries.
  ASSERT_EQ(tb.size(), 12u);  // every account, those untouched at zero
  // Cash only paid out in April, so this asset closes on the credit side for the period.
  EXPECT_EQ(tb[1], (testing::Cells{"1010", "Cash &amp; M-Pesa", "ASSET", "KES 0.00", "KES 700.00",
                                   "—", "KES 700.00"}));
  EXPECT_EQ(tb[3], (testing::Cells{"1100", "Accounts Receivable", "ASSET", "KES 5,800.00",
                                   "KES 5,800.00", "—", "—"}));
  // Row 7 is 3010: its March capital lies outside the period, so its gross credit here is 0.
  EXPECT_EQ(tb[7][4], "KES 0.00");  // owner capital: nothing in April
  EXPECT_EQ(tb[11], (testing::Cells{"TRIAL BALANCE TOTALS", "KES 12,300.00", "KES 12,300.00",
                                    "KES 6,500.00", "KES 6,500.00"}));

  // As at the end of March the balance sheet is the one March closed with.
  const std::string march_end =
      F::BuildStatementHtml(*db_, "balance_sheet", P{"", "", "2026-03-31"});
  // An as-at date adds "— AS AT" to the title instead of a from–to range.
  EXPECT_TRUE(
      Has(march_end, TitleBlock((std::string(kBalanceTitle) + " — AS AT 2026-03-31").c_str())));
  // Entries dated after the as-at date are left out, so every table matches the one taken before
  // April was posted.
  EXPECT_EQ(ReadTables(march_end), march_position);
  EXPECT_EQ(Band(march_end).second,
            "Assets: KES 114,190.00 = Liabilities &amp; Equity: KES 114,190.00");
  // An entry dated on the day itself counts; the period's dates are not the balance sheet's.
  EXPECT_EQ(Band(F::BuildStatementHtml(*db_, "balance_sheet", P{"", "", "2026-04-02"})).second,
            "Assets: KES 119,990.00 = Liabilities &amp; Equity: KES 119,990.00");
  // With a period but no as_at, the balance sheet stands at the period's end and counts everything
  // up to it, not only April. Assets 111,370 + 7,920 = 119,290. As at 2 April the figure is
  // 114,190 + 5,800 = 119,990.
  EXPECT_EQ(Band(F::BuildStatementHtml(*db_, "balance_sheet", april)).second,
            "Assets: KES 119,290.00 = Liabilities &amp; Equity: KES 119,290.00");
}

// The headline figures over a statement's tables, tags stripped.
std::vector<std::string> GridTexts(const std::string& html) {
  // Each jr-kv block is cut at its first "</div>", so a headline holding a nested div would be
  // truncated. The results come in page order.
  std::vector<std::string> out;
  const std::string open = "<div class=\"jr-kv\">";
  for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    const size_t start = at + open.size();
    out.push_back(testing::StripTags(html.substr(start, html.find("</div>", start) - start)));
  }
  return out;
}

// When a statement covers dates, every headline figure belongs to them: the
// revenue and profit to the period, the balances and the open invoices to its
// last day (or the balance sheet's date), and the VAT return's payable to its
// own documents. The small book is all March: by 5 March only INV-2026-0001
// (11,600, unpaid then) and the cash sale INV-2026-0002; by 10 March also
// INV-2026-0003 (2,320); the vouchers (input VAT 480) on the 13th and 14th.
TEST_F(Statements, DatedStatementsHeadlineOnlyTheirDatesFigures) {
  // Headlines take their figures from the requested dates. Revenue and profit use the period, or
  // from the start of the ledger up to the as-at date. Balances and open invoices stand at its
  // last day. The VAT payable comes from the period's documents.
  BuildSmallBook();
  using P = F::TStatementPeriod;
  const struct {
    const char* kind;
    P period;
    std::vector<std::string> grid;
  } cases[] = {
      {"vat",
       {"2026-03-01", "2026-03-10", ""},
       {"Net Operating Revenue: KES 17,000.00 (Net Profit: KES 17,000.00)",
        "Liquid Cash &amp; Bank: KES 105,000.00",
        "Open Receivables (1100): KES 13,920.00 (2 Open Invoices)",
        "Net KRA VAT Payable (2100): KES 1,920.00"}},
      {"vat",
       {"2026-02-01", "2026-02-28", ""},
       {"Net Operating Revenue: KES 0.00 (Net Profit: KES 0.00)",
        "Liquid Cash &amp; Bank: KES 0.00", "Open Receivables (1100): KES 0.00 (0 Open Invoices)",
        "Net KRA VAT Payable (2100): KES 0.00"}},
      {"trial_balance",
       {"2026-03-01", "2026-03-05", ""},
       {"Net Operating Revenue: KES 15,000.00 (Net Profit: KES 15,000.00)",
        "Liquid Cash &amp; Bank: KES 105,000.00",
        "Open Receivables (1100): KES 11,600.00 (1 Open Invoices)",
        "Net KRA VAT Payable (2100): KES 1,600.00"}},
      {"pnl",
       {"2026-03-11", "2026-03-14", ""},
       {"Net Operating Revenue: KES 0.00 (Net Profit: -KES 4,250.00)",
        "Liquid Cash &amp; Bank: KES 106,270.00",
        "Open Receivables (1100): KES 7,920.00 (2 Open Invoices)",
        "Net KRA VAT Payable (2100): KES 1,440.00"}},
      {"balance_sheet",
       {"", "", "2026-03-05"},
       {"Net Operating Revenue: KES 15,000.00 (Net Profit: KES 15,000.00)",
        "Liquid Cash &amp; Bank: KES 105,000.00",
        "Open Receivables (1100): KES 11,600.00 (1 Open Invoices)",
        "Net KRA VAT Payable (2100): KES 1,600.00"}},
      {"balance_sheet",
       {"", "", "2026-02-28"},
       {"Net Operating Revenue: KES 0.00 (Net Profit: KES 0.00)",
        "Liquid Cash &amp; Bank: KES 0.00", "Open Receivables (1100): KES 0.00 (0 Open Invoices)",
        "Net KRA VAT Payable (2100): KES 0.00"}},
  };
  // Up to 10 March: revenue 10,000 + 5,000 + 2,000 with no expenses yet, and cash 100,000 + 5,000.
  // 11–14 March holds only the vouchers, giving a profit of -(3,000 + 1,250). February precedes
  // every entry, so every figure is zero.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.period.from + " " + c.period.to + " " +
                 c.period.as_at);
    EXPECT_EQ(GridTexts(F::BuildStatementHtml(*db_, c.kind, c.period)), c.grid);
  }
  // The VAT return's header carries the figure its band does, even when a
  // payment to KRA has moved the control account within the period.
  Post("2026-03-09", "MANUAL-JNL", "VAT paid to KRA",
       {{"2100", 1000, 0, "February VAT"}, {"1020", 0, 1000, "February VAT"}});
  const std::string vat = F::BuildStatementHtml(*db_, "vat", {"2026-03-01", "2026-03-10", ""});
  // The return's payable comes from invoices and vouchers, not from the 2100 balance, so it stays
  // 1,920.
  EXPECT_EQ(Band(vat).second, "NET VAT PAYABLE FOR THE PERIOD: KES 1,920.00");
  // The fourth headline must repeat the band's 1,920, not the 920 left in the control account.
  EXPECT_EQ(GridTexts(vat)[3], "Net KRA VAT Payable (2100): KES 1,920.00");
}

// Each row of every table fills the columns its heading names: a totals row
// one cell short puts every figure under the column to the left of its own.
TEST_F(Statements, EveryTableRowSpansItsHeadingsColumns) {
  BuildSmallBook();
  // On 20 June the open invoices fall into several age buckets, so those cells hold figures
  // instead of dashes.
  clock_.now = {2026, 6, 20, 9, 0, 0};  // the receivables aged into every bucket but one
  const TAccountingSettings s = testing::SampleSettings();
  TJournalEntryRecord entry;
  // The journal page needs a stored entry under this number, which the small book's postings must
  // have created.
  ASSERT_TRUE(db_->LoadJournalByNo("JNL-2026-0006", entry));
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"trial_balance", F::BuildStatementHtml(*db_, "trial_balance")},
      {"pnl", F::BuildStatementHtml(*db_, "pnl")},
      {"vat", F::BuildStatementHtml(*db_, "vat", {"2026-03-01", "2026-03-31", ""})},
      {"receivables", F::BuildStatementHtml(*db_, "receivables")},
      {"balance_sheet", F::BuildStatementHtml(*db_, "balance_sheet")},
      {"invoice", F::BuildInvoiceHtml(testing::SampleInvoice(), s)},
      {"receipt", F::BuildReceiptHtml(testing::SampleReceipt(), s)},
      {"voucher", F::BuildVoucherHtml(testing::SampleVoucher(), s)},
      {"quotation", F::BuildQuotationHtml(testing::SampleQuotation(), s)},
      {"credit note", F::BuildCreditNoteHtml(testing::SampleCreditNote(), s)},
      {"journal", F::BuildJournalHtml(*db_, s, entry)},
  };
  for (const auto& [kind, html] : pages) {
    // For each table, the column span of every row. The first entry is the heading's span.
    const std::vector<std::vector<int>> tables = testing::ColumnSpans(html);
    ASSERT_FALSE(tables.empty()) << kind;
    for (size_t t = 0; t < tables.size(); ++t) {
      // Each table needs a heading and at least one row below it, so that there is something to
      // compare.
      ASSERT_GE(tables[t].size(), 2u) << kind << " table " << t;
      for (size_t r = 1; r < tables[t].size(); ++r)
        EXPECT_EQ(tables[t][r], tables[t][0]) << kind << " table " << t << " row " << r;
    }
  }
}

// No book is built: every account is zero and there are no documents. An unknown kind falls back
// to the trial balance.
TEST_F(Statements, EmptyBookRendersEveryStatementWithZerosAndVerifiedChecks) {
  const std::string trial = F::BuildStatementHtml(*db_, "anything else");
  EXPECT_TRUE(Has(trial, TitleBlock(kTrialTitle)));
  EXPECT_EQ(Band(trial),
            BandTexts("Audit Integrity Check: DEBITS = CREDITS VERIFIED (KES 0.00 VARIANCE)",
                      "Closing Dr: KES 0.00 = Closing Cr: KES 0.00"));
  EXPECT_TRUE(Has(trial, "(0 Open Invoices)"));
  const TableRows tb = ReadTables(trial)[0];
  // All ten accounts still appear, with a heading and a totals row.
  ASSERT_EQ(tb.size(), 12u);
  EXPECT_EQ(tb[1], (testing::Cells{"1010", "Cash &amp; M-Pesa", "ASSET", "KES 0.00", "KES 0.00",
                                   "—", "—"}));
  EXPECT_EQ(tb[11], (testing::Cells{"TRIAL BALANCE TOTALS", "KES 0.00", "KES 0.00", "KES 0.00",
                                    "KES 0.00"}));

  const std::string pnl = F::BuildStatementHtml(*db_, "pnl");
  // With no revenue the margin is shown as 0.0% rather than coming from a division by zero.
  EXPECT_TRUE(Has(pnl, "GROSS PROFIT (Gross Margin: 0.0%)"));
  EXPECT_EQ(ReadTables(pnl)[0][5][1], "KES 0.00");

  const std::string vat = F::BuildStatementHtml(*db_, "vat");
  const std::vector<TableRows> vat_tables = ReadTables(vat);
  // An empty section is shown as one message row, which spans the section's full width: five
  // columns for standard-rated sales and four for exempt sales.
  EXPECT_EQ(vat_tables[0][1], testing::Cells{"No standard-rated sales in this period."});
  EXPECT_EQ(vat_tables[4][1], testing::Cells{"No supplier vouchers in this period."});
  EXPECT_TRUE(Has(vat, "<td colspan=\"5\" style=\"text-align:center;color:#64748b\">No standard"));
  EXPECT_TRUE(Has(vat, "<td colspan=\"4\" style=\"text-align:center;color:#64748b\">No exempt"));
  EXPECT_EQ(Band(vat).second, "NET VAT PAYABLE FOR THE PERIOD: KES 0.00");

  const std::string receivables = F::BuildStatementHtml(*db_, "receivables");
  EXPECT_EQ(ReadTables(receivables)[0][1],
            testing::Cells{"Zero unpaid customer invoices — 100% receivables collected!"});
  // The receivables message spans all eleven columns of the ageing table.
  EXPECT_TRUE(Has(receivables, "<td colspan=\"11\""));
  EXPECT_EQ(Band(receivables).second, "TOTAL CASH &amp; BANK: KES 0.00");

  const std::string balance = F::BuildStatementHtml(*db_, "balance_sheet");
  EXPECT_EQ(Band(balance),
            BandTexts("Accounting Equation Check: ASSETS = LIABILITIES + EQUITY VERIFIED (KES "
                      "0.00 VARIANCE)",
                      "Assets: KES 0.00 = Liabilities &amp; Equity: KES 0.00"));
  // The last row of the equity table is the liabilities-and-equity total.
  EXPECT_EQ(ReadTables(balance)[2].back(),
            (testing::Cells{"TOTAL LIABILITIES &amp; EQUITY", "KES 0.00"}));

  // Every amount on every page is zero.
  for (const std::string* page : {&trial, &pnl, &vat, &receivables, &balance}) {
    // Every "KES " on each page must be followed directly by "0.00". A failure prints the next
    // twenty characters to show which figure broke.
    for (size_t pos = page->find("KES "); pos != std::string::npos;
         pos = page->find("KES ", pos + 1)) {
      if (page->compare(pos + 4, 4, "0.00") != 0) ADD_FAILURE() << page->substr(pos, 20);
    }
  }
}

}  // namespace
}  // namespace orvanta
