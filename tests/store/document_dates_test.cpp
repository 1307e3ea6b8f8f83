// Document dates: every date a bookkeeper types is a real calendar date, a
// due date or validity counts from the document's own date and never comes
// before it, and receipts and vouchers carry a date of their own that their
// journal entry shares (statement receipts: the day the money arrived).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include "store/document_test_support.h"

namespace orvanta::testing {
namespace {

// Has no state of its own; it only groups these tests under the store fixture.
class DocumentDateTest : public StoreTest {};

// Builds the refusal text the store is expected to give: the field's label, the text exactly as
// typed in quotes, and a fixed hint with the accepted format.
std::string NotADate(const char* what, const char* text) {
  return std::string(what) + " \"" + text +
         "\" is not a real calendar date. Write it as yyyy-mm-dd, for example 2026-03-31.";
}

// Each case is a lambda over the shared error and output records, and error is cleared before each
// call so a message left by an earlier case cannot pass. The dates fail for different reasons: an
// impossible day, day-first order, missing leading zeros, 29 February in a non-leap year, month
// 13, month 00, plain words, and a due or validity date before its document.
TEST_F(DocumentDateTest, DatesThatAreNoCalendarDayAreRefusedAndWriteNothing) {
  const TInvoiceRecord open = CreditInvoice(*db_, 1000);
  const std::string before = Snapshot();
  std::string error;
  TInvoiceRecord inv;
  TQuotationRecord quote;
  TCustomerReceiptRecord rct;
  TExpenseVoucherRecord pv;
  TJournalEntryRecord je;
  TCreditNoteRecord cn;
  const struct {
    const char* name;
    std::function<bool()> attempt;
    std::string message;
  } cases[] = {
      {"30 February",
       [&] {
         // Going by the messages, the fourth argument of CreateInvoice is the invoice date and the
         // fifth the due date.
         return db_->CreateInvoice("A", "", "", "2026-02-30", "", "B", "", "", "", 10, inv, error);
       },
       NotADate("Invoice date", "2026-02-30")},
      {"day first",
       [&] {
         return db_->CreateInvoice("A", "", "", "16/12/2026", "", "B", "", "", "", 10, inv, error);
       },
       NotADate("Invoice date", "16/12/2026")},
      {"no leading zero",
       [&] {
         // A malformed due date is refused even when the invoice date is left empty.
         return db_->CreateInvoice("A", "", "", "", "2026-4-1", "B", "", "", "", 10, inv, error);
       },
       NotADate("Due date", "2026-4-1")},
      {"due before the invoice",
       [&] {
         // One day early is refused; a due date on the invoice date itself is accepted in the next
         // test.
         return db_->CreateInvoice("A", "", "", "2026-12-01", "2026-11-30", "B", "", "", "", 10,
                                   inv, error);
       },
       "Due date (2026-11-30) cannot be before the invoice date (2026-12-01)."},
      {"quotation date",
       [&] { return db_->CreateQuotation("2025-02-29", "", "A", "", "B", 10, 16, quote, error); },
       NotADate("Quotation date", "2025-02-29")},
      {"validity before the quotation",
       [&] {
         return db_->CreateQuotation("2026-03-10", "2026-03-09", "A", "", "B", 10, 16, quote,
                                     error);
       },
       "Valid-until date (2026-03-09) cannot be before the quotation date (2026-03-10)."},
      {"receipt date",
       [&] {
         // The receipt date is the trailing argument, after the 0 and std::nullopt.
         return db_->RecordCustomerReceipt(open.id, "CASH", "", 10, "", rct, error, 0, std::nullopt,
                                           "2026-13-01");
       },
       NotADate("Receipt date", "2026-13-01")},
      {"voucher date",
       [&] {
         // The voucher date is the trailing argument of CreateExpenseVoucher.
         return db_->CreateExpenseVoucher("A", "", "", "B", "NONE", "CASH", "", 10, pv, error,
                                          "tomorrow");
       },
       NotADate("Voucher date", "tomorrow")},
      {"journal date",
       [&] {
         return db_->PostManualJournal("1020", "3010", 10, "2026-00-10", "Capital", je, error);
       },
       NotADate("Journal date", "2026-00-10")},
      {"credit note date",
       [&] {
         return db_->CreateCreditNote(open.id, "", "31/03/2026", "Returned", 100, 0, 0, cn, error);
       },
       NotADate("Credit note date", "31/03/2026")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    error.clear();
    EXPECT_FALSE(c.attempt());
    EXPECT_EQ(error, c.message);
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DocumentDateTest, DueDateAndValidityCountFromTheDocumentsOwnDate) {
  TInvoiceRecord inv;
  std::string error;
  // 1 December with 30 days' terms falls due on 31 December, whatever today is.
  ASSERT_TRUE(db_->CreateInvoice("A", "", "", "2026-12-01", "", "B", "", "", "", 10, inv, error))
      << error;
  EXPECT_EQ(inv.due_date, "2026-12-31");
  // A due date on the invoice date itself is accepted, and so is a far-away one.
  ASSERT_TRUE(
      db_->CreateInvoice("A", "", "", "2099-01-01", "2099-01-01", "B", "", "", "", 10, inv, error))
      << error;
  EXPECT_EQ(inv.due_date, "2099-01-01");

  TQuotationRecord quote;
  // With no validity given, it lands 30 days after the quotation date: 21 days to the end of
  // January plus 9.
  ASSERT_TRUE(db_->CreateQuotation("2026-01-10", "", "A", "", "B", 10, 16, quote, error)) << error;
  EXPECT_EQ(quote.quote_date, "2026-01-10");
  EXPECT_EQ(quote.valid_until, "2026-02-09");
}

TEST_F(DocumentDateTest, BackDatedReceiptsAndVouchersCarryTheirDateIntoTheLedger) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 1000);
  TCustomerReceiptRecord rct;
  std::string error;
  // The spaces around the date are trimmed; the receipt and its journal entry take that date,
  // while created_at keeps the moment of recording.
  ASSERT_TRUE(db_->RecordCustomerReceipt(inv.id, "BANK", "EFT1", 500, "", rct, error, 0,
                                         std::nullopt, " 2026-03-02 "))
      << error;
  EXPECT_EQ(rct.receipt_date, "2026-03-02");
  EXPECT_EQ(rct.created_at, "2026-03-15 10:30:00");  // recorded today
  EXPECT_EQ(EntryOf(*db_, rct.journal_no).entry_date, "2026-03-02");

  TExpenseVoucherRecord pv;
  // The voucher's date likewise becomes its journal entry's date.
  ASSERT_TRUE(db_->CreateExpenseVoucher("Kenya Power", "", "", "Tokens", "NONE", "CASH", "", 100,
                                        pv, error, "2026-02-28"))
      << error;
  EXPECT_EQ(pv.voucher_date, "2026-02-28");
  EXPECT_EQ(EntryOf(*db_, pv.journal_no).entry_date, "2026-02-28");

  // Without a date: today.
  ASSERT_TRUE(db_->RecordCustomerReceipt(inv.id, "CASH", "", 10, "", rct, error)) << error;
  // The fixture's today is the date part of the created_at checked above.
  EXPECT_EQ(rct.receipt_date, "2026-03-15");
  ASSERT_TRUE(db_->CreateExpenseVoucher("A", "", "", "B", "NONE", "CASH", "", 10, pv, error))
      << error;
  EXPECT_EQ(pv.voucher_date, "2026-03-15");
}

// Two invoices of 1,160 are open. The CSV's first line names the first invoice in AccountReference
// and is matched; the second carries no usable reference and is kept as an open item. Each receipt
// takes the date part of CompletionTime, not the import day.
TEST_F(DocumentDateTest, StatementReceiptsAreDatedByTheLinesCompletionTime) {
  CreditInvoice(*db_, 1000);                                // INV-2026-0001, 1,160
  const TInvoiceRecord second = CreditInvoice(*db_, 1000);  // INV-2026-0002, 1,160
  TempDir dir;
  const std::string path = (dir.path() / "statement.csv").string();
  std::ofstream(path, std::ios::binary) << std::string(
      "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\n"
      "QKD1,2026-03-09 14:02,0712345678,JANE,INV-2026-0001,1160\n"
      "QKD2,2026-03-11 08:15,0712345678,JANE,no hint,1160\n");
  int matched = 0, open = 0, dupes = 0;
  std::string error;
  // The import reports its matched, open and duplicate lines through the three counters.
  ASSERT_TRUE(db_->ImportMpesaStatement(path, matched, open, dupes, error)) << error;
  ASSERT_EQ(matched, 1);
  ASSERT_EQ(open, 1);
  // Only the matched line has made a receipt so far.
  const std::vector<TCustomerReceiptRecord> receipts = db_->ListRecentReceipts(10);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0].receipt_date, "2026-03-09");
  EXPECT_EQ(EntryOf(*db_, receipts[0].journal_no).entry_date, "2026-03-09");

  const std::vector<TMpesaItemRecord> items = db_->ListOpenMpesaItems();
  ASSERT_EQ(items.size(), 1u);
  std::string summary;
  // Reconciling the open item to the second invoice later still dates its receipt by the statement
  // line, not by the day of reconciling.
  ASSERT_TRUE(db_->ReconcileMpesaItem(items[0].id, "INVOICE", second.id, summary, error)) << error;
  // The test expects the newest receipt first in ListRecentReceipts.
  const TCustomerReceiptRecord reconciled = db_->ListRecentReceipts(1).at(0);
  EXPECT_EQ(reconciled.receipt_date, "2026-03-11");
  EXPECT_EQ(EntryOf(*db_, reconciled.journal_no).entry_date, "2026-03-11");
}

}  // namespace
}  // namespace orvanta::testing
