// Customer receipts: money received against one open invoice, optionally net
// of a withholding-tax certificate. The overpayment shield refuses more than
// the open balance; the duplicate-reference guard refuses a payment the books
// already hold.
#include "base/text_util.h"
#include "store/account_codes.h"
#include "store/accounting_db.h"
#include "store/document_support.h"
#include "store/money_rules.h"

namespace orvanta {

namespace docs {

bool RecordReceipt(TAccountingDB& db, int invoice_id, const std::string& payment_mode,
                   const std::string& ref_code, double amount_given, const std::string& notes_given,
                   const TWithholding& withholding, const std::string& receipt_date,
                   bool check_duplicate_ref, TCustomerReceiptRecord& record, std::string& error) {
  using DB = TAccountingDB;
  record = TCustomerReceiptRecord{};
  error.clear();
  if (!DB::CheckAmountCap({amount_given}, error)) return false;
  // The whole operation, its reads included, holds the book's write lock:
  // a second program on the same book waits its turn instead of failing.
  WriteScope scope = db.BeginWrite();
  const Money amount = Money::FromKes(amount_given);
  if (!amount.IsPositive()) {
    error = "Receipt amount must be greater than KES 0.00.";
    return false;
  }
  double w = DB::RoundMoney(withholding.pct);
  if (w < 0) w = 0;
  if (w > 30) {
    error = "Withholding Tax percentage must be between 0% and 30%.";
    return false;
  }
  // The amount printed on the customer's certificate wins over the percentage.
  const bool from_certificate = withholding.certificate_kes.has_value();
  const Money certificate = Money::FromKes(withholding.certificate_kes.value_or(0));
  if (from_certificate && (certificate.IsNegative() || certificate >= amount)) {
    error = "The withheld amount on the WHT certificate (" + DB::FormatKES(certificate) +
            ") must be at least KES 0.00 and below the amount settled (" + DB::FormatKES(amount) +
            ").";
    return false;
  }

  std::string date;
  if (!ResolveDate(db, receipt_date, "Receipt date", date, error)) return false;

  const PaymentRoute& route = ReceiptPaymentMode(TrimUpper(payment_mode));
  std::string ref = TrimUpper(ref_code);
  if (check_duplicate_ref && !CheckReferenceIsNew(db, ref, error)) return false;

  TInvoiceRecord invoice;
  if (!FindInvoiceById(db, invoice_id, invoice)) {
    error = "Selected invoice record was not found.";
    return false;
  }
  const double balance = invoice.balance_kes;
  if (!IsOpenBalance(balance)) {
    error = "OVERPAYMENT SHIELD: Invoice " + invoice.invoice_no +
            " is already settled in full (KES 0.00 balance due).";
    return false;
  }
  if (amount > Money::FromKes(balance)) {
    error = "OVERPAYMENT SHIELD: Receipt amount (" + DB::FormatKES(amount) +
            ") exceeds the open balance due on " + invoice.invoice_no + " (" +
            DB::FormatKES(balance) + ").";
    return false;
  }

  const std::string receipt_no = db.NextDocumentNumber("RCT", "customer_receipts", "receipt_no");
  if (!ApplyReferenceRule(route, receipt_no, ref, error)) return false;

  // Withholding is on the taxable value: the share of the amount settled that
  // is the invoice's net (all of it on an exempt or zero-rated invoice).
  const double taxable = invoice.total_kes > 0
                             ? amount.Kes() * invoice.subtotal_kes / invoice.total_kes
                             : amount.Kes();
  const Money wht = from_certificate ? certificate : Money::FromKes(w / 100 * taxable);
  const Money net = amount - wht;
  const std::string wht_label = from_certificate ? std::string("WHT") : StrFormat("%.0f%% WHT", w);
  const bool with_wht = wht.IsPositive();
  std::vector<TJournalLineInit> lines;
  std::string notes = Trim(notes_given);
  if (!with_wht) {
    lines.push_back({route.account, amount.Kes(), 0, receipt_no + " Receipt (" + ref + ")"});
  } else {
    lines.push_back({route.account, net.Kes(), 0, receipt_no + " Net Receipt (" + ref + ")"});
    lines.push_back({kAccountWhtReceivable, wht.Kes(), 0,
                     receipt_no + " " + wht_label + " Certificate Receivable"});
    if (!notes.empty()) notes += " | ";
    notes +=
        wht_label + ": " + DB::FormatKES(wht) + " (1150), Net Cash/Bank: " + DB::FormatKES(net);
  }
  lines.push_back(
      {kAccountReceivable, 0, amount.Kes(), receipt_no + " Clears " + invoice.invoice_no});
  const std::string narration = "Customer Receipt " + receipt_no + " against " +
                                invoice.invoice_no + " (" + invoice.customer_name + ")";

  if (with_wht) {
    // The chart may have lost the WHT account in an older book; the insert is
    // idempotent.
    StoreInternal::Prepare(
        db,
        "INSERT OR IGNORE INTO accounts (code, name, category, normal_side, total_debit_kes, "
        "total_credit_kes) VALUES ('1150', 'Withholding Tax Receivable', 'ASSET', 'DR', 0.0, "
        "0.0);")
        .Exec();
  }
  ReceiptRow row;
  row.receipt_no = receipt_no;
  row.receipt_date = date;
  if (!db.PostJournalEntry(date, receipt_no, narration, lines, row.journal_no, error))
    return false;  // the scope undoes the account insert
  row.balance_after = RelieveInvoiceByPayment(db, invoice, amount);
  row.invoice_id = invoice.id;
  row.payment_mode = route.mode;
  row.ref_code = ref;
  row.amount = amount;
  row.balance_before = Money::FromKes(balance);
  row.notes = notes;
  row.wht = with_wht ? wht : Money();
  InsertReceiptRow(db, row);
  const int64_t receipt_id = StoreInternal::LastInsertRowId(db);
  scope.Commit();
  // The row just written, found by its id: the same record as a search by its
  // number, without a scan of every receipt (the statement import makes many).
  Query q =
      StoreInternal::Prepare(db, std::string(docs::kReceiptSelect) + "WHERE r.id = :id LIMIT 1;");
  q.Bind(":id", receipt_id).Open();
  if (q.Eof()) return false;
  ReadReceiptRow(q, record);
  return true;
}

}  // namespace docs

bool TAccountingDB::RecordCustomerReceipt(int invoice_id, const std::string& payment_mode,
                                          const std::string& ref_code, double amount,
                                          const std::string& notes, TCustomerReceiptRecord& record,
                                          std::string& error, double wht_pct,
                                          std::optional<double> wht_certificate_kes,
                                          const std::string& receipt_date) {
  return docs::RecordReceipt(*this, invoice_id, payment_mode, ref_code, amount, notes,
                             {wht_pct, wht_certificate_kes}, receipt_date,
                             /*check_duplicate_ref=*/true, record, error);
}

bool TAccountingDB::LoadReceiptByNo(const std::string& no, TCustomerReceiptRecord& record) {
  record = TCustomerReceiptRecord{};
  const std::string trimmed = Trim(no);
  if (trimmed.empty()) return false;
  Query q = Prepare(std::string(docs::kReceiptSelect) +
                    "WHERE UPPER(r.receipt_no) = UPPER(:no) LIMIT 1;");
  q.Bind(":no", trimmed).Open();
  if (q.Eof()) return false;
  docs::ReadReceiptRow(q, record);
  return true;
}

}  // namespace orvanta
