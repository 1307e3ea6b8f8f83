/*
 * Answers a paged, filtered search over one of seven document lists by building SQL from a fixed
 * table of kinds. SearchDocuments looks the kind up by name, trims the typed text, and builds one
 * WHERE clause that a COUNT query and a page query share. It then reads each result row into
 * name/value pairs typed by the kind's field list. Only text from the constant tables enters the
 * SQL itself. The typed text is bound as :pat and the page bounds as :limit and :offset, so each
 * kind produces only a few fixed statement texts.
 */
#include "store/search.h"

#include <span>
#include <stdexcept>

#include "store/accounting_db.h"
#include "store/document_support.h"
#include "store/money_rules.h"

namespace orvanta {

namespace {

// Picks the reader a column goes through when a row is built: kText via Text, kNumber via Real,
// kId via Int.
enum class Type { kText, kNumber, kId };

// One returned column: its name goes into the SELECT list and is also the key of its pair in each
// result row.
struct Field {
  const char* column;
  Type type;
};

// What a kind's list shows and where its text is matched. `from` names the
// rows (one table, or a join); `open` narrows it to open documents; `match`
// lists the columns the typed text may be part of.
struct SearchKind {
  const char* name;
  const char* from;
  const char* key;  // newest first by this column
  const char* open;
  std::span<const Field> fields;
  std::span<const char* const> match;
};

// Short aliases that keep the field tables below compact.
constexpr Type T = Type::kText;
constexpr Type N = Type::kNumber;
constexpr Type I = Type::kId;

// The order of each field table is the order of the SELECT list and of the pairs in every returned
// row, so reordering a table changes what callers receive.
const Field kInvoiceFields[] = {{"id", I},
                                {"invoice_no", T},
                                {"journal_no", T},
                                {"customer_name", T},
                                {"customer_kra_pin", T},
                                {"invoice_date", T},
                                {"due_date", T},
                                {"item_summary", T},
                                {"tax_mode", T},
                                {"tender_mode", T},
                                {"payment_ref", T},
                                {"subtotal_kes", N},
                                {"vat_kes", N},
                                {"total_kes", N},
                                {"paid_kes", N},
                                {"balance_kes", N},
                                {"status", T}};
const char* const kInvoiceMatch[] = {"invoice_no", "customer_name", "customer_kra_pin",
                                     "payment_ref"};

const Field kReceiptFields[] = {
    {"receipt_no", T},   {"invoice_no", T}, {"customer_name", T},     {"payment_mode", T},
    {"ref_code", T},     {"amount_kes", N}, {"balance_after_kes", N}, {"created_at", T},
    {"receipt_date", T}, {"wht_kes", N}};
// customer_kra_pin is matched but not returned: it comes from the receipts join below and is
// absent from kReceiptFields.
const char* const kReceiptMatch[] = {"receipt_no", "invoice_no", "customer_name",
                                     "customer_kra_pin", "ref_code"};

const Field kExpenseFields[] = {
    {"voucher_no", T},    {"journal_no", T},       {"payee_name", T},
    {"payee_kra_pin", T}, {"expense_category", T}, {"expense_account_code", T},
    {"item_summary", T},  {"vat_mode", T},         {"payment_mode", T},
    {"ref_code", T},      {"net_expense_kes", N},  {"input_vat_kes", N},
    {"total_kes", N},     {"created_at", T},       {"voucher_date", T}};
const char* const kExpenseMatch[] = {"voucher_no", "payee_name", "payee_kra_pin", "ref_code",
                                     "expense_category"};

const Field kJournalFields[] = {
    {"entry_no", T},      {"entry_date", T},     {"source_doc", T},      {"narration", T},
    {"debit_summary", T}, {"credit_summary", T}, {"total_debit_kes", N}, {"total_credit_kes", N}};
const char* const kJournalMatch[] = {"entry_no", "source_doc", "narration"};

const Field kQuotationFields[] = {{"id", I},          {"quote_no", T},      {"quote_date", T},
                                  {"valid_until", T}, {"customer_name", T}, {"customer_pin", T},
                                  {"description", T}, {"subtotal_kes", N},  {"vat_rate", N},
                                  {"vat_kes", N},     {"total_kes", N},     {"status", T}};
const char* const kQuotationMatch[] = {"quote_no", "customer_name", "customer_pin"};

const Field kCreditNoteFields[] = {{"id", I},         {"cn_no", T},      {"cn_date", T},
                                   {"invoice_id", I}, {"invoice_no", T}, {"customer_name", T},
                                   {"reason", T},     {"amount_kes", N}, {"vat_kes", N},
                                   {"total_kes", N}};
const char* const kCreditNoteMatch[] = {"cn_no", "invoice_no", "customer_name"};

const Field kMpesaFields[] = {{"id", I},          {"ref_code", T},  {"sender_phone", T},
                              {"sender_name", T}, {"acct_hint", T}, {"amount_kes", N},
                              {"tx_time", T}};
const char* const kMpesaMatch[] = {"ref_code", "sender_name", "sender_phone", "acct_hint"};

// The same open-balance rule as every other list of open invoices.
const std::string kInvoiceOpen = OpenBalanceSql("balance_kes");

// kInvoiceOpen must stay defined above this table. Both are built at start-up in this file's
// order, and the invoices entry keeps a pointer into that string, so the string must already exist
// and must outlive the table. Entries with a null open condition are unaffected by open_only.
const SearchKind kKinds[] = {
    {"invoices", "invoices", "id", kInvoiceOpen.c_str(), kInvoiceFields, kInvoiceMatch},
    {"receipts",
     "(SELECT r.*, i.invoice_no, i.customer_name, i.customer_kra_pin FROM customer_receipts r "
     "JOIN invoices i ON i.id = r.invoice_id)",
     "id", nullptr, kReceiptFields, kReceiptMatch},
    {"expenses", "expense_vouchers", "id", nullptr, kExpenseFields, kExpenseMatch},
    {"journals", "journal_entries", "id", nullptr, kJournalFields, kJournalMatch},
    {"quotations", "quotations", "id", "UPPER(TRIM(status)) <> 'INVOICED'", kQuotationFields,
     kQuotationMatch},
    {"creditNotes", "credit_notes", "id", nullptr, kCreditNoteFields, kCreditNoteMatch},
    {"unmatchedMpesa", "mpesa_unmatched", "id", "status = 'OPEN'", kMpesaFields, kMpesaMatch},
};

// Exact, case-sensitive match over the seven names: "creditNotes" finds an entry, while
// "creditnotes" returns null, which SearchDocuments turns into invalid_argument.
const SearchKind* FindKind(std::string_view name) {
  for (const SearchKind& kind : kKinds)
    if (kind.name == name) return &kind;
  return nullptr;
}

// The WHERE clause: the open condition and, with typed text, one LIKE per
// matched column. The text travels only as the bound :pat parameter.
std::string WhereClause(const SearchKind& kind, bool open_only, bool with_text) {
  std::string where;
  // The open condition is added only when asked for and defined, e.g. quotations whose trimmed,
  // upper-cased status is not INVOICED.
  if (open_only && kind.open != nullptr) where = std::string(" WHERE ") + kind.open;
  // Without text the clause is just the open condition, or empty when there is none.
  if (!with_text) return where;
  where += where.empty() ? " WHERE (" : " AND (";
  bool first = true;
  // Example for invoices with open_only and text: the open condition, then " AND (invoice_no LIKE
  // :pat ESCAPE '\' OR customer_name LIKE ... )". The parentheses keep the ORs inside the AND, and
  // every LIKE shares the one :pat parameter.
  for (const char* column : kind.match) {
    if (!first) where += " OR ";
    first = false;
    where += std::string(column) + " LIKE :pat ESCAPE '\\'";
  }
  return where + ")";
}

// "50%_off" must match itself, not any text: LIKE's wildcards are escaped.
std::string LikePattern(std::string_view text) {
  // Surrounds the text with % so it matches anywhere in the value, and puts a backslash before %,
  // _ and backslash itself, the escape character WhereClause names: "50%_off" becomes
  // "%50\%\_off%".
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// Only spaces and tabs are stripped; text made of nothing else becomes empty and so applies no
// text filter.
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsSearchKind(std::string_view kind) {
  return FindKind(kind) != nullptr;
}

TSearchPage SearchDocuments(TAccountingDB& store, std::string_view kind_name, std::string_view text,
                            bool open_only, int page, int page_size) {
  const SearchKind* kind = FindKind(kind_name);
  if (kind == nullptr) throw std::invalid_argument("unknown document kind");
  // Out-of-range values are raised to 1 rather than rejected: page 0 shows the first page, and
  // page_size -5 gives one row per page.
  if (page < 1) page = 1;
  if (page_size < 1) page_size = 1;
  text = TrimSpaces(text);
  // The pattern is built even for empty text but bound only when with_text is set, because the SQL
  // then has no :pat and binding an unknown parameter throws.
  const bool with_text = !text.empty();
  const std::string where = WhereClause(*kind, open_only, with_text);
  const std::string pattern = LikePattern(text);

  TSearchPage result;
  {
    // The count uses the same FROM and WHERE as the page query, so total agrees with the rows
    // being paged. The block ends count's life, which resets its statement and hands it back to
    // the connection before the page query runs.
    Query count = StoreInternal::Prepare(
        store, std::string("SELECT COUNT(*) AS n FROM ") + kind->from + where);
    if (with_text) count.Bind(":pat", pattern);
    count.Open();
    // COUNT(*) yields one row; the Eof check just falls back to 0.
    result.total = count.Eof() ? 0 : count.Int("n");
  }

  // The SELECT list comes only from the constant field table.
  std::string columns;
  for (const Field& field : kind->fields) {
    if (!columns.empty()) columns += ", ";
    columns += field.column;
  }
  // Limit and offset are bound rather than written into the text, so every page of a kind with the
  // same open and text choices reuses one cached statement. Sorting the key in descending order
  // puts the newest row first.
  Query rows = StoreInternal::Prepare(store, "SELECT " + columns + " FROM " + kind->from + where +
                                                 " ORDER BY " + kind->key +
                                                 " DESC LIMIT :limit OFFSET :offset");
  if (with_text) rows.Bind(":pat", pattern);
  // The offset is computed in 64 bits, so page times size cannot overflow int: page 3 with size 25
  // skips 50 rows.
  rows.Bind(":limit", page_size).Bind(":offset", static_cast<int64_t>(page - 1) * page_size);
  // Open steps to the first row, and Next past the last sets Eof, which ends the loop.
  for (rows.Open(); !rows.Eof(); rows.Next()) {
    TSearchRow row;
    row.reserve(kind->fields.size());
    // Each value is read by its field's type, in field-table order.
    for (const Field& field : kind->fields) {
      switch (field.type) {
        case Type::kText:
          row.emplace_back(field.column, rows.Text(field.column));
          break;
        case Type::kNumber:
          row.emplace_back(field.column, rows.Real(field.column));
          break;
        case Type::kId:
          row.emplace_back(field.column, rows.Int(field.column));
          break;
      }
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

}  // namespace orvanta
