// The store's lists: the open-invoice rule at its boundary (one rule for the
// lists, the running counts and the C++ checks), the orders callers rely on,
// and the newest-first limits.
#include <string>
#include <vector>

#include "store/money_rules.h"
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

// Helpers insert rows straight through TEST_Prepare, bypassing posting, so only the columns the
// reads examine vary.
class StoreReads : public StoreTest {
 protected:
  // Every row shares the same invoice date and creation time, so order can only come from the due
  // date or from insertion.
  void AddInvoice(const std::string& no, const std::string& due, double balance) {
    db_->TEST_Prepare(
           "INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
           "customer_contact, invoice_date, due_date, item_summary, tax_mode, tender_mode, "
           "payment_ref, subtotal_kes, vat_kes, total_kes, paid_kes, balance_kes, status, "
           "created_at) VALUES (:no, '', 'C', '', '', '2026-03-01', :due, '', 'EXEMPT', "
           "'CREDIT_INVOICE', '', 100, 0, 100, 0, :bal, 'UNPAID', '2026-03-01 09:00:00');")
        .Bind(":no", no)
        .Bind(":due", due)
        .Bind(":bal", balance)
        .Exec();
  }
  // The reference code reuses the voucher number, so each row carries its own.
  void AddVoucher(const std::string& no, double input_vat) {
    db_->TEST_Prepare(
           "INSERT INTO expense_vouchers (voucher_no, journal_no, payee_name, payee_kra_pin, "
           "expense_category, expense_account_code, item_summary, vat_mode, payment_mode, "
           "ref_code, net_expense_kes, input_vat_kes, total_kes, created_at) VALUES (:no, '', "
           "'S', '', 'Rent', '5020', '', 'NONE', 'CASH', :no, 10, :vat, 10, '')")
        .Bind(":no", no)
        .Bind(":vat", input_vat)
        .Exec();
  }

  static std::vector<std::string> Numbers(const std::vector<TInvoiceRecord>& invoices) {
    std::vector<std::string> out;
    for (const TInvoiceRecord& i : invoices) out.push_back(i.invoice_no);
    return out;
  }
};

// Expected membership comes from IsOpenBalance itself, and the list and the summary count must
// both match it. Of these balances, 0.009 and below, zero and negatives are closed, while 0.0091,
// 0.01 and 1e9 are open.
TEST_F(StoreReads, OneOpenBalanceRuleForListsCountsAndChecks) {
  // Balances around the cent tolerance, in the order they are inserted.
  const struct {
    const char* no;
    double balance;
  } cases[] = {{"A", 0.009}, {"B", 0.0091},  {"C", 0.01}, {"D", 0.0},
               {"E", -5.0},  {"F", 0.00899}, {"G", 1e9}};
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    AddInvoice(c.no, "2026-04-01", c.balance);
    if (IsOpenBalance(c.balance)) expected.push_back(c.no);
  }
  // Pins the rule's result, so a change in IsOpenBalance fails here instead of moving all three
  // checks together.
  EXPECT_EQ(expected, (std::vector<std::string>{"B", "C", "G"}));
  EXPECT_EQ(Numbers(db_->ListOpenInvoices(TAccountingDB::TOpenInvoiceOrder::kOldestFirst)),
            expected);
  TFinancialSummary summary;
  db_->GetFinancialSummary(summary);
  EXPECT_EQ(summary.open_invoice_count, 3);
  // A balance moved across the boundary leaves the list and the count together.
  db_->TEST_Prepare("UPDATE invoices SET balance_kes = 0.009 WHERE invoice_no = 'C';").Exec();
  EXPECT_EQ(Numbers(db_->ListOpenInvoices(TAccountingDB::TOpenInvoiceOrder::kByDueDate)),
            (std::vector<std::string>{"B", "G"}));
  db_->GetFinancialSummary(summary);
  EXPECT_EQ(summary.open_invoice_count, 2);
}

