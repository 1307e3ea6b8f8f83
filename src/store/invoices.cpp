// Tax invoices: KRA VAT from the amount entered, the sale posted to
// receivables (credit invoice) or straight to cash or bank (settled at once),
// and the invoice stored with its open balance.
#include <algorithm>

#include "base/text_util.h"
#include "store/account_codes.h"
#include "store/accounting_db.h"
#include "store/document_support.h"
#include "store/money_rules.h"
#include "store/vat_classes.h"

namespace orvanta {

bool TAccountingDB::CreateInvoice(const std::string& customer_name,
                                  const std::string& customer_kra_pin,
                                  const std::string& customer_contact,
                                  const std::string& invoice_date, const std::string& due_date,
                                  const std::string& item_summary, const std::string& tax_mode,
                                  const std::string& tender_mode, const std::string& payment_ref,
                                  double amount, TInvoiceRecord& record, std::string& error,
                                  const std::vector<TDocumentLineInit>& lines) {
  record = TInvoiceRecord{};
  error.clear();
  const bool lined = !lines.empty();
  if (!lined && !CheckAmountCap({amount}, error)) return false;
  // The whole operation, its reads included, holds the book's write lock:
  // a second program on the same book waits its turn instead of failing.
  WriteScope scope = BeginWrite();
  const std::string customer = Trim(customer_name);
  std::string summary = Trim(item_summary);
  if (customer.empty()) {
    error = "Customer or Client name is required.";
    return false;
  }

  TAccountingSettings settings;
  LoadPostingSettings(settings);
  std::string mode = TrimUpper(tax_mode);
  if (mode.empty()) mode = TrimUpper(settings.default_vat_mode);
  const double rate = docs::StandardVatRate(settings);
  docs::VatSplit split;
  docs::LinedSplit by_class;
  std::vector<TDocumentLineRecord> priced;
  if (lined) {
    const std::string default_class =
        mode == kVatClassExempt || mode == kVatClassZero ? mode : kVatClass16;
    if (!docs::PriceLines(lines, default_class, rate, priced, error)) return false;
    const bool inclusive = mode == "VAT_16_INCL";
    by_class = docs::SplitByClass(priced, inclusive, rate);
    if (!CheckAmountCap({by_class.total.Kes()}, error)) return false;
    if (summary.empty()) summary = docs::SummaryOfLines(priced);
    split.net = by_class.net;
    split.vat = by_class.vat;
    split.total = by_class.total;
    // The stored mode says how the prices were given; an invoice whose lines
    // are all of one VAT-free class is stored as that class, as before.
    split.mode = inclusive ? "VAT_16_INCL" : "VAT_16_EXCL";
    if (by_class.classes.size() == 1 && (by_class.classes[0].vat_class == kVatClassExempt ||
                                         by_class.classes[0].vat_class == kVatClassZero))
      split.mode = by_class.classes[0].vat_class;
  } else if (summary.empty()) {
    error = "Invoice line description / items summary is required.";
    return false;
  }
  if (lined ? !split.total.IsPositive() : !IsPresentAmount(amount)) {
    error = "Invoice amount must be greater than KES 0.00.";
    return false;
  }

  // The due date counts from the invoice's own date, which may be back-dated.
  std::string date, due;
  if (!docs::ResolveDate(*this, invoice_date, "Invoice date", date, error) ||
      !docs::ResolveLaterDate(due_date, "Due date", date, "invoice date",
                              std::max(settings.payment_terms_days, 1), due, error))
    return false;
  if (!lined) split = docs::InvoiceVatSplit(mode, amount, rate);

  const docs::PaymentRoute& tender = docs::InvoiceTender(TrimUpper(tender_mode));
  std::string ref = TrimUpper(payment_ref);
  // Checked for every tender, credit invoices included, before the reference
  // rule clears it.
  if (!docs::CheckReferenceIsNew(*this, ref, error)) return false;

  const std::string invoice_no = NextDocumentNumber("INV", "invoices", "invoice_no");
  if (!docs::ApplyReferenceRule(tender, invoice_no, ref, error)) return false;

  TInvoiceRecord row;
  row.invoice_no = invoice_no;
  row.customer_name = customer;
  row.customer_kra_pin = NormalizeRefCode(customer_kra_pin);
  row.customer_contact = Trim(customer_contact);
  row.invoice_date = date;
  row.due_date = due;
  row.item_summary = summary;
  row.tax_mode = split.mode;
  row.tender_mode = tender.mode;
  row.payment_ref = ref;
  row.subtotal_kes = split.net.Kes();
  row.vat_kes = split.vat.Kes();
  row.total_kes = split.total.Kes();
  docs::SetOpeningBalance(tender, row);

  std::vector<TJournalLineInit> postings;
  postings.push_back({tender.account, split.total.Kes(), 0, invoice_no + docs::kDash + customer});
  if (lined) {
    docs::AppendClassPostings(invoice_no, by_class, false, customer, postings);
  } else if (split.vat.IsPositive()) {
    postings.push_back({kAccountRevenue, 0, split.net.Kes(), invoice_no + " Net Revenue"});
    postings.push_back({kAccountVatControl, 0, split.vat.Kes(), invoice_no + " KRA Output VAT"});
  } else {
    postings.push_back(
        {kAccountRevenue, 0, split.net.Kes(), invoice_no + " Revenue (" + split.mode + ")"});
  }
  const std::string narration =
      "Tax Invoice " + invoice_no + docs::kDash + customer + " (" + summary + ")";

  if (!PostJournalEntry(row.invoice_date, invoice_no, narration, postings, row.journal_no, error))
    return false;
  docs::InsertInvoiceRow(*this, row);
  const int64_t invoice_id = StoreInternal::LastInsertRowId(*this);
  if (lined) docs::InsertLines(*this, docs::kLinesOfInvoice, invoice_id, priced);
  // Read back by its row id inside the write transaction: the rows as stored,
  // without a second transaction (and its locks) after the commit.
  bool found = false;
  {
    Query q = Prepare("SELECT * FROM invoices WHERE id = :id;");
    q.Bind(":id", invoice_id).Open();
    found = !q.Eof();
    if (found) docs::ReadInvoiceRow(q, record);
  }
  if (found && lined) record.lines = docs::LoadLines(*this, docs::kLinesOfInvoice, invoice_id);
  scope.Commit();
  return found;
}

bool TAccountingDB::LoadInvoiceByNo(const std::string& no, TInvoiceRecord& record) {
  record = TInvoiceRecord{};
  const std::string trimmed = Trim(no);
  if (trimmed.empty()) return false;
  Query q = Prepare("SELECT * FROM invoices WHERE UPPER(invoice_no) = UPPER(:no) LIMIT 1;");
  q.Bind(":no", trimmed).Open();
  if (q.Eof()) return false;
  docs::ReadInvoiceRow(q, record);
  record.lines = docs::LoadLines(*this, docs::kLinesOfInvoice, record.id);
  return true;
}

}  // namespace orvanta
