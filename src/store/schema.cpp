// The book's stored format and its versions (book_format.h). Version 1 is
// ten tables, created in this order with CREATE TABLE IF NOT EXISTS, and the
// lookup indexes below; every later change to the format is a new upgrade
// step at the end of kUpgradeSteps. Conventions every table follows:
//   - amounts are REAL Kenya Shillings, rounded to cents before they are stored;
//   - dates are TEXT "yyyy-mm-dd"; created_at is local time "yyyy-mm-dd hh:nn:ss";
//   - document numbers are PREFIX-YEAR-NNNN (see chart.cpp);
//   - statuses and modes are upper-case keywords, except the quotation statuses
//     "Open Quote" and "Invoiced";
//   - journal_entries and journal_lines are append-only: corrections are new
//     entries, nothing there is ever updated or deleted.
// Column names and types are part of the file format: never rename or retype.
//
// Adding an upgrade step: append {N + 1, &Function} to kUpgradeSteps, where
// Function makes the change with SQL on the connection it is given (no
// commit: the step runs inside its own transaction, which also records N + 1
// in the book), describe the change here, and add a test that upgrades a
// checked-in book of version N (tests/store/fixtures/). A released step is
// never renumbered, reordered, changed or removed: books in the field have
// recorded its number.
//
// Versions:
//   1  the ten tables and the lookup indexes (also completes books made
//      before versions were recorded, which carry version 0)
//   2  customer_receipts.wht_kes REAL NOT NULL DEFAULT 0: the tax the customer
//      withheld, so the receipt can show gross, WHT and net; filled for older
//      receipts from the 1150 line their journal entry posted
//   3  customer_receipts.receipt_date and expense_vouchers.voucher_date TEXT
//      NOT NULL DEFAULT '': the document's own date, which its journal entry
//      carries; older documents were dated the day they were recorded, so
//      they take the date of their created_at
//   4  document_lines: the lines of invoices, quotations and credit notes
//      (doc_type INVOICE, QUOTATION or CREDIT_NOTE with the document's id;
//      quantity, unit, unit price, VAT class VAT_16 / VAT_8 / ZERO_RATED /
//      EXEMPT, discount in percent, the item it was picked from, its amount
//      in the document's price mode, the VAT rate its class was charged at,
//      and for a credit note line the invoice line it credits); and items, the item list lines are
//      picked from (name, unit, price, VAT class, KRA item classification code and a code of the
//      business's own). A document of one summary and one amount has no lines; older books gain
//      both tables empty, every row unchanged
//   5  company_settings.document_date_style TEXT NOT NULL DEFAULT 'yyyy-mm-dd':
//      how A4 pages and slips print dates ("yyyy-mm-dd" or "dd/mm/yyyy");
//      older books keep printing the stored form
//   6  audit_log: the activity log (when, who, what, the document number or
//      file it concerns, a short detail), appended to after every change made
//      through the program; older books gain it empty
//
// The indexes after the tables serve the lookups that every posting makes
// (payment references and document numbers compared upper-cased, the open
// M-Pesa items, a credit note's journal entry), so their cost does not grow
// with the book. They hold no data of their own; step 1 creates them where
// they are missing, so books made before they existed received them when
// they were first stamped version 1.
#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "base/file_path.h"
#include "store/accounting_db.h"
#include "store/book_format.h"

namespace orvanta {

namespace {

constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS company_settings ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " company_name TEXT NOT NULL,"
    " business_type TEXT NOT NULL,"
    " tagline TEXT NOT NULL,"
    " address_line TEXT NOT NULL,"
    " phone_email TEXT NOT NULL,"
    " kra_pin_info TEXT NOT NULL,"
    " paybill_bank_info TEXT NOT NULL,"
    " client_label TEXT NOT NULL,"
    " revenue_label TEXT NOT NULL,"
    " direct_cost_label TEXT NOT NULL,"
    " default_vat_mode TEXT NOT NULL,"
    " vat_rate_pct REAL NOT NULL DEFAULT 16.0,"
    " payment_terms_days INTEGER NOT NULL DEFAULT 30,"
    " receipt_footer TEXT NOT NULL,"
    " logo_data_uri TEXT NOT NULL,"
    " brand_color TEXT NOT NULL,"
    " sign1_title TEXT NOT NULL,"
    " sign2_title TEXT NOT NULL,"
    " sign3_title TEXT NOT NULL);",

