/*
 * Checks the 42-column thermal slip layout built by TReceiptFormatter: first the line helpers
 * CenterLine, LabelValueLine and AddWrapped, then whole invoice, receipt and voucher slips
 * compared text for text. Widths are counted in UTF-8 characters rather than bytes, and the tests
 * check that a multi-byte character is never cut in half. Each slip builder takes a record plus
 * the TAccountingSettings from SampleSettings. Its output is the slip's lines joined by CRLF with
 * no trailing break, which Join reproduces for the expected text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/receipt_formatter.h"
#include "render/render_text.h"
#include "render_fixtures.h"

namespace orvanta {
namespace {

using F = TReceiptFormatter;
using testing::IsValidUtf8;
using testing::SampleSettings;

// Puts CRLF between lines but not after the last one, as the slip builders do, so a whole slip can
// be compared in one EXPECT_EQ.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\r\n" : "") + lines[i];
  return out;
}

std::vector<std::string> Wrapped(const std::string& text, bool centred) {
  std::vector<std::string> lines;
  F::AddWrapped(lines, text, centred);
  return lines;
}

TEST(ThermalHelpers, CenterLinePadsOnTheLeftOnly) {
  // The blanks around PAID are trimmed first: 4 characters give (42 - 4) div 2 = 19 spaces on the
  // left, and nothing is added on the right.
  EXPECT_EQ(F::CenterLine("  PAID  "), std::string(19, ' ') + "PAID");
  EXPECT_EQ(F::CenterLine("ABC"), std::string(19, ' ') + "ABC");  // (42 - 3) div 2
  const std::string full(42, 'N');
  // A line of exactly 42 comes back unchanged, and a longer one is cut to its first 42 characters
  // rather than wrapped.
  EXPECT_EQ(F::CenterLine(full), full);
  EXPECT_EQ(F::CenterLine(full + "XYZ"), full);
  // An empty line still gets the left padding: 42 div 2 = 21 blanks.
  EXPECT_EQ(F::CenterLine(""), std::string(21, ' '));
}

// Label and value are trimmed, the value keeps at most 22 characters, and spaces fill the gap so
// the value ends at column 42. In the first case that is 13 + 13 spaces + 16 = 42. In the long
// case the label keeps 42 - 22 - 1 = 19, so one space still separates the two.
TEST(ThermalHelpers, LabelValueLineRightAlignsTheValueAtColumn42) {
  const struct {
    const char* label;
    const char* value;
    std::string line;
  } cases[] = {
      {"Net Subtotal:", "KES 1,250,000.00", "Net Subtotal:             KES 1,250,000.00"},
      {" Date: ", " 2026-03-15 ", "Date:                           2026-03-15"},
      // A 30-character value keeps its first 22; the label then keeps 19.
      {"A label that is far too long", "123456789012345678901234567890",
       "A label that is far 1234567890123456789012"},
      // An empty value leaves the label and blanks to column 42.
      {"Status:", "", "Status:" + std::string(35, ' ')},
  };
  for (const auto& c : cases) EXPECT_EQ(F::LabelValueLine(c.label, c.value), c.line) << c.label;
}

// A break is sought only when more than 42 columns remain. The last space from column 13 to column
// 42 ends the line and is dropped; with no such space the cut is hard at column 42.
TEST(ThermalHelpers, AddWrappedBreaksAtTheLastSpaceFromColumn13) {
  // A 42-character name fills exactly one line.
  const std::string name42 = "NAIROBI CENTRAL WHOLESALE TRADERS LIMITED.";
  ASSERT_EQ(name42.size(), 42u);
  EXPECT_EQ(Wrapped(name42, true), std::vector<std::string>{name42});

  // 43 characters without spaces: 42, then the last one centred.
  const std::string name43(43, 'K');
  // The leftover K is centred with (42 - 1) div 2 = 20 spaces, while the full first line gets no
  // padding.
  EXPECT_EQ(Wrapped(name43, true),
            (std::vector<std::string>{std::string(42, 'K'), std::string(20, ' ') + "K"}));

  // The space in column 42 is the break; the next line starts after it.
  const std::string text = std::string(41, 'a') + " tail";
  EXPECT_EQ(Wrapped(text, false), (std::vector<std::string>{std::string(41, 'a'), "tail"}));

  // The only spaces stand before column 13: break hard at 42.
  const std::string early = "Ref: INV-2026-0001/BARAKA-AGRO-SUPPLIES-NAIROBI-BRANCH";
  EXPECT_EQ(
      Wrapped(early, false),
      (std::vector<std::string>{"Ref: INV-2026-0001/BARAKA-AGRO-SUPPLIES-NA", "IROBI-BRANCH"}));
  // A space exactly in column 13 still counts.
  const std::string at13 = "Ref: 1234567 " + std::string(40, 'x');
  EXPECT_EQ(Wrapped(at13, false), (std::vector<std::string>{"Ref: 1234567", std::string(40, 'x')}));

  // Text made only of blanks appends no line at all, not even an empty one.
  EXPECT_TRUE(Wrapped("   ", true).empty());
}

TEST(ThermalHelpers, CountColumnsInCharactersAndNeverSplitOne) {
  // 41 characters of two bytes each: one line, not two (and not cut).
  std::string tilde;
  // This is 82 bytes but 41 characters, so counting bytes would wrongly wrap it.
  for (int i = 0; i < 41; ++i) tilde += "\xC5\xA9";
  EXPECT_EQ(Wrapped(tilde, false), std::vector<std::string>{tilde});

  // 45 emoji: the break falls after the 42nd emoji.
  std::string emoji;
  // Each emoji is four bytes, so a cut made by bytes would land inside a character; IsValidUtf8 on
  // both lines shows none was split.
  for (int i = 0; i < 45; ++i) emoji += "\xF0\x9F\x8C\xB1";
  const std::vector<std::string> lines = Wrapped(emoji, false);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(render_text::CharCount(lines[0]), 42u);
  EXPECT_EQ(render_text::CharCount(lines[1]), 3u);
  for (const std::string& l : lines) EXPECT_TRUE(IsValidUtf8(l));

  // "KSh" amounts typed with a non-breaking space count it as one column.
  const std::string value =
      "KSh\xC2\xA0"
      "1,250,000.00 (approved)";  // 27 characters
  // The 27-character value keeps its first 22: 4 for KSh and the space, 12 for the amount and 6
  // for " (appr". That leaves 42 - 6 - 22 = 14 spaces after "Total:".
  const std::string line = F::LabelValueLine("Total:", value);
  EXPECT_TRUE(IsValidUtf8(line));
  EXPECT_EQ(render_text::CharCount(line), 42u);
  EXPECT_EQ(line, "Total:" + std::string(14, ' ') +
                      "KSh\xC2\xA0"
                      "1,250,000.00 (appr");
  // Forty-three two-byte characters are cut to 42 characters, that is 84 bytes, not 42 bytes.
  EXPECT_EQ(F::CenterLine(tilde + "\xC5\xA9\xC5\xA9"), tilde + "\xC5\xA9");
}

TEST(ThermalInvoice, PrintsTheWholeSlipAt42Columns) {
  TInvoiceRecord inv;
  inv.invoice_no = "INV-2026-0007";
  inv.journal_no = "JNL-2026-0015";
  inv.customer_name = "Mama Mboga Wholesalers (Gikomba Market Stall 14)";
  inv.customer_kra_pin = "P051999888Z";
  inv.invoice_date = "2026-03-15";
  inv.due_date = "2026-04-14";
  inv.item_summary = "50 bags maize flour 2kg, 20 cartons cooking oil 1L and delivery to Gikomba";
  inv.tax_mode = "VAT_16_EXCL";
  inv.tender_mode = "CREDIT_INVOICE";
  inv.subtotal_kes = 125000;
  inv.vat_kes = 20000;
  inv.total_kes = 145000;
  inv.paid_kes = 45000;
  inv.balance_kes = 100000;
  inv.status = "PARTIAL";
  // The VAT and Paid labels carry tax_mode and tender_mode in brackets. The footer's first line
  // has 39 characters, so (42 - 39) div 2 = 1 leading space; its second has 27 and gets 7.
  const std::string expected = Join({
      "         BARAKA AGRO SUPPLIES LTD",
      "    KRA PIN: P051234567X | VAT Control",
      "         Enabled | Nairobi Branch",
      // The seller's phone and e-mail, so the customer can reach the business.
      "+254 722 000 111 | accounts@baraka.example",
      "==========================================",
      "           OFFICIAL TAX INVOICE",
      "------------------------------------------",
      "Invoice No:                  INV-2026-0007",
      "Journal No:                  JNL-2026-0015",
      "Date:                           2026-03-15",
      "Bill To: Mama Mboga Wholesalers (Gikomba",
      "Market Stall 14)",
      "Buyer PIN:                     P051999888Z",
      "------------------------------------------",
      "50 bags maize flour 2kg, 20 cartons",
      "cooking oil 1L and delivery to Gikomba",
      "------------------------------------------",
      "Net Subtotal:               KES 125,000.00",
      "VAT (VAT_16_EXCL):           KES 20,000.00",
      "==========================================",
      "TOTAL INVOICE:              KES 145,000.00",
      "==========================================",
      "Paid (CREDIT_INVOICE):       KES 45,000.00",
      "BALANCE DUE:                KES 100,000.00",
      "Status:                            PARTIAL",
      "------------------------------------------",
      // The em dash is one column: byte counting would break after "Document".
      " Double-Entry Verified Document \xE2\x80\x94 Retain",
      "       for Audit & KRA Tax Records",
  });
  EXPECT_EQ(F::BuildThermalInvoice(inv, SampleSettings()), expected);

  // A buyer PIN of blanks adds no line; empty settings lines add nothing.
  inv.customer_kra_pin = "   ";
  TAccountingSettings bare = SampleSettings();
  bare.kra_pin_info = "";
  bare.phone_email = " ";
  bare.receipt_footer = "";
  const std::string slip = F::BuildThermalInvoice(inv, bare);
  EXPECT_EQ(slip.find("Buyer PIN"), std::string::npos);
  // 79 = 33 for the centred name, 2 for CRLF, 42 for the = rule and 2 more CRLF. With empty PIN
  // info and a blank phone line, the rule follows the name directly.
  EXPECT_EQ(slip.substr(0, 79),
            "         BARAKA AGRO SUPPLIES LTD\r\n==========================================\r\n");
  // With an empty footer the slip ends on the - rule itself, with no trailing CRLF.
  EXPECT_EQ(slip.substr(slip.size() - 44), "\r\n" + std::string(42, '-'));
}

TEST(ThermalReceipt, PrintsTheWholeSlipAndEndsWithTheRuleWhenThereIsNoFooter) {
  TCustomerReceiptRecord r;
  r.receipt_no = "RCT-2026-0003";
  r.invoice_no = "INV-2026-0007";
  r.customer_name = "Njeri Wamb\xC5\xA9i Kamau & Sons Enterprises Ltd";
  r.payment_mode = "MPESA";
  r.ref_code = "QK7X129ABC";
  r.amount_kes = 45000;
  r.balance_before_kes = 145000;
  r.balance_after_kes = 100000;
  r.created_at = "2026-03-15 14:05:09";
  r.wht_kes = 775.86;  // 2 % of the taxable share, 45,000 / 1.16
  TAccountingSettings s = SampleSettings();
  s.receipt_footer = "";
  // The date shows created_at without its seconds. NET RECEIVED is gross less WHT: 45,000.00 -
  // 775.86 = 44,224.14.
  const std::string expected = Join({
      "         BARAKA AGRO SUPPLIES LTD",          "    KRA PIN: P051234567X | VAT Control",
      "         Enabled | Nairobi Branch",          "+254 722 000 111 | accounts@baraka.example",
      "==========================================", "        OFFICIAL CUSTOMER RECEIPT",
      "------------------------------------------", "Receipt No:                  RCT-2026-0003",
      "Applies To:                  INV-2026-0007", "Date:                     2026-03-15 14:05",
      "Customer: Njeri Wamb\xC5\xA9i Kamau & Sons", "Enterprises Ltd",
      "Channel:                             MPESA", "Ref Code:                       QK7X129ABC",
      "==========================================", "Gross Settled:               KES 45,000.00",
      "WHT Withheld:                   KES 775.86", "NET RECEIVED:                KES 44,224.14",
      "==========================================", "Prev. Balance:              KES 145,000.00",
      "New Balance Due:            KES 100,000.00", "------------------------------------------",
  });
  EXPECT_EQ(F::BuildThermalReceipt(r, s), expected);
}

TEST(ThermalVoucher, PrintsTheWholeSlipWithoutPinOrFooter) {
  TExpenseVoucherRecord v;
  v.voucher_no = "PV-2026-0004";
  v.expense_account_code = "5020";
  v.payee_name = "Kenya Power & Lighting Co. (Token Account 14257896321)";
  v.payee_kra_pin = "P000111222Q";
  // "Electricity tokens for March — head office" would be exactly 42 columns. Yet the expected
  // lines break before "office", because a break is sought whenever the text exceeds 42 and only
  // spaces within the first 42 columns count.
  v.item_summary = "Electricity tokens for March \xE2\x80\x94 head office and Thika Road warehouse";
  v.payment_mode = "BANK";
  v.ref_code = "EFTEQUITY20260315000123";
  v.net_expense_kes = 8620.69;
  v.input_vat_kes = 1379.31;
  v.total_kes = 10000;
  // Unlike the invoice, the voucher header is only the seller name and the = rule, even with
  // SampleSettings, and payee_kra_pin is not printed.
  const std::string expected = Join({
      "         BARAKA AGRO SUPPLIES LTD",
      "==========================================",
      "           PAYMENT VOUCHER SLIP",
      "------------------------------------------",
      "Voucher No:                   PV-2026-0004",
      "Ledger Code:                          5020",
      "Payee: Kenya Power & Lighting Co. (Token",
      "Account 14257896321)",
      "Electricity tokens for March \xE2\x80\x94 head",
      "office and Thika Road warehouse",
      "------------------------------------------",
      "Net Expense:                  KES 8,620.69",
      "Input VAT:                    KES 1,379.31",
      "==========================================",
      "TOTAL PAID:                  KES 10,000.00",
      "==========================================",
      // "BANK EFTEQUITY20260315000123" is cut to its first 22 characters.
      "Mode / Ref:         BANK EFTEQUITY20260315",
  });
  EXPECT_EQ(F::BuildThermalVoucher(v, SampleSettings()), expected);
}

}  // namespace
}  // namespace orvanta
