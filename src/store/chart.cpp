// The fixed chart of accounts, the ledger-wide financial summary, document
// numbering and the duplicate payment-reference guard.
#include <array>
#include <stdexcept>

#include "base/text_util.h"
#include "store/account_codes.h"
#include "store/accounting_db.h"
#include "store/money_rules.h"

namespace orvanta {

namespace {

struct AccountSeed {
  const char* code;
  const char* name;
  const char* category;
  const char* normal_side;
};

constexpr std::array<AccountSeed, 10> kChart = {{
    {kAccountCashMpesa, "Cash & M-Pesa", "ASSET", "DR"},
    {kAccountBank, "Bank Account", "ASSET", "DR"},
    {kAccountReceivable, "Accounts Receivable", "ASSET", "DR"},
    {kAccountWhtReceivable, "Withholding Tax Receivable", "ASSET", "DR"},
    {kAccountPayable, "Accounts Payable", "LIABILITY", "CR"},
    {kAccountVatControl, "KRA VAT Control", "LIABILITY", "CR"},
    {kAccountOwnerCapital, "Owner Capital", "EQUITY", "CR"},
    {kAccountRevenue, "Sales & Service Revenue", "REVENUE", "CR"},
    {kAccountDirectCosts, "Cost of Sales / Direct Costs", "EXPENSE", "DR"},
    {kAccountOperatingExpenses, "Operating & Admin Expenses", "EXPENSE", "DR"},
}};

// Numbering only ever counts these tables; anything else is a programming
// error (the names are pasted into the SQL text).
// `count` names the running row count of the table in the ledger stats.
struct NumberedTable {
  const char* table;
  const char* column;
  const char* count;
};
constexpr std::array<NumberedTable, 6> kNumberedTables = {{
    {"journal_entries", "entry_no", "journal_count"},
    {"invoices", "invoice_no", "invoice_count"},
    {"customer_receipts", "receipt_no", "receipt_count"},
    {"expense_vouchers", "voucher_no", "voucher_count"},
    {"quotations", "quote_no", "quotation_count"},
    {"credit_notes", "cn_no", "credit_note_count"},
}};

}  // namespace

void TAccountingDB::SeedChartOfAccounts() {
  if (OpenQuery("SELECT COUNT(*) AS cnt FROM accounts;").Int("cnt") >= 10) return;
  WriteScope scope = BeginWrite();
  for (const AccountSeed& a : kChart) {
    Prepare(
        "INSERT OR IGNORE INTO accounts (code, name, category, normal_side, total_debit_kes, "
        "total_credit_kes) VALUES (:cd, :nm, :ct, :ns, 0.0, 0.0);")
        .Bind(":cd", a.code)
        .Bind(":nm", a.name)
        .Bind(":ct", a.category)
        .Bind(":ns", a.normal_side)
        .Exec();
  }
  scope.Commit();
}

bool TAccountingDB::LookupAccountName(const std::string& code, std::string& name) {
  const std::string trimmed = Trim(code);
  if (trimmed.empty()) return false;
  Query q = Prepare("SELECT name FROM accounts WHERE code = :cd LIMIT 1;");
  q.Bind(":cd", trimmed).Open();
  if (q.Eof()) return false;
  name = q.Text("name");
  return true;
}

namespace {

// The summary's figures from account totals; `credit_note_vat` is the VAT of
// the credit notes those totals include.
void SummariseAccounts(const std::vector<TAccountRecord>& accounts, Money credit_note_vat,
                       TFinancialSummary& s) {
  Money sum_debits, sum_credits, sum_debit_balances, sum_credit_balances;
  Money total_assets, total_liabilities, equity;
  Money cash_mpesa, bank, receivables, wht_receivable, payables, owner_capital;
  Money vat_output, vat_input, vat_payable, revenue, direct_costs, operating_expenses;
  for (const TAccountRecord& a : accounts) {
    const std::string category = TrimUpper(a.category);
    const std::string& code = a.code;
    const Money dr = Money::FromKes(a.total_debit_kes);
    const Money cr = Money::FromKes(a.total_credit_kes);
    const Money net = dr - cr;
    sum_debits += dr;
    sum_credits += cr;
    const ClosingBalance closing = SplitClosingBalance(net);
    sum_debit_balances += closing.debit;
    sum_credit_balances += closing.credit;
    if (category == "ASSET") {
      total_assets += net;
    } else if (category == "LIABILITY") {
      total_liabilities -= net;
    } else if (category == "EQUITY") {
      equity -= net;
    }
    if (code == kAccountCashMpesa) {
      cash_mpesa = net;
    } else if (code == kAccountBank) {
      bank = net;
    } else if (code == kAccountReceivable) {
      receivables = net;
    } else if (code == kAccountWhtReceivable) {
      wht_receivable = net;
    } else if (code == kAccountPayable) {
      payables = -net;
    } else if (code == kAccountVatControl) {
      vat_output = cr;  // less the credit notes' VAT, below
      vat_input = dr;
      vat_payable = -net;
    } else if (code == kAccountOwnerCapital) {
      owner_capital = -net;
    } else if (code == kAccountRevenue) {
      revenue = -net;
    } else if (code == kAccountDirectCosts) {
      direct_costs = net;
    } else if (code == kAccountOperatingExpenses) {
      operating_expenses = net;
    }
  }
  const Money total_expenses = direct_costs + operating_expenses;
  const Money net_profit = revenue - total_expenses;
  // A credit note's VAT is debited to 2100, but it reverses output VAT: it is
  // no input VAT to claim. Both sides drop by it, so the net payable stands.
  vat_output -= credit_note_vat;
  vat_input -= credit_note_vat;

  s.sum_debits = sum_debits.Kes();
  s.sum_credits = sum_credits.Kes();
  s.sum_debit_balances = sum_debit_balances.Kes();
  s.sum_credit_balances = sum_credit_balances.Kes();
  s.total_assets = total_assets.Kes();
  s.total_liabilities = total_liabilities.Kes();
  s.cash_mpesa = cash_mpesa.Kes();
  s.bank = bank.Kes();
  s.receivables = receivables.Kes();
  s.wht_receivable = wht_receivable.Kes();
  s.payables = payables.Kes();
  s.owner_capital = owner_capital.Kes();
  s.vat_output = vat_output.Kes();
  s.vat_input = vat_input.Kes();
  s.vat_payable = vat_payable.Kes();
  s.revenue = revenue.Kes();
  s.direct_costs = direct_costs.Kes();
  s.operating_expenses = operating_expenses.Kes();
  s.cash_and_bank = (cash_mpesa + bank).Kes();
  s.total_expenses = total_expenses.Kes();
  s.gross_profit = (revenue - direct_costs).Kes();
  s.net_profit = net_profit.Kes();
  s.total_equity = (equity + net_profit).Kes();
}

}  // namespace

void TAccountingDB::GetFinancialSummary(TFinancialSummary& s) {
  s = TFinancialSummary{};
  SummariseAccounts(ListAccounts(), LedgerStats().Amount("credit_note_vat"), s);
  FillDocumentCounts(s);
}

void TAccountingDB::GetFinancialSummaryDated(const std::string& from, const std::string& to,
                                             TFinancialSummary& s) {
  s = TFinancialSummary{};
  // A credit note's entry is dated by the note, so the same dates pick both.
  Query q = Prepare(
      "SELECT COALESCE(SUM(vat_kes), 0.0) AS vat FROM credit_notes "
      "WHERE cn_date BETWEEN :from AND :to;");
  q.Bind(":from", from).Bind(":to", to).Open();
  SummariseAccounts(ListAccountsDated(from, to), q.Amount("vat"), s);
  FillDocumentCounts(s);
  s.open_invoice_count = CountOpenInvoicesAsAt(to);
}

void TAccountingDB::FillDocumentCounts(TFinancialSummary& s) {
  // Document counts come from the running ledger stats (ledger_stats.cpp),
  // which hold exactly what counting the tables would give.
  Query stats = LedgerStats();
  s.invoice_count = static_cast<int>(stats.Int("invoice_count"));
  s.open_invoice_count = static_cast<int>(stats.Int("open_invoice_count"));
  s.receipt_count = static_cast<int>(stats.Int("receipt_count"));
  s.voucher_count = static_cast<int>(stats.Int("voucher_count"));
  s.journal_count = static_cast<int>(stats.Int("journal_count"));
  s.open_mpesa_count = static_cast<int>(stats.Int("open_mpesa_count"));
  s.quotation_count = static_cast<int>(stats.Int("quotation_count"));
  s.open_quotation_count = static_cast<int>(stats.Int("open_quotation_count"));
  s.credit_note_count = static_cast<int>(stats.Int("credit_note_count"));
  s.credit_note_total = stats.Real("credit_note_total");
}

std::string TAccountingDB::NextDocumentNumber(const std::string& prefix, const std::string& table,
                                              const std::string& column) {
  const NumberedTable* numbered = nullptr;
  for (const NumberedTable& t : kNumberedTables)
    if (table == t.table && column == t.column) numbered = &t;
  if (numbered == nullptr)
    throw std::invalid_argument("No document numbering for " + table + "." + column);

  // The counter is the table's row count plus one, over every year: it does
  // not restart in a new year. A number already taken (rows inserted out of
  // turn) moves it on. The row count comes from the running ledger stats.
  int64_t n = LedgerStats().Int(numbered->count) + 1;
  const std::string exists_sql =
      "SELECT COUNT(*) AS cnt FROM " + table + " WHERE " + column + " = :no;";
  for (;;) {
    const std::string number =
        StrFormat("%s-%04d-%04lld", prefix.c_str(), Now().year, static_cast<long long>(n));
    Query q = Prepare(exists_sql);
    if (q.Bind(":no", number).Open().Int("cnt") == 0) return number;
    ++n;
  }
}

bool TAccountingDB::FindDuplicatePaymentRef(const std::string& ref, std::string& found_in,
                                            int64_t ignore_mpesa_id) {
  found_in.clear();
  if (ref.empty()) return false;
  auto first = [&](const char* sql, const char* column) {
    Query q = Prepare(sql);
    q.Bind(":r", ref);
    if (ContainsText(sql, ":ig")) q.Bind(":ig", ignore_mpesa_id);
    q.Open();
    if (q.Eof()) return false;
    found_in = q.Text(column);
    return true;
  };
  if (first("SELECT invoice_no FROM invoices WHERE payment_ref <> '' AND UPPER(payment_ref) = :r "
            "LIMIT 1;",
            "invoice_no"))
    return true;
  if (first("SELECT receipt_no FROM customer_receipts WHERE UPPER(ref_code) = :r LIMIT 1;",
            "receipt_no"))
    return true;
  if (first("SELECT voucher_no FROM expense_vouchers WHERE UPPER(ref_code) = :r LIMIT 1;",
            "voucher_no"))
    return true;
  if (first("SELECT id, ref_code FROM mpesa_unmatched WHERE UPPER(ref_code) = :r AND id <> :ig "
            "LIMIT 1;",
            "ref_code")) {
    found_in = "M-Pesa-" + found_in;
    return true;
  }
  return false;
}

}  // namespace orvanta
