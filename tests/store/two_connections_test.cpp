// Two connections writing one book at once (two programs, or a backup beside
// the store): a transient lock waits, it never fails an operation.
#include <gtest/gtest.h>

#include <thread>

#include "store/accounting_db.h"
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

class TwoConnectionsTest : public StoreTest {};

TEST_F(TwoConnectionsTest, ConcurrentInvoicesAllSucceedWithDistinctNumbers) {
  // A second TAccountingDB on the same book path is a separate connection writing alongside db_.
  TAccountingDB other(BookPath(), clock_.Source());
  constexpr int kEach = 150;
  // Both a false return and a thrown exception count as a failure, and the last message is kept so
  // a failing assertion shows its cause.
  const auto post = [](TAccountingDB& db, int& failures, std::string& last_error) {
    for (int i = 0; i < kEach; ++i) {
      TInvoiceRecord record;
      std::string error;
      try {
        if (!db.CreateInvoice("Wanjiku Stores", "", "", "", "", "Maize flour", "VAT_16_EXCL",
                              "CREDIT_INVOICE", "", 1000, record, error)) {
          ++failures;
          last_error = error;
        }
      } catch (const std::exception& e) {
        ++failures;
        last_error = e.what();
      }
    }
  };
  int failures_a = 0, failures_b = 0;
  std::string error_a, error_b;
  std::thread a([&] { post(*db_, failures_a, error_a); });
  std::thread b([&] { post(other, failures_b, error_b); });
  a.join();
  b.join();
  EXPECT_EQ(failures_a, 0) << error_a;
  EXPECT_EQ(failures_b, 0) << error_b;
  // Distinct numbers prove that no two invoices from the two connections were given the same
  // number.
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT invoice_no) AS v FROM invoices;"), 2 * kEach);
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM journal_entries;"), 2 * kEach);
  // Every invoice posts exactly one journal entry, and the account totals must still balance to
  // zero.
  EXPECT_EQ(Scalar("SELECT SUM(total_debit_kes) - SUM(total_credit_kes) AS v FROM accounts;"), 0);
}

}  // namespace
}  // namespace orvanta::testing
