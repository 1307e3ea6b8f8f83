// The running counts and indexes that keep postings and the dashboard flat
// must give exactly what the plain counting queries give: after our own
// writes, after rolled-back writes, and after another connection's writes.
#include <sqlite3.h>

#include <random>

#include "support/test_support.h"

namespace orvanta::testing {
namespace {

// Checks that the store's summary counts and next document numbers match plain COUNT queries run
// against the same tables.
class LedgerStats : public StoreTest {
 protected:
  // The designed, table-scanning answers.
  TFinancialSummary Counted() {
    TFinancialSummary s;
    // Scalar returns a floating value, so each count is cast to int to be compared with the
    // summary's integer fields.
    auto one = [this](const char* sql) { return static_cast<int>(Scalar(sql)); };
    s.invoice_count = one("SELECT COUNT(*) AS v FROM invoices;");
    // The 0.009 threshold splits the balances RandomWrite writes: 0.01 counts as open, while 0.005
    // and 0 do not.
    s.open_invoice_count = one("SELECT COUNT(*) AS v FROM invoices WHERE balance_kes > 0.009;");
    s.receipt_count = one("SELECT COUNT(*) AS v FROM customer_receipts;");
    s.voucher_count = one("SELECT COUNT(*) AS v FROM expense_vouchers;");
    s.journal_count = one("SELECT COUNT(*) AS v FROM journal_entries;");
    s.open_mpesa_count = one("SELECT COUNT(*) AS v FROM mpesa_unmatched WHERE status = 'OPEN';");
    s.quotation_count = one("SELECT COUNT(*) AS v FROM quotations;");
    // UPPER makes the match case-blind, so a quotation stored as "invoiced" is closed and "Open
    // Quote" stays open.
    s.open_quotation_count =
        one("SELECT COUNT(*) AS v FROM quotations WHERE UPPER(status) <> 'INVOICED';");
    s.credit_note_count = one("SELECT COUNT(*) AS v FROM credit_notes;");
    // COALESCE turns the NULL that SUM gives over an empty table into 0.
    s.credit_note_total = Scalar("SELECT COALESCE(SUM(total_kes), 0) AS v FROM credit_notes;");
    return s;
  }

  // Starts at the row count plus one and steps up past any number already used. For example, with
  // INV-2026-0001 and INV-2026-0003 stored, the count of 2 gives 3, which is taken, so the result
  // is INV-2026-0004.
  std::string DesignedNextNumber(const std::string& prefix, const std::string& table,
                                 const std::string& column) {
    int64_t n = static_cast<int64_t>(Scalar("SELECT COUNT(*) + 1 AS v FROM " + table + ";"));
    for (;;) {
      const std::string no = StrFormatNo(prefix, n);
      if (Scalar("SELECT COUNT(*) AS v FROM " + table + " WHERE " + column + " = '" + no + "';") ==
          0)
        return no;
      ++n;
    }
  }
  std::string StrFormatNo(const std::string& prefix, int64_t n) {
    char buf[64];
    // %04d pads to at least four digits and never truncates, so 4 becomes 0004 and 12345 stays
    // 12345. The year comes from the fixture clock, not from the rows.
    std::snprintf(buf, sizeof buf, "%s-%04d-%04lld", prefix.c_str(), clock_.now.year,
                  static_cast<long long>(n));
    return buf;
  }