    "CREATE TABLE IF NOT EXISTS accounts ("
    " code TEXT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " category TEXT NOT NULL,"
    " normal_side TEXT NOT NULL,"
    " total_debit_kes REAL NOT NULL DEFAULT 0.0,"
    " total_credit_kes REAL NOT NULL DEFAULT 0.0);",

    "CREATE TABLE IF NOT EXISTS journal_entries ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " entry_no TEXT NOT NULL UNIQUE,"
    " entry_date TEXT NOT NULL,"
    " source_doc TEXT NOT NULL,"
    " narration TEXT NOT NULL,"
    " debit_summary TEXT NOT NULL,"
    " credit_summary TEXT NOT NULL,"
    " total_debit_kes REAL NOT NULL,"
    " total_credit_kes REAL NOT NULL,"
    " created_at TEXT NOT NULL);",

    "CREATE TABLE IF NOT EXISTS journal_lines ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " journal_id INTEGER NOT NULL REFERENCES journal_entries(id),"
    " account_code TEXT NOT NULL REFERENCES accounts(code),"
    " debit_kes REAL NOT NULL DEFAULT 0.0,"
    " credit_kes REAL NOT NULL DEFAULT 0.0,"
    " line_memo TEXT NOT NULL);",

    "CREATE TABLE IF NOT EXISTS invoices ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " invoice_no TEXT NOT NULL UNIQUE,"
    " journal_no TEXT NOT NULL,"
    " customer_name TEXT NOT NULL,"
    " customer_kra_pin TEXT NOT NULL,"
    " customer_contact TEXT NOT NULL,"
    " invoice_date TEXT NOT NULL,"
    " due_date TEXT NOT NULL,"
    " item_summary TEXT NOT NULL,"
    " tax_mode TEXT NOT NULL,"
    " tender_mode TEXT NOT NULL,"
    " payment_ref TEXT NOT NULL,"
    " subtotal_kes REAL NOT NULL,"
    " vat_kes REAL NOT NULL,"
    " total_kes REAL NOT NULL,"
    " paid_kes REAL NOT NULL,"
    " balance_kes REAL NOT NULL,"
    " status TEXT NOT NULL,"
    " created_at TEXT NOT NULL);",

    "CREATE TABLE IF NOT EXISTS customer_receipts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " receipt_no TEXT NOT NULL UNIQUE,"
    " journal_no TEXT NOT NULL,"
    " invoice_id INTEGER NOT NULL REFERENCES invoices(id),"
    " payment_mode TEXT NOT NULL,"
    " ref_code TEXT NOT NULL,"
    " amount_kes REAL NOT NULL,"
    " balance_before_kes REAL NOT NULL,"
    " balance_after_kes REAL NOT NULL,"
    " notes TEXT NOT NULL,"
    " created_at TEXT NOT NULL);",

    "CREATE TABLE IF NOT EXISTS expense_vouchers ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " voucher_no TEXT NOT NULL UNIQUE,"
    " journal_no TEXT NOT NULL,"
    " payee_name TEXT NOT NULL,"
    " payee_kra_pin TEXT NOT NULL,"
    " expense_category TEXT NOT NULL,"
    " expense_account_code TEXT NOT NULL REFERENCES accounts(code),"
    " item_summary TEXT NOT NULL,"
    " vat_mode TEXT NOT NULL,"
    " payment_mode TEXT NOT NULL,"
    " ref_code TEXT NOT NULL,"
    " net_expense_kes REAL NOT NULL,"
    " input_vat_kes REAL NOT NULL,"
    " total_kes REAL NOT NULL,"
    " created_at TEXT NOT NULL);",

    "CREATE TABLE IF NOT EXISTS mpesa_unmatched ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " ref_code TEXT NOT NULL UNIQUE,"
    " sender_phone TEXT NOT NULL,"
    " sender_name TEXT NOT NULL,"
    " acct_hint TEXT NOT NULL,"
    " amount_kes REAL NOT NULL,"
    " tx_time TEXT NOT NULL,"
    " status TEXT NOT NULL DEFAULT 'OPEN');",

    "CREATE TABLE IF NOT EXISTS quotations ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " quote_no TEXT NOT NULL UNIQUE,"
    " quote_date TEXT NOT NULL,"
    " valid_until TEXT NOT NULL,"
    " customer_name TEXT NOT NULL,"
    " customer_pin TEXT NOT NULL DEFAULT '',"
    " description TEXT NOT NULL,"
    " subtotal_kes REAL NOT NULL DEFAULT 0,"
    " vat_rate REAL NOT NULL DEFAULT 16,"
    " vat_kes REAL NOT NULL DEFAULT 0,"
    " total_kes REAL NOT NULL DEFAULT 0,"
    " status TEXT NOT NULL DEFAULT 'Open Quote');",

