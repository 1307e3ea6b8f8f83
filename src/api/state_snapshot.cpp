// BuildStateJson and the route that serves it. The list members, their
// columns and the list limits are the UI's contract: keep names and order.
#include "api/state_snapshot.h"

#include <cmath>
#include <span>

#include "api/json_answer.h"
#include "api/routes.h"
#include "store/accounting_db.h"

namespace orvanta {

namespace {

// How a list column is read: numbers as floating point, ids as integers,
// everything else as text (NULL reads as 0 or the empty text).
enum class Kind { kText, kNumber, kId };

struct Column {
  const char* member;
  const char* column;
  Kind kind;
};

struct SnapshotList {
  const char* member;
  const char* sql;
  std::span<const Column> columns;
};

constexpr Kind T = Kind::kText;
constexpr Kind N = Kind::kNumber;
constexpr Kind I = Kind::kId;

const Column kInvoicesColumns[] = {{"id", "id", I},
                                   {"invoiceNo", "invoice_no", T},
                                   {"journalNo", "journal_no", T},
                                   {"customerName", "customer_name", T},
                                   {"customerKraPin", "customer_kra_pin", T},
                                   {"invoiceDate", "invoice_date", T},
                                   {"dueDate", "due_date", T},
                                   {"itemSummary", "item_summary", T},
                                   {"taxMode", "tax_mode", T},
                                   {"tenderMode", "tender_mode", T},
                                   {"subtotalKES", "subtotal_kes", N},
                                   {"vatKES", "vat_kes", N},
                                   {"totalKES", "total_kes", N},
                                   {"paidKES", "paid_kes", N},
                                   {"balanceKES", "balance_kes", N},
                                   {"status", "status", T}};

const Column kReceiptsColumns[] = {{"receiptNo", "receipt_no", T},
                                   {"invoiceNo", "invoice_no", T},
                                   {"customerName", "customer_name", T},
                                   {"paymentMode", "payment_mode", T},
                                   {"refCode", "ref_code", T},
                                   {"amountKES", "amount_kes", N},
                                   {"balanceAfterKES", "balance_after_kes", N},
                                   {"createdAt", "created_at", T}};

const Column kExpensesColumns[] = {{"voucherNo", "voucher_no", T},
                                   {"journalNo", "journal_no", T},
                                   {"payeeName", "payee_name", T},
                                   {"payeeKraPin", "payee_kra_pin", T},
                                   {"expenseCategory", "expense_category", T},
                                   {"expenseAccountCode", "expense_account_code", T},
                                   {"itemSummary", "item_summary", T},
                                   {"vatMode", "vat_mode", T},
                                   {"paymentMode", "payment_mode", T},
                                   {"refCode", "ref_code", T},
                                   {"netExpenseKES", "net_expense_kes", N},
                                   {"inputVatKES", "input_vat_kes", N},
                                   {"totalKES", "total_kes", N},
                                   {"createdAt", "created_at", T}};

const Column kJournalsColumns[] = {{"entryNo", "entry_no", T},
                                   {"entryDate", "entry_date", T},
                                   {"sourceDoc", "source_doc", T},
                                   {"narration", "narration", T},
                                   {"debitSummary", "debit_summary", T},
                                   {"creditSummary", "credit_summary", T},
                                   {"totalDebitKES", "total_debit_kes", N},
                                   {"totalCreditKES", "total_credit_kes", N}};

const Column kUnmatchedMpesaColumns[] = {{"id", "id", I},
                                         {"refCode", "ref_code", T},
                                         {"senderPhone", "sender_phone", T},
                                         {"senderName", "sender_name", T},
                                         {"acctHint", "acct_hint", T},
                                         {"amountKES", "amount_kes", N},
                                         {"txTime", "tx_time", T}};

const Column kQuotationsColumns[] = {{"id", "id", I},
                                     {"quoteNo", "quote_no", T},
                                     {"quoteDate", "quote_date", T},
                                     {"validUntil", "valid_until", T},
                                     {"customerName", "customer_name", T},
                                     {"customerPin", "customer_pin", T},
                                     {"description", "description", T},
                                     {"subtotalKES", "subtotal_kes", N},
                                     {"vatRate", "vat_rate", N},
                                     {"vatKES", "vat_kes", N},
                                     {"totalKES", "total_kes", N},
                                     {"status", "status", T}};

const Column kCreditNotesColumns[] = {{"id", "id", I},
                                      {"cnNo", "cn_no", T},
                                      {"cnDate", "cn_date", T},
                                      {"invoiceId", "invoice_id", I},
                                      {"invoiceNo", "invoice_no", T},
                                      {"customerName", "customer_name", T},
                                      {"reason", "reason", T},
                                      {"amountKES", "amount_kes", N},
                                      {"vatKES", "vat_kes", N},
                                      {"totalKES", "total_kes", N}};

// In answer order, after `accounts`.
const SnapshotList kLists[] = {
    {"invoices", "SELECT * FROM invoices ORDER BY id DESC LIMIT 60;", kInvoicesColumns},
    {"receipts",
     "SELECT r.*, i.invoice_no, i.customer_name FROM customer_receipts r "
     "JOIN invoices i ON i.id = r.invoice_id ORDER BY r.id DESC LIMIT 50;",
     kReceiptsColumns},
    {"expenses", "SELECT * FROM expense_vouchers ORDER BY id DESC LIMIT 50;", kExpensesColumns},
    {"journals", "SELECT * FROM journal_entries ORDER BY id DESC LIMIT 60;", kJournalsColumns},
    {"unmatchedMpesa", "SELECT * FROM mpesa_unmatched WHERE status = 'OPEN' ORDER BY id DESC;",
     kUnmatchedMpesaColumns},
    {"quotations", "SELECT * FROM quotations ORDER BY id DESC LIMIT 80;", kQuotationsColumns},
    {"creditNotes", "SELECT * FROM credit_notes ORDER BY id DESC LIMIT 80;", kCreditNotesColumns},
};

// Every open invoice, oldest first: what a payment, a credit note or an
// M-Pesa item can be set against, however far back it lies (the snapshot
// lists only the newest invoices).
const SnapshotList kOpenInvoices = {
    "invoices", "SELECT * FROM invoices WHERE balance_kes > 0.009 ORDER BY id ASC;",
    kInvoicesColumns};

Json ReadList(TAccountingDB& store, const SnapshotList& list) {
  Json items = Json::array();
  for (Query q = store.OpenQuery(list.sql); !q.Eof(); q.Next()) {
    Json item = Json::object();
    for (const Column& c : list.columns) {
      switch (c.kind) {
        case Kind::kText:
          item[c.member] = q.Text(c.column);
          break;
        case Kind::kNumber:
          item[c.member] = q.Real(c.column);
          break;
        case Kind::kId:
          item[c.member] = q.Int(c.column);
          break;
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

Json SettingsJson(const TAccountingSettings& s) {
  Json j = Json::object();
  j["companyName"] = s.company_name;
  j["businessType"] = s.business_type;
  j["tagline"] = s.tagline;
  j["addressLine"] = s.address_line;
  j["phoneEmail"] = s.phone_email;
  j["kraPinInfo"] = s.kra_pin_info;
  j["paybillBankInfo"] = s.paybill_bank_info;
  j["clientLabel"] = s.client_label;
  j["revenueLabel"] = s.revenue_label;
  j["directCostLabel"] = s.direct_cost_label;
  j["defaultVatMode"] = s.default_vat_mode;
  j["vatRatePct"] = s.vat_rate_pct;
  j["paymentTermsDays"] = s.payment_terms_days;
  j["receiptFooter"] = s.receipt_footer;
  j["logoDataURI"] = s.logo_data_uri;
  j["brandColor"] = s.brand_color;
  j["sign1Title"] = s.sign1_title;
  j["sign2Title"] = s.sign2_title;
  j["sign3Title"] = s.sign3_title;
  return j;
}

Json KpisJson(const TFinancialSummary& f) {
  Json j = Json::object();
  j["totalRevenueKES"] = f.revenue;
  j["totalDirectCostKES"] = f.direct_costs;
  j["totalOperatingExpKES"] = f.operating_expenses;
  j["totalExpensesKES"] = f.total_expenses;
  j["grossProfitKES"] = f.gross_profit;
  j["netProfitKES"] = f.net_profit;
  j["cashMpesaKES"] = f.cash_mpesa;
  j["bankBalanceKES"] = f.bank;
  j["cashAndBankKES"] = f.cash_and_bank;
  j["accountsReceivableKES"] = f.receivables;
  j["accountsPayableKES"] = f.payables;
  j["ownerCapitalKES"] = f.owner_capital;
  j["outputVatKES"] = f.vat_output;
  j["inputVatKES"] = f.vat_input;
  j["netVatPayableKES"] = f.vat_payable;
  j["totalGrossDebitsKES"] = f.sum_debits;
  j["totalGrossCreditsKES"] = f.sum_credits;
  j["trialBalanceDrKES"] = f.sum_debit_balances;
  j["trialBalanceCrKES"] = f.sum_credit_balances;
  j["invoiceCount"] = f.invoice_count;
  j["openInvoiceCount"] = f.open_invoice_count;
  j["receiptCount"] = f.receipt_count;
  j["expenseCount"] = f.voucher_count;
  j["journalCount"] = f.journal_count;
  j["unmatchedMpesaCount"] = f.open_mpesa_count;
  j["withholdingTaxAssetKES"] = f.wht_receivable;
  j["totalAssetsKES"] = f.total_assets;
  j["totalLiabilitiesKES"] = f.total_liabilities;
  j["totalEquityKES"] = f.total_equity;
  j["quotationCount"] = f.quotation_count;
  j["openQuotationCount"] = f.open_quotation_count;
  j["creditNoteCount"] = f.credit_note_count;
  j["totalCreditNotesKES"] = f.credit_note_total;
  return j;
}

Json Milestone(const char* code, const char* title, const char* desc, const char* icon,
               bool unlocked) {
  Json m = Json::object();
  m["code"] = code;
  m["title"] = title;
  m["desc"] = desc;
  m["icon"] = icon;
  m["unlocked"] = unlocked;
  return m;
}

Json ProgressJson(const TFinancialSummary& f) {
  const bool balanced = std::fabs(f.sum_debit_balances - f.sum_credit_balances) < 0.005;
  const bool has_journals = f.journal_count > 0;
  const bool no_open_mpesa = f.open_mpesa_count == 0;

  double health = 25;
  if (f.invoice_count > 0) health += 25;
  if (f.voucher_count > 0) health += 20;
  if (has_journals && balanced) health += 15;
  if (no_open_mpesa) health += 15;
  if (!has_journals) health = 20;  // an empty ledger shows 20, not 40

  const char* label = !has_journals ? "Zero-Balance Ledger Ready"
                      : !balanced   ? "Check Trial Balance"
                                    : "Ledger Balanced (0.00)";

  Json milestones = Json::array();
  milestones.push_back(Milestone(
      "de_shield", "Double-Entry Balance Shield",
      "Guarantees Debits = Credits to KES 0.00 across every invoice, receipt, voucher & journal",
      "fa-scale-balanced", balanced));
  milestones.push_back(Milestone(
      "vat_active", "KRA VAT Control (2100)",
      "Tracks 16% Output VAT on Tax Invoices less Claimable Input VAT on Supplier Vouchers",
      "fa-file-lines", f.invoice_count > 0));
  milestones.push_back(Milestone(
      "overpay_shield", "Invoice Overpayment Shield",
      "Blocks customer receipts or M-Pesa allocations from exceeding open invoice balances",
      "fa-shield-halved", true));
  milestones.push_back(
      Milestone("mpesa_reconciled", "M-Pesa & Bank Reconciled",
                "Matches INV-YYYY-NNNN references automatically with zero open suspense items",
                "fa-bolt", has_journals && no_open_mpesa));
  milestones.push_back(Milestone(
      "pnl_ready", "Audit P&L & Trial Balance",
      "Real-time Income Statement, Aged Receivables & KRA VAT Return ready for CPA sign-off",
      "fa-sack-dollar", f.invoice_count > 0 || f.voucher_count > 0));

  Json progress = Json::object();
  progress["healthPct"] = health;
  progress["statusLabel"] = label;
  progress["milestones"] = std::move(milestones);
  return progress;
}

Json AccountsJson(TAccountingDB& store) {
  Json accounts = Json::array();
  for (Query q = store.OpenQuery("SELECT * FROM accounts ORDER BY code ASC;"); !q.Eof(); q.Next()) {
    const double dr = q.Real("total_debit_kes");
    const double cr = q.Real("total_credit_kes");
    const double net = TAccountingDB::RoundMoney(dr - cr);
    Json a = Json::object();
    a["code"] = q.Text("code");
    a["name"] = q.Text("name");
    a["category"] = q.Text("category");
    a["normalSide"] = q.Text("normal_side");
    a["totalDebitKES"] = dr;
    a["totalCreditKES"] = cr;
    a["closingDebitKES"] = net > 0.004 ? net : 0.0;
    a["closingCreditKES"] = net < -0.004 ? std::fabs(net) : 0.0;
    accounts.push_back(std::move(a));
  }
  return accounts;
}

}  // namespace

std::string BuildStateJson(TAccountingDB& store) {
  TAccountingSettings settings;
  store.LoadSettings(settings);
  TFinancialSummary summary;
  store.GetFinancialSummary(summary);

  Json root = Json::object();
  root["settings"] = SettingsJson(settings);
  root["kpis"] = KpisJson(summary);
  root["progress"] = ProgressJson(summary);
  root["accounts"] = AccountsJson(store);
  for (const SnapshotList& list : kLists) root[list.member] = ReadList(store, list);
  return JsonText(root);
}

ApiAnswer RouteState(const RouteContext& ctx) {
  return {200, BuildStateJson(ctx.store)};
}

ApiAnswer RouteOpenInvoices(const RouteContext& ctx) {
  Json out = OkObject();
  out[kOpenInvoices.member] = ReadList(ctx.store, kOpenInvoices);
  return OkAnswer(out);
}

}  // namespace orvanta
