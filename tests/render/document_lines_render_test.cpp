// Documents with lines on paper: the A4 invoice lists its lines and a VAT
// summary per class, the 80 mm slip lists them within 42 columns, and the VAT
// return counts a lined invoice class by class. Figures are the hand-worked
// mixed invoice: 3 chairs x 4,500 less 10 % = 12,150 at 16 % (VAT 1,944),
// 40 L diesel x 182.50 = 7,300 at 8 % (VAT 584), 10 x 215 = 2,150 exempt;
// net 21,600, VAT 2,528, total 24,128.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/receipt_formatter.h"
#include "render_fixtures.h"
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

using F = TReceiptFormatter;

// id and line_no are both set to no. amount is taken as given rather than computed, so callers
// pass the hand-worked figure: 3 x 4,500 = 13,500, less 10 % = 12,150.
TDocumentLineRecord Line(int no, const char* description, double quantity, const char* unit,
                         double price, const char* vat_class, double discount, double amount) {
  TDocumentLineRecord l;
  l.id = no;
  l.line_no = no;
  l.description = description;
  l.quantity = quantity;
  l.unit = unit;
  l.unit_price_kes = price;
  l.vat_class = vat_class;
  l.discount_pct = discount;
  l.amount_kes = amount;
  return l;
}

// Only the header fields below are overridden on the sample invoice. The totals are the sums of
// the three lines: 12,150 + 7,300 + 2,150 = 21,600 net and 1,944 + 584 = 2,528 VAT. Nothing is
// paid, so the balance equals the total.
TInvoiceRecord MixedInvoice() {
  TInvoiceRecord inv = SampleInvoice();
  inv.customer_name = "Wanjiku Traders";
  inv.item_summary = "Office chairs; Diesel; Maize flour 2 kg";
  inv.subtotal_kes = 21600;
  inv.vat_kes = 2528;
  inv.total_kes = 24128;
  inv.paid_kes = 0;
  inv.balance_kes = 24128;
  inv.status = "UNPAID";
  inv.lines = {
      Line(1, "Office chairs, high back with headrest and lumbar support", 3, "pcs", 4500, "VAT_16",
           10, 12150),
      Line(2, "Diesel", 40, "L", 182.5, "VAT_8", 0, 7300),
      Line(3, "Maize flour 2 kg", 10, "pcs", 215, "EXEMPT", 0, 2150),
  };
  return inv;
}

// Puts CR LF between lines and none after the last, which is the layout the exact comparison of
// the slip expects.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\r\n" : "") + lines[i];
  return out;
}

// The first table is the line list and the second the VAT summary. Each line shows its class as a
// letter and rate, and a zero discount shows as a dash while 10 shows as "10.00%". Each summary
// row's gross is taxable value plus VAT, for example 12,150 + 1,944 = 14,094.
TEST(LinedInvoicePage, ListsEveryLineAndTheVatOfEachClass) {
  const std::string html = F::BuildInvoiceHtml(MixedInvoice(), SampleSettings());
  const std::vector<TableRows> tables = ReadTables(html);
  ASSERT_GE(tables.size(), 2u);
  const TableRows& lines = tables[0];
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"#", "Description", "Qty", "Unit", "Unit Price",
                                                "VAT", "Disc.", "Amount KES"}));
  EXPECT_EQ(lines[1], (std::vector<std::string>{
                          "1", "Office chairs, high back with headrest and lumbar support", "3",
                          "pcs", "KES 4,500.00", "B 16 %", "10.00%", "KES 12,150.00"}));
  EXPECT_EQ(lines[2], (std::vector<std::string>{"2", "Diesel", "40", "L", "KES 182.50", "E 8 %",
                                                "—", "KES 7,300.00"}));
  EXPECT_EQ(lines[3], (std::vector<std::string>{"3", "Maize flour 2 kg", "10", "pcs", "KES 215.00",
                                                "A Exempt", "—", "KES 2,150.00"}));
  const TableRows& summary = tables[1];
  EXPECT_EQ(summary, (TableRows{{"VAT Class", "Taxable Value", "VAT KES", "Gross KES"},
                                {"B 16 %", "KES 12,150.00", "KES 1,944.00", "KES 14,094.00"},
                                {"E 8 %", "KES 7,300.00", "KES 584.00", "KES 7,884.00"},
                                {"A Exempt", "KES 2,150.00", "KES 0.00", "KES 2,150.00"},
                                {"TOTAL", "KES 21,600.00", "KES 2,528.00", "KES 24,128.00"}}));
  // The page states that the unit prices are net of VAT.
  EXPECT_NE(html.find("prices exclude VAT"), std::string::npos);
}

