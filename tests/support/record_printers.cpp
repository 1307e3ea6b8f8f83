/*
 * Gives GoogleTest a PrintTo for each store record, which it uses when it has to show a record, as
 * in a failed EXPECT_EQ. Each PrintTo opens a FieldPrinter on the stream, calls it once per field
 * with the field's name and value, and relies on the printer's destructor to close the brace when
 * the function returns. Values go through ::testing::PrintToString, so strings come out quoted and
 * escaped, and any field type GoogleTest can print needs no extra code. The output shows exactly
 * the fields listed in each function, in the order they are listed.
 */
#include "support/record_printers.h"

#include <gtest/gtest.h>

namespace orvanta {

namespace {

// Writes "Name{field: value, ...}" with strings quoted and escaped.
class FieldPrinter {
 public:
  // The constructor writes the name and the opening brace, so the printer must live for all of the
  // calls. The destructor writes the closing brace at the end of the enclosing function.
  FieldPrinter(std::ostream* os, const char* name) : os_(os) { *os_ << name << "{"; }
  ~FieldPrinter() { *os_ << "}"; }
  // A copy would write a second closing brace, so copying is not allowed.
  FieldPrinter(const FieldPrinter&) = delete;
  FieldPrinter& operator=(const FieldPrinter&) = delete;

  // Puts ", " before every field but the first; two calls give Name{a: 1, b: "x"}.
  template <typename T>
  void operator()(const char* field, const T& value) {
    *os_ << (first_ ? "" : ", ") << field << ": " << ::testing::PrintToString(value);
    first_ = false;
  }

