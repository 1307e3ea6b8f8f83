// Payment vouchers: money paid, or owed, to a supplier. The expense goes to
// direct costs or operating expenses, claimable input VAT to the VAT control
// account, and the payment comes out of bank, cash and M-Pesa or payables.
#include <array>

#include "base/text_util.h"
#include "store/account_codes.h"
#include "store/accounting_db.h"
#include "store/document_support.h"
#include "store/money_rules.h"

namespace orvanta {

namespace {

constexpr const char* kDefaultCategory = "Operating & Admin Expenses";

// A category that names any of these is a direct cost (5010); everything else
// is an operating expense (5020).
constexpr std::array<const char*, 6> kDirectCostWords = {
    kAccountDirectCosts, "DIRECT", "COST OF", "COGS", "STOCK", "MATERIAL"};

const char* ExpenseAccountFor(const std::string& category) {
  const std::string upper = UpperAscii(category);
  for (const char* word : kDirectCostWords)
    if (ContainsText(upper, word)) return kAccountDirectCosts;
  return kAccountOperatingExpenses;
}

// The account chosen for the expense, as the chart spells its code; false
// with the reason when it is no expense account of the chart.
bool ChosenExpenseAccount(TAccountingDB& db, const std::string& given, std::string& code,
                          std::string& error) {
  Query q = StoreInternal::Prepare(
      db, "SELECT code, name, category FROM accounts WHERE code = :cd LIMIT 1;");
  q.Bind(":cd", given).Open();
  if (q.Eof()) {
    error = "Expense account \"" + given + "\" is not in the chart of accounts.";
    return false;
  }
  if (TrimUpper(q.Text("category")) != "EXPENSE") {
    error = "Account " + q.Text("code") + " " + q.Text("name") +
            " is not an expense account: choose one of the expense accounts.";
    return false;
  }
  code = q.Text("code");
  return true;
}

}  // namespace

bool TAccountingDB::CreateExpenseVoucher(
    const std::string& payee_name, const std::string& payee_kra_pin,
    const std::string& expense_category, const std::string& item_summary,
    const std::string& vat_mode, const std::string& payment_mode, const std::string& ref_code,
    double amount, TExpenseVoucherRecord& record, std::string& error,
    const std::string& voucher_date, const std::string& expense_account_code) {
  record = TExpenseVoucherRecord{};
  error.clear();
  if (!CheckAmountCap({amount}, error)) return false;
  // The whole operation, its reads included, holds the book's write lock:
  // a second program on the same book waits its turn instead of failing.
  WriteScope scope = BeginWrite();
  const std::string payee = Trim(payee_name);
  const std::string particulars = Trim(item_summary);
  if (payee.empty()) {
    error = "Supplier or Payee name is required.";
    return false;
  }
  if (particulars.empty()) {
    error = "Expense voucher particulars / description is required.";
    return false;
  }
  if (!IsPresentAmount(amount)) {
    error = "Expense voucher amount must be greater than KES 0.00.";
    return false;
  }
  std::string date;
  if (!docs::ResolveDate(*this, voucher_date, "Voucher date", date, error)) return false;
  std::string ref = TrimUpper(ref_code);
  if (!docs::CheckReferenceIsNew(*this, ref, error)) return false;

  TAccountingSettings settings;
  LoadSettings(settings);
  std::string category = Trim(expense_category);
  if (category.empty()) category = kDefaultCategory;
  const std::string chosen = Trim(expense_account_code);
  std::string expense_account = ExpenseAccountFor(category);
  if (!chosen.empty() && !ChosenExpenseAccount(*this, chosen, expense_account, error)) return false;
  // Unlike invoices, vouchers do not fall back to the settings' default mode.
  const docs::VatSplit split =
      docs::VoucherVatSplit(TrimUpper(vat_mode), amount, docs::StandardVatRate(settings));

  const std::string voucher_no = NextDocumentNumber("PV", "expense_vouchers", "voucher_no");
  const docs::PaymentRoute& route = docs::VoucherPaymentMode(TrimUpper(payment_mode));
  if (!docs::ApplyReferenceRule(route, voucher_no, ref, error)) return false;

  std::vector<TJournalLineInit> lines;
  lines.push_back({expense_account, split.net.Kes(), 0, voucher_no + docs::kDash + payee});
  if (split.vat.IsPositive())
    lines.push_back({kAccountVatControl, split.vat.Kes(), 0, voucher_no + " Claimable Input VAT"});
  lines.push_back({route.account, 0, split.total.Kes(), voucher_no + " Paid via " + route.mode});
  const std::string narration =
      "Expense Voucher " + voucher_no + docs::kDash + payee + " (" + particulars + ")";

  std::string journal_no;
  if (!PostJournalEntry(date, voucher_no, narration, lines, journal_no, error)) return false;
  Prepare(
      "INSERT INTO expense_vouchers (voucher_no, journal_no, payee_name, payee_kra_pin,   "
      "expense_category, expense_account_code, item_summary, vat_mode, payment_mode, ref_code,   "
      "net_expense_kes, input_vat_kes, total_kes, created_at, voucher_date) VALUES (:vno, :jno, "
      ":pn, :pp, :ec, :ea, :isum, :vm, :pm, :rf, :ne, :iv, :tot, :ca, :vd);")
      .Bind(":vno", voucher_no)
      .Bind(":jno", journal_no)
      .Bind(":pn", payee)
      .Bind(":pp", NormalizeRefCode(payee_kra_pin))
      .Bind(":ec", category)
      .Bind(":ea", expense_account)
      .Bind(":isum", particulars)
      .Bind(":vm", split.mode)
      .Bind(":pm", route.mode)
      .Bind(":rf", ref)
      .Bind(":ne", split.net)
      .Bind(":iv", split.vat)
      .Bind(":tot", split.total)
      .Bind(":ca", NowStamp())
      .Bind(":vd", date)
      .Exec();
  scope.Commit();
  return LoadVoucherByNo(voucher_no, record);
}

bool TAccountingDB::LoadVoucherByNo(const std::string& no, TExpenseVoucherRecord& record) {
  record = TExpenseVoucherRecord{};
  const std::string trimmed = Trim(no);
  if (trimmed.empty()) return false;
  Query q = Prepare("SELECT * FROM expense_vouchers WHERE UPPER(voucher_no) = UPPER(:no) LIMIT 1;");
  q.Bind(":no", trimmed).Open();
  if (q.Eof()) return false;
  docs::ReadVoucherRow(q, record);
  return true;
}

}  // namespace orvanta
