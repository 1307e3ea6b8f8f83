// The posting engine, numbering, the duplicate-reference guard and the
// financial summary.
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

using Posting = StoreTest;
using Lines = std::vector<TJournalLineInit>;

// Each case must fail with exactly its message, and comparing Snapshot before and after the loop
// shows that no refused entry leaves a row. The cases also show the order of the checks. A lone
// line, or no lines, fails the two-line rule first. An unknown code is quoted as passed, spaces
// included. A negative credit is named as negative even though its sides also differ. Lines of
// 0.004 round to 0.00 on both sides, so an entry whose sides match but total zero is still refused
// as unbalanced.
TEST_F(Posting, RefusalsAreWordForWordAndWriteNothing) {
  const struct {
    Lines lines;
    const char* error;
  } cases[] = {
      {{{"1010", 0, 0, ""}},
       "DOUBLE-ENTRY SHIELD: A balanced journal entry requires at least two ledger lines."},
      {{}, "DOUBLE-ENTRY SHIELD: A balanced journal entry requires at least two ledger lines."},
      {{{"1010", 100, 0, ""}, {"9999", 0, 100, ""}},
       "DOUBLE-ENTRY SHIELD: Ledger account \"9999\" does not exist in Chart of Accounts."},
      {{{"1010", 100, 0, ""}, {"  ", 0, 100, ""}},
       "DOUBLE-ENTRY SHIELD: Ledger account \"  \" does not exist in Chart of Accounts."},
      {{{"1010", 100, 0, ""}, {"4010", -0.01, 100.01, ""}},
       "DOUBLE-ENTRY SHIELD: Negative debit or credit lines are forbidden."},
      {{{"1010", 100, 0, ""}, {"4010", 0, 100.01, ""}},
       "DOUBLE-ENTRY SHIELD: Unbalanced entry rejected (Debits=KES 100.00 vs Credits=KES "
       "100.01)."},
      {{{"1010", 0, 0, ""}, {"4010", 0, 0, ""}},
       "DOUBLE-ENTRY SHIELD: Unbalanced entry rejected (Debits=KES 0.00 vs Credits=KES 0.00)."},
      {{{"1010", 0.004, 0, ""}, {"4010", 0, 0.004, ""}},
       "DOUBLE-ENTRY SHIELD: Unbalanced entry rejected (Debits=KES 0.00 vs Credits=KES 0.00)."},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    // no starts as "stale" so the test proves that a refusal clears the entry-number
    // out-parameter.
    std::string no = "stale", error;
    EXPECT_FALSE(db_->PostJournalEntry("", "T", "n", c.lines, no, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(no, "");
  }
  EXPECT_EQ(Snapshot(), before);
}

// Debits of 9800 + 200 equal the 10000 credit. The 5020 line of zero is checked against the chart
// but gets no row, which is why three lines are counted. Source document, narration and the 1150
// code are stored trimmed. The debit summary joins the debit lines' labels with " + " in line
// order.
TEST_F(Posting, StoresEntryLinesSummariesAndRunningTotals) {
  std::string no, error;
  ASSERT_TRUE(db_->PostJournalEntry("", " RCT-1 ", " Receipt ",
                                    {{"1010", 9800, 0, " net "},
                                     {"5020", 0, 0, "zero line is validated but not stored"},
                                     {" 1150 ", 200, 0, "wht"},
                                     {"1100", 0, 10000, "clears"}},
                                    no, error));
  EXPECT_EQ(error, "");
  // With an empty date the entry takes the fixture clock's day, 2026-03-15, and the first number
  // of that year.
  EXPECT_EQ(no, "JNL-2026-0001");
  TJournalEntryRecord r;
  // Lookup by number ignores surrounding spaces and letter case.
  ASSERT_TRUE(db_->LoadJournalByNo(" jnl-2026-0001 ", r));
  EXPECT_EQ(r.entry_date, "2026-03-15");
  EXPECT_EQ(r.created_at, "2026-03-15 10:30:00");
  EXPECT_EQ(r.source_doc, "RCT-1");
  EXPECT_EQ(r.narration, "Receipt");
  EXPECT_EQ(r.debit_summary, "1010 Cash & M-Pesa +  1150  Withholding Tax Receivable");
  EXPECT_EQ(r.credit_summary, "1100 Accounts Receivable");
  EXPECT_EQ(r.total_debit_kes, 10000);
  EXPECT_EQ(r.total_credit_kes, 10000);
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM journal_lines;"), 3);
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM journal_lines WHERE account_code = '1150' AND "
                   "line_memo = 'wht';"),
            1);
  // Each stored line also adds to its account's running debit or credit total.
  EXPECT_EQ(Scalar("SELECT total_debit_kes AS v FROM accounts WHERE code = '1150';"), 200);
  EXPECT_EQ(Scalar("SELECT total_credit_kes AS v FROM accounts WHERE code = '1100';"), 10000);
  EXPECT_FALSE(db_->LoadJournalByNo("  ", r));
  EXPECT_FALSE(db_->LoadJournalByNo("JNL-2026-0002", r));
}

