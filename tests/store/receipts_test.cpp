/*
 * Tests customer receipts against credit invoices made by CreditInvoice, covering numbering,
 * ledger lines, invoice balance and status, withholding tax, payment modes and refusals.
 * ReceiptTest wraps the store call in Receive, which takes a withholding percentage and notes and
 * leaves the certificate and date at their defaults. Reload rereads an invoice by number to see
 * what a receipt changed. Refusals and failures are compared with a Snapshot taken first, so each
 * refused or failed receipt must leave the database as it was.
 */
#include <gtest/gtest.h>

#include <optional>

#include "store/document_test_support.h"

namespace orvanta::testing {
namespace {

class ReceiptTest : public StoreTest {
 protected:
  // wht is a percentage, not an amount.
  bool Receive(int invoice_id, const std::string& mode, const std::string& ref, double amount,
               TCustomerReceiptRecord& rct, std::string& error, double wht = 0,
               const std::string& notes = "") {
    return db_->RecordCustomerReceipt(invoice_id, mode, ref, amount, notes, rct, error, wht);
  }
  TInvoiceRecord Reload(const TInvoiceRecord& inv) {
    TInvoiceRecord now;
    EXPECT_TRUE(db_->LoadInvoiceByNo(inv.invoice_no, now));
    return now;
  }
};

TEST_F(ReceiptTest, FullPaymentSettlesTheInvoice) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 1000);  // 1160 open
  // The invoice's entry is JNL-2026-0001, so the receipt's is 0002. Moving the clock to the 20th
  // dates the receipt that day.
  clock_.now.day = 20;
  TCustomerReceiptRecord rct;
  std::string error;
  // The mode is upper-cased, the reference is trimmed and upper-cased, and the notes are trimmed.
  ASSERT_TRUE(Receive(inv.id, "mpesa", " qk7x ", 1160, rct, error, 0, "  Paid at the shop "))
      << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(rct.receipt_no, "RCT-2026-0001");
  EXPECT_EQ(rct.journal_no, "JNL-2026-0002");
  EXPECT_EQ(rct.invoice_id, inv.id);
  EXPECT_EQ(rct.invoice_no, inv.invoice_no);
  EXPECT_EQ(rct.customer_name, "Wanjiku Traders");
  EXPECT_EQ(rct.customer_kra_pin, "P051234567X");
  EXPECT_EQ(rct.payment_mode, "MPESA");
  EXPECT_EQ(rct.ref_code, "QK7X");
  EXPECT_EQ(rct.amount_kes, 1160.0);
  EXPECT_EQ(rct.balance_before_kes, 1160.0);
  EXPECT_EQ(rct.balance_after_kes, 0.0);
  EXPECT_EQ(rct.notes, "Paid at the shop");
  EXPECT_EQ(rct.created_at, "2026-03-20 10:30:00");

  // An M-Pesa receipt goes to 1010, and receivable 1100 is relieved by the same 1160.
  const std::vector<PostedLine> expected = {
      {"1010", 1160, 0, "RCT-2026-0001 Receipt (QK7X)"},
      {"1100", 0, 1160, "RCT-2026-0001 Clears INV-2026-0001"},
  };
  EXPECT_EQ(LinesOf(*db_, rct.journal_no), expected);
  const TJournalEntryRecord entry = EntryOf(*db_, rct.journal_no);
  EXPECT_EQ(entry.entry_date, "2026-03-20");  // receipts always post today
  EXPECT_EQ(entry.source_doc, "RCT-2026-0001");
  EXPECT_EQ(entry.narration,
            "Customer Receipt RCT-2026-0001 against INV-2026-0001 (Wanjiku Traders)");

  const TInvoiceRecord after = Reload(inv);
  EXPECT_EQ(after.paid_kes, 1160.0);
  EXPECT_EQ(after.balance_kes, 0.0);
  EXPECT_EQ(after.status, "PAID");

  TCustomerReceiptRecord loaded;
  // Lookup ignores spaces and case, and a miss clears the record.
  ASSERT_TRUE(db_->LoadReceiptByNo(" rct-2026-0001", loaded));
  EXPECT_EQ(loaded, rct);
  EXPECT_FALSE(db_->LoadReceiptByNo("RCT-2026-0002", loaded));
  EXPECT_EQ(loaded.receipt_no, "");
  EXPECT_FALSE(db_->LoadReceiptByNo("", loaded));
}

