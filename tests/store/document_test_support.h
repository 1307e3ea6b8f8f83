// Helpers for the business-document tests: reading back what a document posted
// and injecting a database failure in the middle of an operation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/accounting_db.h"
#include "support/test_support.h"

namespace orvanta::testing {

struct PostedLine {
  std::string account;
  double debit = 0;
  double credit = 0;
  std::string memo;
  bool operator==(const PostedLine&) const = default;
};

inline void PrintTo(const PostedLine& l, std::ostream* os) {
  *os << "{" << l.account << " Dr " << l.debit << " Cr " << l.credit << " \"" << l.memo << "\"}";
}

// The stored lines of one journal entry, in posting order.
inline std::vector<PostedLine> LinesOf(TAccountingDB& db, const std::string& entry_no) {
  std::vector<PostedLine> out;
  Query q = db.TEST_Prepare(
      "SELECT l.account_code, l.debit_kes, l.credit_kes, l.line_memo FROM journal_lines l "
      "JOIN journal_entries e ON e.id = l.journal_id WHERE e.entry_no = :no ORDER BY l.id;");
  q.Bind(":no", entry_no).Open();
  for (; !q.Eof(); q.Next())
    out.push_back(
        {q.Text("account_code"), q.Real("debit_kes"), q.Real("credit_kes"), q.Text("line_memo")});
  return out;
}

inline TJournalEntryRecord EntryOf(TAccountingDB& db, const std::string& entry_no) {
  TJournalEntryRecord e;
  EXPECT_TRUE(db.LoadJournalByNo(entry_no, e)) << entry_no;
  return e;
}

// Makes every insert into `table` fail, so an operation dies after its
// earlier writes: what it wrote before must not survive.
inline void FailInsertsInto(TAccountingDB& db, const std::string& table) {
  db.TEST_connection().ExecBatch("CREATE TRIGGER fail_" + table + " BEFORE INSERT ON " + table +
                                 " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
}

// A credit invoice of `amount` (VAT added at 16 % unless `tax_mode` says otherwise).
inline TInvoiceRecord CreditInvoice(TAccountingDB& db, double amount,
                                    const std::string& tax_mode = "VAT_16_EXCL",
                                    const std::string& customer = "Wanjiku Traders") {
  TInvoiceRecord inv;
  std::string error;
  EXPECT_TRUE(db.CreateInvoice(customer, "p051234567x", "0712 345 678", "", "", "Office chairs",
                               tax_mode, "", "", amount, inv, error))
      << error;
  return inv;
}

}  // namespace orvanta::testing
