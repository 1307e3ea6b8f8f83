// Invoices, quotations and credit notes made of lines: the arithmetic per VAT
// class, the journal lines per class and rate, credits of chosen lines and
// conversion, all from figures worked out by hand.
#include <gtest/gtest.h>

#include "store/document_test_support.h"
#include "store/vat_classes.h"

namespace orvanta::testing {
namespace {

// Builds a line from the plain values a bookkeeper types; the VAT class is free text, so the tests
// also exercise how it is normalised.
TDocumentLineInit Line(const char* description, double quantity, const char* unit, double price,
                       const char* vat_class, double discount_pct = 0) {
  TDocumentLineInit line;
  line.description = description;
  line.quantity = quantity;
  line.unit = unit;
  line.unit_price_kes = price;
  line.vat_class = vat_class;
  line.discount_pct = discount_pct;
  return line;
}

class DocumentLinesTest : public StoreTest {
 protected:
  // Posts a credit invoice whose figures come only from the lines: the amount argument is 0, and
  // an empty summary lets the store join the line descriptions.
  bool Invoice(const std::string& tax_mode, const std::vector<TDocumentLineInit>& lines,
               TInvoiceRecord& inv, std::string& error, const std::string& summary = "") {
    return db_->CreateInvoice("Wanjiku Traders", "", "", "", "", summary, tax_mode,
                              "CREDIT_INVOICE", "", 0, inv, error, lines);
  }
  // Chairs less 10 %, diesel at 8 %, flour exempt, delivery at 16 %.
  TInvoiceRecord MixedInvoice() {
    // EXPECT_TRUE rather than ASSERT_TRUE, because the helper returns a value.
    TInvoiceRecord inv;
    std::string error;
    EXPECT_TRUE(Invoice(
        "VAT_16_EXCL",
        {Line("Office chairs", 3, "pcs", 4500, "16", 10), Line("Diesel", 40, "L", 182.50, "8 %"),
         Line("Maize flour 2 kg", 10, "pcs", 215, "exempt"), Line("Delivery", 1, "", 1000, "B")},
        inv, error))
        << error;
    return inv;
  }
  // Amount, VAT and total are all 0, so only the chosen lines and quantities decide the credit.
  bool Credit(const TInvoiceRecord& inv, std::vector<TCreditLineInit> lines, TCreditNoteRecord& cn,
              std::string& error) {
    return db_->CreateCreditNote(inv.id, "", "", "Returned goods", 0, 0, 0, cn, error, lines);
  }
};

// Hand-worked: 16 % class 3 x 4,500 less 10 % = 12,150 plus 1,000 = 13,150,
// VAT 2,104; 8 % class 40 x 182.50 = 7,300, VAT 584; exempt 10 x 215 = 2,150.
// Net 22,600, VAT 2,688, total 25,288.
TEST_F(DocumentLinesTest, MixedClassesGiveVatPerClassAndPostRevenuePerClassAndVatPerRate) {
  // The classes come in as "16", "8 %", "exempt" and "B" and are stored normalised; each amount is
  // after discount, so 3 × 4,500 = 13,500 less 10 % is 12,150, and Delivery, also "B", joins the
  // 16 % class.
  const TInvoiceRecord inv = MixedInvoice();
  EXPECT_EQ(inv.subtotal_kes, 22600.00);
  EXPECT_EQ(inv.vat_kes, 2688.00);
  EXPECT_EQ(inv.total_kes, 25288.00);
  EXPECT_EQ(inv.balance_kes, 25288.00);
  EXPECT_EQ(inv.tax_mode, "VAT_16_EXCL");
  EXPECT_EQ(inv.item_summary, "Office chairs; Diesel; Maize flour 2 kg; Delivery");

  ASSERT_EQ(inv.lines.size(), 4u);
  const struct {
    const char* description;
    double quantity;
    const char* unit;
    double price;
    const char* vat_class;
    double discount, amount;
  } expected[] = {
      {"Office chairs", 3, "pcs", 4500, "VAT_16", 10, 12150.00},
      {"Diesel", 40, "L", 182.50, "VAT_8", 0, 7300.00},
      {"Maize flour 2 kg", 10, "pcs", 215, "EXEMPT", 0, 2150.00},
      {"Delivery", 1, "", 1000, "VAT_16", 0, 1000.00},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TDocumentLineRecord& l = inv.lines[i];
    EXPECT_EQ(l.line_no, static_cast<int>(i) + 1);
    EXPECT_EQ(l.description, expected[i].description);
    EXPECT_EQ(l.quantity, expected[i].quantity);
    EXPECT_EQ(l.unit, expected[i].unit);
    EXPECT_EQ(l.unit_price_kes, expected[i].price);
    EXPECT_EQ(l.vat_class, expected[i].vat_class);
    EXPECT_EQ(l.discount_pct, expected[i].discount);
    EXPECT_EQ(l.amount_kes, expected[i].amount);
  }

  // The receivable takes the whole total, revenue is credited once per class with both 16 % lines
  // merged into 13,150, and output VAT once per rate: 13,150 × 16 % = 2,104 and 7,300 × 8 % = 584.
  // The exempt revenue line drops the word Net.
  const std::vector<PostedLine> posted = {
      {"1100", 25288, 0, "INV-2026-0001 \u2014 Wanjiku Traders"},
      {"4010", 0, 13150, "INV-2026-0001 Net Revenue (VAT 16 %)"},
      {"4010", 0, 7300, "INV-2026-0001 Net Revenue (VAT 8 %)"},
      {"4010", 0, 2150, "INV-2026-0001 Revenue (EXEMPT)"},
      {"2100", 0, 2104, "INV-2026-0001 KRA Output VAT 16 %"},
      {"2100", 0, 584, "INV-2026-0001 KRA Output VAT 8 %"},
  };
  EXPECT_EQ(LinesOf(*db_, inv.journal_no), posted);

  TInvoiceRecord loaded;
  ASSERT_TRUE(db_->LoadInvoiceByNo(inv.invoice_no, loaded));
  // The record returned on creation must equal the one loaded back, lines included.
  EXPECT_EQ(loaded, inv);
}

// Hand-worked, prices including VAT: 3 x 33.33 = 99.99 at 16 % holds net
// 99.99 / 1.16 = 86.1983 -> 86.20 and VAT 13.79; 100.00 at 8 % holds
// 100 / 1.08 = 92.5926 -> 92.59 and VAT 7.41. Totals: 178.79 + 21.20 = 199.99.
TEST_F(DocumentLinesTest, AnInclusiveLineThatDoesNotDivideEvenlyKeepsItsTotalToTheCent) {
  TInvoiceRecord inv;
  std::string error;
  ASSERT_TRUE(
      Invoice("VAT_16_INCL",
              {Line("Airtime bundle", 3, "pcs", 33.33, ""), Line("Lamp oil", 1, "L", 100, "VAT_8")},
              inv, error))
      << error;
  EXPECT_EQ(inv.tax_mode, "VAT_16_INCL");
  // A line without a class takes the document mode's 16 %.
  EXPECT_EQ(inv.lines[0].vat_class, "VAT_16");  // no class given: 16 %
  // Under an inclusive mode the line amount stays the gross 3 × 33.33 = 99.99; only the journal
  // posts the net.
  EXPECT_EQ(inv.lines[0].amount_kes, 99.99);
  EXPECT_EQ(inv.subtotal_kes, 178.79);
  EXPECT_EQ(inv.vat_kes, 21.20);
  EXPECT_EQ(inv.total_kes, 199.99);
  const std::vector<PostedLine> posted = {
      {"1100", 199.99, 0, "INV-2026-0001 \u2014 Wanjiku Traders"},
      {"4010", 0, 86.20, "INV-2026-0001 Net Revenue (VAT 16 %)"},
      {"4010", 0, 92.59, "INV-2026-0001 Net Revenue (VAT 8 %)"},
      {"2100", 0, 13.79, "INV-2026-0001 KRA Output VAT 16 %"},
      {"2100", 0, 7.41, "INV-2026-0001 KRA Output VAT 8 %"},
  };
  EXPECT_EQ(LinesOf(*db_, inv.journal_no), posted);
}

// VAT is worked out on each class's sum, not line by line: three lines of
// 12.50 including VAT hold 37.50 / 1.16 = 32.33 net (line by line it would
// be 3 x 10.78 = 32.34).
TEST_F(DocumentLinesTest, VatIsWorkedOutOnTheSumOfEachClass) {
  TInvoiceRecord inv;
  std::string error;
  ASSERT_TRUE(Invoice("VAT_16_INCL",
                      {Line("Bread", 1, "pcs", 12.50, "16"), Line("Buns", 1, "pcs", 12.50, "16"),
                       Line("Scones", 1, "pcs", 12.50, "16")},
                      inv, error))
      << error;
  // 37.50 − 32.33 leaves 5.17 as VAT.
  EXPECT_EQ(inv.subtotal_kes, 32.33);
  EXPECT_EQ(inv.vat_kes, 5.17);
  EXPECT_EQ(inv.total_kes, 37.50);
}

// One VAT-free class posts its revenue under the mode's name and no VAT line, and a given summary
// replaces the joined descriptions: 2.5 × 41,000 = 102,500 and 100 × 35 = 3,500.
TEST_F(DocumentLinesTest, LinesOfOneVatFreeClassAreStoredAsThatModeWithoutAVatLine) {
  TInvoiceRecord inv;
  std::string error;
  // The document's mode gives lines without a class theirs.
  ASSERT_TRUE(Invoice("ZERO_RATED",
                      {Line("Export maize", 2.5, "t", 41000, ""), Line("Bags", 100, "pcs", 35, "")},
                      inv, error, "Export consignment"))
      << error;
  EXPECT_EQ(inv.tax_mode, "ZERO_RATED");
  EXPECT_EQ(inv.item_summary, "Export consignment");
  EXPECT_EQ(inv.total_kes, 106000.00);  // 102,500 + 3,500
  EXPECT_EQ(inv.vat_kes, 0.0);
  const std::vector<PostedLine> posted = {
      {"1100", 106000, 0, "INV-2026-0001 \u2014 Wanjiku Traders"},
      {"4010", 0, 106000, "INV-2026-0001 Revenue (ZERO_RATED)"},
  };
  EXPECT_EQ(LinesOf(*db_, inv.journal_no), posted);
}

// The bad line is always the second, after a valid desk line, so the messages number lines from 1;
// the "too large" case is 1,000,000 × 10,000,000 = 10^13 KES. An empty tax mode is passed
// throughout.
TEST_F(DocumentLinesTest, WrongLinesAreRefusedAndNothingIsWritten) {
  const struct {
    const char* name;
    TDocumentLineInit line;
    const char* message;
  } cases[] = {
      {"no description", Line(" ", 1, "", 10, "16"), "Line 2: a description is required."},
      {"no quantity", Line("Chairs", 0, "", 10, "16"),
       "Line 2: the quantity must be greater than 0."},
      {"negative price", Line("Chairs", 1, "", -1, "16"),
       "Line 2: the unit price must be KES 0.00 or more."},
      {"discount above 100", Line("Chairs", 1, "", 10, "16", 101),
       "Line 2: the discount must be from 0 to 100 %."},
      {"unknown class", Line("Chairs", 1, "", 10, "12"),
       "Line 2: VAT class \"12\" is not one of 16 %, 8 %, zero-rated or exempt."},
      {"too large", Line("Chairs", 1e6, "", 1e7, "16"), "Line 2: Amount is too large."},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TInvoiceRecord inv;
    std::string error;
    EXPECT_FALSE(Invoice("", {Line("Desk", 1, "", 100, "16"), c.line}, inv, error));
    EXPECT_EQ(error, c.message);
  }
  TInvoiceRecord inv;
  std::string error;
  // A line priced at 0 passes every line check, leaving the zero total to be refused for the
  // invoice as a whole.
  EXPECT_FALSE(Invoice("", {Line("Sample", 1, "", 0, "16")}, inv, error));
  EXPECT_EQ(error, "Invoice amount must be greater than KES 0.00.");
  // None of the refusals above may have written a row.
  EXPECT_EQ(Snapshot(), before);
}

// A change of the book's VAT rate after posting changes nothing posted: the
// invoice's classes are still worked out (as its pages show them) and
// credited at 16 %, while a new invoice is charged at the new rate.
// Hand-worked at 14 %: one chair 4,050 holds VAT 648 at 16 %; a new desk of
// 1,000 is charged 140.
TEST_F(DocumentLinesTest, LinesKeepTheRateTheyWereChargedAt) {
  const TInvoiceRecord inv = MixedInvoice();
  TAccountingSettings settings;
  db_->LoadSettings(settings);
  settings.vat_rate_pct = 14;
  std::string error;
  ASSERT_TRUE(db_->SaveSettings(settings, error)) << error;

  TInvoiceRecord loaded;
  ASSERT_TRUE(db_->LoadInvoiceByNo(inv.invoice_no, loaded));
  // The line keeps the fraction 0.16 it was charged at, not the new 14 %.
  EXPECT_EQ(loaded.lines[0].vat_rate, 0.16);
  // Passing the new 0.14 still reproduces the invoice's VAT and total, since its lines carry their
  // own rate.
  const TLinedVatSplit reprinted = SplitLinesByVatClass(loaded.lines, false, 0.14);
  EXPECT_EQ(reprinted.vat.Kes(), inv.vat_kes);
  EXPECT_EQ(reprinted.total.Kes(), inv.total_kes);

  TCreditNoteRecord cn;
  // One chair is 4,500 less 10 % = 4,050 net, × 0.16 = 648 VAT, 4,698 in total, at the stored rate
  // rather than at 14 %.
  ASSERT_TRUE(Credit(loaded, {{loaded.lines[0].id, 1}}, cn, error)) << error;
  EXPECT_EQ(cn.vat_kes, 648.00);
  EXPECT_EQ(cn.total_kes, 4698.00);

  TInvoiceRecord desk;
  // A new line is charged at the new rate, 1,000 × 0.14 = 140, and stores 0.14.
  ASSERT_TRUE(Invoice("VAT_16_EXCL", {Line("Desk", 1, "pcs", 1000, "16")}, desk, error)) << error;
  EXPECT_EQ(desk.vat_kes, 140.00);
  EXPECT_EQ(desk.lines[0].vat_rate, 0.14);
}

// Hand-worked on the mixed invoice: one chair of the three, less its 10 %,
// is 4,050 net, VAT 648, total 4,698, leaving 25,288 - 4,698 = 20,590 open.
// The other two chairs are what is left of the line: 12,150 - 4,050 = 8,100.
TEST_F(DocumentLinesTest, APartialCreditOfOneLineReversesItsClassAndNoMoreThanIsLeft) {
  const TInvoiceRecord inv = MixedInvoice();
  const int chairs = inv.lines[0].id;
  TCreditNoteRecord cn;
  std::string error;
  ASSERT_TRUE(Credit(inv, {{chairs, 1}}, cn, error)) << error;
  EXPECT_EQ(cn.amount_kes, 4050.00);
  EXPECT_EQ(cn.vat_kes, 648.00);
  EXPECT_EQ(cn.total_kes, 4698.00);
  ASSERT_EQ(cn.lines.size(), 1u);
  EXPECT_EQ(cn.lines[0].description, "Office chairs");
  EXPECT_EQ(cn.lines[0].quantity, 1.0);
  EXPECT_EQ(cn.lines[0].credited_line_id, chairs);
  EXPECT_EQ(cn.lines[0].amount_kes, 4050.00);
  // The sales-return and VAT-reversal lines name the class and rate of the credited line; the
  // receivable is credited by the total.
  const std::vector<PostedLine> posted = {
      {"4010", 4050, 0, "CN-2026-0001 Sales Return (VAT 16 %) \u2014 Wanjiku Traders"},
      {"2100", 648, 0, "CN-2026-0001 Output VAT Reversal 16 %"},
      {"1100", 0, 4698, "CN-2026-0001 Credits INV-2026-0001"},
  };
  EXPECT_EQ(LinesOf(*db_, cn.journal_no), posted);
  TInvoiceRecord after;
  ASSERT_TRUE(db_->LoadInvoiceByNo(inv.invoice_no, after));
  EXPECT_EQ(after.balance_kes, 20590.00);
  EXPECT_EQ(after.status, "PARTIAL");

  // More than is left of the line, a line of no such invoice, one line twice,
  // an invoice without lines: refused, nothing written.
  const TInvoiceRecord plain = CreditInvoice(*db_, 1000);
  const std::string before = Snapshot();
  // Three chairs are asked for after one was credited; only two remain.
  EXPECT_FALSE(Credit(inv, {{chairs, 3}}, cn, error));
  EXPECT_EQ(error,
            "Credit line 1: only 2 of \"Office chairs\" is left to credit on INV-2026-0001.");
  // Credit lines are numbered from 1; the first here is valid and the second gives an id that is
  // no line of this invoice.
  EXPECT_FALSE(Credit(inv, {{inv.lines[1].id, 1}, {9999, 1}}, cn, error));
  EXPECT_EQ(error, "Credit line 2: that is not a line of INV-2026-0001.");
  // The same invoice line listed twice in one credit note is refused, even though 1 + 1 would fit
  // the two chairs left.
  EXPECT_FALSE(Credit(inv, {{chairs, 1}, {chairs, 1}}, cn, error));
  EXPECT_EQ(error, "Credit line 2: line 1 of INV-2026-0001 is listed twice.");
  // The no-lines refusal is the one given, although the chair id belongs to another invoice.
  EXPECT_FALSE(Credit(plain, {{chairs, 1}}, cn, error));
  EXPECT_EQ(error, "Invoice INV-2026-0002 has no lines to credit: credit an amount of it instead.");
  EXPECT_EQ(Snapshot(), before);

  // The last two chairs credit the rest of the line: 12,150 − 4,050 = 8,100.
  ASSERT_TRUE(Credit(inv, {{chairs, 2}}, cn, error)) << error;
  EXPECT_EQ(cn.amount_kes, 8100.00);
  // Even half a unit is refused once nothing of the line is left.
  EXPECT_FALSE(Credit(inv, {{chairs, 0.5}}, cn, error));
  EXPECT_EQ(error,
            "Credit line 1: only 0 of \"Office chairs\" is left to credit on INV-2026-0001.");

  // The whole-amount form still works on a lined invoice.
  ASSERT_TRUE(db_->CreateCreditNote(inv.id, "", "", "Goodwill", 0, 0, 100, cn, error)) << error;
  EXPECT_EQ(cn.total_kes, 100.00);
  EXPECT_TRUE(cn.lines.empty());
}

// 3 x 10.00 less 33.33 % is 20.00; one at a time each is 6.67, so the last
// takes what is left, 6.66, and the line gives back exactly what it charged.
TEST_F(DocumentLinesTest, TheLastOfALineCreditedInPartsTakesWhatIsLeftOfItsAmount) {
  TInvoiceRecord inv;
  std::string error;
  ASSERT_TRUE(Invoice("EXEMPT", {Line("Exercise books", 3, "pcs", 10, "", 33.33)}, inv, error))
      << error;
  // 3 × 10 = 30 less 33.33 % = 20.001, kept as 20.00.
  ASSERT_EQ(inv.total_kes, 20.00);
  double credited = 0;
  // One unit is 10 less 33.33 % = 6.667 → 6.67 twice; the third gets 20.00 − 13.34 = 6.66.
  for (double expected : {6.67, 6.67, 6.66}) {
    TCreditNoteRecord cn;
    ASSERT_TRUE(Credit(inv, {{inv.lines[0].id, 1}}, cn, error)) << error;
    EXPECT_EQ(cn.total_kes, expected);
    credited += cn.total_kes;
  }
  // EXPECT_NEAR, because summing doubles such as 6.67 need not give exactly 20.
  EXPECT_NEAR(credited, 20.00, 1e-9);
  TInvoiceRecord after;
  ASSERT_TRUE(db_->LoadInvoiceByNo(inv.invoice_no, after));
  EXPECT_EQ(after.balance_kes, 0.0);
  EXPECT_EQ(after.status, "CREDITED");
}

// Hand-worked: posts 40 x 350 = 14,000 and wire 5 x 2,400 = 12,000 at 16 %
// (VAT 4,160), survey 5,000 exempt: net 31,000, total 35,160.
TEST_F(DocumentLinesTest, AConvertedQuotationCarriesItsLinesAndFiguresIntoTheInvoice) {
  TQuotationRecord quote;
  std::string error;
  // The amount 0 and the empty description leave figures and description to the lines; 16 is
  // passed as the rate.
  ASSERT_TRUE(db_->CreateQuotation("", "", "Baraka Ltd", "", "", 0, 16, quote, error,
                                   {Line("Fencing posts", 40, "pcs", 350, "16"),
                                    Line("Barbed wire roll", 5, "rolls", 2400, "16"),
                                    Line("Site survey", 1, "", 5000, "EXEMPT")}))
      << error;
  EXPECT_EQ(quote.subtotal_kes, 31000.00);
  EXPECT_EQ(quote.vat_kes, 4160.00);
  EXPECT_EQ(quote.total_kes, 35160.00);
  // The description joins the line descriptions with "; ".
  EXPECT_EQ(quote.description, "Fencing posts; Barbed wire roll; Site survey");
  ASSERT_EQ(quote.lines.size(), 3u);

  TInvoiceRecord inv;
  // Conversion copies every line field into new rows: ids differ, and all else matches once the
  // ids are zeroed.
  ASSERT_TRUE(db_->ConvertQuotationToInvoice(quote.id, "", "", "", inv, error)) << error;
  EXPECT_EQ(inv.subtotal_kes, 31000.00);
  EXPECT_EQ(inv.vat_kes, 4160.00);
  EXPECT_EQ(inv.total_kes, 35160.00);
  ASSERT_EQ(inv.lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    TDocumentLineRecord carried = inv.lines[i];
    TDocumentLineRecord quoted = quote.lines[i];
    EXPECT_NE(carried.id, quoted.id);
    carried.id = quoted.id = 0;
    EXPECT_EQ(carried, quoted) << i;
  }
  // The receivable line names the quotation the invoice came from.
  const std::vector<PostedLine> posted = {
      {"1100", 35160, 0, "INV-2026-0001 (from QTN-2026-0001) \u2014 Baraka Ltd"},
      {"4010", 0, 26000, "INV-2026-0001 Net Revenue (VAT 16 %)"},
      {"4010", 0, 5000, "INV-2026-0001 Revenue (EXEMPT)"},
      {"2100", 0, 4160, "INV-2026-0001 KRA Output VAT 16 %"},
  };
  EXPECT_EQ(LinesOf(*db_, inv.journal_no), posted);

  // The converted invoice's lines can be credited like any other's.
  TCreditNoteRecord cn;
  // Crediting the exempt survey line gives back 5,000 with no VAT.
  ASSERT_TRUE(Credit(inv, {{inv.lines[2].id, 1}}, cn, error)) << error;
  EXPECT_EQ(cn.total_kes, 5000.00);
  EXPECT_EQ(cn.vat_kes, 0.0);
}

// Documents made from an amount alone store no line rows at all.
TEST_F(DocumentLinesTest, DocumentsWithoutLinesHaveNoneAndAddNoRows) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 1000);
  EXPECT_TRUE(inv.lines.empty());
  TQuotationRecord quote;
  std::string error;
  ASSERT_TRUE(db_->CreateQuotation("", "", "Baraka Ltd", "", "Survey", 500, 16, quote, error));
  EXPECT_TRUE(quote.lines.empty());
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM document_lines;"), 0);
}