// A payment of 500 leaves 660 and PARTIAL, and 660.01 is then refused with nothing written.
// 660.004 rounds to 660.00 and closes the invoice, after which any amount meets the
// settled-in-full message.
TEST_F(ReceiptTest, PartialPaymentsAndTheOverpaymentShield) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 1000);
  TCustomerReceiptRecord rct;
  std::string error;
  ASSERT_TRUE(Receive(inv.id, "", "A1", 500, rct, error)) << error;
  EXPECT_EQ(rct.balance_after_kes, 660.0);
  EXPECT_EQ(Reload(inv).status, "PARTIAL");
  EXPECT_EQ(Reload(inv).paid_kes, 500.0);

  const std::string before = Snapshot();
  EXPECT_FALSE(Receive(inv.id, "", "A2", 660.01, rct, error));
  EXPECT_EQ(error,
            "OVERPAYMENT SHIELD: Receipt amount (KES 660.01) exceeds the open balance due on "
            "INV-2026-0001 (KES 660.00).");
  EXPECT_EQ(Snapshot(), before);

  ASSERT_TRUE(Receive(inv.id, "", "A3", 660.004, rct, error)) << error;  // rounds to 660.00
  EXPECT_EQ(rct.amount_kes, 660.0);
  EXPECT_EQ(rct.balance_before_kes, 660.0);
  EXPECT_EQ(rct.balance_after_kes, 0.0);
  const TInvoiceRecord after = Reload(inv);
  EXPECT_EQ(after.status, "PAID");
  EXPECT_EQ(after.paid_kes, 1160.0);
  EXPECT_EQ(after.balance_kes, 0.0);

  EXPECT_FALSE(Receive(inv.id, "", "A4", 1, rct, error));
  EXPECT_EQ(error,
            "OVERPAYMENT SHIELD: Invoice INV-2026-0001 is already settled in full (KES 0.00 "
            "balance due).");
}

TEST_F(ReceiptTest, WithholdingTaxSplitsTheReceipt) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 10000, "EXEMPT");
  TCustomerReceiptRecord rct;
  std::string error;
  // On an exempt invoice of 10000, 2% withholds 200 to 1150, and 9800 reaches the bank through the
  // cheque mode. The WHT summary follows the trimmed notes after " | ".
  ASSERT_TRUE(Receive(inv.id, "CHEQUE", "chq-100", 10000, rct, error, 2, " Cert 88 ")) << error;
  const std::vector<PostedLine> expected = {
      {"1020", 9800, 0, "RCT-2026-0001 Net Receipt (CHQ-100)"},
      {"1150", 200, 0, "RCT-2026-0001 2% WHT Certificate Receivable"},
      {"1100", 0, 10000, "RCT-2026-0001 Clears INV-2026-0001"},
  };
  EXPECT_EQ(LinesOf(*db_, rct.journal_no), expected);
  EXPECT_EQ(EntryOf(*db_, rct.journal_no).debit_summary,
            "1020 Bank Account + 1150 Withholding Tax Receivable");
  EXPECT_EQ(rct.notes, "Cert 88 | 2% WHT: KES 200.00 (1150), Net Cash/Bank: KES 9,800.00");
  EXPECT_EQ(rct.amount_kes, 10000.0);  // the invoice is relieved by the gross amount
  EXPECT_EQ(Reload(inv).status, "PAID");

  // Without notes the WHT summary stands alone; the percentage prints without decimals.
  const TInvoiceRecord second = CreditInvoice(*db_, 1000, "EXEMPT");
  // 30.004 is accepted and prints as 30%, while 30.01 is refused below. Here 300 is withheld and
  // 700 received on 1000.
  ASSERT_TRUE(Receive(second.id, "MPESA", "W30", 1000, rct, error, 30.004)) << error;
  EXPECT_EQ(rct.notes, "30% WHT: KES 300.00 (1150), Net Cash/Bank: KES 700.00");
}

