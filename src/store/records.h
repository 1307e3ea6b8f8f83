// The plain records that the accounting store fills and its callers read.
// Fields mirror the SQL columns of the same name (see schema.cpp); amounts
// are Kenya Shillings, dates "yyyy-mm-dd", time stamps "yyyy-mm-dd hh:nn:ss".
// Records compare field by field (amounts exactly, as stored after rounding);
// the tests print them with tests/support/record_printers.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvanta {

// One account of the chart with its running totals.
struct TAccountRecord {
  std::string code;
  std::string name;
  std::string category;     // ASSET, LIABILITY, EQUITY, REVENUE, EXPENSE
  std::string normal_side;  // DR or CR
  double total_debit_kes = 0;
  double total_credit_kes = 0;
};

// One posted journal line with the account's name and its entry's number,
// date and source document.
struct TLedgerLineRecord {
  int64_t id = 0;
  int64_t journal_id = 0;
  std::string entry_no;
  std::string entry_date;
  std::string source_doc;
  std::string account_code;
  std::string account_name;
  double debit_kes = 0;
  double credit_kes = 0;
  std::string line_memo;
};

// One line of an imported M-Pesa statement kept for reconciliation.
struct TMpesaItemRecord {
  int id = 0;
  std::string ref_code;
  std::string sender_phone;
  std::string sender_name;
  std::string acct_hint;
  double amount_kes = 0;
  std::string tx_time;
  std::string status;  // OPEN or MATCHED
};

// The single row of company_settings.
// The date styles documents may print: the stored form, or day first as
// Kenyan customers read dates.
inline constexpr const char* kIsoDateStyle = "yyyy-mm-dd";
inline constexpr const char* kDayFirstDateStyle = "dd/mm/yyyy";

struct TAccountingSettings {
  std::string company_name;
  std::string business_type;
  std::string tagline;
  std::string address_line;
  std::string phone_email;
  std::string kra_pin_info;
  std::string paybill_bank_info;
  std::string client_label;
  std::string revenue_label;
  std::string direct_cost_label;
  std::string default_vat_mode;
  double vat_rate_pct = 0.0;
  int payment_terms_days = 0;
  std::string receipt_footer;
  std::string logo_data_uri;
  std::string brand_color;
  std::string sign1_title;
  std::string sign2_title;
  std::string sign3_title;
  // How A4 pages and slips print dates: kIsoDateStyle or kDayFirstDateStyle.
  std::string document_date_style = kIsoDateStyle;

  bool operator==(const TAccountingSettings&) const = default;
};

// Ledger-wide figures derived from the running account totals and the
// document tables.
struct TFinancialSummary {
  double revenue = 0;
  double direct_costs = 0;
  double operating_expenses = 0;
  double total_expenses = 0;
  double gross_profit = 0;
  double net_profit = 0;
  double cash_mpesa = 0;
  double bank = 0;
  double cash_and_bank = 0;
  double receivables = 0;
  double payables = 0;
  double owner_capital = 0;
  double vat_output = 0;
  double vat_input = 0;
  double vat_payable = 0;
  double sum_debits = 0;
  double sum_credits = 0;
  double sum_debit_balances = 0;
  double sum_credit_balances = 0;
  int invoice_count = 0;
  int open_invoice_count = 0;
  int receipt_count = 0;
  int voucher_count = 0;
  int journal_count = 0;
  int open_mpesa_count = 0;
  double wht_receivable = 0;
  double total_assets = 0;
  double total_liabilities = 0;
  double total_equity = 0;
  int quotation_count = 0;
  int open_quotation_count = 0;
  int credit_note_count = 0;
  double credit_note_total = 0;

  bool operator==(const TFinancialSummary&) const = default;
};

// One line handed to the posting engine.
struct TJournalLineInit {
  std::string account_code;
  double debit_kes = 0;
  double credit_kes = 0;
  std::string line_memo;

  bool operator==(const TJournalLineInit&) const = default;
};

struct TJournalEntryRecord {
  int id = 0;
  std::string entry_no;
  std::string entry_date;
  std::string source_doc;
  std::string narration;
  std::string debit_summary;
  std::string credit_summary;
  double total_debit_kes = 0;
  double total_credit_kes = 0;
  std::string created_at;

  bool operator==(const TJournalEntryRecord&) const = default;
};

// One line of an invoice, quotation or credit note (document_lines). The
// amount is quantity x unit price less the discount, rounded to the cent, in
// the document's price mode: VAT on top when the document adds VAT, VAT
// within when its prices include it.
struct TDocumentLineRecord {
  int id = 0;
  int line_no = 0;  // 1, 2, ... in the order given
  std::string description;
  double quantity = 0;
  std::string unit;  // pcs, kg, hrs ... or empty
  double unit_price_kes = 0;
  std::string vat_class;  // VAT_16, VAT_8, ZERO_RATED, EXEMPT (vat_classes.h)
  double discount_pct = 0;
  int item_id = 0;  // the item list's row it was picked from, 0 for none
  double amount_kes = 0;
  // The fraction of VAT the line's class was charged at when the document
  // was made (0.16 for 16 % at that day's rate, 0.08, 0): reprints and
  // credits follow it when the book's rate has changed since.
  double vat_rate = 0;
  int credited_line_id = 0;  // credit notes: the invoice line it credits
  // Invoice lines: the quantity credit notes have credited so far (not a column).
  double credited_quantity = 0;