 private:
  // Not owned: the stream must outlive the printer.
  std::ostream* os_;
  // Cleared by the first call, which is how the separator is skipped only once.
  bool first_ = true;
};

}  // namespace

// A field added to TAccountingSettings shows in failure messages only once a line for it is added
// here.
void PrintTo(const TAccountingSettings& record, std::ostream* os) {
  FieldPrinter print(os, "TAccountingSettings");
  print("company_name", record.company_name);
  print("business_type", record.business_type);
  print("tagline", record.tagline);
  print("address_line", record.address_line);
  print("phone_email", record.phone_email);
  print("kra_pin_info", record.kra_pin_info);
  print("paybill_bank_info", record.paybill_bank_info);
  print("client_label", record.client_label);
  print("revenue_label", record.revenue_label);
  print("direct_cost_label", record.direct_cost_label);
  print("default_vat_mode", record.default_vat_mode);
  print("vat_rate_pct", record.vat_rate_pct);
  print("payment_terms_days", record.payment_terms_days);
  print("receipt_footer", record.receipt_footer);
  print("logo_data_uri", record.logo_data_uri);
  print("brand_color", record.brand_color);
  print("sign1_title", record.sign1_title);
  print("sign2_title", record.sign2_title);
  print("sign3_title", record.sign3_title);
}

// The totals are listed next to the sums and counts they come from. When two summaries differ, the
// message shows every figure at once, not just the one that failed.
void PrintTo(const TFinancialSummary& record, std::ostream* os) {
  FieldPrinter print(os, "TFinancialSummary");
  print("revenue", record.revenue);
  print("direct_costs", record.direct_costs);
  print("operating_expenses", record.operating_expenses);
  print("total_expenses", record.total_expenses);
  print("gross_profit", record.gross_profit);
  print("net_profit", record.net_profit);
  print("cash_mpesa", record.cash_mpesa);
  print("bank", record.bank);
  print("cash_and_bank", record.cash_and_bank);
  print("receivables", record.receivables);
  print("payables", record.payables);
  print("owner_capital", record.owner_capital);
  print("vat_output", record.vat_output);
  print("vat_input", record.vat_input);
  print("vat_payable", record.vat_payable);
  print("sum_debits", record.sum_debits);
  print("sum_credits", record.sum_credits);
  print("sum_debit_balances", record.sum_debit_balances);
  print("sum_credit_balances", record.sum_credit_balances);
  print("invoice_count", record.invoice_count);
  print("open_invoice_count", record.open_invoice_count);
  print("receipt_count", record.receipt_count);
  print("voucher_count", record.voucher_count);
  print("journal_count", record.journal_count);
  print("open_mpesa_count", record.open_mpesa_count);
  print("wht_receivable", record.wht_receivable);
  print("total_assets", record.total_assets);
  print("total_liabilities", record.total_liabilities);
  print("total_equity", record.total_equity);
  print("quotation_count", record.quotation_count);
  print("open_quotation_count", record.open_quotation_count);
  print("credit_note_count", record.credit_note_count);
  // The last field; the closing brace follows from the printer's destructor as the function
  // returns.
  print("credit_note_total", record.credit_note_total);
}

// Prints both debit_kes and credit_kes, so a line with its amount on the wrong side reads plainly
// in the message.
void PrintTo(const TJournalLineInit& record, std::ostream* os) {
  FieldPrinter print(os, "TJournalLineInit");
  print("account_code", record.account_code);
  print("debit_kes", record.debit_kes);
  print("credit_kes", record.credit_kes);
  print("line_memo", record.line_memo);
}

// The summaries and the two totals are printed together, so a mismatch between them is visible in
// one message.
void PrintTo(const TJournalEntryRecord& record, std::ostream* os) {
  FieldPrinter print(os, "TJournalEntryRecord");
  print("id", record.id);
  print("entry_no", record.entry_no);
  print("entry_date", record.entry_date);
  print("source_doc", record.source_doc);
  print("narration", record.narration);
  print("debit_summary", record.debit_summary);
  print("credit_summary", record.credit_summary);
  print("total_debit_kes", record.total_debit_kes);
  print("total_credit_kes", record.total_credit_kes);
  print("created_at", record.created_at);
}

// Lists the amounts and status after the customer and date fields; every field listed here is
// compared in the printout, whatever the test itself compares.
void PrintTo(const TInvoiceRecord& record, std::ostream* os) {
  FieldPrinter print(os, "TInvoiceRecord");
  print("id", record.id);
  print("invoice_no", record.invoice_no);
  print("journal_no", record.journal_no);
  print("customer_name", record.customer_name);
  print("customer_kra_pin", record.customer_kra_pin);
  print("customer_contact", record.customer_contact);
  print("invoice_date", record.invoice_date);
  print("due_date", record.due_date);
  print("item_summary", record.item_summary);
  print("tax_mode", record.tax_mode);
  print("tender_mode", record.tender_mode);
  print("payment_ref", record.payment_ref);
  print("subtotal_kes", record.subtotal_kes);
  print("vat_kes", record.vat_kes);
  print("total_kes", record.total_kes);
  print("paid_kes", record.paid_kes);
  print("balance_kes", record.balance_kes);
  print("status", record.status);
  print("created_at", record.created_at);
}

// wht_kes and receipt_date come last because they are listed last here; the order follows these
// calls, whatever the record's own order.
void PrintTo(const TCustomerReceiptRecord& record, std::ostream* os) {
  FieldPrinter print(os, "TCustomerReceiptRecord");
  print("id", record.id);
  print("receipt_no", record.receipt_no);
  print("journal_no", record.journal_no);
  print("invoice_id", record.invoice_id);
  print("invoice_no", record.invoice_no);
  print("customer_name", record.customer_name);
  print("customer_kra_pin", record.customer_kra_pin);
  print("payment_mode", record.payment_mode);
  print("ref_code", record.ref_code);
  print("amount_kes", record.amount_kes);
  print("balance_before_kes", record.balance_before_kes);
  print("balance_after_kes", record.balance_after_kes);
  print("notes", record.notes);
  print("created_at", record.created_at);
  print("wht_kes", record.wht_kes);
  print("receipt_date", record.receipt_date);
}

// As with the receipt, voucher_date is printed last, in the order of these calls.
void PrintTo(const TExpenseVoucherRecord& record, std::ostream* os) {
  FieldPrinter print(os, "TExpenseVoucherRecord");
  print("id", record.id);
  print("voucher_no", record.voucher_no);
  print("journal_no", record.journal_no);
  print("payee_name", record.payee_name);
  print("payee_kra_pin", record.payee_kra_pin);
  print("expense_category", record.expense_category);
  print("expense_account_code", record.expense_account_code);
  print("item_summary", record.item_summary);
  print("vat_mode", record.vat_mode);
  print("payment_mode", record.payment_mode);
  print("ref_code", record.ref_code);
  print("net_expense_kes", record.net_expense_kes);
  print("input_vat_kes", record.input_vat_kes);
  print("total_kes", record.total_kes);
  print("created_at", record.created_at);
  print("voucher_date", record.voucher_date);
}

// Same pattern: one call per field, and the brace closes as the function returns.
void PrintTo(const TQuotationRecord& record, std::ostream* os) {
  FieldPrinter print(os, "TQuotationRecord");
  print("id", record.id);
  print("quote_no", record.quote_no);
  print("quote_date", record.quote_date);
  print("valid_until", record.valid_until);
  print("customer_name", record.customer_name);
  print("customer_pin", record.customer_pin);
  print("description", record.description);
  print("subtotal_kes", record.subtotal_kes);
  print("vat_rate", record.vat_rate);
  print("vat_kes", record.vat_kes);
  print("total_kes", record.total_kes);
  print("status", record.status);
}

// The invoice fields sit next to the note's own, so a note tied to the wrong invoice shows in the
// message.
void PrintTo(const TCreditNoteRecord& record, std::ostream* os) {
  FieldPrinter print(os, "TCreditNoteRecord");
  print("id", record.id);
  print("cn_no", record.cn_no);
  print("cn_date", record.cn_date);
  print("invoice_id", record.invoice_id);
  print("invoice_no", record.invoice_no);
  print("customer_name", record.customer_name);
  print("reason", record.reason);
  print("amount_kes", record.amount_kes);
  print("vat_kes", record.vat_kes);
  print("total_kes", record.total_kes);
  print("journal_no", record.journal_no);
}

}  // namespace orvanta