  // Compares every summary field and the next number for all six numbered tables. The store's
  // answers are read first, then checked against the counted ones.
  void ExpectAgree() {
    TFinancialSummary got, want = Counted();
    db_->GetFinancialSummary(got);
    EXPECT_EQ(got.invoice_count, want.invoice_count);
    EXPECT_EQ(got.open_invoice_count, want.open_invoice_count);
    EXPECT_EQ(got.receipt_count, want.receipt_count);
    EXPECT_EQ(got.voucher_count, want.voucher_count);
    EXPECT_EQ(got.journal_count, want.journal_count);
    EXPECT_EQ(got.open_mpesa_count, want.open_mpesa_count);
    EXPECT_EQ(got.quotation_count, want.quotation_count);
    EXPECT_EQ(got.open_quotation_count, want.open_quotation_count);
    EXPECT_EQ(got.credit_note_count, want.credit_note_count);
    // The credit note total is a sum of doubles, so it is compared within a tolerance rather than
    // exactly.
    EXPECT_NEAR(got.credit_note_total, want.credit_note_total, 1e-6);
    for (const auto& [prefix, table, column] :
         {std::tuple{"JNL", "journal_entries", "entry_no"},
          std::tuple{"INV", "invoices", "invoice_no"},
          std::tuple{"RCT", "customer_receipts", "receipt_no"},
          std::tuple{"PV", "expense_vouchers", "voucher_no"},
          std::tuple{"QTN", "quotations", "quote_no"}, std::tuple{"CN", "credit_notes", "cn_no"}})
      EXPECT_EQ(db_->NextDocumentNumber(prefix, table, column),
                DesignedNextNumber(prefix, table, column));
  }
};

// Random document rows written straight into the tables.
void RandomWrite(SqliteConnection& c, std::mt19937& rng, int i) {
  const std::string n = std::to_string(i);
  // Picks one of eight actions uniformly. The inserts use unpadded numbers such as INV-2026-7,
  // while the updates change rows that are already stored.
  switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
    case 0:
      c.Prepare(
           "INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
           "customer_contact, invoice_date, due_date, item_summary, tax_mode, tender_mode, "
           "payment_ref, subtotal_kes, vat_kes, total_kes, paid_kes, balance_kes, status, "
           "created_at) VALUES (:no, '', '', '', '', '', '', '', '', '', '', 0, 0, 0, 0, :b, "
           "'', '');")
          .Bind(":no", "INV-2026-" + n)
          .Bind(":b", (i % 3) * 0.005)
          .Exec();
      break;
    case 1:
      // When the table is empty, MAX(id) is NULL and no row matches, so this update changes
      // nothing.
      c.Prepare("UPDATE invoices SET balance_kes = :b WHERE id = (SELECT MAX(id) FROM invoices);")
          .Bind(":b", (i % 2) * 100.0)
          .Exec();
      break;
    case 2:
      c.Prepare(
           "INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, "
           "amount_kes, tx_time, status) VALUES (:r, '', '', '', 1, '', :s);")
          .Bind(":r", "MP" + n)
          .Bind(":s", i % 2 ? "OPEN" : "MATCHED")
          .Exec();
      break;
    case 3:
      // Closes the oldest open M-Pesa item. It does nothing when none is open, which moves the
      // open count down without any insert.
      c.Prepare(
           "UPDATE mpesa_unmatched SET status = 'MATCHED' WHERE id = (SELECT MIN(id) FROM "
           "mpesa_unmatched WHERE status = 'OPEN');")
          .Exec();
      break;
    case 4:
      c.Prepare(
           "INSERT INTO quotations (quote_no, quote_date, valid_until, customer_name, "
           "description, status) VALUES (:no, '', '', '', '', :s);")
          .Bind(":no", "QTN-2026-" + n)
          .Bind(":s", i % 2 ? "Open Quote" : "invoiced")
          .Exec();
      break;
    case 5:
      c.Prepare(
           "INSERT INTO credit_notes (cn_no, cn_date, invoice_id, invoice_no, customer_name, "
           "reason, vat_kes, total_kes) VALUES (:no, '', 1, '', '', '', :v, :t);")
          .Bind(":no", "CN-2026-" + n)
          .Bind(":v", i * 0.16)
          .Bind(":t", i * 1.1)
          .Exec();
      break;
    case 6:
      c.Prepare(
           "INSERT INTO journal_entries (entry_no, entry_date, source_doc, narration, "
           "debit_summary, credit_summary, total_debit_kes, total_credit_kes, created_at) "
           "VALUES (:no, '', '', '', '', '', 0, 0, '');")
          .Bind(":no", "JNL-2026-" + std::to_string(i % 7 + 1))  // collides now and then
          .Exec();
      break;
    default:
      c.Prepare(
           "INSERT INTO expense_vouchers (voucher_no, journal_no, payee_name, payee_kra_pin, "
           "expense_category, expense_account_code, item_summary, vat_mode, payment_mode, "
           "ref_code, net_expense_kes, input_vat_kes, total_kes, created_at) VALUES (:no, '', "
           "'', '', '', '5020', '', '', '', '', 0, 0, 0, '');")
          .Bind(":no", "PV-2026-" + n)
          .Exec();
  }
}

// The fixed seed makes the sequence of writes repeat on every run.
TEST_F(LedgerStats, AgreeWithCountingAfterOwnWritesAndRollbacks) {
  std::mt19937 rng(42);
  for (int i = 1; i <= 300; ++i) {
    const bool roll_back = i % 5 == 0;
    try {
      WriteScope scope = db_->BeginWrite();
      RandomWrite(db_->TEST_connection(), rng, i);
      // When i is a multiple of 55, this check runs inside a scope that will then be dropped. The
      // store's figures must follow the rollback and not keep the discarded write.
      if (i % 11 == 0) ExpectAgree();  // a refresh inside a scope that may roll back
      if (!roll_back) scope.Commit();
    } catch (const DbError&) {
      // a colliding journal number: the scope rolls back
    }
    if (i % 10 == 0) ExpectAgree();
  }
  ExpectAgree();
}

// Writes through a separate raw sqlite3 handle on the same book file, so the store sees changes it
// did not make itself.
TEST_F(LedgerStats, AgreeAfterAnotherConnectionWritesTheBook) {
  ExpectAgree();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(BookPath().c_str(), &other), SQLITE_OK);
  // This lets the second handle wait up to 5000 ms for a lock held by the store's own connection,
  // instead of failing at once.
  sqlite3_busy_timeout(other, 5000);
  ASSERT_EQ(sqlite3_exec(other,
                         "INSERT INTO invoices (invoice_no, journal_no, customer_name, "
                         "customer_kra_pin, customer_contact, invoice_date, due_date, "
                         "item_summary, tax_mode, tender_mode, payment_ref, subtotal_kes, "
                         "vat_kes, total_kes, paid_kes, balance_kes, status, created_at) VALUES "
                         "('INV-2026-0001', '', '', '', '', '', '', '', '', '', 'ABC1', 0, 0, "
                         "0, 0, 50, '', ''), ('INV-2026-0003', '', '', '', '', '', '', '', '', "
                         "'', '', 0, 0, 0, 0, 0, '', '');"
                         "INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, "
                         "acct_hint, amount_kes, tx_time) VALUES ('X1', '', '', '', 1, '');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ExpectAgree();
  // Two rows are stored, so the count gives 3. INV-2026-0003 is taken, so the store must move on
  // to 0004.
  EXPECT_EQ(db_->NextDocumentNumber("INV", "invoices", "invoice_no"), "INV-2026-0004");
  std::string where;
  // The store must see the payment reference that the other connection wrote.
  EXPECT_TRUE(db_->FindDuplicatePaymentRef("ABC1", where, 0));
  EXPECT_EQ(where, "INV-2026-0001");
  // Emptying both tables from outside must bring the store's counts back to zero.
  ASSERT_EQ(sqlite3_exec(other, "DELETE FROM invoices; DELETE FROM mpesa_unmatched;", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  ExpectAgree();
}

// Each lookup's EXPLAIN QUERY PLAN must name an index, and no step may scan a whole table.
TEST_F(LedgerStats, PostingLookupsUseIndexesNotTableScans) {
  const char* lookups[] = {
      "SELECT invoice_no FROM invoices WHERE payment_ref <> '' AND UPPER(payment_ref) = 'X' "
      "LIMIT 1;",
      "SELECT receipt_no FROM customer_receipts WHERE UPPER(ref_code) = 'X' LIMIT 1;",
      "SELECT voucher_no FROM expense_vouchers WHERE UPPER(ref_code) = 'X' LIMIT 1;",
      "SELECT id, ref_code FROM mpesa_unmatched WHERE UPPER(ref_code) = 'X' AND id <> 0 LIMIT 1;",
      "SELECT * FROM invoices WHERE UPPER(invoice_no) = UPPER('x') LIMIT 1;",
      "SELECT * FROM journal_entries WHERE UPPER(entry_no) = UPPER('x') LIMIT 1;",
      "SELECT * FROM mpesa_unmatched WHERE status = 'OPEN' ORDER BY id DESC;",
      "SELECT entry_no FROM journal_entries WHERE source_doc = 'x' ORDER BY id DESC LIMIT 1;",
      "SELECT COUNT(*) AS cnt FROM invoices WHERE invoice_no = 'x';",
  };
  for (const char* sql : lookups) {
    std::string plan;
    bool whole_table = false;
    Query q = db_->TEST_OpenQuery(std::string("EXPLAIN QUERY PLAN ") + sql);
    for (; !q.Eof(); q.Next()) {
      const std::string step = q.Text("detail");
      plan += step + "; ";
      // Walking the index of open M-Pesa items is fine: it holds only those.
      whole_table = whole_table ||
                    (step.rfind("SCAN", 0) == 0 && step.find("ix_mpesa_open") == std::string::npos);
    }
    // SQLite writes "USING" in a plan step that reads through an index. The plan is streamed with
    // the failure so it can be seen.
    EXPECT_NE(plan.find("USING"), std::string::npos) << sql << " -> " << plan;
    EXPECT_FALSE(whole_table) << sql << " -> " << plan;
  }
}

}  // namespace
}  // namespace orvanta::testing