// Amounts are rounded to cents before the checks. 999.995 becomes 1000.00, so the sides balance at
// 1000. -0.0009 becomes 0.00, so it is not refused as negative.
TEST_F(Posting, RoundsLinesBeforeBalancing) {
  std::string no, error;
  ASSERT_TRUE(db_->PostJournalEntry(
      "2025-12-31", "T", "n",
      {{"1010", 1000, 0, ""}, {"4010", 0, 999.995, ""}, {"5020", -0.0009, 0, ""}}, no, error))
      << error;
  TJournalEntryRecord r;
  ASSERT_TRUE(db_->LoadJournalByNo(no, r));
  EXPECT_EQ(r.entry_date, "2025-12-31");
  EXPECT_EQ(no, "JNL-2026-0001");  // the number carries the clock's year, not the entry date's
  EXPECT_EQ(r.total_credit_kes, 1000.00);
}

// The candidate is the row count of the whole table plus one, moved on past numbers already taken.
// Three rows with 0004 taken give 0005. 150 more rows make 153, so 2027 starts at 0154. 9,846 more
// rows make 9,999, and 10000 prints in full because four digits is only the minimum width.
TEST_F(Posting, NumberingCountsEveryYearSkipsTakenNumbersAndPadsToFourDigits) {
  auto next = [this] { return db_->NextDocumentNumber("INV", "invoices", "invoice_no"); };
  EXPECT_EQ(next(), "INV-2026-0001");
  auto add_invoice = [this](const std::string& no) {
    db_->TEST_Prepare(
           "INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
           "customer_contact, invoice_date, due_date, item_summary, tax_mode, tender_mode, "
           "payment_ref, subtotal_kes, vat_kes, total_kes, paid_kes, balance_kes, status, "
           "created_at) VALUES (:no, '', '', '', '', '', '', '', '', '', '', 0, 0, 0, 0, 0, '', "
           "'');")
        .Bind(":no", no)
        .Exec();
  };
  for (const char* no : {"INV-2026-0001", "INV-2026-0002", "INV-2026-0004"}) add_invoice(no);
  EXPECT_EQ(next(), "INV-2026-0005");  // 0004 is taken although only three rows exist

  for (int i = 5; i <= 154; ++i) add_invoice("X-" + std::to_string(i));
  clock_.now = {2027, 1, 2, 8, 0, 0};
  EXPECT_EQ(next(), "INV-2027-0154");

  clock_.now = {2026, 6, 1, 8, 0, 0};
  db_->TEST_Prepare(
         "WITH RECURSIVE n(i) AS (SELECT 154 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
         "INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
         "customer_contact, invoice_date, due_date, item_summary, tax_mode, tender_mode, "
         "payment_ref, subtotal_kes, vat_kes, total_kes, paid_kes, balance_kes, status, "
         "created_at) SELECT 'Y-' || i, '', '', '', '', '', '', '', '', '', '', 0, 0, 0, 0, 0, "
         "'', '' FROM n;")
      .Exec();
  EXPECT_EQ(next(), "INV-2026-10000");
  // A table name that is not a plain name is refused with std::invalid_argument.
  EXPECT_THROW(db_->NextDocumentNumber("X", "invoices; DROP TABLE accounts", "invoice_no"),
               std::invalid_argument);
}