// The description wider than 42 columns is broken over two lines at a space. Each item's detail
// row is indented two spaces and carries quantity, unit, unit price, the discount only when it is
// not zero, and the class letter. The amount is right-aligned to column 42.
TEST(LinedInvoiceSlip, ListsTheLinesWithin42Columns) {
  const std::string expected = Join({
      "         BARAKA AGRO SUPPLIES LTD",
      "    KRA PIN: P051234567X | VAT Control",
      "         Enabled | Nairobi Branch",
      "+254 722 000 111 | accounts@baraka.example",
      "==========================================",
      "           OFFICIAL TAX INVOICE",
      "------------------------------------------",
      "Invoice No:                  INV-2026-0007",
      "Journal No:                  JNL-2026-0015",
      "Date:                           2026-03-15",
      "Bill To: Wanjiku Traders",
      "------------------------------------------",
      "Office chairs, high back with headrest",
      "and lumbar support",
      "  3 pcs x 4,500.00 -10% B        12,150.00",
      "Diesel",
      "  40 L x 182.50 E                 7,300.00",
      "Maize flour 2 kg",
      "  10 pcs x 215.00 A               2,150.00",
      "------------------------------------------",
      "Net Subtotal:                KES 21,600.00",
      "VAT by class:",
      "  B 16 % on 12,150.00:        KES 1,944.00",
      "  E 8 % on 7,300.00:            KES 584.00",
      "  A Exempt on 2,150.00:           KES 0.00",
      "VAT Total:                    KES 2,528.00",
      "==========================================",
      "TOTAL INVOICE:               KES 24,128.00",
      "==========================================",
      "Paid (CREDIT_INVOICE):            KES 0.00",
      "BALANCE DUE:                 KES 24,128.00",
      "Status:                             UNPAID",
      "------------------------------------------",
      " Double-Entry Verified Document \xE2\x80\x94 Retain",
      "       for Audit & KRA Tax Records",
  });
  // Compared as one string, so any change in spacing, wording or line ends fails the test.
  EXPECT_EQ(F::BuildThermalInvoice(MixedInvoice(), SampleSettings()), expected);
}

// A credit note of lines shows them and the VAT it reversed per class.
TEST(LinedCreditNotePage, ListsTheCreditedLinesAndTheirVat) {
  // Two chairs at 4,500 less 10 % give 8,100 net; 16 % of that is 1,296 VAT, for 9,396 in all.
  TCreditNoteRecord cn = SampleCreditNote();
  cn.amount_kes = 8100;
  cn.vat_kes = 1296;
  cn.total_kes = 9396;
  cn.lines = {Line(1, "Office chairs", 2, "pcs", 4500, "VAT_16", 10, 8100)};
  const std::vector<TableRows> tables = ReadTables(F::BuildCreditNoteHtml(cn, SampleSettings()));
  // The credit note page has three tables: the line list is the second and the per-class VAT
  // summary the third.
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[1][1],
            (std::vector<std::string>{"1", "Office chairs", "2", "pcs", "KES 4,500.00", "B 16 %",
                                      "10.00%", "KES 8,100.00"}));
  EXPECT_EQ(tables[2][1],
            (std::vector<std::string>{"B 16 %", "KES 8,100.00", "KES 1,296.00", "KES 9,396.00"}));
}

