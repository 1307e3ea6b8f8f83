/*
 * Exercises credit notes against a fixture invoice of 1,000 net plus 160 VAT: how a given amount,
 * VAT and total become net and VAT, the three-line reversing journal, the invoice's balance and
 * status afterwards, lookup by number or id, the credit-limit check and the refusals. SetUp
 * creates the invoice, Credit passes the three figures through with a fixed reason and no number
 * or date, and Invoice reloads the stored record. Tests compare Snapshot before and after a
 * refused or failing call, so such a call must leave the book exactly as it was.
 */
#include <gtest/gtest.h>

#include "store/document_test_support.h"

namespace orvanta::testing {
namespace {

class CreditNoteTest : public StoreTest {
 protected:
  // Each call creates a new invoice and points inv_ at it; earlier invoices stay in the book but
  // the helpers no longer use them.
  void SetUp() override { inv_ = CreditInvoice(*db_, 1000); }  // 1000 + 160 VAT, 1160 open
  // A negative invoice_id (the default) selects the fixture invoice; passing another id credits
  // that invoice instead.
  bool Credit(double amount, double vat, double total, TCreditNoteRecord& cn, std::string& error,
              int invoice_id = -1) {
    return db_->CreateCreditNote(invoice_id < 0 ? inv_.id : invoice_id, "", "", "Returned goods",
                                 amount, vat, total, cn, error);
  }
  // Reloads by number so balance and status are the stored ones, not the copy taken at creation;
  // EXPECT_TRUE is used because gtest's fatal ASSERT macros only work in functions returning void.
  TInvoiceRecord Invoice() {
    TInvoiceRecord now;
    EXPECT_TRUE(db_->LoadInvoiceByNo(inv_.invoice_no, now));
    return now;
  }
  TInvoiceRecord inv_;
};

// 500 with no VAT or total is taken as net because 500 plus 16 % VAT, 580, fits within the 1,160
// open; the padded reason is stored trimmed.
TEST_F(CreditNoteTest, ASingleAmountThatFitsAsNetIsTakenAsNet) {
  TCreditNoteRecord cn;
  std::string error;
  ASSERT_TRUE(db_->CreateCreditNote(inv_.id, "", "", "  Returned goods ", 500, 0, 0, cn, error))
      << error;
  EXPECT_EQ(error, "");
  EXPECT_GT(cn.id, 0);
  EXPECT_EQ(cn.cn_no, "CN-2026-0001");
  EXPECT_EQ(cn.cn_date, "2026-03-15");
  EXPECT_EQ(cn.invoice_id, inv_.id);
  EXPECT_EQ(cn.invoice_no, "INV-2026-0001");
  EXPECT_EQ(cn.customer_name, "Wanjiku Traders");
  EXPECT_EQ(cn.reason, "Returned goods");
  EXPECT_EQ(cn.amount_kes, 500.0);
  EXPECT_EQ(cn.vat_kes, 80.0);
  EXPECT_EQ(cn.total_kes, 580.0);
  // The fixture invoice's own posting holds the first journal number, so this entry gets the
  // second.
  EXPECT_EQ(cn.journal_no, "JNL-2026-0002");
  // Sales 4010 is debited by the net and output VAT 2100 by the VAT, and receivable 1100 is
  // credited by the total: 500 + 80 = 580.
  const std::vector<PostedLine> expected = {
      {"4010", 500, 0, "CN-2026-0001 Sales Return \u2014 Wanjiku Traders"},
      {"2100", 80, 0, "CN-2026-0001 Output VAT Reversal"},
      {"1100", 0, 580, "CN-2026-0001 Credits INV-2026-0001"},
  };
  EXPECT_EQ(LinesOf(*db_, cn.journal_no), expected);
  const TJournalEntryRecord entry = EntryOf(*db_, cn.journal_no);
  EXPECT_EQ(
      entry.narration,
      "Credit Note CN-2026-0001 against INV-2026-0001 (Wanjiku Traders \u2014 Returned goods)");
  EXPECT_EQ(entry.source_doc, "CN-2026-0001");

  // 1,160 − 580 = 580 still open gives PARTIAL, while paid_kes stays 0 because a credit is no
  // payment.
  const TInvoiceRecord after = Invoice();
  EXPECT_EQ(after.balance_kes, 580.0);
  EXPECT_EQ(after.status, "PARTIAL");
  EXPECT_EQ(after.paid_kes, 0.0);

  TCreditNoteRecord loaded;
  // With id 0 the number is used, and it matches despite the leading space and the lower case.
  ASSERT_TRUE(db_->LoadCreditNote(0, " cn-2026-0001", loaded));
  EXPECT_EQ(loaded, cn);
  EXPECT_EQ(loaded.journal_no, "JNL-2026-0002");
  loaded = {};
  ASSERT_TRUE(db_->LoadCreditNote(cn.id, "", loaded));
  EXPECT_EQ(loaded, cn);
  // A nonzero id that names no credit note fails even with a valid number beside it, and the
  // output record is cleared rather than left holding the earlier load.
  EXPECT_FALSE(db_->LoadCreditNote(99, "CN-2026-0001", loaded));
  EXPECT_EQ(loaded.cn_no, "");
  // A blank number with id 0 finds nothing.
  EXPECT_FALSE(db_->LoadCreditNote(0, " ", loaded));
}

// Worked cases: 1,160 as net would make 1,345.60, above the 1,160 open, so it is read as gross
// 1,000 + 160; a total alone of 116 splits into 100 + 16; a net with explicit VAT gives 100 + 10 =
// 110 and the 999 total is ignored; VAT of 0.004 rounds to no cent, so 16 % is applied instead,
// giving 16.
TEST_F(CreditNoteTest, AmountSplits) {
  const struct {
    const char* what;
    double amount, vat, total;
    double net_out, vat_out, total_out;
  } cases[] = {
      {"too large as net, taken as gross", 1160, 0, 0, 1000, 160, 1160},
      {"gross only", 0, 0, 116, 100, 16, 116},
      {"net with explicit VAT", 100, 10, 999, 100, 10, 110},
      {"explicit VAT too small to count", 100, 0.004, 0, 100, 16, 116},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs the full 1,160 open, so SetUp runs again for a new invoice with its own
    // number.
    SetUp();  // a fresh invoice for each case
    TCreditNoteRecord cn;
    std::string error;
    ASSERT_TRUE(Credit(c.amount, c.vat, c.total, cn, error)) << error;
    EXPECT_EQ(cn.amount_kes, c.net_out);
    EXPECT_EQ(cn.vat_kes, c.vat_out);
    EXPECT_EQ(cn.total_kes, c.total_out);
  }
}

TEST_F(CreditNoteTest, ClearingTheBalanceSetsCreditedOrPaid) {
  TCreditNoteRecord cn;
  std::string error;
  // Crediting the whole 1,160 with nothing paid leaves the invoice CREDITED.
  ASSERT_TRUE(Credit(1160, 0, 0, cn, error)) << error;
  EXPECT_EQ(Invoice().status, "CREDITED");
  EXPECT_EQ(Invoice().balance_kes, 0.0);

  inv_ = CreditInvoice(*db_, 1000);
  TCustomerReceiptRecord rct;
  // 600 received leaves 1,160 − 600 = 560 open on the second invoice.
  ASSERT_TRUE(db_->RecordCustomerReceipt(inv_.id, "MPESA", "R600", 600, "", rct, error)) << error;
  // Selected by number alone (id 0), trimmed and case-insensitive; the total of 560 splits as 560
  // / 1.16 = 482.7586 → 482.76 net and 77.24 VAT.
  ASSERT_TRUE(
      db_->CreateCreditNote(0, " inv-2026-0002 ", "", "Billing adjustment", 0, 0, 560, cn, error))
      << error;
  EXPECT_EQ(cn.total_kes, 560.0);
  EXPECT_EQ(cn.amount_kes, 482.76);
  EXPECT_EQ(cn.vat_kes, 77.24);
  const TInvoiceRecord after = Invoice();
  // A zero balance with money received reads PAID, not CREDITED.
  EXPECT_EQ(after.status, "PAID");
  EXPECT_EQ(after.balance_kes, 0.0);
  EXPECT_EQ(after.paid_kes, 600.0);  // a credit note does not change what was paid

  const std::string before = Snapshot();
  // A further credit against a zero balance is refused with that balance in the message, and
  // nothing is written.
  EXPECT_FALSE(Credit(1, 0, 0, cn, error));
  EXPECT_EQ(error, "Invoice INV-2026-0002 already has KES 0.00 open balance.");
  EXPECT_EQ(Snapshot(), before);
}

// On an exempt invoice an explicit VAT figure is still posted as given (100 + 16 = 116, three
// journal lines), while an amount without VAT reverses no VAT and the VAT line is left out, giving
// two lines.
TEST_F(CreditNoteTest, ExemptInvoices) {
  const TInvoiceRecord exempt = CreditInvoice(*db_, 1000, "EXEMPT");
  TCreditNoteRecord cn;
  std::string error;
  ASSERT_TRUE(Credit(100, 16, 0, cn, error, exempt.id)) << error;  // taken as given
  EXPECT_EQ(cn.total_kes, 116.0);
  EXPECT_EQ(LinesOf(*db_, cn.journal_no).size(), 3u);

  ASSERT_TRUE(Credit(200, 0, 0, cn, error, exempt.id)) << error;  // no VAT to reverse
  EXPECT_EQ(cn.vat_kes, 0.0);
  EXPECT_EQ(cn.total_kes, 200.0);
  EXPECT_EQ(LinesOf(*db_, cn.journal_no).size(), 2u);
}

// A credit note's VAT reverses output VAT; it is never input VAT to claim.
// Sales 1,000 + 160 (the fixture's invoice) and 10,000 + 1,600; a supplier
// voucher 500 + 80; a credit note of 2,000 + 320: output 1,760 - 320 = 1,440,
// input 80, payable 1,360.
TEST_F(CreditNoteTest, ItsVatReducesOutputVatAndIsNoInputVat) {
  CreditInvoice(*db_, 10000);
  TExpenseVoucherRecord pv;
  std::string error;
  ASSERT_TRUE(db_->CreateExpenseVoucher("Supplier", "", "", "Paper", "VAT_16_EXCL", "CASH", "", 500,
                                        pv, error))
      << error;
  TCreditNoteRecord cn;
  ASSERT_TRUE(db_->CreateCreditNote(0, "INV-2026-0002", "", "Returned", 2000, 0, 0, cn, error))
      << error;
  // 2,000 read as net gives 320 VAT, the figure the sums above rely on; ASSERT stops the test if
  // the split differs.
  ASSERT_EQ(cn.vat_kes, 320.0);
  TFinancialSummary s;
  db_->GetFinancialSummary(s);
  EXPECT_EQ(s.vat_output, 1440.0);
  EXPECT_EQ(s.vat_input, 80.0);
  EXPECT_EQ(s.vat_payable, 1360.0);
  Reopen();  // the same figures from a recount
  db_->GetFinancialSummary(s);
  EXPECT_EQ(s.vat_output, 1440.0);
  EXPECT_EQ(s.vat_input, 80.0);
}

// The given date is trimmed and becomes both the credit note's date and its journal entry's date.
TEST_F(CreditNoteTest, DateGivenIsThePostingDate) {
  TCreditNoteRecord cn;
  std::string error;
  ASSERT_TRUE(db_->CreateCreditNote(inv_.id, "", " 2026-03-01 ", "R", 10, 0, 0, cn, error));
  EXPECT_EQ(cn.cn_date, "2026-03-01");
  EXPECT_EQ(EntryOf(*db_, cn.journal_no).entry_date, "2026-03-01");
}

// A total above the open balance is refused and one equal to it accepted: 1,160.01 is one cent
// over, while 1,160 exactly goes through and leaves the invoice CREDITED.
TEST_F(CreditNoteTest, TheCreditLimitShieldAllowsExactlyTheBalance) {
  TCreditNoteRecord cn;
  std::string error;
  const std::string before = Snapshot();
  EXPECT_FALSE(Credit(0, 0, 1160.01, cn, error));
  EXPECT_EQ(error,
            "CREDIT LIMIT SHIELD: Credit Note total (KES 1,160.01) exceeds the open receivable "
            "balance on INV-2026-0001 (KES 1,160.00).");
  // As net, 1,160.01 would total 1,160.01 × 1.16 = 1,345.6116 → 1,345.61, and as gross it is still
  // one cent over, so it is refused and the message quotes the net reading.
  EXPECT_FALSE(Credit(1160.01, 0, 0, cn, error));  // neither as net nor as gross
  EXPECT_EQ(error,
            "CREDIT LIMIT SHIELD: Credit Note total (KES 1,345.61) exceeds the open receivable "
            "balance on INV-2026-0001 (KES 1,160.00).");
  EXPECT_EQ(Snapshot(), before);
  ASSERT_TRUE(Credit(0, 0, 1160, cn, error)) << error;
  EXPECT_EQ(Invoice().status, "CREDITED");
}

// Each case has one fault; a refused call returns false, sets the message and clears cn_no from
// "stale" to empty, and the snapshot after all cases must equal the one before.
TEST_F(CreditNoteTest, RefusalsComeInOrderAndWriteNothing) {
  const struct {
    int id;
    const char* no;
    const char* reason;
    double amount;
    const char* message;
  } cases[] = {
      {inv_.id, "", " ", 10,
       "Please specify the Credit Note reason (e.g. Returned goods or billing adjustment)."},
      {0, " ", "R", 10, "Please select an open Tax Invoice to credit."},
      {0, "INV-2026-0099", "R", 10, "Selected Tax Invoice was not found."},
      {99, "INV-2026-0001", "R", 10, "Selected Tax Invoice was not found."},
      {inv_.id, "", "R", 0, "Credit Note amount must be greater than KES 0.00."},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TCreditNoteRecord cn;
    cn.cn_no = "stale";
    std::string error;
    // The date is empty and VAT and total are zero so that only each case's own fault decides; the
    // case with id 99 and an existing number is refused, so a nonzero id is what gets looked up.
    EXPECT_FALSE(db_->CreateCreditNote(c.id, c.no, "", c.reason, c.amount, 0, 0, cn, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(cn.cn_no, "");
  }
  EXPECT_EQ(Snapshot(), before);
}

// Inserts into credit_notes are made to fail, which the test name places after the journal
// posting; the failure comes out as a thrown DbError, not a false return, and the posted journal
// and the balance change must go back with it, leaving the snapshot unchanged.
TEST_F(CreditNoteTest, AFailureAfterPostingLeavesNothingBehind) {
  FailInsertsInto(*db_, "credit_notes");
  const std::string before = Snapshot();
  TCreditNoteRecord cn;
  std::string error;
  EXPECT_THROW(Credit(100, 0, 0, cn, error), DbError);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace orvanta::testing
