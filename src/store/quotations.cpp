// Quotations: a price offered without touching the ledger, converted once
// into a tax invoice that carries the quotation's amounts unchanged.
#include <algorithm>

#include "base/text_util.h"
#include "store/account_codes.h"
#include "store/accounting_db.h"
#include "store/document_support.h"
#include "store/money_rules.h"
#include "store/vat_classes.h"

namespace orvanta {

// A quotation is priced one of two ways. With lines, its figures come from the priced lines at the
// standard VAT rate, and subtotal and vat_rate are ignored. Without lines, subtotal is the net
// amount and vat_rate chooses the rate. Nothing is posted to the ledger, and the row starts with
// status 'Open Quote'.
bool TAccountingDB::CreateQuotation(const std::string& quote_date, const std::string& valid_until,
                                    const std::string& customer_name,
                                    const std::string& customer_pin, const std::string& description,
                                    double subtotal, double vat_rate, TQuotationRecord& record,
                                    std::string& error,
                                    const std::vector<TDocumentLineInit>& lines) {
  record = TQuotationRecord{};
  error.clear();
  const bool lined = !lines.empty();
  // An unlined quotation is capped on its subtotal before the lock is taken. A lined one is capped
  // later, on its computed total.
  if (!lined && !CheckAmountCap({subtotal}, error)) return false;
  // The whole operation, its reads included, holds the book's write lock:
  // a second program on the same book waits its turn instead of failing.
  WriteScope scope = BeginWrite();
  const std::string customer = Trim(customer_name);
  std::string scope_text = Trim(description);
  if (customer.empty()) {
    error = "Customer or Client name is required for a quotation.";
    return false;
  }
  TAccountingSettings settings;
  LoadSettings(settings);
  std::vector<TDocumentLineRecord> priced;
  docs::VatSplit split;
  double rate = 0;
  if (lined) {
    // The rate is kept as a percentage rounded to money precision, so a fraction of 0.16 becomes
    // 16.00. It is divided by 100 again wherever lines are priced or split.
    rate = RoundMoney(docs::StandardVatRate(settings) * 100);
    if (!docs::PriceLines(lines, kVatClass16, rate / 100, priced, error)) return false;
    const docs::LinedSplit by_class = docs::SplitByClass(priced, false, rate / 100);
    if (!CheckAmountCap({by_class.total.Kes()}, error)) return false;
    split.net = by_class.net;
    split.vat = by_class.vat;
    split.total = by_class.total;
    // When lines are given without a description, a summary of the lines becomes the stored scope
    // text.
    if (scope_text.empty()) scope_text = docs::SummaryOfLines(priced);
  } else if (scope_text.empty()) {
    error = "Quotation scope or line items description is required.";
    return false;
  }
  // A lined quotation needs a positive computed total; an unlined one needs
  // IsPresentAmount(subtotal) to hold.
  if (lined ? !split.total.IsPositive() : !IsPresentAmount(subtotal)) {
    error = "Quotation subtotal must be greater than KES 0.00.";
    return false;
  }

  std::string date, valid;
  // The quote date is resolved first, because the valid-until date is checked against it. The day
  // count passed is the larger of the payment terms and 7: terms of 3 give 7, and terms of 30 give
  // 30.
  if (!docs::ResolveDate(*this, quote_date, "Quotation date", date, error) ||
      !docs::ResolveLaterDate(valid_until, "Valid-until date", date, "quotation date",
                              std::max(settings.payment_terms_days, 7), valid, error))
    return false;
  if (!lined) {
    // A negative rate asks for the settings' rate as stored; 0 is a quotation without VAT.
    rate = vat_rate < 0 ? settings.vat_rate_pct : RoundMoney(vat_rate);
    split = docs::SplitFromNet(subtotal, rate / 100);
  }

  const std::string quote_no = NextDocumentNumber("QTN", "quotations", "quote_no");
  Prepare(
      "INSERT INTO quotations ( quote_no, quote_date, valid_until, customer_name, customer_pin, "
      "description,  subtotal_kes, vat_rate, vat_kes, total_kes, status) VALUES ( :qno, :qdt, "
      ":vdt, :cnm, :cpn, :dsc, :sub, :vrt, :vat, :tot, 'Open Quote');")
      .Bind(":qno", quote_no)
      .Bind(":qdt", date)
      .Bind(":vdt", valid)
      .Bind(":cnm", customer)
      .Bind(":cpn", NormalizeRefCode(customer_pin))
      .Bind(":dsc", scope_text)
      .Bind(":sub", split.net)
      .Bind(":vrt", rate)
      .Bind(":vat", split.vat)
      .Bind(":tot", split.total)
      .Exec();
  // LastInsertRowId is still the quotation row just inserted, so the lines must be stored before
  // any other insert.
  if (lined)
    docs::InsertLines(*this, docs::kLinesOfQuotation, StoreInternal::LastInsertRowId(*this),
                      priced);
  scope.Commit();
  // The result is reloaded by number, with id 0, so the caller gets the stored row together with
  // its lines.
  return LoadQuotation(0, quote_no, record);
}

// An id of 1 or more takes precedence, and quote_no is consulted only when id is below 1. Both
// paths load the lines by the row's own id.
bool TAccountingDB::LoadQuotation(int id, const std::string& quote_no, TQuotationRecord& record) {
  record = TQuotationRecord{};
  if (id >= 1) {
    Query q = Prepare("SELECT * FROM quotations WHERE id = :id LIMIT 1;");
    q.Bind(":id", id).Open();
    if (q.Eof()) return false;
    docs::ReadQuotationRow(q, record);
    record.lines = docs::LoadLines(*this, docs::kLinesOfQuotation, record.id);
    return true;
  }
  const std::string trimmed = Trim(quote_no);
  if (trimmed.empty()) return false;
  Query q = Prepare("SELECT * FROM quotations WHERE UPPER(quote_no) = UPPER(:qno) LIMIT 1;");
  q.Bind(":qno", trimmed).Open();
  if (q.Eof()) return false;
  docs::ReadQuotationRow(q, record);
  record.lines = docs::LoadLines(*this, docs::kLinesOfQuotation, record.id);
  return true;
}

// The conversion loads the quotation and refuses one already invoiced. It then posts the journal,
// inserts the invoice and its carried lines, and marks the quotation 'Invoiced', all under one
// write scope that commits at the end.
bool TAccountingDB::ConvertQuotationToInvoice(int quote_id, const std::string& quote_no,
                                              const std::string& tender_mode,
                                              const std::string& payment_ref,
                                              TInvoiceRecord& record, std::string& error,
                                              const std::string& invoice_date) {
  record = TInvoiceRecord{};
  error.clear();
  // The whole operation, its reads included, holds the book's write lock:
  // a second program on the same book waits its turn instead of failing.
  WriteScope scope = BeginWrite();
  TQuotationRecord quote;
  if (!LoadQuotation(quote_id, quote_no, quote)) {
    error = "Quotation record was not found.";
    return false;
  }
  // The status is trimmed and compared ignoring case, so a second conversion of the same quotation
  // is refused here.
  if (EqualsIgnoreCase(Trim(quote.status), "Invoiced")) {
    error = "Quotation " + quote.quote_no + " has already been converted into a Tax Invoice.";
    return false;
  }

  TAccountingSettings settings;
  LoadSettings(settings);
  // The due date counts from the invoice's own date, which may be back-dated
  // to the day the customer accepted.
  std::string date, due;
  // An empty due date is passed, so the due date is derived from the invoice date using the
  // payment terms, with a minimum of 1 day.
  if (!docs::ResolveDate(*this, invoice_date, "Invoice date", date, error) ||
      !docs::ResolveLaterDate("", "Due date", date, "invoice date",
                              std::max(settings.payment_terms_days, 1), due, error))
    return false;
  const docs::PaymentRoute& tender = docs::ConversionTender(TrimUpper(tender_mode));
  std::string ref = TrimUpper(payment_ref);
  // A payment reference already in use refuses the conversion before any number is drawn.
  if (!docs::CheckReferenceIsNew(*this, ref, error)) return false;

  TInvoiceRecord row;
  row.invoice_no = NextDocumentNumber("INV", "invoices", "invoice_no");
  docs::ApplyReferenceRule(tender, row.invoice_no, ref, error);  // never refuses: it invents
  row.customer_name = quote.customer_name;
  row.customer_kra_pin = quote.customer_pin;
  row.invoice_date = date;
  row.due_date = due;
  row.item_summary = quote.description + " (Ref " + quote.quote_no + ")";
  // An unlined quotation with zero VAT becomes an EXEMPT invoice; otherwise it becomes
  // VAT_16_EXCL.
  const bool exempt = !IsNonZeroVat(quote.vat_kes);
  row.tax_mode = exempt ? "EXEMPT" : "VAT_16_EXCL";
  // A lined quotation's lines, worked out again at the rate it was priced at,
  // give back its own figures.
  const bool lined = !quote.lines.empty();
  // The split by class is computed even for unlined quotations, but it is used only when lines
  // exist.
  const docs::LinedSplit by_class = docs::SplitByClass(quote.lines, false, quote.vat_rate / 100);
  if (lined) {
    row.tax_mode = "VAT_16_EXCL";
    // Lines that all fall into a single exempt or zero class give the invoice that class as its
    // tax mode. Mixed classes keep VAT_16_EXCL.
    if (by_class.classes.size() == 1 && (by_class.classes[0].vat_class == kVatClassExempt ||
                                         by_class.classes[0].vat_class == kVatClassZero))
      row.tax_mode = by_class.classes[0].vat_class;
  }
  row.tender_mode = tender.mode;
  row.payment_ref = ref;
  // The quotation's amounts, unchanged.
  row.subtotal_kes = quote.subtotal_kes;
  row.vat_kes = quote.vat_kes;
  row.total_kes = quote.total_kes;
  docs::SetOpeningBalance(tender, row);

  const std::string& no = row.invoice_no;
  std::vector<TJournalLineInit> lines;
  // The tender account is debited the whole quotation total, and the credits below must add up to
  // the same figure. For example, net 1000.00 plus VAT 160.00 gives a debit of 1160.00 against
  // credits of 1000.00 to revenue and 160.00 to VAT control.
  lines.push_back({tender.account, quote.total_kes, 0,
                   no + " (from " + quote.quote_no + ")" + docs::kDash + quote.customer_name});
  if (lined) {
    docs::AppendClassPostings(no, by_class, false, quote.customer_name, lines);
  } else if (exempt) {
    // This single credit of the subtotal balances the debit only when the quotation's total equals
    // its subtotal. Otherwise PostJournalEntry refuses the entry.
    lines.push_back({kAccountRevenue, 0, quote.subtotal_kes, no + " Revenue (Exempt)"});
  } else {
    lines.push_back({kAccountRevenue, 0, quote.subtotal_kes, no + " Net Revenue"});
    lines.push_back({kAccountVatControl, 0, quote.vat_kes, no + " KRA Output VAT"});
  }
  const std::string narration = "Converted Quote " + quote.quote_no + " -> Tax Invoice " + no +
                                " (" + quote.customer_name + ")";

  // The journal is posted first and its number stored in row.journal_no before the invoice row
  // exists. A refusal returns before the commit.
  if (!PostJournalEntry(row.invoice_date, no, narration, lines, row.journal_no, error))
    return false;
  docs::InsertInvoiceRow(*this, row);
  if (lined) {
    // The carried lines get id 0 so they are stored as new rows. LastInsertRowId here relies on
    // InsertInvoiceRow's insert being the most recent one.
    std::vector<TDocumentLineRecord> carried = quote.lines;
    for (TDocumentLineRecord& line : carried) line.id = 0;
    docs::InsertLines(*this, docs::kLinesOfInvoice, StoreInternal::LastInsertRowId(*this), carried);
  }
  // The status is marked last, inside the same scope, and it is this status that blocks a repeat
  // conversion at the check above.
  Prepare("UPDATE quotations SET status = 'Invoiced' WHERE id = :qid;")
      .Bind(":qid", quote.id)
      .Exec();
  scope.Commit();
  // The invoice is reloaded by its number to return the stored row.
  return LoadInvoiceByNo(no, record);
}

}  // namespace orvanta