// Uses the store fixture, which provides db_.
class LinedVatReturn : public StoreTest {};

// The return counts the lined invoice class by class: 12,150 at 16 % in Part
// A, 7,300 at 8 % in its own part, 2,150 in the exempt part; the band's
// output VAT is 1,944 + 584; a credit of lines is reversed class by class too.
TEST_F(LinedVatReturn, CountsEachClassInItsPart) {
  // Only description, quantity, unit, price, class and discount are copied from the fixture lines,
  // so the figures below come from what the store does with them.
  std::vector<TDocumentLineInit> given;
  for (const TDocumentLineRecord& l : MixedInvoice().lines)
    given.push_back(
        {l.description, l.quantity, l.unit, l.unit_price_kes, l.vat_class, l.discount_pct, 0});
  TInvoiceRecord inv;
  std::string error;
  ASSERT_TRUE(
      db_->CreateInvoice("Wanjiku Traders", "", "", "", "", "", "", "", "", 0, inv, error, given))
      << error;
  // One chair back: 4,050 net at 16 %, VAT 648, reversed in Part B by class.
  TCreditNoteRecord cn;
  // Credits one unit of the first stored line, the chairs: 4,500 less 10 % = 4,050 net, and 16 %
  // of 4,050 = 648 VAT.
  ASSERT_TRUE(db_->CreateCreditNote(inv.id, "", "", "One chair returned", 0, 0, 0, cn, error,
                                    {{inv.lines[0].id, 1}}))
      << error;
  const std::string html = F::BuildStatementHtml(*db_, "vat", {"2026-03-01", "2026-03-31", ""});
  const std::string text = StripTags(html);
  // Output VAT is the invoice's full 2,528. The 648 credit appears as a separate deduction checked
  // at the end.
  EXPECT_NE(text.find("Output VAT: KES 2,528.00"), std::string::npos) << text.substr(0, 600);
  const std::vector<TableRows> tables = ReadTables(html);
  // Looks through every table for the first row whose first cell matches. It returns an empty row
  // when none does, so a missing row fails with a readable difference rather than an index error.
  auto find_row = [&](const std::string& first) -> std::vector<std::string> {
    for (const TableRows& t : tables)
      for (const auto& row : t)
        if (!row.empty() && row[0] == first) return row;
    return {};
  };
  // Each class of the one invoice gets its own row, keyed by the document number with the class
  // letter in parentheses.
  EXPECT_EQ(find_row("INV-2026-0001 (B)"),
            (std::vector<std::string>{"INV-2026-0001 (B)", "2026-03-15", "Wanjiku Traders (No PIN)",
                                      "KES 12,150.00", "KES 1,944.00"}));
  EXPECT_EQ(find_row("INV-2026-0001 (E)"),
            (std::vector<std::string>{"INV-2026-0001 (E)", "2026-03-15", "Wanjiku Traders (No PIN)",
                                      "KES 7,300.00", "KES 584.00"}));
  // The exempt row has four cells, with no VAT amount.
  EXPECT_EQ(find_row("INV-2026-0001 (A)"),
            (std::vector<std::string>{"INV-2026-0001 (A)", "2026-03-15", "Wanjiku Traders (No PIN)",
                                      "KES 2,150.00"}));
  EXPECT_NE(text.find("Part A2"), std::string::npos);
  EXPECT_EQ(
      find_row("CN-2026-0001 (B)"),
      (std::vector<std::string>{"CN-2026-0001 (B)", "2026-03-15", "INV-2026-0001 — Wanjiku Traders",
                                "KES 4,050.00", "KES 648.00"}));
  // The credit is reported under Part B, keyed by class letter like the invoice rows, and its 648
  // of VAT is shown as the amount taken off.
  EXPECT_NE(text.find("less Credit Notes: KES 648.00"), std::string::npos);
}

}  // namespace
}  // namespace orvanta::testing
