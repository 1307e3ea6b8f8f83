/*
 * Tests quotations from creation and lookup through conversion into a tax invoice, using the store
 * and fixed clock that StoreTest provides. QuotationTest adds Quote, which creates a quote for one
 * customer and fails the test on refusal, and SetTerms, which rewrites the saved payment terms.
 * Creating a quote posts no journal entry, while converting one posts the invoice's entry and
 * marks the quote Invoiced. Refusals and failed conversions are compared with a Snapshot taken
 * beforehand, to show nothing was written.
 */
#include <gtest/gtest.h>

#include "store/document_test_support.h"

namespace orvanta::testing {
namespace {

class QuotationTest : public StoreTest {
 protected:
  // A rate of -1 asks for the default rate, which the first test shows is 16%.
  TQuotationRecord Quote(double subtotal, double rate,
                         const std::string& description = "Supply of goods") {
    TQuotationRecord q;
    std::string error;
    EXPECT_TRUE(db_->CreateQuotation("", "", "Baraka Ltd", "p05-1234", description, subtotal, rate,
                                     q, error))
        << error;
    return q;
  }
  // Loads the whole settings record first, so that saving it changes only the payment terms.
  void SetTerms(int days) {
    TAccountingSettings s;
    db_->LoadSettings(s);
    s.payment_terms_days = days;
    std::string error;
    ASSERT_TRUE(db_->SaveSettings(s, error)) << error;
  }
};

// Text is trimmed, and the PIN is upper-cased with spaces and hyphens dropped. Validity runs 30
// days from 2026-03-15 to 2026-04-14. VAT is 16% of 1000, or 160, for a total of 1160.
TEST_F(QuotationTest, CreatesAnOpenQuoteWithoutTouchingTheLedger) {
  TQuotationRecord q;
  std::string error;
  ASSERT_TRUE(db_->CreateQuotation("", "", "  Baraka Ltd ", " p05-1234 x", "  Supply of goods ",
                                   1000, -1, q, error))
      << error;
  EXPECT_EQ(error, "");
  EXPECT_GT(q.id, 0);
  EXPECT_EQ(q.quote_no, "QTN-2026-0001");
  EXPECT_EQ(q.quote_date, "2026-03-15");
  EXPECT_EQ(q.valid_until, "2026-04-14");
  EXPECT_EQ(q.customer_name, "Baraka Ltd");
  EXPECT_EQ(q.customer_pin, "P051234X");
  EXPECT_EQ(q.description, "Supply of goods");
  EXPECT_EQ(q.subtotal_kes, 1000.0);
  EXPECT_EQ(q.vat_rate, 16.0);
  EXPECT_EQ(q.vat_kes, 160.0);
  EXPECT_EQ(q.total_kes, 1160.0);
  EXPECT_EQ(q.status, "Open Quote");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM journal_entries;"), 0.0);

  TQuotationRecord loaded;
  // A positive id wins and the number is ignored, while with id 0 the number is matched trimmed
  // and in any case. An unknown id fails even beside a valid number, and a miss leaves an empty
  // record.
  ASSERT_TRUE(db_->LoadQuotation(q.id, "ignored", loaded));
  EXPECT_EQ(loaded, q);
  loaded = {};
  ASSERT_TRUE(db_->LoadQuotation(0, " qtn-2026-0001 ", loaded));
  EXPECT_EQ(loaded, q);
  EXPECT_FALSE(db_->LoadQuotation(99, "QTN-2026-0001", loaded));
  EXPECT_EQ(loaded.quote_no, "");
  EXPECT_FALSE(db_->LoadQuotation(0, "", loaded));
  EXPECT_FALSE(db_->LoadQuotation(-1, "QTN-2026-0002", loaded));
}

TEST_F(QuotationTest, RatesDatesAndValidity) {
  TQuotationRecord q = Quote(1000, 0);
  EXPECT_EQ(q.vat_rate, 0.0);
  EXPECT_EQ(q.vat_kes, 0.0);
  EXPECT_EQ(q.total_kes, 1000.0);
  q = Quote(999.999, 8.004);  // rate and amount rounded to cents
  EXPECT_EQ(q.vat_rate, 8.0);
  EXPECT_EQ(q.subtotal_kes, 1000.0);
  EXPECT_EQ(q.vat_kes, 80.0);

  SetTerms(3);  // a default validity is at least a week
  // 15 March plus the seven-day minimum is 22 March. With 30-day terms the validity follows the
  // terms to 14 April.
  EXPECT_EQ(Quote(10, -1).valid_until, "2026-03-22");
  SetTerms(30);
  EXPECT_EQ(Quote(10, -1).valid_until, "2026-04-14");

  std::string error;
  // Dates passed in are trimmed and used as given, in place of the clock and the terms.
  ASSERT_TRUE(db_->CreateQuotation(" 2026-02-01 ", " 2026-02-28 ", "A", "", "B", 10, -1, q, error));
  EXPECT_EQ(q.quote_date, "2026-02-01");
  EXPECT_EQ(q.valid_until, "2026-02-28");
}

// The name is checked before the description, and the description before the subtotal, since each
// case fills only the fields ahead of the one it fails. A refusal clears quote_no.
TEST_F(QuotationTest, CreationRefusals) {
  const struct {
    const char* name;
    const char* description;
    double subtotal;
    const char* message;
  } cases[] = {
      {" ", "", 0, "Customer or Client name is required for a quotation."},
      {"A", " ", 0, "Quotation scope or line items description is required."},
      {"A", "B", 0.009, "Quotation subtotal must be greater than KES 0.00."},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    TQuotationRecord q;
    q.quote_no = "stale";
    std::string error;
    EXPECT_FALSE(db_->CreateQuotation("", "", c.name, "", c.description, c.subtotal, 16, q, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(q.quote_no, "");
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(QuotationTest, ConversionOnCreditCarriesTheAmountsAndMarksTheQuote) {
  Quote(10, -1);
  Quote(10, -1);
  const TQuotationRecord q = Quote(1000, -1);  // QTN-2026-0003
  // Moving the clock to the 20th dates the invoice and its entry that day and makes it due 30 days
  // later, on 19 April.
  clock_.now.day = 20;
  TInvoiceRecord inv;
  std::string error;
  // An empty tender and reference make a credit invoice. Receivable 1100 is debited the 1160 total
  // against 1000 of revenue on 4010 and 160 of output VAT on 2100, and the whole total stays open.
  ASSERT_TRUE(db_->ConvertQuotationToInvoice(q.id, "", "", "", inv, error)) << error;
  EXPECT_EQ(inv.invoice_no, "INV-2026-0001");
  EXPECT_EQ(inv.customer_name, "Baraka Ltd");
  EXPECT_EQ(inv.customer_kra_pin, "P051234");
  EXPECT_EQ(inv.customer_contact, "");
  EXPECT_EQ(inv.invoice_date, "2026-03-20");
  EXPECT_EQ(inv.due_date, "2026-04-19");
  EXPECT_EQ(inv.item_summary, "Supply of goods (Ref QTN-2026-0003)");
  EXPECT_EQ(inv.tax_mode, "VAT_16_EXCL");
  EXPECT_EQ(inv.tender_mode, "CREDIT_INVOICE");
  EXPECT_EQ(inv.payment_ref, "");
  EXPECT_EQ(inv.subtotal_kes, 1000.0);
  EXPECT_EQ(inv.vat_kes, 160.0);
  EXPECT_EQ(inv.total_kes, 1160.0);
  EXPECT_EQ(inv.paid_kes, 0.0);
  EXPECT_EQ(inv.balance_kes, 1160.0);
  EXPECT_EQ(inv.status, "UNPAID");
  const std::vector<PostedLine> expected = {
      {"1100", 1160, 0, "INV-2026-0001 (from QTN-2026-0003) \u2014 Baraka Ltd"},
      {"4010", 0, 1000, "INV-2026-0001 Net Revenue"},
      {"2100", 0, 160, "INV-2026-0001 KRA Output VAT"},
  };
  EXPECT_EQ(LinesOf(*db_, inv.journal_no), expected);
  const TJournalEntryRecord entry = EntryOf(*db_, inv.journal_no);
  EXPECT_EQ(entry.narration,
            "Converted Quote QTN-2026-0003 -> Tax Invoice INV-2026-0001 (Baraka Ltd)");
  EXPECT_EQ(entry.source_doc, "INV-2026-0001");
  EXPECT_EQ(entry.entry_date, "2026-03-20");

  TQuotationRecord after;
  ASSERT_TRUE(db_->LoadQuotation(q.id, "", after));
  EXPECT_EQ(after.status, "Invoiced");

  // Converting the same quote again, now by number, is refused, clears the invoice number and
  // writes nothing.
  const std::string before = Snapshot();
  EXPECT_FALSE(db_->ConvertQuotationToInvoice(0, "qtn-2026-0003", "", "", inv, error));
  EXPECT_EQ(error, "Quotation QTN-2026-0003 has already been converted into a Tax Invoice.");
  EXPECT_EQ(inv.invoice_no, "");
  EXPECT_EQ(Snapshot(), before);
}

// A zero rate becomes EXEMPT and posts only the receivable and revenue lines.
TEST_F(QuotationTest, AQuoteWithoutVatBecomesAnExemptInvoice) {
  const TQuotationRecord q = Quote(1000, 0);
  TInvoiceRecord inv;
  std::string error;
  ASSERT_TRUE(db_->ConvertQuotationToInvoice(q.id, "", "", "", inv, error)) << error;
  EXPECT_EQ(inv.tax_mode, "EXEMPT");
  const auto lines = LinesOf(*db_, inv.journal_no);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], (PostedLine{"4010", 0, 1000, "INV-2026-0001 Revenue (Exempt)"}));
}

// The tax mode stays VAT_16_EXCL while the amounts keep the quote's 8%, which is 80 on 1000.
TEST_F(QuotationTest, AnotherRateIsCarriedUnchanged) {
  const TQuotationRecord q = Quote(1000, 8);
  TInvoiceRecord inv;
  std::string error;
  ASSERT_TRUE(db_->ConvertQuotationToInvoice(q.id, "", "", "", inv, error)) << error;
  EXPECT_EQ(inv.tax_mode, "VAT_16_EXCL");
  EXPECT_EQ(inv.vat_kes, 80.0);
  EXPECT_EQ(inv.total_kes, 1080.0);
}

// Tenders are matched in any case, and "card" is stored as MPESA. A blank reference on a paid
// tender becomes the invoice number plus a suffix, and a credit invoice drops its reference. Paid
// tenders settle the whole 116 (100 plus 16% VAT) at once, and each tender picks the account
// debited first.
TEST_F(QuotationTest, ConversionTendersInventMissingReferences) {
  const struct {
    const char* tender;
    const char* ref;
    const char* stored;
    const char* account;
    const char* stored_ref;  // "#" stands for the invoice number
  } cases[] = {
      {"mpesa", "", "MPESA", "1010", "#-MPESA"},
      {"card", " qk9 ", "MPESA", "1010", "QK9"},
      {"BANK_EFT", "", "BANK", "1020", "#-EFT"},
      {"bank", "chq 2", "BANK", "1020", "CHQ 2"},
      {"CASH", "", "CASH", "1010", "#-CASH"},
      {"credit_invoice", "gone", "CREDIT_INVOICE", "1100", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tender);
    const TQuotationRecord q = Quote(100, -1);
    TInvoiceRecord inv;
    std::string error;
    ASSERT_TRUE(db_->ConvertQuotationToInvoice(0, q.quote_no, c.tender, c.ref, inv, error))
        << error;
    EXPECT_EQ(inv.tender_mode, c.stored);
    std::string want_ref = c.stored_ref;
    // Expands "#" into this conversion's invoice number.
    if (!want_ref.empty() && want_ref[0] == '#') want_ref = inv.invoice_no + want_ref.substr(1);
    EXPECT_EQ(inv.payment_ref, want_ref);
    const bool credit = std::string(c.stored) == "CREDIT_INVOICE";
    EXPECT_EQ(inv.status, credit ? "UNPAID" : "PAID");
    EXPECT_EQ(inv.paid_kes, credit ? 0.0 : 116.0);
    EXPECT_EQ(inv.balance_kes, credit ? 116.0 : 0.0);
    EXPECT_EQ(LinesOf(*db_, inv.journal_no).at(0).account, c.account);
  }
}

// This cash invoice is INV-2026-0001 and holds QREF1, so "qref1" is caught without regard to case.
// A positive id that does not exist fails even with a valid number.
TEST_F(QuotationTest, ConversionRefusals) {
  const TQuotationRecord q = Quote(100, -1);
  TInvoiceRecord paid;
  std::string error;
  ASSERT_TRUE(db_->CreateInvoice("A", "", "", "", "", "B", "", "MPESA", "QREF1", 10, paid, error));
  const struct {
    int id;
    const char* no;
    const char* ref;
    const char* message;
  } cases[] = {
      {99, q.quote_no.c_str(), "", "Quotation record was not found."},
      {0, "", "", "Quotation record was not found."},
      {0, "QTN-2026-0099", "", "Quotation record was not found."},
      {q.id, "", "qref1",
       "DUPLICATE REF GUARD: Payment reference \"QREF1\" was already recorded on INV-2026-0001."},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TInvoiceRecord inv;
    EXPECT_FALSE(db_->ConvertQuotationToInvoice(c.id, c.no, "", c.ref, inv, error));
    EXPECT_EQ(error, c.message);
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(QuotationTest, AFailedConversionLeavesTheQuoteOpen) {
  const TQuotationRecord q = Quote(100, -1);
  // Making invoice inserts fail throws DbError out of the conversion. The unchanged Snapshot shows
  // the entry and the quote's status are undone with it.
  FailInsertsInto(*db_, "invoices");
  const std::string before = Snapshot();
  TInvoiceRecord inv;
  std::string error;
  EXPECT_THROW(db_->ConvertQuotationToInvoice(q.id, "", "", "", inv, error), DbError);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace orvanta::testing
