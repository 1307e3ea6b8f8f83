// BuildStateJson and the routes that serve it. The list members, their
// members and the list limits are the UI's contract: keep names and order.
#include "api/state_snapshot.h"

#include <vector>

#include "api/json_answer.h"
#include "api/routes.h"
#include "store/accounting_db.h"
#include "store/money_rules.h"

namespace orvanta {

namespace {

// The list members and how many of the newest rows each shows.
constexpr int kInvoiceRows = 60;
// These counts go to the ListRecent* calls in BuildStateJson. A document older than its list's
// limit reaches the UI only through /api/search or, for an open invoice, /api/open-invoices.
constexpr int kReceiptRows = 50;
constexpr int kExpenseRows = 50;
constexpr int kJournalRows = 60;
constexpr int kQuotationRows = 80;
constexpr int kCreditNoteRows = 80;

// Member names and order are the UI contract. /api/search turns store columns into the same
// camelCase names (invoice_no becomes invoiceNo, total_kes becomes totalKES), so renaming a member
// here splits the two lists apart.
Json InvoiceJson(const TInvoiceRecord& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["invoiceNo"] = r.invoice_no;
  j["journalNo"] = r.journal_no;
  j["customerName"] = r.customer_name;
  j["customerKraPin"] = r.customer_kra_pin;
  j["invoiceDate"] = r.invoice_date;
  j["dueDate"] = r.due_date;
  j["itemSummary"] = r.item_summary;
  j["taxMode"] = r.tax_mode;
  j["tenderMode"] = r.tender_mode;
  j["subtotalKES"] = r.subtotal_kes;
  j["vatKES"] = r.vat_kes;
  j["totalKES"] = r.total_kes;
  j["paidKES"] = r.paid_kes;
  j["balanceKES"] = r.balance_kes;
  j["status"] = r.status;
  // "lines" appears only when the record carries lines. A record that did not pass through
  // WithLines, or an invoice with no lines, has no "lines" member at all rather than an empty
  // array. The true flag adds creditedQuantity to each line.
  if (!r.lines.empty()) j["lines"] = DocumentLinesJson(r.lines, true);
  return j;
}

Json ReceiptJson(const TCustomerReceiptRecord& r) {
  Json j = Json::object();
  j["receiptNo"] = r.receipt_no;
  j["invoiceNo"] = r.invoice_no;
  j["customerName"] = r.customer_name;
  j["paymentMode"] = r.payment_mode;
  j["refCode"] = r.ref_code;
  j["amountKES"] = r.amount_kes;
  j["balanceAfterKES"] = r.balance_after_kes;
  j["createdAt"] = r.created_at;
  j["receiptDate"] = r.receipt_date;
  j["whtKES"] = r.wht_kes;
  return j;
}

Json ExpenseJson(const TExpenseVoucherRecord& r) {
  Json j = Json::object();
  j["voucherNo"] = r.voucher_no;
  j["journalNo"] = r.journal_no;
  j["payeeName"] = r.payee_name;
  j["payeeKraPin"] = r.payee_kra_pin;
  j["expenseCategory"] = r.expense_category;
  j["expenseAccountCode"] = r.expense_account_code;
  j["itemSummary"] = r.item_summary;
  j["vatMode"] = r.vat_mode;
  j["paymentMode"] = r.payment_mode;
  j["refCode"] = r.ref_code;
  j["netExpenseKES"] = r.net_expense_kes;
  j["inputVatKES"] = r.input_vat_kes;
  j["totalKES"] = r.total_kes;
  j["createdAt"] = r.created_at;
  j["voucherDate"] = r.voucher_date;
  return j;
}

Json JournalJson(const TJournalEntryRecord& r) {
  Json j = Json::object();
  j["entryNo"] = r.entry_no;
  j["entryDate"] = r.entry_date;
  j["sourceDoc"] = r.source_doc;
  j["narration"] = r.narration;
  j["debitSummary"] = r.debit_summary;
  j["creditSummary"] = r.credit_summary;
  j["totalDebitKES"] = r.total_debit_kes;
  j["totalCreditKES"] = r.total_credit_kes;
  return j;
}

// Used only for the snapshot's unmatchedMpesa list, which BuildStateJson fills from
// ListOpenMpesaItems with no row limit.
Json MpesaItemJson(const TMpesaItemRecord& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["refCode"] = r.ref_code;
  j["senderPhone"] = r.sender_phone;
  j["senderName"] = r.sender_name;
  j["acctHint"] = r.acct_hint;
  j["amountKES"] = r.amount_kes;
  j["txTime"] = r.tx_time;
  return j;
}

Json QuotationJson(const TQuotationRecord& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["quoteNo"] = r.quote_no;
  j["quoteDate"] = r.quote_date;
  j["validUntil"] = r.valid_until;
  j["customerName"] = r.customer_name;
  j["customerPin"] = r.customer_pin;
  j["description"] = r.description;
  j["subtotalKES"] = r.subtotal_kes;
  j["vatRate"] = r.vat_rate;
  j["vatKES"] = r.vat_kes;
  j["totalKES"] = r.total_kes;
  j["status"] = r.status;
  // False: quotation lines carry no creditedQuantity, unlike invoice lines.
  if (!r.lines.empty()) j["lines"] = DocumentLinesJson(r.lines, false);
  return j;
}

Json CreditNoteJson(const TCreditNoteRecord& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["cnNo"] = r.cn_no;
  j["cnDate"] = r.cn_date;
  j["invoiceId"] = r.invoice_id;
  j["invoiceNo"] = r.invoice_no;
  j["customerName"] = r.customer_name;
  j["reason"] = r.reason;
  j["amountKES"] = r.amount_kes;
  j["vatKES"] = r.vat_kes;
  j["totalKES"] = r.total_kes;
  if (!r.lines.empty()) j["lines"] = DocumentLinesJson(r.lines, false);
  return j;
}

// A JSON array of the records, each turned into an object by to_json.
template <typename Record>
Json ListJson(const std::vector<Record>& records, Json (*to_json)(const Record&)) {
  Json items = Json::array();
  for (const Record& r : records) items.push_back(to_json(r));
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
  j["documentDateStyle"] = s.document_date_style;
  return j;
}

// The members whose names end in "Count" are the only ones BuildStateJson keeps for a caller
// without the financials right. A new count must end in "Count" to reach that caller, and a money
// figure must not end in "Count", or it would be shown to them.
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
  // Both sides are compared after being turned into Money, not as raw doubles.
  const bool balanced =
      Money::FromKes(f.sum_debit_balances) == Money::FromKes(f.sum_credit_balances);
  const bool has_journals = f.journal_count > 0;
  const bool no_open_mpesa = f.open_mpesa_count == 0;