// Withholding is on the taxable value, never on the VAT: 100,000 + 16,000 VAT
// settled in full with 2 % leaves 2,000 withheld and 114,000 received.
TEST_F(ReceiptTest, WithholdingIsTakenOnTheTaxableShareOrAsCertified) {
  struct Case {
    const char* name;
    double amount;
    double pct;
    std::optional<double> certificate;
    double wht;
    double net;
  };
  // Third case: 10000 of a 116000 invoice holds 10000 × 100000 / 116000 = 8620.69 taxable, and 5%
  // of that is 431.03, leaving 9568.97. A certificate amount replaces the percentage, and a
  // certificate of 0 withholds nothing.
  const Case cases[] = {
      {"whole invoice, 2 %", 116000, 2, std::nullopt, 2000, 114000},
      {"half the invoice, 2 %", 58000, 2, std::nullopt, 1000, 57000},
      {"odd part, 5 % of 10,000/11.6 rounded", 10000, 5, std::nullopt, 431.03, 9568.97},
      {"certificate wins over the percentage", 116000, 2, 1850.5, 1850.5, 114149.5},
      {"certificate of nothing withheld", 116000, 2, 0.0, 0, 116000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TInvoiceRecord inv = CreditInvoice(*db_, 100000);  // 116,000 open
    TCustomerReceiptRecord rct;
    std::string error;
    ASSERT_TRUE(db_->RecordCustomerReceipt(inv.id, "BANK", "EFT-" + std::to_string(inv.id),
                                           c.amount, "", rct, error, c.pct, c.certificate))
        << error;
    EXPECT_EQ(rct.amount_kes, c.amount);
    EXPECT_EQ(rct.wht_kes, c.wht);
    // The balance falls by the gross amount, whatever was withheld.
    EXPECT_EQ(Reload(inv).balance_kes, TAccountingDB::RoundMoney(116000 - c.amount));
    const std::vector<PostedLine> lines = LinesOf(*db_, rct.journal_no);
    // The 1150 line appears only when something is withheld.
    ASSERT_EQ(lines.size(), c.wht > 0 ? 3u : 2u);
    EXPECT_EQ(lines.front().account, "1020");
    EXPECT_EQ(lines.front().debit, c.net);
    if (c.wht > 0) {
      EXPECT_EQ(lines[1], (PostedLine{"1150", c.wht, 0, lines[1].memo}));
    }
    TCustomerReceiptRecord loaded;
    ASSERT_TRUE(db_->LoadReceiptByNo(rct.receipt_no, loaded));
    EXPECT_EQ(loaded.wht_kes, c.wht);
  }
}

// The certificate amount must be at least 0 and below the amount settled. So -1, 116000 (equal to
// the amount) and 120000 are all refused without writing.
TEST_F(ReceiptTest, ACertificateAmountOutsideTheSettlementIsRefused) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 100000);
  const std::string before = Snapshot();
  for (const double certificate : {-1.0, 116000.0, 120000.0}) {
    TCustomerReceiptRecord rct;
    std::string error;
    EXPECT_FALSE(
        db_->RecordCustomerReceipt(inv.id, "BANK", "EFT9", 116000, "", rct, error, 0, certificate));
    EXPECT_EQ(error, "The withheld amount on the WHT certificate (" +
                         TAccountingDB::FormatKES(certificate) +
                         ") must be at least KES 0.00 and below the amount settled (KES "
                         "116,000.00).");
  }
  EXPECT_EQ(Snapshot(), before);
}

// The upper limit refuses 30.01, while a negative percentage is read as no withholding, with no
// 1150 line and no notes.
TEST_F(ReceiptTest, WithholdingRateLimits) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 1000, "EXEMPT");
  TCustomerReceiptRecord rct;
  std::string error;
  const std::string before = Snapshot();
  EXPECT_FALSE(Receive(inv.id, "MPESA", "W1", 100, rct, error, 30.01));
  EXPECT_EQ(error, "Withholding Tax percentage must be between 0% and 30%.");
  EXPECT_EQ(Snapshot(), before);

  ASSERT_TRUE(Receive(inv.id, "MPESA", "W2", 100, rct, error, -5)) << error;  // taken as 0
  EXPECT_EQ(LinesOf(*db_, rct.journal_no).size(), 2u);
  EXPECT_EQ(rct.notes, "");
}

// With 1150 deleted, the receipt recreates it, and 5% of 1000 puts 50 on its debit total.
TEST_F(ReceiptTest, WithholdingAccountIsRestoredWhenMissing) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 1000, "EXEMPT");
  db_->TEST_connection().ExecBatch("DELETE FROM accounts WHERE code = '1150';");
  TCustomerReceiptRecord rct;
  std::string error;
  ASSERT_TRUE(Receive(inv.id, "MPESA", "W1", 1000, rct, error, 5)) << error;
  EXPECT_EQ(Scalar("SELECT total_debit_kes AS v FROM accounts WHERE code = '1150';"), 50.0);
}

// 1150 would be restored, but the missing 1020 refuses the posting. The unchanged Snapshot shows
// the restored account is undone too.
TEST_F(ReceiptTest, ARefusedPostingAlsoUndoesTheRestoredWithholdingAccount) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 1000, "EXEMPT");
  db_->TEST_connection().ExecBatch("DELETE FROM accounts WHERE code IN ('1150', '1020');");
  const std::string before = Snapshot();
  TCustomerReceiptRecord rct;
  std::string error;
  EXPECT_FALSE(Receive(inv.id, "BANK", "EFT1", 1000, rct, error, 5));
  EXPECT_EQ(error,
            "DOUBLE-ENTRY SHIELD: Ledger account \"1020\" does not exist in Chart of Accounts.");
  EXPECT_EQ(Snapshot(), before);
}