// The reference is matched without regard to case across invoices, customer receipts, expense
// vouchers and unmatched M-Pesa rows. A hit reports that book's document number, or "M-Pesa-" plus
// the code for an unmatched M-Pesa row. An empty reference never matches, although INV-2026-0002
// stores an empty one, and a miss resets where to "".
TEST_F(Posting, DuplicateReferenceGuardSearchesEveryBookInOrder) {
  db_->TEST_connection().ExecBatch(
      "INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
      "customer_contact, invoice_date, due_date, item_summary, tax_mode, tender_mode, "
      "payment_ref, subtotal_kes, vat_kes, total_kes, paid_kes, balance_kes, status, created_at) "
      "VALUES ('INV-2026-0001', '', '', '', '', '', '', '', '', '', 'qk7abc', 0, 0, 0, 0, 0, '', "
      "''), ('INV-2026-0002', '', '', '', '', '', '', '', '', '', '', 0, 0, 0, 0, 0, '', '');"
      "INSERT INTO customer_receipts (receipt_no, journal_no, invoice_id, payment_mode, ref_code, "
      "amount_kes, balance_before_kes, balance_after_kes, notes, created_at) VALUES "
      "('RCT-2026-0001', '', 1, 'MPESA', 'RCPT1', 0, 0, 0, '', '');"
      "INSERT INTO expense_vouchers (voucher_no, journal_no, payee_name, payee_kra_pin, "
      "expense_category, expense_account_code, item_summary, vat_mode, payment_mode, ref_code, "
      "net_expense_kes, input_vat_kes, total_kes, created_at) VALUES ('PV-2026-0001', '', '', '', "
      "'', '5020', '', 'NONE', 'BANK', 'Chq-9', 0, 0, 0, '');"
      "INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, "
      "tx_time) VALUES ('SBX1', '', '', '', 10, '');");
  const struct {
    const char* ref;
    // Row id to skip while searching: 1 hides the only SBX1 row, the unmatched M-Pesa one, while 0
    // skips nothing.
    int64_t ignore;
    bool found;
    const char* where;
  } cases[] = {
      {"QK7ABC", 0, true, "INV-2026-0001"},
      {"RCPT1", 0, true, "RCT-2026-0001"},
      {"CHQ-9", 0, true, "PV-2026-0001"},
      {"SBX1", 0, true, "M-Pesa-SBX1"},
      {"SBX1", 1, false, ""},
      {"", 0, false, ""},
      {"NOPE", 0, false, ""},
  };
  for (const auto& c : cases) {
    std::string where = "stale";
    EXPECT_EQ(db_->FindDuplicatePaymentRef(c.ref, where, c.ignore), c.found) << c.ref;
    EXPECT_EQ(where, c.where) << c.ref;
  }
}

// One balanced sale puts 1000 into revenue, cash, assets and equity, and the balance sums agree.
TEST_F(Posting, FinancialSummaryFollowsTheAccounts) {
  std::string no, error;
  ASSERT_TRUE(db_->PostJournalEntry("", "T", "sale", {{"1010", 1000, 0, ""}, {"4010", 0, 1000, ""}},
                                    no, error));
  TFinancialSummary s;
  db_->GetFinancialSummary(s);
  EXPECT_EQ(s.revenue, 1000);
  EXPECT_EQ(s.cash_mpesa, 1000);
  EXPECT_EQ(s.cash_and_bank, 1000);
  EXPECT_EQ(s.net_profit, 1000);
  EXPECT_EQ(s.gross_profit, 1000);
  EXPECT_EQ(s.total_assets, 1000);
  EXPECT_EQ(s.total_equity, 1000);
  EXPECT_EQ(s.sum_debits, 1000);
  EXPECT_EQ(s.sum_credits, 1000);
  EXPECT_EQ(s.sum_debit_balances, 1000);
  EXPECT_EQ(s.sum_credit_balances, 1000);
  EXPECT_EQ(s.journal_count, 1);

  // Gross profit is revenue 1000 less the 300 of direct costs on 5010, and net profit is 1000 less
  // the 500 on 5010 and 5020. VAT on 2100 nets output of 1000 against input of 48 to 952 payable.
  // Liabilities are that plus the 548 payable, and equity is 4000 of capital plus 500 of profit.
  // Assets of 1000 cash and 5000 bank equal their 6000 sum.
  ASSERT_TRUE(db_->PostJournalEntry("", "T", "mixed",
                                    {{"1020", 5000, 0, ""},
                                     {"5010", 300, 0, ""},
                                     {"5020", 200, 0, ""},
                                     {"2100", 48, 0, ""},
                                     {"3010", 0, 4000, ""},
                                     {"2010", 0, 548, ""},
                                     {"2100", 0, 1000, ""}},
                                    no, error))
      << error;
  db_->GetFinancialSummary(s);
  EXPECT_EQ(s.bank, 5000);
  EXPECT_EQ(s.direct_costs, 300);
  EXPECT_EQ(s.operating_expenses, 200);
  EXPECT_EQ(s.total_expenses, 500);
  EXPECT_EQ(s.gross_profit, 700);
  EXPECT_EQ(s.net_profit, 500);
  EXPECT_EQ(s.vat_output, 1000);
  EXPECT_EQ(s.vat_input, 48);
  EXPECT_EQ(s.vat_payable, 952);
  EXPECT_EQ(s.payables, 548);
  EXPECT_EQ(s.owner_capital, 4000);
  EXPECT_EQ(s.total_liabilities, 1500);
  EXPECT_EQ(s.total_equity, 4500);
  EXPECT_EQ(s.total_assets, 6000);
  EXPECT_EQ(s.total_assets, s.total_liabilities + s.total_equity);
  EXPECT_EQ(s.sum_debit_balances, s.sum_credit_balances);
}

}  // namespace
}  // namespace orvanta::testing
