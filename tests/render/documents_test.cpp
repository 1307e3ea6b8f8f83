/*
 * Tests the A4 pages TReceiptFormatter builds for invoices, receipts, payment vouchers,
 * quotations, credit notes and journal entries, and how render_text::DocumentDate rewrites stored
 * dates. Each page test renders a fixture record with the sample settings and checks the frame
 * shared by all pages through ExpectPage. It then checks fixed-text fragments as substrings and
 * the tables cell by cell through ReadTables. Most tests then change one or two fields and render
 * again to reach another branch. The fixtures carry a name full of markup characters, which must
 * appear only in escaped form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/receipt_formatter.h"
#include "render/render_text.h"
#include "render_fixtures.h"
#include "support/test_support.h"

namespace orvanta {
namespace {

using F = TReceiptFormatter;
using testing::Cells;
using testing::CountOf;
using testing::kHostileEscaped;
using testing::kHostileName;
using testing::ReadTables;
using testing::SampleCreditNote;
using testing::SampleInvoice;
using testing::SampleQuotation;
using testing::SampleReceipt;
using testing::SampleSettings;
using testing::SampleVoucher;
using testing::TableRows;

// An empty part is always found.
bool Has(const std::string& html, const std::string& part) {
  return html.find(part) != std::string::npos;
}

// What every page shares: the style block for the brand, one paper element,
// the badge, the number and the stamp word; nothing hostile left unescaped.
void ExpectPage(const std::string& html, const char* badge, const std::string& number,
                const char* stamp_word) {
  // The page must begin exactly with the style sheet for the sample brand colour, followed by the
  // paper element.
  const std::string head = F::PaperStyleSheet("#0369a1") + "<div class=\"jr-paper\">";
  EXPECT_EQ(html.substr(0, head.size()), head);
  // Takes the last six characters, so the page must close with the paper element's end tag.
  EXPECT_EQ(html.substr(html.size() - 6), "</div>");
  EXPECT_TRUE(Has(html, "<div class=\"jr-badge\">" + std::string(badge) + "</div>")) << badge;
  EXPECT_TRUE(Has(
      html, "<div style=\"font-size:16px;font-weight:900;margin-top:6px\">" + number + "</div>"));
  // The stamp word sits in an SVG text element at font size 9.8.
  EXPECT_TRUE(
      Has(html, "font-size=\"9.8\" font-weight=\"900\">" + std::string(stamp_word) + "</text>"))
      << stamp_word;
  EXPECT_TRUE(Has(html, "<h2 class=\"jr-title\">Baraka Agro Supplies Ltd</h2>"));
  // The hostile name holds a bold tag, so finding neither it nor a raw "<b>" shows that its
  // characters were escaped.
  EXPECT_FALSE(Has(html, kHostileName));
  EXPECT_FALSE(Has(html, "<b>"));
  EXPECT_FALSE(Has(html, "\n"));  // the markup stays on one line
}

// Builds the exact markup of the three signature lines in the order given, so a page that reorders
// them fails.
std::string Signs(const std::string& a, const std::string& b, const std::string& c) {
  return "<div class=\"jr-signs\"><div class=\"jr-sign-line\">" + a +
         "</div><div class=\"jr-sign-line\">" + b + "</div><div class=\"jr-sign-line\">" + c +
         "</div></div>";
}

TEST(InvoiceHtml, ShowsTheFixedTextsEscapedValuesAndWords) {
  const TAccountingSettings s = SampleSettings();
  TInvoiceRecord inv = SampleInvoice();
  const std::string html = F::BuildInvoiceHtml(inv, s);
  // The stamp word comes from the invoice status, here PARTIAL.
  ExpectPage(html, "OFFICIAL TAX INVOICE", "INV-2026-0007", "PARTIAL");

  // 1,160 is written out in words with no cents part because the amount is whole.
  for (const char* part : {
           "<div class=\"jr-sub\">Wholesale &amp; Retail Tax Invoicing</div>",
           "<div class=\"jr-sub\">P.O. Box 4521-00100, Nairobi &bull; +254 722 000 111 | "
           "accounts@baraka.example &bull; KRA PIN: P051234567X | VAT Control Enabled | Nairobi "
           "Branch</div>",
           "<div class=\"jr-sub\">Date: 2026-03-15 &bull; Due: 2026-04-14</div>",
           "<div class=\"jr-sub\">GL Entry: <strong>JNL-2026-0015</strong></div>",
           "<strong>Customer / Trade Buyer:</strong> &lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt; O'Neil",
           "<strong>Buyer KRA PIN:</strong> Not Provided",
           "<strong>Settlement Terms:</strong> CREDIT_INVOICE </div>",
           "<strong>Invoice Status:</strong> <strong>PARTIAL</strong>",
           "<div style=\"font-size:11px;color:#475569;font-weight:800\">AMOUNT IN WORDS</div>",
           "<strong>Kenya Shillings One Thousand One Hundred Sixty Only</strong>",
           "<div class=\"jr-sub\">Paybill 522522 / Account = Invoice No</div>",
           "<div style=\"font-size:11px;font-weight:800;color:#047857\">INVOICE TOTAL</div>",
           "<div style=\"font-size:21px;font-weight:900\">KES 1,160.00</div>",
           "<div class=\"jr-sub\" style=\"margin-top:6px\">Double-Entry Verified Document — Retain "
           "for Audit &amp; KRA Tax Records</div>",
       })
    EXPECT_TRUE(Has(html, part)) << part;
  // The third signature title is what distinguishes the invoice from the other pages.
  EXPECT_TRUE(Has(html, Signs("Accounts &amp; Billing Officer", "Chief Accountant / CPA(K)",
                              "Client Acceptance")));
  EXPECT_TRUE(Has(html, F::BuildBarcode("INV-2026-0007")));
  EXPECT_TRUE(Has(html, F::BuildCrest(s, 56)));

  // The invoice has only one table. Its item row shows net 1,000 + VAT 160 = gross 1,160, and the
  // settled 400.50 leaves 759.50.
  const std::vector<TableRows> tables = ReadTables(html);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0], (TableRows{{"Particulars / Supply Description", "Tax Schedule",
                                   "Net Subtotal", "KRA Output VAT", "Gross Total KES"},
                                  {"Maize flour &amp; cooking oil", "VAT_16_EXCL", "KES 1,000.00",
                                   "KES 160.00", "KES 1,160.00"},
                                  {"Amount Settled to Date:", "KES 400.50"},
                                  {"Balance Due (Accounts Receivable 1100):", "KES 759.50"}}));
  // The settled and balance rows put their caption in a cell spanning four columns, so they have
  // two cells each.
  EXPECT_TRUE(Has(html, "<td colspan=\"4\" style=\"text-align:right\">Amount Settled to Date:"));

  // A PIN of blanks is not a PIN; a reference is shown in parentheses; an
  // empty status gives the stamp's own word.
  inv.customer_kra_pin = "   ";
  // With a reference, the terms read as the mode followed by the reference in parentheses. Without
  // one, as on the first page, the mode is followed by a trailing space.
  inv.tender_mode = "MPESA";
  inv.payment_ref = "QK7X129ABC";
  inv.status = "";
  const std::string paid = F::BuildInvoiceHtml(inv, s);
  EXPECT_TRUE(Has(paid, "<strong>Buyer KRA PIN:</strong> Not Provided"));
  EXPECT_TRUE(Has(paid, "<strong>Settlement Terms:</strong> MPESA (QK7X129ABC)</div>"));
  // An empty status falls back to the stamp's own word, AUDITED.
  EXPECT_TRUE(Has(paid, ">AUDITED</text>"));
  // A PIN with characters other than blanks is printed as given.
  inv.customer_kra_pin = "P051999888Z";
  EXPECT_TRUE(Has(F::BuildInvoiceHtml(inv, s), "<strong>Buyer KRA PIN:</strong> P051999888Z"));
}

TEST(DocumentDate, TurnsTheLeadingDateAroundOnlyForTheDayFirstStyle) {
  // Each case gives the stored text, the style setting and the expected shown text.
  struct Case {
    const char* stored;
    const char* style;
    const char* shown;
  };
  // Only the day-first style reorders the date, and it keeps any time that follows. Other styles,
  // an empty style, empty text, a date with a single-digit month and plain words all come back
  // unchanged.
  const std::vector<Case> cases = {
      {"2026-11-05", kDayFirstDateStyle, "05/11/2026"},
      {"2026-11-05 14:05:09", kDayFirstDateStyle, "05/11/2026 14:05:09"},
      {"2026-11-05", kIsoDateStyle, "2026-11-05"},
      {"2026-11-05", "", "2026-11-05"},
      {"", kDayFirstDateStyle, ""},
      {"2026-1-05", kDayFirstDateStyle, "2026-1-05"},  // not a stored date: left alone
      {"Pending", kDayFirstDateStyle, "Pending"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(render_text::DocumentDate(c.stored, c.style), c.shown) << c.stored << " " << c.style;
}

// Every date a customer reads, on the page and the slip, follows the setting.
TEST(InvoiceHtml, PrintsDatesDayFirstWhenTheSettingsSaySo) {
  // With the day-first setting both header dates are reordered, and the page keeps no year-first
  // copy of the invoice date.
  TAccountingSettings s = SampleSettings();
  s.document_date_style = kDayFirstDateStyle;
  const TInvoiceRecord inv = SampleInvoice();
  const std::string html = F::BuildInvoiceHtml(inv, s);
  EXPECT_TRUE(Has(html, "Date: 15/03/2026 &bull; Due: 14/04/2026"));
  EXPECT_FALSE(Has(html, "2026-03-15"));
  // The thermal slip follows the same setting and keeps its right-aligned date column.
  EXPECT_NE(F::BuildThermalInvoice(inv, s).find("Date:                           15/03/2026"),
            std::string::npos);
  TCustomerReceiptRecord r = SampleReceipt();
  // The receipt's date is reordered and its time kept.
  EXPECT_TRUE(Has(F::BuildReceiptHtml(r, s), "15/03/2026 14:05:09"));
}

// Fills every text setting and several invoice fields with the hostile name, and clears the brand
// colour.
TEST(InvoiceHtml, EscapesEverySettingAndKeepsTheTotalCaptionGreen) {
  TAccountingSettings s = SampleSettings();
  s.company_name = kHostileName;
  s.tagline = kHostileName;
  s.paybill_bank_info = kHostileName;
  s.receipt_footer = kHostileName;
  s.client_label = kHostileName;
  s.sign1_title = kHostileName;
  s.brand_color = "";
  TInvoiceRecord inv = SampleInvoice();
  inv.invoice_no = kHostileName;
  inv.item_summary = kHostileName;
  inv.payment_ref = kHostileName;
  const std::string html = F::BuildInvoiceHtml(inv, s);
  // Each of those values must be escaped wherever it appears.
  EXPECT_FALSE(Has(html, kHostileName));
  EXPECT_FALSE(Has(html, "<b>"));
  // Name, tagline, client label, customer, number (box and barcode), terms,
  // item, payment line, sign title, footer.
  EXPECT_GE(CountOf(html, kHostileEscaped), 11);
  // The total caption keeps its fixed green whatever the brand colour.
  EXPECT_TRUE(Has(html, "<div style=\"font-size:11px;font-weight:800;color:#047857\">"));
  // An empty brand colour makes the style sheet use that same green, #047857.
  EXPECT_EQ(html.substr(0, F::PaperStyleSheet("#047857").size()), F::PaperStyleSheet("#047857"));
}

TEST(ReceiptHtml, ShowsTheSettlementAndTheReceivedStamp) {
  TCustomerReceiptRecord r = SampleReceipt();
  const TAccountingSettings s = SampleSettings();
  const std::string html = F::BuildReceiptHtml(r, s);
  // The receipt's stamp word is RECEIVED, whatever the record's status.
  ExpectPage(html, "OFFICIAL RECEIPT", "RCT-2026-0003", "RECEIVED");
  for (const char* part : {
           "<div class=\"jr-sub\">P.O. Box 4521-00100, Nairobi &bull; +254 722 000 111 | "
           "accounts@baraka.example &bull; KRA PIN: P051234567X | VAT Control Enabled | Nairobi "
           "Branch</div></div></div>",
           "<div class=\"jr-sub\">2026-03-15 14:05:09 &bull; GL: JNL-2026-0021</div>",
           "<strong>Received From:</strong> &lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt; O'Neil",
           "<strong>Applied To Invoice:</strong> <strong>INV-2026-0007</strong>",
           "<strong>Payment Channel:</strong> MPESA",
           "<strong>Transaction Ref:</strong> <code>QK7X129ABC</code>",
           "<strong>Kenya Shillings One Hundred Five and 50/100 Only</strong>",
           "<div class=\"jr-sub\">Credited to 1100 Accounts Receivable; Debited to Cash/Bank "
           "Ledger.</div>",
           "<div style=\"font-size:21px;font-weight:900\">KES 105.50</div>",
       })
    EXPECT_TRUE(Has(html, part)) << part;
  // No tagline on a receipt, and no footer text under the barcode.
  EXPECT_FALSE(Has(html, "Wholesale &amp; Retail"));
  // The receipt carries neither the tagline nor the footer text that the invoice shows.
  EXPECT_FALSE(Has(html, "Retain for Audit"));
  EXPECT_TRUE(Has(html, Signs("Accounts &amp; Billing Officer", "Chief Accountant / CPA(K)",
                              "Customer / Payer")));
  // The stamp carries the date only.
  EXPECT_TRUE(Has(html, F::BuildAuditStamp(s, "2026-03-15", "RECEIVED")));

  // Before is the invoice's 1,160, settled is 105.50 with nothing withheld, so net received is
  // 105.50 and 1,160 - 105.50 = 1,054.50 remains.
  const std::vector<TableRows> tables = ReadTables(html);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0],
            (TableRows{{"Settlement Particulars", "Invoice Balance Before", "Gross Settled KES",
                        "WHT Withheld KES", "Net Received KES", "Balance Remaining"},
                       {"Settlement against INV-2026-0007 ", "KES 1,160.00", "KES 105.50",
                        "KES 0.00", "KES 105.50", "KES 1,054.50"}}));
  // With a certificate: the gross relieves the invoice, the net is what came in.
  r.wht_kes = 1.82;
  const std::string withheld = F::BuildReceiptHtml(r, s);
  EXPECT_EQ(ReadTables(withheld)[0][1],
            (std::vector<std::string>{"Settlement against INV-2026-0007 ", "KES 1,160.00",
                                      "KES 105.50", "KES 1.82", "KES 103.68", "KES 1,054.50"}));
  // The headline amount is the net received, not the gross.
  EXPECT_TRUE(Has(withheld, "<div style=\"font-size:21px;font-weight:900\">KES 103.68</div>"));
  // A withholding adds the WHT receivable account to the posting note.
  EXPECT_TRUE(Has(withheld, "Debited to Cash/Bank Ledger and 1150 WHT Receivable."));
  // Withholding is cleared so the note alone decides the particulars cell.
  r.wht_kes = 0;
  r.notes = "16% WHT: KES 16.88 (1150) & cheque";
  // A note is appended in parentheses and escaped. Text in it that mentions WHT does not change
  // the WHT column.
  EXPECT_EQ(ReadTables(F::BuildReceiptHtml(r, s))[0][1][0],
            "Settlement against INV-2026-0007 (16% WHT: KES 16.88 (1150) &amp; cheque)");
}

TEST(VoucherHtml, ShowsPayeeAccountAndTheApprovedStampWithTheDateOnly) {
  TExpenseVoucherRecord v = SampleVoucher();
  const TAccountingSettings s = SampleSettings();
  const std::string html = F::BuildVoucherHtml(v, s);
  // The voucher's stamp word is APPROVED.
  ExpectPage(html, "PAYMENT VOUCHER", "PV-2026-0004", "APPROVED");
  // The payee's PIN follows the name in parentheses.
  for (const char* part : {
           "<div class=\"jr-sub\">2026-03-16 09:12:44 &bull; GL: JNL-2026-0030</div>",
           "<strong>Payee / Supplier:</strong> &lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt; O'Neil "
           "(PIN: P000111222Q)</div>",
           "<strong>Expense Account:</strong> 5020 (Utilities &amp; Power)",
           "<strong>Disbursement Mode:</strong> BANK",
           "<strong>Payment Ref:</strong> <code>EFT-0099</code>",
           "<strong>Kenya Shillings Ten Thousand Only</strong>",
           "<div class=\"jr-sub\">Approved under internal finance control &amp; posted to "
           "General Ledger.</div>",
           "<div style=\"font-size:21px;font-weight:900\">KES 10,000.00</div>",
       })
    EXPECT_TRUE(Has(html, part)) << part;
  // Each voucher signature title is prefixed with the step it stands for.
  EXPECT_TRUE(
      Has(html, Signs("Prepared: Accounts &amp; Billing Officer",
                      "Checked: Chief Accountant / CPA(K)", "Approved: Managing Director")));
  EXPECT_TRUE(Has(html, F::BuildAuditStamp(s, "2026-03-16", "APPROVED")));
  // For an inclusive mode the total is split back: 10,000 / 1.16 = 8,620.69 net, leaving 1,379.31
  // of VAT.
  EXPECT_EQ(ReadTables(html)[0], (TableRows{{"Voucher Particulars", "VAT Mode", "Net Expense KES",
                                             "Input VAT (2100)", "Total Disbursed"},
                                            {"Electricity tokens", "VAT_16_INCL", "KES 8,620.69",
                                             "KES 1,379.31", "KES 10,000.00"}}));
  // With no PIN, the parenthesised part is left out entirely.
  v.payee_kra_pin = "";
  EXPECT_TRUE(Has(F::BuildVoucherHtml(v, s),
                  "<strong>Payee / Supplier:</strong> &lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt; "
                  "O'Neil</div>"));
}

TEST(QuotationHtml, ShowsRateWithOneDecimalAndTheUpperCasedStatusStamp) {
  TQuotationRecord q = SampleQuotation();
  const TAccountingSettings s = SampleSettings();
  const std::string html = F::BuildQuotationHtml(q, s);
  // The status is shown as stored in the header and upper-cased for the stamp.
  ExpectPage(html, "OFFICIAL QUOTATION / PROFORMA", "QTN-2026-0003", "OPEN QUOTE");
  // The words for 1,432,098.75 end in "and 75/100", as the cents are not zero.
  for (const char* part : {
           "<div class=\"jr-sub\">Wholesale &amp; Retail Tax Invoicing</div>",
           "<div class=\"jr-sub\">Date: 2026-03-15 &bull; Valid Until: 2026-04-14</div>",
           "<div class=\"jr-sub\">Status: <strong>Open Quote</strong></div>",
           "<strong>Prepared For (Customer / Trade Buyer):</strong> "
           "&lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt; O'Neil",
           "<strong>Client KRA PIN:</strong> Not Provided",
           "<div style=\"font-size:11px;color:#475569;font-weight:800\">QUOTED TOTAL IN WORDS</div>"
           "<div>Kenya Shillings One Million Four Hundred Thirty-Two Thousand Ninety-Eight and "
           "75/100 Only</div>",
           "<div style=\"font-size:11px;font-weight:800;color:#047857\">PROFORMA TOTAL</div>",
           "<div style=\"font-size:21px;font-weight:900\">KES 1,432,098.75</div>",
           "<div class=\"jr-sub\" style=\"margin-top:6px\">Double-Entry Verified Document",
       })
    EXPECT_TRUE(Has(html, part)) << part;
  EXPECT_TRUE(Has(html, Signs("Accounts &amp; Billing Officer", "Chief Accountant / CPA(K)",
                              "Client Acceptance &amp; LPO")));
  // 16 % of 1,234,567.89 is 197,530.8624, shown as 197,530.86, and the total is 1,432,098.75. The
  // rate is printed with one decimal place.
  EXPECT_EQ(ReadTables(html)[0],
            (TableRows{{"Proposed Supply / Service Scope", "VAT Rate", "Net Subtotal", "VAT Amount",
                        "Total Quoted KES"},
                       {"Supply of 200 bags of maize flour", "16.0%", "KES 1,234,567.89",
                        "KES 197,530.86", "KES 1,432,098.75"}}));
  // A zero rate still shows one decimal place, as "0.0%".
  q.vat_rate = 0;
  q.customer_pin = "P051999888Z";
  const std::string zero = F::BuildQuotationHtml(q, s);
  EXPECT_EQ(ReadTables(zero)[0][1][1], "0.0%");
  EXPECT_TRUE(Has(zero, "<strong>Client KRA PIN:</strong> P051999888Z"));
}

TEST(CreditNoteHtml, ShowsTheReversalAndPostedWhenThereIsNoJournal) {
  TCreditNoteRecord cn = SampleCreditNote();
  const TAccountingSettings s = SampleSettings();
  const std::string html = F::BuildCreditNoteHtml(cn, s);
  // The credit note's stamp word is CREDITED.
  ExpectPage(html, "OFFICIAL CREDIT NOTE", "CN-2026-0001", "CREDITED");
  for (const char* part : {
           "<div class=\"jr-sub\">Date: 2026-03-18 &bull; GL: <strong>JNL-2026-0040</strong></div>",
           "<strong>Credited Customer:</strong> &lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt; O'Neil",
           "<strong>Applied To Tax Invoice:</strong> <strong>INV-2026-0007</strong>",
           "<strong>Kenya Shillings Five Hundred Eighty Only</strong>",
           "<div class=\"jr-sub\">Posted as balanced double-entry reversal reducing Accounts "
           "Receivable on INV-2026-0007.</div>",
       })
    EXPECT_TRUE(Has(html, part)) << part;
  EXPECT_TRUE(Has(html, Signs("Accounts &amp; Billing Officer", "Chief Accountant / CPA(K)",
                              "Customer Acknowledgement")));
  // Net 500 + VAT 80 = 580 credited, each column headed by the account it moves.
  EXPECT_EQ(ReadTables(html)[0],
            (TableRows{{"Credit Note / Sales Return Reason", "Net Sales Return (Dr 4010)",
                        "VAT Reversed (Dr 2100)", "Total Credited (Cr 1100)"},
                       {"Returned 5 bags (torn)", "KES 500.00", "KES 80.00", "KES 580.00"}}));
  // With no journal number the GL field reads POSTED.
  cn.journal_no = "";
  EXPECT_TRUE(
      Has(F::BuildCreditNoteHtml(cn, s),
          "<div class=\"jr-sub\">Date: 2026-03-18 &bull; GL: <strong>POSTED</strong></div>"));
}

// Uses the store fixture, since the journal page looks up account names in db_.
class JournalHtml : public testing::StoreTest {};

TEST_F(JournalHtml, ListsTheLinesWithDashesForEmptySidesAndTheEntryTotals) {
  std::string entry_no;
  std::string error;
  // The posting engine stores whole cents, so the tolerance edges below are
  // written into the stored lines directly.
  ASSERT_TRUE(db_->PostJournalEntry(
      "2026-03-15", "MANUAL-JNL", "Owner's capital <top-up>",
      {{"1020", 50000, 0, "Equity Bank deposit"}, {"3010", 0, 50000, kHostileName}}, entry_no,
      error))
      << error;
  // The entry is loaded before the stored amounts are changed.
  TJournalEntryRecord entry;
  ASSERT_TRUE(db_->LoadJournalByNo(entry_no, entry));
  // 0.004 is shown as a dash; 0.005 as its money text (which rounds to even).
  db_->TEST_Prepare("UPDATE journal_lines SET credit_kes = 0.004 WHERE account_code = '1020';")
      .Exec();
  db_->TEST_Prepare("UPDATE journal_lines SET debit_kes = 0.005 WHERE account_code = '3010';")
      .Exec();

  // The page is drawn from the lines as they now stand in the store, not from the copy in entry.
  const TAccountingSettings s = SampleSettings();
  const std::string html = F::BuildJournalHtml(*db_, s, entry);
  // The journal's stamp word is BALANCED, and its number is the one the posting returned.
  ExpectPage(html, "JOURNAL VOUCHER", entry_no, "BALANCED");
  EXPECT_TRUE(Has(html,
                  "<div class=\"jr-sub\">Entry Date: 2026-03-15 &bull; Source: "
                  "MANUAL-JNL</div>"));
  // The narration spans the whole grid row with its angle brackets escaped.
  EXPECT_TRUE(Has(html,
                  "<div class=\"jr-kv\" style=\"grid-column:1 / -1\"><strong>Audit "
                  "Narration:</strong> Owner's capital &lt;top-up&gt;</div>"));
  EXPECT_FALSE(Has(html, "class=\"jr-tot\""));
  EXPECT_TRUE(Has(html, Signs("Accounts &amp; Billing Officer", "Chief Accountant / CPA(K)",
                              "Managing Director")));
  // Each account shows its code, a dash and the name held in the store. The hostile memo appears
  // escaped. Both totals still read 50,000.00 with the small fractions in place.
  EXPECT_EQ(ReadTables(html)[0],
            (TableRows{{"GL Account", "Line Memo", "Debit (KES)", "Credit (KES)"},
                       {"1020 &mdash; Bank Account", "Equity Bank deposit", "KES 50,000.00", "—"},
                       {"3010 &mdash; Owner Capital", kHostileEscaped, "KES 0.00", "KES 50,000.00"},
                       {"BALANCED DOUBLE-ENTRY TOTALS", "KES 50,000.00", "KES 50,000.00"}}));
  // The totals caption spans two columns, so that row has three cells.
  EXPECT_TRUE(Has(html, "<td colspan=\"2\"><strong>BALANCED DOUBLE-ENTRY TOTALS</strong></td>"));

  // An entry with no stored lines still renders its closing row.
  TJournalEntryRecord missing;
  // Only the number is set, so the store holds no lines for this entry. The table keeps its header
  // and the closing totals row.
  missing.entry_no = "JNL-2026-9999";
  EXPECT_EQ(ReadTables(F::BuildJournalHtml(*db_, s, missing))[0].size(), 2u);
}

}  // namespace
}  // namespace orvanta