  bool operator==(const TDocumentLineRecord&) const = default;
};

// A line as the user gives it; the store validates it and works out its amount.
struct TDocumentLineInit {
  std::string description;
  double quantity = 0;
  std::string unit;
  double unit_price_kes = 0;
  std::string vat_class;  // any spelling NormalizeVatClass reads; empty: from the document
  double discount_pct = 0;
  int item_id = 0;
};

// One entry of the item list: what a line can be picked from.
struct TItemRecord {
  int id = 0;
  std::string code;  // the business's own code, unique when given
  std::string name;
  std::string unit;
  double unit_price_kes = 0;
  std::string vat_class = "VAT_16";  // vat_classes.h
  std::string kra_item_code;         // KRA's item classification code, when known
  std::string created_at;

  bool operator==(const TItemRecord&) const = default;
};

// One entry of the book's activity log: who did what, when, to which
// document. Written once, never changed.
struct TAuditEntry {
  int id = 0;
  std::string logged_at;  // local time "yyyy-mm-dd hh:nn:ss"
  std::string actor;      // the signed-in person, "this PC", "Team sync", "Scheduled backup"
  std::string action;     // "Invoice posted", "Backup restored", ...
  std::string reference;  // the document number or file it concerns, when there is one
  std::string detail;     // a short account of it ("Total KES 1,160.00")

  bool operator==(const TAuditEntry&) const = default;
};

// A credit note line: how much of one invoice line is credited.
struct TCreditLineInit {
  int invoice_line_id = 0;
  double quantity = 0;
};

struct TInvoiceRecord {
  int id = 0;
  std::string invoice_no;
  std::string journal_no;
  std::string customer_name;
  std::string customer_kra_pin;
  std::string customer_contact;
  std::string invoice_date;
  std::string due_date;
  std::string item_summary;
  std::string tax_mode;     // VAT_16_EXCL, VAT_16_INCL, EXEMPT, ZERO_RATED
  std::string tender_mode;  // CREDIT_INVOICE, BANK, CASH, MPESA
  std::string payment_ref;
  double subtotal_kes = 0;
  double vat_kes = 0;
  double total_kes = 0;
  double paid_kes = 0;
  double balance_kes = 0;
  std::string status;  // UNPAID, PARTIAL, PAID, CREDITED
  std::string created_at;
  // Its lines in order (document_lines, not a column); empty for an invoice
  // of one summary and one amount. Only the loaders by number fill them.
  std::vector<TDocumentLineRecord> lines;

  bool operator==(const TInvoiceRecord&) const = default;
};

struct TCustomerReceiptRecord {
  int id = 0;
  std::string receipt_no;
  std::string journal_no;
  int invoice_id = 0;
  std::string invoice_no;        // read from the invoice
  std::string customer_name;     // read from the invoice
  std::string customer_kra_pin;  // read from the invoice
  std::string payment_mode;      // MPESA, BANK, CASH
  std::string ref_code;
  double amount_kes = 0;  // gross: what the invoice is relieved by
  double balance_before_kes = 0;
  double balance_after_kes = 0;
  std::string notes;
  std::string created_at;
  double wht_kes = 0;  // withheld by the customer (1150); the rest was received
  std::string receipt_date;

  bool operator==(const TCustomerReceiptRecord&) const = default;
};

struct TExpenseVoucherRecord {
  int id = 0;
  std::string voucher_no;
  std::string journal_no;
  std::string payee_name;
  std::string payee_kra_pin;
  std::string expense_category;
  std::string expense_account_code;  // 5010 or 5020
  std::string item_summary;
  std::string vat_mode;      // VAT_16_EXCL, VAT_16_INCL, NONE
  std::string payment_mode;  // BANK, CREDIT_PAYABLE, MPESA, CASH
  std::string ref_code;
  double net_expense_kes = 0;
  double input_vat_kes = 0;
  double total_kes = 0;
  std::string created_at;
  std::string voucher_date;

  bool operator==(const TExpenseVoucherRecord&) const = default;
};

struct TQuotationRecord {
  int id = 0;
  std::string quote_no;
  std::string quote_date;
  std::string valid_until;
  std::string customer_name;
  std::string customer_pin;
  std::string description;
  double subtotal_kes = 0;
  double vat_rate = 0;
  double vat_kes = 0;
  double total_kes = 0;
  std::string status;                      // "Open Quote" or "Invoiced"
  std::vector<TDocumentLineRecord> lines;  // as on invoices (not a column)

  bool operator==(const TQuotationRecord&) const = default;
};

struct TCreditNoteRecord {
  int id = 0;
  std::string cn_no;
  std::string cn_date;
  int invoice_id = 0;
  std::string invoice_no;
  std::string customer_name;
  std::string reason;
  double amount_kes = 0;
  double vat_kes = 0;
  double total_kes = 0;
  std::string journal_no;  // latest journal entry whose source is this note (not a column)
  std::vector<TDocumentLineRecord> lines;  // as on invoices (not a column)

  bool operator==(const TCreditNoteRecord&) const = default;
};

}  // namespace orvanta