// NormalizeVatClass accepts numbers with optional spaces and %, class names in any case and the
// single letters shown, mapping each to its class; an unknown rate, an empty string and a document
// mode name all give an empty string.
TEST(VatClassSpelling, CommonSpellingsNameTheirClass) {
  const struct {
    const char* given;
    const char* vat_class;
  } cases[] = {
      {"16", "VAT_16"},
      {" 16 % ", "VAT_16"},
      {"vat_16", "VAT_16"},
      {"b", "VAT_16"},
      {"8%", "VAT_8"},
      {"E", "VAT_8"},
      {"zero-rated", "ZERO_RATED"},
      {"C", "ZERO_RATED"},
      {"0", "ZERO_RATED"},
      {"Exempt", "EXEMPT"},
      {"A", "EXEMPT"},
      {"12", ""},
      {"", ""},
      {"VAT_16_INCL", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeVatClass(c.given), c.vat_class) << c.given;
  // FormatQuantity drops trailing zeros and keeps at most three decimals, rounding 1234.0005 to
  // 1234.001.
  EXPECT_EQ(FormatQuantity(2), "2");
  EXPECT_EQ(FormatQuantity(2.5), "2.5");
  EXPECT_EQ(FormatQuantity(0.125), "0.125");
  EXPECT_EQ(FormatQuantity(1234.0005), "1234.001");
}

}  // namespace
}  // namespace orvanta::testing
