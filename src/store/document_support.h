// Mechanics shared by the business-document operations of TAccountingDB
// (invoices, receipts, vouchers, M-Pesa reconciliation, quotations, credit
// notes): the VAT arithmetic, the tender and payment-mode tables with their
// reference rules, the loaders that fill records from a result row, and the
// writes that more than one document makes (an invoice row, a receipt row, an
// invoice relieved by a payment).
//
// Internal to the store; callers outside src/store use TAccountingDB only.
// Like the store itself, everything here runs under the caller's one-at-a-time
// use of the connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/accounting_db.h"
#include "store/vat_classes.h"

namespace orvanta {

// How the store's files reach its statements from outside the class (the
// document mechanics below, the statement import). TAccountingDB keeps them
// private so that no other layer runs SQL against the book.
class StoreInternal {
 public:
  static Query Prepare(TAccountingDB& db, const std::string& sql) { return db.Prepare(sql); }
  static Query OpenQuery(TAccountingDB& db, const std::string& sql) { return db.OpenQuery(sql); }
  static int64_t LastInsertRowId(TAccountingDB& db) { return db.connection().LastInsertRowId(); }
};

}  // namespace orvanta

namespace orvanta::docs {

// The dash used in memos and narrations: an em dash with a space either side.
inline constexpr const char* kDash = " \u2014 ";

// "DUPLICATE REF GUARD: ..." for a reference the books already hold.
std::string DuplicateRefMessage(const std::string& ref, const std::string& found_in);

// Runs the duplicate-reference guard for a non-empty reference; false with the
// guard's message when the reference is already recorded.
bool CheckReferenceIsNew(TAccountingDB& db, const std::string& ref, std::string& error,
                         int64_t ignore_mpesa_id = 0);

// ---- dates

// A document's date as given: empty is today; anything else must be a real
// calendar date written yyyy-mm-dd, else false with a message naming `what`
// ("Invoice date", ...).
bool ResolveDate(TAccountingDB& db, const std::string& given, const char* what, std::string& date,
                 std::string& error);
// A date that must not come before `earliest` (`what` and `earliest_what`
// name both in the refusal); empty is `earliest` plus `default_days`.
bool ResolveLaterDate(const std::string& given, const char* what, const std::string& earliest,
                      const char* earliest_what, int default_days, std::string& date,
                      std::string& error);
// The day of a statement line's completion time ("yyyy-mm-dd hh:mm"), or
// today when it carries no readable date.
std::string StatementLineDate(TAccountingDB& db, const std::string& tx_time);

// ---- VAT arithmetic

// The standard rate as a fraction: the settings' percentage, or 16 % when the
// settings hold 0 or less.
double StandardVatRate(const TAccountingSettings& settings);

struct VatSplit {
  std::string mode;  // the keyword stored on the document
  Money net;
  Money vat;
  Money total;
};

// VAT added on top of a net amount / taken out of a gross amount at rate r.
VatSplit SplitFromNet(double net, double r);
VatSplit SplitFromGross(double gross, double r);

// Invoices: VAT_16_EXCL (also "VAT_16" and any unknown text), VAT_16_INCL,
// EXEMPT, ZERO_RATED. `mode` is already trimmed and upper-cased.
VatSplit InvoiceVatSplit(const std::string& mode, double amount, double r);
// Vouchers: VAT_16_EXCL (also "VAT_16"), VAT_16_INCL, and NONE for anything else.
VatSplit VoucherVatSplit(const std::string& mode, double amount, double r);

// ---- tenders and payment modes

// How one settlement mode posts and which reference it carries.
struct PaymentRoute {
  enum class Ref { kCleared, kRequired, kInvented };
  const char* mode;     // stored keyword
  const char* account;  // ledger account paid into (or out of)
  Ref ref_rule;
  const char* invented_suffix;      // kInvented: appended to the document number
  const char* missing_ref_message;  // kRequired: the refusal when none is given
};

// `given` is the trimmed, upper-cased mode as the user gave it.
const PaymentRoute& InvoiceTender(const std::string& given);
const PaymentRoute& ConversionTender(const std::string& given);
const PaymentRoute& ReceiptPaymentMode(const std::string& given);
const PaymentRoute& VoucherPaymentMode(const std::string& given);

// Applies the route's reference rule to `ref` (already trimmed and
// upper-cased): cleared, kept, invented from the document number when empty,
// or refused when required and missing.
bool ApplyReferenceRule(const PaymentRoute& route, const std::string& doc_no, std::string& ref,
                        std::string& error);

// A new invoice's paid amount, balance and status from its total: open in
// full on credit, settled at once for every other tender.
void SetOpeningBalance(const PaymentRoute& tender, TInvoiceRecord& row);

// ---- loaders

void ReadInvoiceRow(const Query& q, TInvoiceRecord& r);
// The receipt columns with the invoice columns ReadReceiptRow needs; add the
// WHERE / ORDER BY clause.
inline constexpr const char* kReceiptSelect =
    "SELECT r.*, i.invoice_no, i.customer_name, i.customer_kra_pin FROM customer_receipts r "
    "JOIN invoices i ON i.id = r.invoice_id ";
void ReadReceiptRow(const Query& q, TCustomerReceiptRecord& r);  // needs the invoice columns
void ReadVoucherRow(const Query& q, TExpenseVoucherRecord& r);
void ReadQuotationRow(const Query& q, TQuotationRecord& r);
void ReadCreditNoteRow(const Query& q, TCreditNoteRecord& r);
void ReadJournalRow(const Query& q, TJournalEntryRecord& r);

// The invoice with this id ("SELECT * FROM invoices WHERE id = :id").
bool FindInvoiceById(TAccountingDB& db, int64_t id, TInvoiceRecord& r);

// ---- writes shared by several documents

// Inserts an invoice row from the record's fields (id and created_at are
// ignored; created_at is now).
void InsertInvoiceRow(TAccountingDB& db, const TInvoiceRecord& r);

// Paid and open amounts of an invoice once `amount` is received against it:
// paid grows, the balance shrinks (floored at 0), the status becomes PAID or
// PARTIAL. Writes them and returns the new balance.
Money RelieveInvoiceByPayment(TAccountingDB& db, const TInvoiceRecord& invoice, Money amount);

struct ReceiptRow {
  std::string receipt_no;
  std::string journal_no;
  int64_t invoice_id = 0;
  std::string payment_mode;
  std::string ref_code;
  Money amount;
  Money balance_before;
  Money balance_after;
  std::string notes;
  Money wht;
  std::string receipt_date;  // yyyy-mm-dd; the journal entry carries the same
};
void InsertReceiptRow(TAccountingDB& db, const ReceiptRow& r);

// The customer-receipt operation itself. `check_duplicate_ref` is false only
// for a caller that has already checked the reference against the whole book
// in the same write (the statement import keeps the book's references in
// memory instead of searching four tables for every line).
struct TWithholding {
  double pct = 0;                         // of the taxable share, 0 to 30
  std::optional<double> certificate_kes;  // as printed on the certificate; wins
};
bool RecordReceipt(TAccountingDB& db, int invoice_id, const std::string& payment_mode,
                   const std::string& ref_code, double amount, const std::string& notes,
                   const TWithholding& withholding, const std::string& receipt_date,
                   bool check_duplicate_ref, TCustomerReceiptRecord& record, std::string& error);

}  // namespace orvanta::docs