TEST_F(StoreReads, TheOpenInvoiceIndexHoldsTheSameRule) {
  // The partial index serves the open-invoice reads only while its condition
  // is the one they use; the stored index text never changes with the code.
  Query q = db_->TEST_OpenQuery(
      "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = 'ix_invoices_open';");
  ASSERT_FALSE(q.Eof());
  const std::string sql = q.Text("sql");
  // Comparing only the tail leaves the index's name and columns free, while its condition must
  // equal the C++ rule's SQL word for word.
  const std::string condition = "WHERE " + OpenBalanceSql("balance_kes");
  ASSERT_GE(sql.size(), condition.size());
  EXPECT_EQ(sql.substr(sql.size() - condition.size()), condition);
}

// Ordering by due date puts INV-4 (20 March) first, and INV-1 and INV-3, which share 1 May, keep
// insertion order. Oldest first returns insertion order, since all invoice dates are equal.
TEST_F(StoreReads, OpenInvoicesByDueDateThenOldestFirst) {
  AddInvoice("INV-1", "2026-05-01", 10);
  AddInvoice("INV-2", "2026-04-01", 10);
  AddInvoice("INV-3", "2026-05-01", 10);
  AddInvoice("INV-4", "2026-03-20", 10);
  EXPECT_EQ(Numbers(db_->ListOpenInvoices(TAccountingDB::TOpenInvoiceOrder::kByDueDate)),
            (std::vector<std::string>{"INV-4", "INV-2", "INV-1", "INV-3"}));
  EXPECT_EQ(Numbers(db_->ListOpenInvoices(TAccountingDB::TOpenInvoiceOrder::kOldestFirst)),
            (std::vector<std::string>{"INV-1", "INV-2", "INV-3", "INV-4"}));
}

// The newest three come back newest first, invoices with a zero balance included, and a limit of 0
// returns nothing.
TEST_F(StoreReads, RecentListsKeepTheNewestRowsNewestFirst) {
  for (int i = 1; i <= 5; ++i) AddInvoice("INV-" + std::to_string(i), "2026-04-01", 0);
  EXPECT_EQ(Numbers(db_->ListRecentInvoices(3)),
            (std::vector<std::string>{"INV-5", "INV-4", "INV-3"}));
  EXPECT_TRUE(db_->ListRecentInvoices(0).empty());
}

// The filter keeps vouchers with 0.005 and 16 of input VAT and drops 0.004 and zero, so half a
// cent already counts. Every kept row must also pass IsNonZeroVat, and the unfiltered list shows
// the newest-first order.
TEST_F(StoreReads, InputVatVouchersAreThoseAboveHalfACent) {
  AddVoucher("PV-1", 0.004);
  AddVoucher("PV-2", 0.005);
  AddVoucher("PV-3", 0.0);
  AddVoucher("PV-4", 16.0);
  std::vector<std::string> all;
  std::vector<std::string> with_vat;
  for (const TExpenseVoucherRecord& v : db_->ListRecentVouchers(10)) all.push_back(v.voucher_no);
  for (const TExpenseVoucherRecord& v : db_->ListRecentVouchers(10, /*only_input_vat=*/true)) {
    EXPECT_TRUE(IsNonZeroVat(v.input_vat_kes)) << v.voucher_no;
    with_vat.push_back(v.voucher_no);
  }
  EXPECT_EQ(all, (std::vector<std::string>{"PV-4", "PV-3", "PV-2", "PV-1"}));
  EXPECT_EQ(with_vat, (std::vector<std::string>{"PV-4", "PV-2"}));
}