    "CREATE TABLE IF NOT EXISTS credit_notes ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " cn_no TEXT NOT NULL UNIQUE,"
    " cn_date TEXT NOT NULL,"
    " invoice_id INTEGER NOT NULL REFERENCES invoices(id),"
    " invoice_no TEXT NOT NULL,"
    " customer_name TEXT NOT NULL,"
    " reason TEXT NOT NULL,"
    " amount_kes REAL NOT NULL DEFAULT 0,"
    " vat_kes REAL NOT NULL DEFAULT 0,"
    " total_kes REAL NOT NULL DEFAULT 0);",
};

constexpr const char* kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS ix_invoices_payment_ref ON invoices (UPPER(payment_ref))"
    " WHERE payment_ref <> '';",
    "CREATE INDEX IF NOT EXISTS ix_invoices_no ON invoices (UPPER(invoice_no));",
    "CREATE INDEX IF NOT EXISTS ix_invoices_open ON invoices (id) WHERE balance_kes > 0.009;",
    "CREATE INDEX IF NOT EXISTS ix_receipts_ref ON customer_receipts (UPPER(ref_code));",
    "CREATE INDEX IF NOT EXISTS ix_receipts_no ON customer_receipts (UPPER(receipt_no));",
    "CREATE INDEX IF NOT EXISTS ix_vouchers_ref ON expense_vouchers (UPPER(ref_code));",
    "CREATE INDEX IF NOT EXISTS ix_vouchers_no ON expense_vouchers (UPPER(voucher_no));",
    "CREATE INDEX IF NOT EXISTS ix_mpesa_ref ON mpesa_unmatched (UPPER(ref_code));",
    "CREATE INDEX IF NOT EXISTS ix_mpesa_open ON mpesa_unmatched (id) WHERE status = 'OPEN';",
    "CREATE INDEX IF NOT EXISTS ix_journal_no ON journal_entries (UPPER(entry_no));",
    "CREATE INDEX IF NOT EXISTS ix_journal_source ON journal_entries (source_doc);",
    "CREATE INDEX IF NOT EXISTS ix_quotations_no ON quotations (UPPER(quote_no));",
    "CREATE INDEX IF NOT EXISTS ix_credit_notes_no ON credit_notes (UPPER(cn_no));",
};

void CreateVersion1(SqliteConnection& conn) {
  for (const char* sql : kSchema) conn.ExecBatch(sql);
  for (const char* sql : kIndexes) conn.ExecBatch(sql);
}

void AddReceiptWithholding(SqliteConnection& conn) {
  conn.ExecBatch(
      "ALTER TABLE customer_receipts ADD COLUMN wht_kes REAL NOT NULL DEFAULT 0;"
      "UPDATE customer_receipts SET wht_kes = COALESCE((SELECT SUM(l.debit_kes) FROM "
      "journal_lines l JOIN journal_entries e ON e.id = l.journal_id WHERE e.entry_no = "
      "customer_receipts.journal_no AND l.account_code = '1150'), 0);");
}

void AddDocumentDates(SqliteConnection& conn) {
  conn.ExecBatch(
      "ALTER TABLE customer_receipts ADD COLUMN receipt_date TEXT NOT NULL DEFAULT '';"
      "UPDATE customer_receipts SET receipt_date = substr(created_at, 1, 10);"
      "ALTER TABLE expense_vouchers ADD COLUMN voucher_date TEXT NOT NULL DEFAULT '';"
      "UPDATE expense_vouchers SET voucher_date = substr(created_at, 1, 10);");
}

