/*
 * Exercises invoice creation end to end: each test creates invoices through the fixture's
 * database, then checks the stored record, the journal lines it posted (read back through LinesOf
 * and EntryOf) and the exact message of every refused call. The InvoiceTest helpers fix the
 * customer and item summary for a call (Create) or rewrite the VAT settings before one (SetVat).
 * Invoice and journal numbers run on within a test, so later expectations such as INV-2026-0009
 * depend on how many invoices that test created earlier. Snapshot comparisons and an injected
 * insert failure check that a refused or failed call leaves the database as it was.
 */
#include <gtest/gtest.h>

#include "store/document_test_support.h"

namespace orvanta::testing {
namespace {

class InvoiceTest : public StoreTest {
 protected:
  // Passes an empty KRA PIN, contact and both dates, so the invoice date and the due date come
  // from the clock and the payment terms in the settings.
  bool Create(const std::string& tax_mode, const std::string& tender, const std::string& ref,
              double amount, TInvoiceRecord& inv, std::string& error) {
    return db_->CreateInvoice("Wanjiku Traders", "", "", "", "", "Office chairs", tax_mode, tender,
                              ref, amount, inv, error);
  }
  // Loads the current settings first so only the rate, default mode and terms change. ASSERT_TRUE
  // here only returns from this helper, so a caller goes on after a failed save, though the
  // failure is still recorded.
  void SetVat(double rate, const std::string& default_mode = "VAT_16_EXCL", int terms = 30) {
    TAccountingSettings s;
    db_->LoadSettings(s);
    s.vat_rate_pct = rate;
    s.default_vat_mode = default_mode;
    s.payment_terms_days = terms;
    std::string error;
    ASSERT_TRUE(db_->SaveSettings(s, error)) << error;
  }
};

TEST_F(InvoiceTest, CreditInvoicePostsReceivableRevenueAndVatAndStoresTheOpenBalance) {
  TInvoiceRecord inv;
  std::string error;
  // Padding around every field and the dash in the PIN exercise normalisation: name, summary and
  // contact are trimmed, while the PIN loses its spaces and dash and is upper-cased, as the
  // expectations below show.
  ASSERT_TRUE(db_->CreateInvoice("  Wanjiku Traders ", " p05-1234 567x ", " 0712 345 678 ", "", "",
                                 "  Office chairs ", "VAT_16_EXCL", "", "", 1000, inv, error))
      << error;
  EXPECT_EQ(error, "");
  EXPECT_GT(inv.id, 0);
  // First invoice of the test, so both counters start at 0001 under the clock's year.
  EXPECT_EQ(inv.invoice_no, "INV-2026-0001");
  EXPECT_EQ(inv.journal_no, "JNL-2026-0001");
  EXPECT_EQ(inv.customer_name, "Wanjiku Traders");
  EXPECT_EQ(inv.customer_kra_pin, "P051234567X");
  EXPECT_EQ(inv.customer_contact, "0712 345 678");
  EXPECT_EQ(inv.invoice_date, "2026-03-15");
  EXPECT_EQ(inv.due_date, "2026-04-14");  // 30 days of terms
  EXPECT_EQ(inv.item_summary, "Office chairs");
  EXPECT_EQ(inv.tax_mode, "VAT_16_EXCL");
  EXPECT_EQ(inv.tender_mode, "CREDIT_INVOICE");
  EXPECT_EQ(inv.payment_ref, "");
  // 1000 exclusive at 16 %: VAT is 1000 × 0.16 = 160 and the total 1160; a credit invoice is paid
  // nothing, so the whole total is open.
  EXPECT_EQ(inv.subtotal_kes, 1000.00);
  EXPECT_EQ(inv.vat_kes, 160.00);
  EXPECT_EQ(inv.total_kes, 1160.00);
  EXPECT_EQ(inv.paid_kes, 0.0);
  EXPECT_EQ(inv.balance_kes, 1160.00);
  EXPECT_EQ(inv.status, "UNPAID");
  EXPECT_EQ(inv.created_at, "2026-03-15 10:30:00");

  // A credit invoice debits receivables (1100) with the gross total and splits the credit between
  // net revenue (4010) and output VAT (2100), so 1160 = 1000 + 160.
  const std::vector<PostedLine> expected = {
      {"1100", 1160, 0, "INV-2026-0001 \u2014 Wanjiku Traders"},
      {"4010", 0, 1000, "INV-2026-0001 Net Revenue"},
      {"2100", 0, 160, "INV-2026-0001 KRA Output VAT"},
  };
  EXPECT_EQ(LinesOf(*db_, inv.journal_no), expected);
  const TJournalEntryRecord entry = EntryOf(*db_, inv.journal_no);
  EXPECT_EQ(entry.source_doc, "INV-2026-0001");
  EXPECT_EQ(entry.entry_date, "2026-03-15");
  EXPECT_EQ(entry.narration, "Tax Invoice INV-2026-0001 \u2014 Wanjiku Traders (Office chairs)");

  TInvoiceRecord loaded;
  // The lookup trims and upper-cases the number, so a padded lower-case key still finds the
  // invoice.
  ASSERT_TRUE(db_->LoadInvoiceByNo(" inv-2026-0001 ", loaded));
  EXPECT_EQ(loaded, inv);
  EXPECT_FALSE(db_->LoadInvoiceByNo("INV-2026-0002", loaded));
  EXPECT_EQ(loaded.invoice_no, "");  // cleared before the search
  EXPECT_FALSE(db_->LoadInvoiceByNo("  ", loaded));
}

TEST_F(InvoiceTest, TaxModesSplitTheAmount) {
  // Each case gives the mode passed in, the mode stored after aliases are folded, the expected
  // split and the journal line count, which drops to two when VAT is zero. Inclusive 100 splits as
  // 100 / 1.16 = 86.206…, rounded to 86.21, with VAT the remainder 13.79 so the parts add back to
  // 100.
  const struct {
    const char* mode;
    double amount;
    const char* stored;
    double sub, vat, total;
    size_t lines;
  } cases[] = {
      {"VAT_16_EXCL", 1000, "VAT_16_EXCL", 1000.00, 160.00, 1160.00, 3},
      {"VAT_16_INCL", 1160, "VAT_16_INCL", 1000.00, 160.00, 1160.00, 3},
      {"VAT_16_INCL", 100, "VAT_16_INCL", 86.21, 13.79, 100.00, 3},
      {"vat_16", 1000, "VAT_16_EXCL", 1000.00, 160.00, 1160.00, 3},
      {" STANDARD ", 1000, "VAT_16_EXCL", 1000.00, 160.00, 1160.00, 3},
      {"exempt", 500, "EXEMPT", 500.00, 0, 500.00, 2},
      {"ZERO_RATED", 250.5, "ZERO_RATED", 250.50, 0, 250.50, 2},
      {"", 1000, "VAT_16_EXCL", 1000.00, 160.00, 1160.00, 3},  // the settings' default mode
      {"VAT_16_EXCL", 0.01, "VAT_16_EXCL", 0.01, 0, 0.01, 2},  // VAT rounds to nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TInvoiceRecord inv;
    std::string error;
    ASSERT_TRUE(Create(c.mode, "", "", c.amount, inv, error)) << error;
    EXPECT_EQ(inv.tax_mode, c.stored);
    EXPECT_EQ(inv.subtotal_kes, c.sub);
    EXPECT_EQ(inv.vat_kes, c.vat);
    EXPECT_EQ(inv.total_kes, c.total);
    const auto lines = LinesOf(*db_, inv.journal_no);
    ASSERT_EQ(lines.size(), c.lines);
    // With no VAT line the revenue line carries the whole total, and its memo names the stored
    // mode.
    if (c.lines == 2) {
      EXPECT_EQ(lines[1],
                (PostedLine{"4010", 0, c.total, inv.invoice_no + " Revenue (" + c.stored + ")"}));
    }
  }
}

TEST_F(InvoiceTest, RateAndDefaultModeComeFromTheSettings) {
  TInvoiceRecord inv;
  std::string error;
  SetVat(0, "EXEMPT");  // a rate of 0 still charges 16 %
  ASSERT_TRUE(Create("VAT_16_EXCL", "", "", 1000, inv, error)) << error;
  EXPECT_EQ(inv.vat_kes, 160.00);
  // An empty mode takes the settings' default, here EXEMPT, so no VAT is charged.
  ASSERT_TRUE(Create("", "", "", 1000, inv, error)) << error;
  EXPECT_EQ(inv.tax_mode, "EXEMPT");
  EXPECT_EQ(inv.vat_kes, 0.0);

  // A rate of 8 does apply: the inclusive 1080 splits as 1080 / 1.08 = 1000 net and 80 VAT. The
  // padded lower-case default mode is stored normalised as VAT_16_INCL.
  SetVat(8, " vat_16_incl ");
  ASSERT_TRUE(Create("", "", "", 1080, inv, error)) << error;
  EXPECT_EQ(inv.tax_mode, "VAT_16_INCL");
  EXPECT_EQ(inv.subtotal_kes, 1000.00);
  EXPECT_EQ(inv.vat_kes, 80.00);
}

// Each case gives the tender passed in, the tender stored, the account debited by the first
// journal line and the reference kept. Any tender other than a credit invoice settles the invoice
// at once, so paid is the full 1160 and the balance 0.
TEST_F(InvoiceTest, TendersDecideTheDebitAccountAndTheReference) {
  const struct {
    const char* tender;
    const char* ref;
    const char* stored;
    const char* account;
    const char* stored_ref;  // "#" stands for the invoice number
  } cases[] = {
      {"", "", "CREDIT_INVOICE", "1100", ""},
      {"credit_invoice", "qk1", "CREDIT_INVOICE", "1100", ""},  // a credit invoice keeps no ref
      {"BANK", "eft-77", "BANK", "1020", "EFT-77"},
      {" bank_eft ", "chq 5", "BANK", "1020", "CHQ 5"},
      {"CASH", "", "CASH", "1010", "#-CASH"},
      {"cash", "till 9", "CASH", "1010", "TILL 9"},
      {"MPESA", " qk7x ", "MPESA", "1010", "QK7X"},
      {"card", "visa-1", "MPESA", "1010", "VISA-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tender);
    TInvoiceRecord inv;
    std::string error;
    ASSERT_TRUE(Create("VAT_16_EXCL", c.tender, c.ref, 1000, inv, error)) << error;
    EXPECT_EQ(inv.tender_mode, c.stored);
    std::string want_ref = c.stored_ref;
    // Expands the "#" marker into this invoice's own number, because the number depends on how
    // many cases ran before it.
    if (!want_ref.empty() && want_ref[0] == '#') want_ref = inv.invoice_no + want_ref.substr(1);
    EXPECT_EQ(inv.payment_ref, want_ref);
    const bool credit = std::string(c.stored) == "CREDIT_INVOICE";
    EXPECT_EQ(inv.paid_kes, credit ? 0.0 : 1160.0);
    EXPECT_EQ(inv.balance_kes, credit ? 1160.0 : 0.0);
    EXPECT_EQ(inv.status, credit ? "UNPAID" : "PAID");
    // at() throws instead of reading past the end when no line was posted, and the test then
    // fails.
    EXPECT_EQ(LinesOf(*db_, inv.journal_no).at(0).account, c.account);
  }
  // Cash without a reference invents one from the invoice's own number.
  TInvoiceRecord inv;
  std::string error;
  ASSERT_TRUE(Create("EXEMPT", "CASH", "", 10, inv, error)) << error;
  // The loop created eight invoices, so this is the ninth.
  EXPECT_EQ(inv.invoice_no, "INV-2026-0009");
  EXPECT_EQ(inv.payment_ref, "INV-2026-0009-CASH");
}

// Each case is valid up to the one check it breaks, so the messages show which check runs before
// which.
TEST_F(InvoiceTest, RefusalsComeInOrderAndWriteNothing) {
  TInvoiceRecord paid;
  std::string error;
  // Records reference QK7X on INV-2026-0001 so the later cases can run into the duplicate guard.
  ASSERT_TRUE(Create("VAT_16_EXCL", "MPESA", "QK7X", 100, paid, error)) << error;
  const struct {
    const char* name;
    const char* summary;
    double amount;
    const char* tender;
    const char* ref;
    const char* message;
  } cases[] = {
      {" ", "", 0, "", "", "Customer or Client name is required."},
      {"A", " \t", 0, "", "", "Invoice line description / items summary is required."},
      {"A", "B", 0.009, "", "", "Invoice amount must be greater than KES 0.00."},
      {"A", "B", -5, "", "", "Invoice amount must be greater than KES 0.00."},
      {"A", "B", 10, "MPESA", "qk7x",
       "DUPLICATE REF GUARD: Payment reference \"QK7X\" was already recorded on INV-2026-0001."},
      // the guard runs for credit invoices too, before their reference is cleared
      {"A", "B", 10, "", " QK7X ",
       "DUPLICATE REF GUARD: Payment reference \"QK7X\" was already recorded on INV-2026-0001."},
      {"A", "B", 10, "BANK_EFT", "",
       "Bank EFT / Cheque reference code is required for immediate Bank invoice settlement."},
      {"A", "B", 10, "card", " ",
       "M-Pesa receipt reference is required for immediate M-Pesa invoice settlement."},
      {"A", "B", 10, "MPESA", "",
       "M-Pesa receipt reference is required for immediate M-Pesa invoice settlement."},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TInvoiceRecord inv;
    // Pre-filled so the test can see that a refused call clears the output record.
    inv.invoice_no = "stale";
    EXPECT_FALSE(db_->CreateInvoice(c.name, "", "", "", "", c.summary, "", c.tender, c.ref,
                                    c.amount, inv, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(inv.invoice_no, "");
  }
  // Nothing stored changed across all the refusals above.
  EXPECT_EQ(Snapshot(), before);

  TInvoiceRecord inv;
  // 0.01 is accepted, the boundary just above the refused 0.009.
  EXPECT_TRUE(Create("EXEMPT", "", "", 0.01, inv, error)) << error;
  EXPECT_EQ(inv.total_kes, 0.01);
}

// The guard searches receipts as well as invoices, compares without case and names the document
// that first used the reference.
TEST_F(InvoiceTest, DuplicateGuardFindsReferencesOfOtherDocumentsInAnyCase) {
  TInvoiceRecord inv = CreditInvoice(*db_, 1000);
  TCustomerReceiptRecord rct;
  std::string error;
  ASSERT_TRUE(db_->RecordCustomerReceipt(inv.id, "MPESA", "Rk55ab", 100, "", rct, error)) << error;
  TInvoiceRecord other;
  EXPECT_FALSE(Create("", "MPESA", "rK55AB", 100, other, error));
  EXPECT_EQ(error,
            "DUPLICATE REF GUARD: Payment reference \"RK55AB\" was already recorded on "
            "RCT-2026-0001.");
}

TEST_F(InvoiceTest, DatesAndNumbering) {
  TInvoiceRecord inv;
  std::string error;
  // A given invoice date is the posting date, and the default due date counts from it.
  ASSERT_TRUE(db_->CreateInvoice("A", "", "", " 2026-01-02 ", "", "B", "", "", "", 10, inv, error));
  EXPECT_EQ(inv.invoice_date, "2026-01-02");
  EXPECT_EQ(inv.due_date, "2026-02-01");
  EXPECT_EQ(EntryOf(*db_, inv.journal_no).entry_date, "2026-01-02");

  // An explicit due date is stored as given.
  ASSERT_TRUE(db_->CreateInvoice("A", "", "", "", "2026-05-01", "B", "", "", "", 10, inv, error));
  EXPECT_EQ(inv.due_date, "2026-05-01");

  SetVat(16, "VAT_16_EXCL", 0);  // terms of 0 days still give one day
  ASSERT_TRUE(db_->CreateInvoice("A", "", "", "", "", "B", "", "", "", 10, inv, error));
  // With 0 days of terms the due date is the clock's 15 March plus one day.
  EXPECT_EQ(inv.due_date, "2026-03-16");

  // The sequence does not restart with the year: this fourth invoice of the test is numbered 0004
  // under 2027, and its journal the same.
  clock_.now = {2027, 1, 3, 8, 0, 0};
  ASSERT_TRUE(db_->CreateInvoice("A", "", "", "", "", "B", "", "", "", 10, inv, error));
  EXPECT_EQ(inv.invoice_no, "INV-2027-0004");
  EXPECT_EQ(inv.journal_no, "JNL-2027-0004");
}

TEST_F(InvoiceTest, AFailureAfterPostingLeavesNothingBehind) {
  // Installed before the snapshot, so the trigger itself is part of the baseline that must come
  // back unchanged.
  FailInsertsInto(*db_, "invoices");
  const std::string before = Snapshot();
  TInvoiceRecord inv;
  std::string error;
  // The call must throw DbError, and the journal it posted earlier must be undone with it.
  EXPECT_THROW(Create("VAT_16_EXCL", "", "", 1000, inv, error), DbError);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace orvanta::testing