namespace orvanta::docs {

// Fields of one CSV line at commas; a field that opens with a double quote
// (after any blanks) runs to its closing quote, may hold commas, and reads ""
// as one quote. Statements and the item list read their files with it.
std::vector<std::string> SplitCsvLine(std::string_view line);

// ---- document lines (document_lines.cpp)

// The document a row of document_lines belongs to (its doc_type keyword).
inline constexpr const char* kLinesOfInvoice = "INVOICE";
inline constexpr const char* kLinesOfQuotation = "QUOTATION";
inline constexpr const char* kLinesOfCreditNote = "CREDIT_NOTE";

// The most lines one document takes.
inline constexpr size_t kMaxDocumentLines = 500;

// Checks the lines as given and works out each amount (quantity x unit price
// less the discount, rounded to the cent). A line without a VAT class takes
// `default_class`; each line records the rate its class is charged at today
// (`standard_rate` for 16 %). False with a message naming the line when one
// is wrong.
bool PriceLines(const std::vector<TDocumentLineInit>& given, const std::string& default_class,
                double standard_rate, std::vector<TDocumentLineRecord>& out, std::string& error);

using ClassSplit = TVatClassSplit;
using LinedSplit = TLinedVatSplit;
inline LinedSplit SplitByClass(const std::vector<TDocumentLineRecord>& lines, bool inclusive,
                               double standard_rate) {
  return SplitLinesByVatClass(lines, inclusive, standard_rate);
}

// The journal lines of a lined document's revenue and VAT: revenue (4010)
// per class, output VAT (2100) per rate with the memo naming the rate. On the
// credit side for a sale, on the debit side for a credit note (`reverse`).
void AppendClassPostings(const std::string& doc_no, const LinedSplit& split, bool reverse,
                         const std::string& customer, std::vector<TJournalLineInit>& lines);

// A summary of the lines for a document that was given none of its own.
std::string SummaryOfLines(const std::vector<TDocumentLineRecord>& lines);

void InsertLines(TAccountingDB& db, const char* doc_type, int64_t doc_id,
                 const std::vector<TDocumentLineRecord>& lines);
std::vector<TDocumentLineRecord> LoadLines(TAccountingDB& db, const char* doc_type, int64_t doc_id);
// The line columns with what has been credited of each; add WHERE / ORDER BY.
inline constexpr const char* kLineSelect =
    "SELECT l.*, (SELECT COALESCE(SUM(c.quantity), 0) FROM document_lines c WHERE "
    "c.credited_line_id = l.id) AS credited_quantity FROM document_lines l ";
TDocumentLineRecord ReadLineRow(const Query& q);  // needs kLineSelect's columns

}  // namespace orvanta::docs