void AddDocumentLinesAndItems(SqliteConnection& conn) {
  conn.ExecBatch(
      "CREATE TABLE IF NOT EXISTS items ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " code TEXT NOT NULL DEFAULT '',"
      " name TEXT NOT NULL,"
      " unit TEXT NOT NULL DEFAULT '',"
      " unit_price_kes REAL NOT NULL DEFAULT 0,"
      " vat_class TEXT NOT NULL DEFAULT 'VAT_16',"
      " kra_item_code TEXT NOT NULL DEFAULT '',"
      " created_at TEXT NOT NULL);"
      "CREATE UNIQUE INDEX IF NOT EXISTS ix_items_code ON items (UPPER(code)) WHERE code <> '';"
      "CREATE INDEX IF NOT EXISTS ix_items_name ON items (UPPER(name));"
      "CREATE TABLE IF NOT EXISTS document_lines ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " doc_type TEXT NOT NULL,"
      " doc_id INTEGER NOT NULL,"
      " line_no INTEGER NOT NULL,"
      " description TEXT NOT NULL,"
      " quantity REAL NOT NULL,"
      " unit TEXT NOT NULL DEFAULT '',"
      " unit_price_kes REAL NOT NULL,"
      " vat_class TEXT NOT NULL,"
      " discount_pct REAL NOT NULL DEFAULT 0,"
      " item_id INTEGER,"
      " amount_kes REAL NOT NULL,"
      " vat_rate REAL NOT NULL DEFAULT 0,"
      " credited_line_id INTEGER REFERENCES document_lines(id));"
      "CREATE INDEX IF NOT EXISTS ix_document_lines_doc ON document_lines (doc_type, doc_id);"
      "CREATE INDEX IF NOT EXISTS ix_document_lines_credited ON document_lines (credited_line_id)"
      " WHERE credited_line_id IS NOT NULL;");
}

void AddDocumentDateStyle(SqliteConnection& conn) {
  conn.ExecBatch(
      "ALTER TABLE company_settings ADD COLUMN document_date_style TEXT NOT NULL DEFAULT "
      "'yyyy-mm-dd';");
}

void AddAuditLog(SqliteConnection& conn) {
  conn.ExecBatch(
      "CREATE TABLE IF NOT EXISTS audit_log ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " logged_at TEXT NOT NULL,"
      " actor TEXT NOT NULL,"
      " action TEXT NOT NULL,"
      " reference TEXT NOT NULL DEFAULT '',"
      " detail TEXT NOT NULL DEFAULT '');");
}

constexpr BookUpgradeStep kUpgradeSteps[] = {
    {1, &CreateVersion1},           {2, &AddReceiptWithholding}, {3, &AddDocumentDates},
    {4, &AddDocumentLinesAndItems}, {5, &AddDocumentDateStyle},  {6, &AddAuditLog},
};

}  // namespace

BookTooNewError::BookTooNewError(int book_version, int known_version)
    : std::runtime_error(
          "This book was saved by a newer version of Orvanta (book format " +
          std::to_string(book_version) + "; this version knows formats up to " +
          std::to_string(known_version) +
          "). It has not been opened or changed. Install the newer version of Orvanta to "
          "work with it."),
      book_version_(book_version) {}

std::span<const BookUpgradeStep> BookUpgradeSteps() {
  return kUpgradeSteps;
}

int StoredBookVersion(SqliteConnection& conn) {
  Query q = conn.OpenQuery("PRAGMA user_version;");
  return static_cast<int>(q.Int("user_version"));
}

void RefuseNewerBook(SqliteConnection& conn, std::span<const BookUpgradeStep> steps) {
  const int known = steps.empty() ? 0 : steps.back().version;
  const int stored = StoredBookVersion(conn);
  if (stored <= known) return;
  // Closing the connection would fold a write-ahead log that the newer
  // program left behind into the book file; leave such a log alone. (An
  // empty one is removed on close, together with its index, as it came.)
  const char* file = sqlite3_db_filename(conn.Handle(), "main");
  std::error_code ec;
  if (file != nullptr &&
      std::filesystem::file_size(PathFromUtf8(std::string(file) + "-wal"), ec) > 0 && !ec)
    sqlite3_db_config(conn.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  throw BookTooNewError(stored, known);
}

void UpgradeBook(SqliteConnection& conn, std::span<const BookUpgradeStep> steps) {
  for (size_t i = 0; i < steps.size(); ++i)
    if (steps[i].version != static_cast<int>(i) + 1 || steps[i].apply == nullptr)
      throw std::logic_error("Book upgrade steps must be numbered 1, 2, 3, ... in order");
  RefuseNewerBook(conn, steps);
  const int stored = StoredBookVersion(conn);
  for (const BookUpgradeStep& step : steps) {
    if (step.version <= stored) continue;
    WriteScope scope(conn);
    step.apply(conn);
    conn.ExecBatch("PRAGMA user_version = " + std::to_string(step.version) + ";");
    scope.Commit();
  }
}

void TAccountingDB::CreateSchema() {
  UpgradeBook(*conn_, BookUpgradeSteps());
}

}  // namespace orvanta
