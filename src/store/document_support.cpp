/*
 * Gives the document store its payment routes, which tell per tender and document kind which
 * account a payment settles and how its reference is treated, along with VAT splits from net or
 * gross, date checks, and readers and writers of document rows. A caller picks a route with
 * InvoiceTender, ConversionTender, ReceiptPaymentMode or VoucherPaymentMode, lets
 * ApplyReferenceRule fill in or refuse the reference, checks it with CheckReferenceIsNew, and for
 * a new invoice sets paid and balance with SetOpeningBalance. The row readers map columns by name
 * onto records, and the insert helpers take created_at from db.NowStamp().
 */
#include "store/document_support.h"

#include "base/clock.h"
#include "base/text_util.h"
#include "store/account_codes.h"
#include "store/money_rules.h"

namespace orvanta::docs {

namespace {

using DB = TAccountingDB;
using Ref = PaymentRoute::Ref;

// Invoices settled at once need the payment's own reference, except cash.
constexpr PaymentRoute kInvoiceCredit{"CREDIT_INVOICE", kAccountReceivable, Ref::kCleared, "", ""};
// Each route gives a mode, the account it settles, a reference rule, the suffix for an invented
// reference and the message for a missing one; the credit route clears any reference and settles
// to receivables.
constexpr PaymentRoute kInvoiceBank{
    "BANK", kAccountBank, Ref::kRequired, "",
    "Bank EFT / Cheque reference code is required for immediate Bank invoice settlement."};
constexpr PaymentRoute kInvoiceCash{"CASH", kAccountCashMpesa, Ref::kInvented, "-CASH", ""};
constexpr PaymentRoute kInvoiceMpesa{
    "MPESA", kAccountCashMpesa, Ref::kRequired, "",
    "M-Pesa receipt reference is required for immediate M-Pesa invoice settlement."};

// A converted quotation never refuses a missing reference: it invents one
// (credit and cash settle as a fresh invoice does).
constexpr PaymentRoute kConversionBank{"BANK", kAccountBank, Ref::kInvented, "-EFT", ""};
constexpr PaymentRoute kConversionMpesa{"MPESA", kAccountCashMpesa, Ref::kInvented, "-MPESA", ""};

// Receipts require a reference for bank and M-Pesa and invent one for cash.
constexpr PaymentRoute kReceiptBank{"BANK", kAccountBank, Ref::kRequired, "",
                                    "Bank EFT / Cheque reference code is required."};
constexpr PaymentRoute kReceiptCash{"CASH", kAccountCashMpesa, Ref::kInvented, "-CASH", ""};
constexpr PaymentRoute kReceiptMpesa{"MPESA", kAccountCashMpesa, Ref::kRequired, "",
                                     "M-Pesa receipt code is required."};

constexpr PaymentRoute kVoucherBank{
    "BANK", kAccountBank, Ref::kRequired, "",
    "Bank EFT / Cheque reference code is required for Bank payment vouchers."};
// A payable voucher invents a reference ending in -AP when none is given.
constexpr PaymentRoute kVoucherPayable{"CREDIT_PAYABLE", kAccountPayable, Ref::kInvented, "-AP",
                                       ""};
constexpr PaymentRoute kVoucherMpesa{
    "MPESA", kAccountCashMpesa, Ref::kRequired, "",
    "M-Pesa transaction reference is required for M-Pesa payment vouchers."};
constexpr PaymentRoute kVoucherCash{"CASH", kAccountCashMpesa, Ref::kInvented, "-CASH", ""};

// A mode counts as bank when ContainsText finds BANK, EFT or CHEQUE in it.
bool NamesBank(const std::string& mode) {
  return ContainsText(mode, "BANK") || ContainsText(mode, "EFT") || ContainsText(mode, "CHEQUE");
}

}  // namespace

std::string DuplicateRefMessage(const std::string& ref, const std::string& found_in) {
  return "DUPLICATE REF GUARD: Payment reference \"" + ref + "\" was already recorded on " +
         found_in + ".";
}

// An empty reference passes without a lookup; ignore_mpesa_id goes to FindDuplicatePaymentRef
// unchanged, and on a duplicate error names where the reference was found.
bool CheckReferenceIsNew(TAccountingDB& db, const std::string& ref, std::string& error,
                         int64_t ignore_mpesa_id) {
  std::string found_in;
  if (ref.empty() || !db.FindDuplicatePaymentRef(ref, found_in, ignore_mpesa_id)) return true;
  error = DuplicateRefMessage(ref, found_in);
  return false;
}

double StandardVatRate(const TAccountingSettings& settings) {
  // The configured percentage over 100, e.g. 16 gives 0.16; a zero or negative setting falls back
  // to 0.16, so settings cannot bring the standard rate to 0.
  return settings.vat_rate_pct > 0 ? settings.vat_rate_pct / 100.0 : 0.16;
}

// Example with r = 0.16: net 1,000 gives VAT 160 and total 1,160.
VatSplit SplitFromNet(double net, double r) {
  VatSplit s;
  s.net = Money::FromKes(net);
  s.vat = s.net.Times(r);
  s.total = s.net + s.vat;
  return s;
}

// Example: gross 1,160 at r = 0.16 gives net 1,000 and VAT 160; VAT is the difference, so net plus
// VAT always equals the gross.
VatSplit SplitFromGross(double gross, double r) {
  VatSplit s;
  s.total = Money::FromKes(gross);
  s.net = s.total.DividedBy(1 + r);
  s.vat = s.total - s.net;
  return s;
}

// Any mode other than inclusive, exempt or zero-rated, empty included, is treated as exclusive and
// recorded as VAT_16_EXCL; exempt and zero-rated keep their mode and carry no VAT.
VatSplit InvoiceVatSplit(const std::string& mode, double amount, double r) {
  VatSplit s;
  if (mode == "VAT_16_INCL") {
    s = SplitFromGross(amount, r);
  } else if (mode == "EXEMPT" || mode == "ZERO_RATED") {
    s.net = s.total = Money::FromKes(amount);
  } else {
    s = SplitFromNet(amount, r);
    s.mode = "VAT_16_EXCL";
    return s;
  }
  s.mode = mode;
  return s;
}

// Vouchers also accept VAT_16 as exclusive; every other mode carries no VAT and is recorded as
// NONE.
VatSplit VoucherVatSplit(const std::string& mode, double amount, double r) {
  VatSplit s;
  if (mode == "VAT_16_EXCL" || mode == "VAT_16") {
    s = SplitFromNet(amount, r);
    s.mode = "VAT_16_EXCL";
  } else if (mode == "VAT_16_INCL") {
    s = SplitFromGross(amount, r);
    s.mode = "VAT_16_INCL";
  } else {
    s.net = s.total = Money::FromKes(amount);
    s.mode = "NONE";
  }
  return s;
}

const PaymentRoute& InvoiceTender(const std::string& given) {
  // Blank means a sale on credit; BANK_EFT is read as BANK.
  if (given.empty() || given == "CREDIT_INVOICE") return kInvoiceCredit;
  if (given == "BANK" || given == "BANK_EFT") return kInvoiceBank;
  if (given == "CASH") return kInvoiceCash;
  return kInvoiceMpesa;  // "MPESA" and anything else, cards included
}

// Same choice as InvoiceTender, except that bank and M-Pesa invent a reference instead of
// requiring one.
const PaymentRoute& ConversionTender(const std::string& given) {
  if (given.empty() || given == "CREDIT_INVOICE") return kInvoiceCredit;
  if (given == "BANK" || given == "BANK_EFT") return kConversionBank;
  if (given == "CASH") return kInvoiceCash;
  return kConversionMpesa;
}

// The bank test runs first, so any mode naming a bank wins; only the exact word CASH is cash, and
// everything else is treated as M-Pesa.
const PaymentRoute& ReceiptPaymentMode(const std::string& given) {
  if (NamesBank(given)) return kReceiptBank;
  if (given == "CASH") return kReceiptCash;
  return kReceiptMpesa;
}

const PaymentRoute& VoucherPaymentMode(const std::string& given) {
  // Tested in this order: "BANK CREDIT" is a bank payment, and only the whole
  // word "AP" means payable ("APPLE" is not).
  if (NamesBank(given)) return kVoucherBank;
  if (ContainsText(given, "CREDIT") || ContainsText(given, "PAYABLE") || given == "AP")
    return kVoucherPayable;
  // Whatever is left that is not exactly CASH or PETTY_CASH counts as M-Pesa and needs a
  // reference.
  if (given != "CASH" && given != "PETTY_CASH") return kVoucherMpesa;
  return kVoucherCash;
}

// Cleared empties any reference; Invented keeps a given one or builds doc_no plus the suffix, so a
// document numbered X paid in cash gets X-CASH; Required fails with the route's message only when
// the reference is empty.
bool ApplyReferenceRule(const PaymentRoute& route, const std::string& doc_no, std::string& ref,
                        std::string& error) {
  switch (route.ref_rule) {
    case Ref::kCleared:
      ref.clear();
      return true;
    case Ref::kInvented:
      if (ref.empty()) ref = doc_no + route.invented_suffix;
      return true;
    case Ref::kRequired:
      if (!ref.empty()) return true;
      error = route.missing_ref_message;
      return false;
  }
  // Reached only for a rule value outside the three cases.
  return true;
}

// Of the routes here only the credit route clears its reference, so only a credit sale starts
// UNPAID with the whole total open; every other tender marks the invoice fully paid at once.
void SetOpeningBalance(const PaymentRoute& tender, TInvoiceRecord& row) {
  const bool on_credit = tender.ref_rule == Ref::kCleared;
  row.paid_kes = on_credit ? 0 : row.total_kes;
  row.balance_kes = on_credit ? row.total_kes : 0;
  row.status = on_credit ? "UNPAID" : "PAID";
}

// A blank date means the database's today; a given date must parse as yyyy-mm-dd and is kept as
// trimmed.
bool ResolveDate(TAccountingDB& db, const std::string& given, const char* what, std::string& date,
                 std::string& error) {
  date = Trim(given);
  if (date.empty()) {
    date = db.Today();
    return true;
  }
  if (ParseIsoDate(date)) return true;
  error = std::string(what) + " \"" + date +
          "\" is not a real calendar date. Write it as yyyy-mm-dd, for example 2026-03-31.";
  return false;
}

// A blank date becomes earliest plus default_days, or earliest itself when that does not parse. A
// given date must parse and may equal earliest but not precede it; the order check is skipped when
// earliest does not parse.
bool ResolveLaterDate(const std::string& given, const char* what, const std::string& earliest,
                      const char* earliest_what, int default_days, std::string& date,
                      std::string& error) {
  const std::optional<LocalDateTime> from = ParseIsoDate(earliest);
  date = Trim(given);
  if (date.empty()) {
    date = from ? IsoDatePlusDays(*from, default_days) : earliest;
    return true;
  }
  const std::optional<LocalDateTime> day = ParseIsoDate(date);
  if (!day) {
    error = std::string(what) + " \"" + date +
            "\" is not a real calendar date. Write it as yyyy-mm-dd, for example 2026-03-31.";
    return false;
  }
  if (from && DaysBetween(*from, *day) < 0) {
    error = std::string(what) + " (" + date + ") cannot be before the " + earliest_what + " (" +
            earliest + ").";
    return false;
  }
  return true;
}

// Takes the leading yyyy-mm-dd of a timestamp; anything that does not parse falls back to today.
std::string StatementLineDate(TAccountingDB& db, const std::string& tx_time) {
  const std::string day = tx_time.substr(0, 10);
  return ParseIsoDate(day) ? day : db.Today();
}

// Columns are read by name, with ids narrowed to int.
void ReadInvoiceRow(const Query& q, TInvoiceRecord& r) {
  r.id = static_cast<int>(q.Int("id"));
  r.invoice_no = q.Text("invoice_no");
  r.journal_no = q.Text("journal_no");
  r.customer_name = q.Text("customer_name");
  r.customer_kra_pin = q.Text("customer_kra_pin");
  r.customer_contact = q.Text("customer_contact");
  r.invoice_date = q.Text("invoice_date");
  r.due_date = q.Text("due_date");
  r.item_summary = q.Text("item_summary");
  r.tax_mode = q.Text("tax_mode");
  r.tender_mode = q.Text("tender_mode");
  r.payment_ref = q.Text("payment_ref");
  r.subtotal_kes = q.Real("subtotal_kes");
  r.vat_kes = q.Real("vat_kes");
  r.total_kes = q.Real("total_kes");
  r.paid_kes = q.Real("paid_kes");
  r.balance_kes = q.Real("balance_kes");
  r.status = q.Text("status");
  r.created_at = q.Text("created_at");
}

// The row must also carry invoice_no, customer_name and customer_kra_pin, columns that
// InsertReceiptRow does not write to customer_receipts.
void ReadReceiptRow(const Query& q, TCustomerReceiptRecord& r) {
  r.id = static_cast<int>(q.Int("id"));
  r.receipt_no = q.Text("receipt_no");
  r.journal_no = q.Text("journal_no");
  r.invoice_id = static_cast<int>(q.Int("invoice_id"));
  r.invoice_no = q.Text("invoice_no");
  r.customer_name = q.Text("customer_name");
  r.customer_kra_pin = q.Text("customer_kra_pin");
  r.payment_mode = q.Text("payment_mode");
  r.ref_code = q.Text("ref_code");
  r.amount_kes = q.Real("amount_kes");
  r.balance_before_kes = q.Real("balance_before_kes");
  r.balance_after_kes = q.Real("balance_after_kes");
  r.notes = q.Text("notes");
  r.created_at = q.Text("created_at");
  r.wht_kes = q.Real("wht_kes");
  r.receipt_date = q.Text("receipt_date");
}

void ReadVoucherRow(const Query& q, TExpenseVoucherRecord& r) {
  r.id = static_cast<int>(q.Int("id"));
  r.voucher_no = q.Text("voucher_no");
  r.journal_no = q.Text("journal_no");
  r.payee_name = q.Text("payee_name");
  r.payee_kra_pin = q.Text("payee_kra_pin");
  r.expense_category = q.Text("expense_category");
  r.expense_account_code = q.Text("expense_account_code");
  r.item_summary = q.Text("item_summary");
  r.vat_mode = q.Text("vat_mode");
  r.payment_mode = q.Text("payment_mode");
  r.ref_code = q.Text("ref_code");
  r.net_expense_kes = q.Real("net_expense_kes");
  r.input_vat_kes = q.Real("input_vat_kes");
  r.total_kes = q.Real("total_kes");
  r.created_at = q.Text("created_at");
  r.voucher_date = q.Text("voucher_date");
}

void ReadQuotationRow(const Query& q, TQuotationRecord& r) {
  r.id = static_cast<int>(q.Int("id"));
  r.quote_no = q.Text("quote_no");
  r.quote_date = q.Text("quote_date");
  r.valid_until = q.Text("valid_until");
  r.customer_name = q.Text("customer_name");
  r.customer_pin = q.Text("customer_pin");
  r.description = q.Text("description");
  r.subtotal_kes = q.Real("subtotal_kes");
  r.vat_rate = q.Real("vat_rate");
  r.vat_kes = q.Real("vat_kes");
  r.total_kes = q.Real("total_kes");
  r.status = q.Text("status");
}

void ReadCreditNoteRow(const Query& q, TCreditNoteRecord& r) {
  r.id = static_cast<int>(q.Int("id"));
  r.cn_no = q.Text("cn_no");
  r.cn_date = q.Text("cn_date");
  r.invoice_id = static_cast<int>(q.Int("invoice_id"));
  r.invoice_no = q.Text("invoice_no");
  r.customer_name = q.Text("customer_name");
  r.reason = q.Text("reason");
  r.amount_kes = q.Real("amount_kes");
  r.vat_kes = q.Real("vat_kes");
  r.total_kes = q.Real("total_kes");
}

void ReadJournalRow(const Query& q, TJournalEntryRecord& r) {
  r.id = static_cast<int>(q.Int("id"));
  r.entry_no = q.Text("entry_no");
  r.entry_date = q.Text("entry_date");
  r.source_doc = q.Text("source_doc");
  r.narration = q.Text("narration");
  r.debit_summary = q.Text("debit_summary");
  r.credit_summary = q.Text("credit_summary");
  r.total_debit_kes = q.Real("total_debit_kes");
  r.total_credit_kes = q.Real("total_credit_kes");
  r.created_at = q.Text("created_at");
}

// r is reset first, so it is empty when no invoice has that id.
bool FindInvoiceById(TAccountingDB& db, int64_t id, TInvoiceRecord& r) {
  r = TInvoiceRecord{};
  Query q = StoreInternal::Prepare(db, "SELECT * FROM invoices WHERE id = :id LIMIT 1;");
  q.Bind(":id", id).Open();
  if (q.Eof()) return false;
  ReadInvoiceRow(q, r);
  return true;
}

// created_at is taken from db.NowStamp() rather than from r, and r.id is not written.
void InsertInvoiceRow(TAccountingDB& db, const TInvoiceRecord& r) {
  StoreInternal::Prepare(
      db,
      "INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
      "customer_contact,   invoice_date, due_date, item_summary, tax_mode, tender_mode, "
      "payment_ref, subtotal_kes, vat_kes,   total_kes, paid_kes, balance_kes, status, "
      "created_at) VALUES (:ino, :jno, :cn, :kp, :cc, :idt, :ddt, :isum, :tm, :pm, :rf, :sub, "
      ":vat, :tot, :pd, :bal, :st, :ca);")
      .Bind(":ino", r.invoice_no)
      .Bind(":jno", r.journal_no)
      .Bind(":cn", r.customer_name)
      .Bind(":kp", r.customer_kra_pin)
      .Bind(":cc", r.customer_contact)
      .Bind(":idt", r.invoice_date)
      .Bind(":ddt", r.due_date)
      .Bind(":isum", r.item_summary)
      .Bind(":tm", r.tax_mode)
      .Bind(":pm", r.tender_mode)
      .Bind(":rf", r.payment_ref)
      .Bind(":sub", r.subtotal_kes)
      .Bind(":vat", r.vat_kes)
      .Bind(":tot", r.total_kes)
      .Bind(":pd", r.paid_kes)
      .Bind(":bal", r.balance_kes)
      .Bind(":st", r.status)
      .Bind(":ca", db.NowStamp())
      .Exec();
}

// Adds the payment to paid and takes it off the balance, clamping the balance at 0 and returning
// it. Example: 1,000 open and 400 paid gives 600 and PARTIAL; 1,000 paid gives 0 and PAID.
Money RelieveInvoiceByPayment(TAccountingDB& db, const TInvoiceRecord& invoice, Money amount) {
  const Money paid = Money::FromKes(invoice.paid_kes) + amount;
  Money balance = Money::FromKes(invoice.balance_kes) - amount;
  const char* status = "PARTIAL";
  if (!balance.IsPositive()) {
    balance = Money();
    status = "PAID";
  }
  StoreInternal::Prepare(
      db, "UPDATE invoices SET paid_kes = :pd, balance_kes = :bal, status = :st WHERE id = :id;")
      .Bind(":pd", paid)
      .Bind(":bal", balance)
      .Bind(":st", status)
      .Bind(":id", invoice.id)
      .Exec();
  return balance;
}

// An empty receipt_date is stored as today; created_at is always the current stamp.
void InsertReceiptRow(TAccountingDB& db, const ReceiptRow& r) {
  StoreInternal::Prepare(
      db,
      "INSERT INTO customer_receipts (receipt_no, journal_no, invoice_id, payment_mode, "
      "ref_code,   amount_kes, balance_before_kes, balance_after_kes, notes, created_at, wht_kes, "
      "receipt_date) VALUES (:rno, :jno, :iid, :pm, :rf, :am, :bb, :ba, :nt, :ca, :wht, :rd);")
      .Bind(":rno", r.receipt_no)
      .Bind(":jno", r.journal_no)
      .Bind(":iid", r.invoice_id)
      .Bind(":pm", r.payment_mode)
      .Bind(":rf", r.ref_code)
      .Bind(":am", r.amount)
      .Bind(":bb", r.balance_before)
      .Bind(":ba", r.balance_after)
      .Bind(":nt", r.notes)
      .Bind(":ca", db.NowStamp())
      .Bind(":wht", r.wht)
      .Bind(":rd", r.receipt_date.empty() ? db.Today() : r.receipt_date)
      .Exec();
}

}  // namespace orvanta::docs
