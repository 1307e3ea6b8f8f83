// The lists that the statements, the exports and the dashboard show: plain
// copies of the book's rows, in the order and number each caller asks for.
// Only reads; like every operation of the store, they run one at a time.
#include <string>

#include "store/accounting_db.h"
#include "store/document_support.h"
#include "store/money_rules.h"

namespace orvanta {

namespace {

// This is the shared select for ledger lines, joining each line to its entry header and its
// account name. Callers append WHERE and ORDER BY, which is why it ends with a space. The inner
// joins drop any line whose account code has no accounts row.
constexpr const char* kLedgerLineSelect =
    "SELECT l.id, l.journal_id, j.entry_no, j.entry_date, j.source_doc, l.account_code, "
    "a.name AS account_name, l.debit_kes, l.credit_kes, l.line_memo FROM journal_lines l "
    "JOIN journal_entries j ON j.id = l.journal_id JOIN accounts a ON a.code = l.account_code ";

// Columns are read by the names and aliases given in kLedgerLineSelect.
void ReadLedgerLineRow(const Query& q, TLedgerLineRecord& r) {
  r.id = q.Int("id");
  r.journal_id = q.Int("journal_id");
  r.entry_no = q.Text("entry_no");
  r.entry_date = q.Text("entry_date");
  r.source_doc = q.Text("source_doc");
  r.account_code = q.Text("account_code");
  r.account_name = q.Text("account_name");
  r.debit_kes = q.Real("debit_kes");
  r.credit_kes = q.Real("credit_kes");
  r.line_memo = q.Text("line_memo");
}

// This reader serves both the plain account list and the dated totals, whose SUM aliases reuse
// these column names.
void ReadAccountRow(const Query& q, TAccountRecord& r) {
  r.code = q.Text("code");
  r.name = q.Text("name");
  r.category = q.Text("category");
  r.normal_side = q.Text("normal_side");
  r.total_debit_kes = q.Real("total_debit_kes");
  r.total_credit_kes = q.Real("total_credit_kes");
}

// The id is narrowed to int.
void ReadMpesaItemRow(const Query& q, TMpesaItemRecord& r) {
  r.id = static_cast<int>(q.Int("id"));
  r.ref_code = q.Text("ref_code");
  r.sender_phone = q.Text("sender_phone");
  r.sender_name = q.Text("sender_name");
  r.acct_hint = q.Text("acct_hint");
  r.amount_kes = q.Real("amount_kes");
  r.tx_time = q.Text("tx_time");
  r.status = q.Text("status");
}

// Every row of an opened query, read into records by read_row.
template <typename Record>
std::vector<Record> ReadAll(Query& q, void (*read_row)(const Query&, Record&)) {
  std::vector<Record> rows;
  // emplace_back creates a default record, which read_row then fills in place. A query with no
  // rows gives an empty vector.
  for (; !q.Eof(); q.Next()) read_row(q, rows.emplace_back());
  return rows;
}

// "SELECT * FROM table [WHERE condition] ORDER BY id DESC LIMIT :limit;"
std::string NewestFirst(const char* table, const std::string& condition = "") {
  std::string sql = std::string("SELECT * FROM ") + table + " ";
  if (!condition.empty()) sql += "WHERE " + condition + " ";
  // The caller binds :limit, and id DESC puts the newest rows first.
  return sql + "ORDER BY id DESC LIMIT :limit;";
}

}  // namespace

std::vector<TAccountRecord> TAccountingDB::ListAccounts() {
  // The totals here are the running totals kept in step by posting, with no date bound.
  Query q = OpenQuery("SELECT * FROM accounts ORDER BY code ASC;");
  return ReadAll(q, &ReadAccountRow);
}

std::vector<TAccountRecord> TAccountingDB::ListAccountsDated(const std::string& from,
                                                             const std::string& to) {
  // Every account is listed, those without a line in the dates at zero.
  Query q = Prepare(
      "SELECT a.code, a.name, a.category, a.normal_side, "
      "COALESCE(SUM(d.debit_kes), 0.0) AS total_debit_kes, "
      "COALESCE(SUM(d.credit_kes), 0.0) AS total_credit_kes FROM accounts a "
      "LEFT JOIN (SELECT l.account_code, l.debit_kes, l.credit_kes FROM journal_lines l "
      "JOIN journal_entries j ON j.id = l.journal_id "
      "WHERE j.entry_date BETWEEN :from AND :to) d ON d.account_code = a.code "
      "GROUP BY a.code ORDER BY a.code ASC;");
  // Both dates are inclusive. The date filter sits inside the joined subquery rather than in an
  // outer WHERE, and that is what keeps accounts without lines in the range.
  q.Bind(":from", from).Bind(":to", to).Open();
  return ReadAll(q, &ReadAccountRow);
}

std::vector<TInvoiceRecord> TAccountingDB::ListRecentInvoices(int limit) {
  Query q = Prepare(NewestFirst("invoices"));
  q.Bind(":limit", limit).Open();
  return ReadAll(q, &docs::ReadInvoiceRow);
}

std::vector<TInvoiceRecord> TAccountingDB::ListOpenInvoices(TOpenInvoiceOrder order) {
  // kByDueDate lists the earliest due first, with id breaking ties; any other order lists by id
  // only.
  const char* order_by = order == TOpenInvoiceOrder::kByDueDate ? "due_date ASC, id ASC" : "id ASC";
  Query q = OpenQuery("SELECT * FROM invoices WHERE " + OpenBalanceSql("balance_kes") +
                      " ORDER BY " + order_by + ";");
  return ReadAll(q, &docs::ReadInvoiceRow);
}

// An invoice counts if it is dated on or before the date and was open then. Receipts and credit
// notes dated after the date are added back to its current balance. For example, a balance of 0
// now with a later receipt of 600 gives 600 as at the date.
int TAccountingDB::CountOpenInvoicesAsAt(const std::string& date) {
  // One pass over the later settlements, grouped by invoice, rather than a
  // look-up per invoice: customer_receipts has no index on invoice_id.
  Query q = Prepare(
      "SELECT COUNT(*) AS n FROM invoices i LEFT JOIN ("
      " SELECT invoice_id, SUM(settled) AS later FROM ("
      "  SELECT invoice_id, amount_kes AS settled FROM customer_receipts WHERE receipt_date > :d"
      "  UNION ALL"
      "  SELECT invoice_id, total_kes AS settled FROM credit_notes WHERE cn_date > :d)"
      " GROUP BY invoice_id) s ON s.invoice_id = i.id "
      "WHERE i.invoice_date <= :d AND " +
      OpenBalanceSql("(i.balance_kes + COALESCE(s.later, 0.0))") + ";");
  q.Bind(":d", date).Open();
  // COUNT(*) yields exactly one row even when nothing matches, so n is read without an Eof check.
  return static_cast<int>(q.Int("n"));
}

std::vector<TExpenseVoucherRecord> TAccountingDB::ListRecentVouchers(int limit,
                                                                     bool only_input_vat) {
  // When only_input_vat is set, a non-zero input VAT condition becomes the WHERE clause.
  Query q = Prepare(
      NewestFirst("expense_vouchers", only_input_vat ? NonZeroVatSql("input_vat_kes") : ""));
  q.Bind(":limit", limit).Open();
  return ReadAll(q, &docs::ReadVoucherRow);
}

std::vector<TCustomerReceiptRecord> TAccountingDB::ListRecentReceipts(int limit) {
  // The newest receipts come first, ordered by r.id from kReceiptSelect, with at most limit rows.
  Query q = Prepare(std::string(docs::kReceiptSelect) + "ORDER BY r.id DESC LIMIT :limit;");
  q.Bind(":limit", limit).Open();
  return ReadAll(q, &docs::ReadReceiptRow);
}

std::vector<TJournalEntryRecord> TAccountingDB::ListRecentJournals(int limit) {
  Query q = Prepare(NewestFirst("journal_entries"));
  q.Bind(":limit", limit).Open();
  return ReadAll(q, &docs::ReadJournalRow);
}

std::vector<TQuotationRecord> TAccountingDB::ListRecentQuotations(int limit) {
  Query q = Prepare(NewestFirst("quotations"));
  q.Bind(":limit", limit).Open();
  return ReadAll(q, &docs::ReadQuotationRow);
}

std::vector<TCreditNoteRecord> TAccountingDB::ListRecentCreditNotes(int limit) {
  Query q = Prepare(NewestFirst("credit_notes"));
  q.Bind(":limit", limit).Open();
  return ReadAll(q, &docs::ReadCreditNoteRow);
}

std::vector<TMpesaItemRecord> TAccountingDB::ListOpenMpesaItems() {
  // Only items with status OPEN are listed, newest first, with no limit.
  Query q = OpenQuery("SELECT * FROM mpesa_unmatched WHERE status = 'OPEN' ORDER BY id DESC;");
  return ReadAll(q, &ReadMpesaItemRow);
}

namespace {

// The query is taken by value, the inclusive date range is bound, and every row is read.
template <typename Record>
std::vector<Record> DatedRows(Query q, const std::string& from, const std::string& to,
                              void (*read_row)(const Query&, Record&)) {
  q.Bind(":from", from).Bind(":to", to).Open();
  return ReadAll(q, read_row);
}

}  // namespace

std::vector<TInvoiceRecord> TAccountingDB::ListInvoicesDated(const std::string& from,
                                                             const std::string& to) {
  // Dated lists run oldest first, with id breaking ties within a day.
  return DatedRows(Prepare("SELECT * FROM invoices WHERE invoice_date BETWEEN :from AND :to "
                           "ORDER BY invoice_date ASC, id ASC;"),
                   from, to, &docs::ReadInvoiceRow);
}

std::vector<TCreditNoteRecord> TAccountingDB::ListCreditNotesDated(const std::string& from,
                                                                   const std::string& to) {
  return DatedRows(Prepare("SELECT * FROM credit_notes WHERE cn_date BETWEEN :from AND :to "
                           "ORDER BY cn_date ASC, id ASC;"),
                   from, to, &docs::ReadCreditNoteRow);
}

std::vector<TExpenseVoucherRecord> TAccountingDB::ListVouchersDated(const std::string& from,
                                                                    const std::string& to) {
  return DatedRows(Prepare("SELECT * FROM expense_vouchers WHERE voucher_date BETWEEN :from AND "
                           ":to ORDER BY voucher_date ASC, id ASC;"),
                   from, to, &docs::ReadVoucherRow);
}

// Lines come back in l.id order, the order in which posting stored them.
std::vector<TLedgerLineRecord> TAccountingDB::ListJournalLines(int journal_id) {
  Query q =
      Prepare(std::string(kLedgerLineSelect) + "WHERE l.journal_id = :jid ORDER BY l.id ASC;");
  q.Bind(":jid", journal_id).Open();
  return ReadAll(q, &ReadLedgerLineRow);
}

// Each ledger line is visited in id order through a single reused record, so visit must copy
// anything it keeps. No list is built.
void TAccountingDB::ForEachLedgerLine(const std::function<void(const TLedgerLineRecord&)>& visit) {
  Query q = OpenQuery(std::string(kLedgerLineSelect) + "ORDER BY l.id ASC;");
  TLedgerLineRecord line;
  for (; !q.Eof(); q.Next()) {
    ReadLedgerLineRow(q, line);
    visit(line);
  }
}

}  // namespace orvanta
