/*
 * Tests PostManualJournal through the store fixture. A successful call posts a two-line entry
 * under MANUAL-JNL, trims the codes and narration, names each account in its summary, and raises
 * that account's running totals. A given date is kept, but the entry number always takes the
 * clock's year. Refused calls return a message that depends on which check fails first. They clear
 * the entry number and leave the whole book exactly as it was, which is compared through a
 * snapshot.
 */
#include <gtest/gtest.h>

#include "store/document_test_support.h"

namespace orvanta::testing {
namespace {

using ManualJournalTest = StoreTest;

TEST_F(ManualJournalTest, PostsTwoLinesUnderTheManualSource) {
  TJournalEntryRecord je;
  std::string error;
  // The account codes are trimmed before lookup. With an empty date, the entry takes the clock's
  // date.
  ASSERT_TRUE(
      db_->PostManualJournal(" 1020 ", "3010", 50000, "", "  Capital introduced ", je, error))
      << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(je.entry_no, "JNL-2026-0001");
  EXPECT_EQ(je.entry_date, "2026-03-15");
  EXPECT_EQ(je.source_doc, "MANUAL-JNL");
  EXPECT_EQ(je.narration, "Capital introduced");
  EXPECT_EQ(je.debit_summary, "1020 Bank Account");
  EXPECT_EQ(je.credit_summary, "3010 Owner Capital");
  EXPECT_EQ(je.total_debit_kes, 50000.0);
  EXPECT_EQ(je.total_credit_kes, 50000.0);
  const std::vector<PostedLine> expected = {
      {"1020", 50000, 0, "Capital introduced"},
      {"3010", 0, 50000, "Capital introduced"},
  };
  // One debit line and one credit line carry the same amount and the trimmed narration.
  EXPECT_EQ(LinesOf(*db_, je.entry_no), expected);
  // Posting also updates the running credit total kept on the account row.
  EXPECT_EQ(Scalar("SELECT total_credit_kes AS v FROM accounts WHERE code = '3010';"), 50000.0);
}

TEST_F(ManualJournalTest, KeepsAGivenDateButNumbersInTheCurrentYear) {
  TJournalEntryRecord je;
  std::string error;
  // The date is trimmed and kept even though it falls in an earlier year. A single cent is
  // accepted, while 0.004 is refused below.
  ASSERT_TRUE(db_->PostManualJournal("1010", "1020", 0.01, " 2025-12-31 ", "Float", je, error))
      << error;
  EXPECT_EQ(je.entry_date, "2025-12-31");
  EXPECT_EQ(je.entry_no, "JNL-2026-0001");
  EXPECT_EQ(je.total_debit_kes, 0.01);
}

constexpr const char* kReceivableMessage =
    "DOUBLE-ENTRY SHIELD: Accounts Receivable (1100) follows the invoices and cannot take a "
    "manual journal. To write off or reduce what a customer owes, issue a credit note against "
    "the invoice.";

TEST_F(ManualJournalTest, RefusalsComeInOrderAndWriteNothing) {
  const struct {
    const char* debit;
    const char* credit;
    double amount;
    const char* narration;
    const char* message;
  } cases[] = {
      {"", "", 0.004, "",
       "DOUBLE-ENTRY SHIELD: Journal amount must be strictly greater than KES 0.00."},
      {"1010", "3010", -10, "x",
       "DOUBLE-ENTRY SHIELD: Journal amount must be strictly greater than KES 0.00."},
      {"1010", " ", 10, "",
       "DOUBLE-ENTRY SHIELD: Both Debit and Credit ledger account codes are required."},
      {"3010", "3010", 10, "",
       "DOUBLE-ENTRY SHIELD: Debit account (3010) and Credit account (3010) cannot be identical."},
      {"1010", "1010 ", 10, "",
       "DOUBLE-ENTRY SHIELD: Debit account (1010) and Credit account (1010) cannot be identical."},
      {"ab12", "AB12", 10, "",
       "DOUBLE-ENTRY SHIELD: Debit account (ab12) and Credit account (AB12) cannot be identical."},
      {"9999", "8888", 10, "",
       "DOUBLE-ENTRY SHIELD: Debit account \"9999\" was not found in Chart of Accounts."},
      {"1010", " 8888", 10, "",
       "DOUBLE-ENTRY SHIELD: Credit account \"8888\" was not found in Chart of Accounts."},
      {"1010", "3010", 10, " \n ", "Journal narration / audit explanation is required."},
      // Receivables follow the invoices: either side of a journal there is refused.
      {"4010", "1100", 10, "Bad debt written off", kReceivableMessage},
      {" 1100", "1010", 10, "Customer balance moved", kReceivableMessage},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TJournalEntryRecord je;
    // The field is set to a non-empty value first, to prove that a refused call clears it.
    je.entry_no = "stale";
    std::string error;
    EXPECT_FALSE(db_->PostManualJournal(c.debit, c.credit, c.amount, "", c.narration, je, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(je.entry_no, "");
  }
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace orvanta::testing