  // Health trace: invoices, vouchers, balanced journals and no open M-Pesa items give
  // 25+25+20+15+15 = 100. Journals that do not balance, invoices, no vouchers and two open items
  // give 25+25 = 50. Any book without journals ends at 20, whatever else it holds.
  double health = 25;
  if (f.invoice_count > 0) health += 25;
  if (f.voucher_count > 0) health += 20;
  if (has_journals && balanced) health += 15;
  if (no_open_mpesa) health += 15;
  if (!has_journals) health = 20;  // an empty ledger shows 20, not 40

  // Checked in this order: no journals wins over an imbalance, so an empty ledger never shows
  // "Check Trial Balance".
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
  // This milestone is passed a literal true, so it shows as unlocked for every book.
  milestones.push_back(Milestone(
      "overpay_shield", "Invoice Overpayment Shield",
      "Blocks customer receipts or M-Pesa allocations from exceeding open invoice balances",
      "fa-shield-halved", true));
  // Requires journals as well: a new book with no M-Pesa items still shows this milestone as
  // locked.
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

// The closing figures come from the net debit minus credit, taken in Money and handed to
// SplitClosingBalance. For example, debits of 1000 and credits of 400 give a net of 600, which
// that call divides between closingDebitKES and closingCreditKES.
Json AccountJson(const TAccountRecord& r) {
  const double dr = r.total_debit_kes;
  const double cr = r.total_credit_kes;
  const ClosingBalance closing = SplitClosingBalance(Money::FromKes(dr) - Money::FromKes(cr));
  Json a = Json::object();
  a["code"] = r.code;
  a["name"] = r.name;
  a["category"] = r.category;
  a["normalSide"] = r.normal_side;
  a["totalDebitKES"] = dr;
  a["totalCreditKES"] = cr;
  a["closingDebitKES"] = closing.debit.Kes();
  a["closingCreditKES"] = closing.credit.Kes();
  return a;
}

// A list of documents with their lines filled in.
template <typename Record>
std::vector<Record> WithLines(TAccountingDB& store, std::vector<Record> records) {
  // FillLines changes the records in place. Taking the vector by value lets a list returned by
  // ListRecent* be moved in, filled and handed back without a second query.
  store.FillLines(records);
  return records;
}

}  // namespace

// Shared with the document views as well as the snapshot. creditedLineId appears only when it is
// positive, so a line that credits no other line omits the member instead of sending 0.
Json DocumentLinesJson(const std::vector<TDocumentLineRecord>& lines, bool invoice_lines) {
  Json out = Json::array();
  for (const TDocumentLineRecord& l : lines) {
    Json j = Json::object();
    j["id"] = l.id;
    j["lineNo"] = l.line_no;
    j["description"] = l.description;
    j["quantity"] = l.quantity;
    j["unit"] = l.unit;
    j["unitPriceKES"] = l.unit_price_kes;
    j["vatClass"] = l.vat_class;
    j["discountPct"] = l.discount_pct;
    j["itemId"] = l.item_id;
    j["amountKES"] = l.amount_kes;
    if (invoice_lines) j["creditedQuantity"] = l.credited_quantity;
    if (l.credited_line_id > 0) j["creditedLineId"] = l.credited_line_id;
    out.push_back(std::move(j));
  }
  return out;
}

// Settings and the financial summary are read first; the lists follow in a fixed member order.
// With financials false, the kpis keep only the counts, and accounts, expenses and journals become
// empty arrays. Invoices, receipts, quotations, credit notes and unmatched M-Pesa items are still
// sent in full, amounts included, and so is the progress block.
std::string BuildStateJson(TAccountingDB& store, bool financials) {
  TAccountingSettings settings;
  store.LoadSettings(settings);
  TFinancialSummary summary;
  store.GetFinancialSummary(summary);

  Json root = Json::object();
  root["settings"] = SettingsJson(settings);
  Json kpis = KpisJson(summary);
  if (!financials) {
    // The counts a counter needs; no money figure of the books.
    Json counts = Json::object();
    // Filtered by key name only. Whatever KpisJson names with a "Count" ending passes through;
    // everything else is dropped.
    for (auto it = kpis.begin(); it != kpis.end(); ++it)
      if (it.key().ends_with("Count")) counts[it.key()] = it.value();
    kpis = std::move(counts);
  }
  root["kpis"] = std::move(kpis);
  root["progress"] = ProgressJson(summary);
  // Hidden lists are sent as empty arrays, not omitted, so the member set the UI reads is the same
  // for every caller.
  root["accounts"] = financials ? ListJson(store.ListAccounts(), &AccountJson) : Json::array();
  root["invoices"] =
      ListJson(WithLines(store, store.ListRecentInvoices(kInvoiceRows)), &InvoiceJson);
  root["receipts"] = ListJson(store.ListRecentReceipts(kReceiptRows), &ReceiptJson);
  root["expenses"] =
      financials ? ListJson(store.ListRecentVouchers(kExpenseRows), &ExpenseJson) : Json::array();
  root["journals"] =
      financials ? ListJson(store.ListRecentJournals(kJournalRows), &JournalJson) : Json::array();
  root["unmatchedMpesa"] = ListJson(store.ListOpenMpesaItems(), &MpesaItemJson);
  root["quotations"] =
      ListJson(WithLines(store, store.ListRecentQuotations(kQuotationRows)), &QuotationJson);
  root["creditNotes"] =
      ListJson(WithLines(store, store.ListRecentCreditNotes(kCreditNoteRows)), &CreditNoteJson);
  return JsonText(root);
}

// The staff gate's grant decides the financial cut; while staff access is off, the grants allow
// everything. The answer has no content type, so the router sends it as JSON. The snapshot has no
// "ok" member, and this route has no audit rule.
ApiAnswer RouteState(const RouteContext& ctx) {
  return {200, BuildStateJson(ctx.store, ctx.grants.view_financials)};
}

// Not limited like the snapshot's invoice list, so the answer grows with the number of open
// invoices. The lines are filled in so that a credit note can be built against them.
ApiAnswer RouteOpenInvoices(const RouteContext& ctx) {
  Json out = OkObject();
  // Every open invoice, oldest first: what a payment, a credit note or an
  // M-Pesa item can be set against, however far back it lies (the snapshot
  // lists only the newest invoices).
  out["invoices"] = ListJson(
      WithLines(ctx.store,
                ctx.store.ListOpenInvoices(TAccountingDB::TOpenInvoiceOrder::kOldestFirst)),
      &InvoiceJson);
  return OkAnswer(out);
}

}  // namespace orvanta