// Lines are visited entry by entry in posting order, each joined to its entry's number and date
// and to its account's name.
TEST_F(StoreReads, LedgerLinesComeInPostingOrderWithTheirEntryAndAccount) {
  std::string entry_no;
  std::string error;
  ASSERT_TRUE(db_->PostJournalEntry("2026-03-02", "MANUAL-JNL", "Capital",
                                    {{"1020", 500, 0, "in"}, {"3010", 0, 500, "capital"}}, entry_no,
                                    error))
      << error;
  ASSERT_TRUE(db_->PostJournalEntry("2026-03-03", "MANUAL-JNL", "Rent",
                                    {{"5020", 80, 0, "rent"}, {"1020", 0, 80, "paid"}}, entry_no,
                                    error))
      << error;
  std::vector<std::string> seen;
  db_->ForEachLedgerLine([&seen](const TLedgerLineRecord& l) {
    seen.push_back(l.entry_no + " " + l.entry_date + " " + l.account_code + " " + l.account_name +
                   " " + l.line_memo);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "JNL-2026-0001 2026-03-02 1020 Bank Account in",
                      "JNL-2026-0001 2026-03-02 3010 Owner Capital capital",
                      "JNL-2026-0002 2026-03-03 5020 Operating & Admin Expenses rent",
                      "JNL-2026-0002 2026-03-03 1020 Bank Account paid",
                  }));
  TJournalEntryRecord second;
  ASSERT_TRUE(db_->LoadJournalByNo("JNL-2026-0002", second));
  // ListJournalLines takes the entry's id, found here by number, and returns only that entry's two
  // lines in their order.
  const std::vector<TLedgerLineRecord> lines = db_->ListJournalLines(second.id);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].account_code, "5020");
  EXPECT_EQ(lines[0].debit_kes, 80);
  EXPECT_EQ(lines[1].credit_kes, 80);
}

// An invoice is open on a day when it was issued by then and what receipts
// and credit notes settled by the end of that day leaves a balance: later
// settlements do not close it early, and a sale paid at the till is never open.
TEST_F(StoreReads, OpenInvoicesAsAtADateCountOnlyWhatWasOpenThatDay) {
  std::string error;
  // An empty tender makes a credit invoice of 1000 plus 16% VAT, leaving 1160 open.
  auto invoice = [&](const char* date, const char* tender, const char* ref) {
    TInvoiceRecord inv;
    EXPECT_TRUE(db_->CreateInvoice("Wanjiku Traders", "", "", date, "", "Maize", "VAT_16_EXCL",
                                   tender, ref, 1000, inv, error))
        << error;
    return inv;
  };
  // Passes no withholding, no certificate and the given date, so settlements can be dated before
  // the clock's day.
  auto receipt = [&](const TInvoiceRecord& inv, double amount, const char* ref, const char* date) {
    TCustomerReceiptRecord r;
    EXPECT_TRUE(db_->RecordCustomerReceipt(inv.id, "MPESA", ref, amount, "", r, error, 0.0,
                                           std::nullopt, date))
        << error;
  };
  const TInvoiceRecord a = invoice("2026-02-10", "", "");  // paid in two parts
  receipt(a, 500, "QA1", "2026-02-20");
  receipt(a, 660, "QA2", "2026-03-05");
  const TInvoiceRecord b = invoice("2026-02-25", "", "");  // credited whole
  TCreditNoteRecord note;
  // The note's total of 1160 clears B's whole 1000 plus 16% VAT.
  ASSERT_TRUE(db_->CreateCreditNote(b.id, "", "2026-03-10", "Returned", 0, 0, 1160, note, error))
      << error;
  EXPECT_EQ(note.total_kes, 1160);
  invoice("2026-02-15", "MPESA", "QC1");                   // paid at the till
  const TInvoiceRecord d = invoice("2026-03-12", "", "");  // open today
  receipt(d, 100, "QD1", "2026-03-14");

  const struct {
    const char* date;
    int open;
  } cases[] = {
      {"2026-02-09", 0}, {"2026-02-10", 1}, {"2026-02-20", 1}, {"2026-02-25", 2}, {"2026-03-04", 2},
      {"2026-03-05", 1}, {"2026-03-09", 1}, {"2026-03-10", 0}, {"2026-03-12", 1}, {"2026-03-15", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    // The direct count and both dated summaries must agree for each day.
    EXPECT_EQ(db_->CountOpenInvoicesAsAt(c.date), c.open);
    TFinancialSummary dated;
    db_->GetFinancialSummaryDated("", c.date, dated);
    EXPECT_EQ(dated.open_invoice_count, c.open);
    // A period's summary counts them at its last day, whatever its first.
    db_->GetFinancialSummaryDated("2026-03-01", c.date, dated);
    EXPECT_EQ(dated.open_invoice_count, c.open);
  }
  TFinancialSummary now;
  db_->GetFinancialSummary(now);
  // The undated summary counts as at the clock's day.
  EXPECT_EQ(now.open_invoice_count, db_->CountOpenInvoicesAsAt("2026-03-15"));
}

}  // namespace
}  // namespace orvanta::testing