// Bank Transfer, CHEQUE and EFT store BANK and debit 1020. CASH in any case or spacing stores
// CASH, and other modes, empty included, store MPESA, both debiting 1010. A blank cash reference
// becomes the receipt number plus "-CASH".
TEST_F(ReceiptTest, PaymentModesDecideAccountAndReference) {
  // A 100000 invoice leaves room for all seven receipts of 10.
  const TInvoiceRecord inv = CreditInvoice(*db_, 100000, "EXEMPT");
  const struct {
    const char* mode;
    const char* ref;
    const char* stored;
    const char* account;
    const char* stored_ref;  // "#" stands for the receipt number
  } cases[] = {
      {"Bank Transfer", "ft-1", "BANK", "1020", "FT-1"},
      {"CHEQUE", "000123", "BANK", "1020", "000123"},
      {"eft", "E9", "BANK", "1020", "E9"},
      {"cash", "", "CASH", "1010", "#-CASH"},
      {" CASH ", "slip 4", "CASH", "1010", "SLIP 4"},
      {"", "qa1", "MPESA", "1010", "QA1"},
      {"PETTY_CASH", "pc1", "MPESA", "1010", "PC1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TCustomerReceiptRecord rct;
    std::string error;
    ASSERT_TRUE(Receive(inv.id, c.mode, c.ref, 10, rct, error)) << error;
    EXPECT_EQ(rct.payment_mode, c.stored);
    std::string want_ref = c.stored_ref;
    if (!want_ref.empty() && want_ref[0] == '#') want_ref = rct.receipt_no + want_ref.substr(1);
    EXPECT_EQ(rct.ref_code, want_ref);
    EXPECT_EQ(LinesOf(*db_, rct.journal_no).at(0).account, c.account);
  }
}

// The cases show the order of checks: the amount before withholding, and withholding before the
// duplicate reference. The duplicate check comes before finding the invoice (9999), followed by
// settlement, overpayment and the mode's reference rule. The till sale holds USED1 and a zero
// balance as INV-2026-0002.
TEST_F(ReceiptTest, RefusalsComeInOrderAndWriteNothing) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 1000);
  TInvoiceRecord paid;
  std::string error;
  ASSERT_TRUE(db_->CreateInvoice("B", "", "", "", "", "X", "", "MPESA", "USED1", 50, paid, error));
  const struct {
    int invoice_id;
    const char* mode;
    const char* ref;
    double amount;
    double wht;
    const char* message;
  } cases[] = {
      {inv.id, "MPESA", "R1", 0.004, 0, "Receipt amount must be greater than KES 0.00."},
      {9999, "MPESA", "R1", -3, 50, "Receipt amount must be greater than KES 0.00."},
      {9999, "MPESA", "R1", 10, 31, "Withholding Tax percentage must be between 0% and 30%."},
      {9999, "MPESA", "used1", 10, 0,
       "DUPLICATE REF GUARD: Payment reference \"USED1\" was already recorded on INV-2026-0002."},
      {9999, "MPESA", "R1", 10, 0, "Selected invoice record was not found."},
      {paid.id, "MPESA", "R1", 10, 0,
       "OVERPAYMENT SHIELD: Invoice INV-2026-0002 is already settled in full (KES 0.00 balance "
       "due)."},
      {inv.id, "MPESA", "R1", 1160.01, 0,
       "OVERPAYMENT SHIELD: Receipt amount (KES 1,160.01) exceeds the open balance due on "
       "INV-2026-0001 (KES 1,160.00)."},
      {inv.id, "Bank Transfer", " ", 10, 0, "Bank EFT / Cheque reference code is required."},
      {inv.id, "", "", 10, 0, "M-Pesa receipt code is required."},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TCustomerReceiptRecord rct;
    // Starts as "stale" to show that a refusal clears the receipt number.
    rct.receipt_no = "stale";
    EXPECT_FALSE(Receive(c.invoice_id, c.mode, c.ref, c.amount, rct, error, c.wht));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(rct.receipt_no, "");
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ReceiptTest, AFailureAfterPostingLeavesNothingBehind) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 1000);
  // Making the receipt insert fail throws DbError. The unchanged Snapshot shows that the posted
  // entry, the invoice's balance and the withholding are all rolled back with it.
  FailInsertsInto(*db_, "customer_receipts");
  const std::string before = Snapshot();
  TCustomerReceiptRecord rct;
  std::string error;
  EXPECT_THROW(Receive(inv.id, "MPESA", "Q1", 100, rct, error, 10), DbError);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace orvanta::testing
