/*
 * Fills a book with bulk rows for benchmarks, and gives a baseline that writes one invoice's rows
 * through raw prepared statements. PrefillBook splits the requested count into fixed shares.
 * Inside one write scope it inserts each kind's journal entries through a recursive counting
 * query, derives their lines from those entries, inserts the matching documents, and finally sets
 * every account's totals from all lines. PlainInvoiceFloor prepares its statements once on the
 * store's own connection handle. Each Write then runs BEGIN, the entry, three lines each with its
 * account update, the invoice, and COMMIT. The statements belong to that handle, so the
 * TAccountingDB must outlive the floor.
 */
#include "store/bench_book.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

#include "store/account_codes.h"
#include "store/accounting_db.h"

namespace orvanta::bench {

PrefillResult PrefillBook(const std::string& db_path, int64_t documents) {
  // Of every 20 documents: 8 invoices, 5 receipts, 3 vouchers, 2 journals, 2 M-Pesa items.
  const int64_t invoices = documents * 8 / 20;
  const int64_t receipts = documents * 5 / 20;
  const int64_t vouchers = documents * 3 / 20;
  const int64_t journals = documents * 2 / 20;
  // Integer division truncates each share, and the remainder lands here, so the five shares always
  // add up to `documents`. For example, 100 gives 40, 25, 15, 10 and 10, while 7 gives 2, 1, 1, 0
  // and 3.
  const int64_t mpesa = documents - invoices - receipts - vouchers - journals;

  TAccountingDB db(db_path);
  SqliteConnection& c = db.TEST_connection();
  // Durability is dropped for the bulk load and set back to NORMAL only after the commit below.
  c.ExecBatch("PRAGMA synchronous=OFF;");
  // Every insert below commits together at the end.
  WriteScope scope = db.BeginWrite();
  // The recursive CTE yields rows i = 1, 2, ... up to :count, so each `SELECT ... FROM n` inserts
  // one row per document, with i as its running number.
  auto run = [&](const std::string& sql, int64_t count) {
    c.Prepare("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :count) " +
              sql)
        .Bind(":count", count)
        .Exec();
  };
  // Invoices: every third one open on credit, the rest settled with a reference.
  run("INSERT INTO journal_entries (entry_no, entry_date, source_doc, narration, debit_summary, "
      "credit_summary, total_debit_kes, total_credit_kes, created_at) SELECT "
      "printf('JNL-2025-I%07d', i), '2025-06-01', printf('INV-2025-%07d', i), 'Tax Invoice', "
      "'1100 Accounts Receivable', '4010 Sales & Service Revenue + 2100 KRA VAT Control', 1160, "
      "1160, '2025-06-01 09:00:00' FROM n;",
      invoices);
  // These selects have no WHERE, so they rely on the invoice entries being the only journal
  // entries at this point; later batches pick their entries by entry_no prefix. substr(source_doc,
  // 10) skips the 9 characters of "INV-2025-", so 'INV-2025-0000003' gives 3, and 3 % 3 = 0 debits
  // 1100 as a credit sale, matching the invoices' i % 3 rule below. Each entry balances: 1160
  // debit against 1000 revenue plus 160 VAT.
  c.ExecBatch(
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "SELECT id, CASE WHEN substr(source_doc, 10) % 3 = 0 THEN '1100' ELSE '1010' END, 1160, 0, "
      "source_doc || ' customer' FROM journal_entries;"
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "SELECT id, '4010', 0, 1000, source_doc || ' Net Revenue' FROM journal_entries;"
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "SELECT id, '2100', 0, 160, source_doc || ' KRA Output VAT' FROM journal_entries;");
  // Every third invoice (i % 3 = 0) is a credit invoice without a payment reference. Only those
  // among the last 300 numbers stay UNPAID with balance 1160, about 100 of them; all the others
  // are stored as PAID with balance 0.
  run("INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
      "customer_contact, invoice_date, due_date, item_summary, tax_mode, tender_mode, "
      "payment_ref, subtotal_kes, vat_kes, total_kes, paid_kes, balance_kes, status, created_at) "
      "SELECT printf('INV-2025-%07d', i), printf('JNL-2025-I%07d', i), printf('Customer %d', i % "
      "5000), 'P051234567X', '+254712345678', '2025-06-01', '2025-07-01', 'Goods and services', "
      "'VAT_16_EXCL', CASE WHEN i % 3 = 0 THEN 'CREDIT_INVOICE' ELSE 'MPESA' END, CASE WHEN i % 3 "
      "= 0 THEN '' ELSE printf('PFI%07d', i) END, 1000, 160, 1160, CASE WHEN i % 3 = 0 AND i > "
      ":count - 300 "
      "THEN 0 ELSE 1160 END, CASE WHEN i % 3 = 0 AND i > :count - 300 THEN 1160 ELSE 0 END, CASE "
      "WHEN i % 3 = 0 AND i > :count - 300 THEN 'UNPAID' ELSE 'PAID' END, '2025-06-01 09:00:00' "
      "FROM n;",
      invoices);
  // Receipts against credit invoices (every third invoice), partly paying them.
  run("INSERT INTO journal_entries (entry_no, entry_date, source_doc, narration, debit_summary, "
      "credit_summary, total_debit_kes, total_credit_kes, created_at) SELECT "
      "printf('JNL-2025-R%07d', i), '2025-06-02', printf('RCT-2025-%07d', i), 'Customer Receipt', "
      "'1010 Cash & M-Pesa', '1100 Accounts Receivable', 100, 100, '2025-06-02 09:00:00' FROM n;",
      receipts);
  // Each receipt entry gets a 100 debit to cash and a 100 credit to receivable, picked by the
  // 'JNL-2025-R' prefix.
  c.ExecBatch(
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "SELECT id, '1010', 100, 0, source_doc || ' Receipt' FROM journal_entries WHERE entry_no "
      "LIKE 'JNL-2025-R%';"
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "SELECT id, '1100', 0, 100, source_doc || ' Clears' FROM journal_entries WHERE entry_no "
      "LIKE 'JNL-2025-R%';");
  // Counts the credit invoices, with a floor of 1 so the SQL modulus below is never zero. The
  // number is pasted into the SQL text as a literal.
  const std::string credit_invoices = std::to_string(std::max<int64_t>(1, invoices / 3));
  // invoice_id = 3 * ((i - 1) % k + 1) cycles over the multiples of 3. With 40 invoices, k = 13,
  // so receipt 1 goes to id 3, receipt 13 to id 39 and receipt 14 to id 3 again. This assumes
  // invoice ids equal their counters i, so that these ids are the credit invoices.
  run("INSERT INTO customer_receipts (receipt_no, journal_no, invoice_id, payment_mode, ref_code, "
      "amount_kes, balance_before_kes, balance_after_kes, notes, created_at) SELECT "
      "printf('RCT-2025-%07d', i), printf('JNL-2025-R%07d', i), 3 * ((i - 1) % " +
          credit_invoices +
          " + 1), 'MPESA', printf('PFR%07d', i), 100, 1160, 1060, '', '2025-06-02 09:00:00' "
          "FROM n;",
      receipts);
  // Vouchers.
  run("INSERT INTO journal_entries (entry_no, entry_date, source_doc, narration, debit_summary, "
      "credit_summary, total_debit_kes, total_credit_kes, created_at) SELECT "
      "printf('JNL-2025-V%07d', i), '2025-06-03', printf('PV-2025-%07d', i), 'Expense Voucher', "
      "'5020 Operating & Admin Expenses', '1020 Bank Account', 500, 500, '2025-06-03 09:00:00' "
      "FROM n;",
      vouchers);
  // Voucher lines: 500 debit to operating expenses, 500 credit to bank.
  c.ExecBatch(
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "SELECT id, '5020', 500, 0, source_doc FROM journal_entries WHERE entry_no LIKE "
      "'JNL-2025-V%';"
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "SELECT id, '1020', 0, 500, source_doc || ' Paid via BANK' FROM journal_entries WHERE "
      "entry_no LIKE 'JNL-2025-V%';");
  // Each voucher row carries its own PFV reference and a journal_no that matches its entry.
  run("INSERT INTO expense_vouchers (voucher_no, journal_no, payee_name, payee_kra_pin, "
      "expense_category, expense_account_code, item_summary, vat_mode, payment_mode, ref_code, "
      "net_expense_kes, input_vat_kes, total_kes, created_at) SELECT printf('PV-2025-%07d', i), "
      "printf('JNL-2025-V%07d', i), 'Supplier', '', 'Rent', '5020', 'Office rent', 'NONE', "
      "'BANK', printf('PFV%07d', i), 500, 0, 500, '2025-06-03 09:00:00' FROM n;",
      vouchers);
  // Manual journals: capital introduced.
  run("INSERT INTO journal_entries (entry_no, entry_date, source_doc, narration, debit_summary, "
      "credit_summary, total_debit_kes, total_credit_kes, created_at) SELECT "
      "printf('JNL-2025-M%07d', i), '2025-06-04', 'MANUAL-JNL', 'Capital introduced', '1020 Bank "
      "Account', '3010 Owner Capital', 2000, 2000, '2025-06-04 09:00:00' FROM n;",
      journals);
  // Capital journal lines take their memo from the entry's narration, because source_doc is the
  // same 'MANUAL-JNL' for every one of them.
  c.ExecBatch(
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "SELECT id, '1020', 2000, 0, narration FROM journal_entries WHERE entry_no LIKE "
      "'JNL-2025-M%';"
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "SELECT id, '3010', 0, 2000, narration FROM journal_entries WHERE entry_no LIKE "
      "'JNL-2025-M%';");
  // M-Pesa statement items: one in five still open.
  run("INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, "
      "tx_time, status) SELECT printf('PFM%07d', i), '+254712345678', 'Sender', 'UNKNOWN', 250, "
      "'2025-06-05 10:00', CASE WHEN i > :count - 25 THEN 'OPEN' ELSE 'MATCHED' END FROM n;",
      mpesa);
  // Receipts relieved the open invoices they were made against.
  c.ExecBatch(
      "UPDATE invoices SET paid_kes = 100, balance_kes = 1060, status = 'PARTIAL' WHERE "
      "balance_kes > 0 AND id IN (SELECT invoice_id FROM customer_receipts);");
  // One invoice with a huge open balance takes the benchmark's receipts.
  c.ExecBatch(
      "INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
      "customer_contact, invoice_date, due_date, item_summary, tax_mode, tender_mode, "
      "payment_ref, subtotal_kes, vat_kes, total_kes, paid_kes, balance_kes, status, created_at) "
      "VALUES ('INV-2025-BIG', 'JNL-2025-BIG', 'Large Account Ltd', '', '', '2025-06-01', "
      "'2025-07-01', 'Framework contract', 'EXEMPT', 'CREDIT_INVOICE', '', 1e12, 0, 1e12, 0, "
      "1e12, 'UNPAID', '2025-06-01 09:00:00');");
  // The id must be read straight after the big invoice's insert, before the journal inserts below
  // replace the last rowid.
  PrefillResult result;
  result.open_invoice_id = c.LastInsertRowId();
  // The first line takes last_insert_rowid(), which is the big entry's id. The second line cannot,
  // since the first line's insert moved it on, so it uses MAX(id) of journal_entries. Every
  // account's totals are then recomputed from all lines; COALESCE gives 0 to an account with no
  // lines.
  c.ExecBatch(
      "INSERT INTO journal_entries (entry_no, entry_date, source_doc, narration, debit_summary, "
      "credit_summary, total_debit_kes, total_credit_kes, created_at) VALUES ('JNL-2025-BIG', "
      "'2025-06-01', 'INV-2025-BIG', 'Tax Invoice', '1100 Accounts Receivable', '4010 Sales & "
      "Service Revenue', 1e12, 1e12, '2025-06-01 09:00:00');"
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "VALUES (last_insert_rowid(), '1100', 1e12, 0, 'big');"
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "SELECT MAX(id), '4010', 0, 1e12, 'big' FROM journal_entries;"
      "UPDATE accounts SET total_debit_kes = (SELECT ROUND(COALESCE(SUM(debit_kes), 0), 2) FROM "
      "journal_lines WHERE account_code = accounts.code), total_credit_kes = (SELECT "
      "ROUND(COALESCE(SUM(credit_kes), 0), 2) FROM journal_lines WHERE account_code = "
      "accounts.code);");
  // synchronous goes back to NORMAL only once the bulk rows are committed.
  scope.Commit();
  c.ExecBatch("PRAGMA synchronous=NORMAL;");
  // The big invoice is left out, so this equals the requested `documents`.
  result.documents = invoices + receipts + vouchers + journals + mpesa;
  return result;
}

// db_ is the store connection's raw handle. SQLITE_PREPARE_PERSISTENT fits statements that are
// reused on every Write. A failed prepare throws with SQLite's message.
PlainInvoiceFloor::PlainInvoiceFloor(TAccountingDB& db) : db_(db.TEST_connection().Handle()) {
  auto prepare = [this](const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    return s;
  };
  // BEGIN and COMMIT are prepared as well, so a Write compiles no SQL at all.
  begin_ = prepare("BEGIN;");
  commit_ = prepare("COMMIT;");
  // ?1 is the entry number and ?2 the invoice number; the amounts and dates are fixed.
  entry_ = prepare(
      "INSERT INTO journal_entries (entry_no, entry_date, source_doc, narration, debit_summary, "
      "credit_summary, total_debit_kes, total_credit_kes, created_at) VALUES (?1, '2026-12-16', "
      "?2, 'Tax Invoice', '1010 Cash & M-Pesa', '4010 Sales & Service Revenue + 2100 KRA VAT "
      "Control', 11600, 11600, '2026-12-16 10:00:00');");
  line_ = prepare(
      "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
      "VALUES (?1, ?2, ?3, ?4, 'floor');");
  // Adds a line's debit (?1) and credit (?2) to account ?3, rounding to 2 places.
  account_ = prepare(
      "UPDATE accounts SET total_debit_kes = ROUND(total_debit_kes + ?1, 2), total_credit_kes = "
      "ROUND(total_credit_kes + ?2, 2) WHERE code = ?3;");
  // ?1 is the invoice number, ?2 the journal number and ?3 the payment reference. The invoice is
  // stored fully paid, with balance 0.
  invoice_ = prepare(
      "INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
      "customer_contact, invoice_date, due_date, item_summary, tax_mode, tender_mode, "
      "payment_ref, subtotal_kes, vat_kes, total_kes, paid_kes, balance_kes, status, created_at) "
      "VALUES (?1, ?2, 'Wanjiku Traders Ltd', 'P051234567X', '+254712345678', '2026-12-16', "
      "'2027-01-15', 'Maize flour 90 kg bags', 'VAT_16_EXCL', 'MPESA', ?3, 10000, 1600, 11600, "
      "11600, 0, 'PAID', '2026-12-16 10:00:00');");
}

PlainInvoiceFloor::~PlainInvoiceFloor() {
  // Finalizing a null statement is a harmless no-op in SQLite.
  for (sqlite3_stmt* s : {begin_, commit_, entry_, line_, account_, invoice_}) sqlite3_finalize(s);
}

// Each statement is stepped, then reset, so the next call can bind it again. Bindings survive a
// reset, which is why every parameter is rebound on each call.
void PlainInvoiceFloor::Write(int64_t counter) {
  auto step = [](sqlite3_stmt* s) {
    sqlite3_step(s);
    sqlite3_reset(s);
  };
  // 11600 debit to cash equals 10000 revenue plus 1600 VAT credits, so the entry balances.
  const struct {
    const char* code;
    double dr, cr;
  } lines[] = {
      {kAccountCashMpesa, 11600, 0}, {kAccountRevenue, 0, 10000}, {kAccountVatControl, 0, 1600}};
  const std::string n = std::to_string(counter);
  // A counter of 42 gives JNL-F-42, INV-F-42 and BNF42.
  const std::string jno = "JNL-F-" + n, ino = "INV-F-" + n, ref = "BNF" + n;
  step(begin_);
  // SQLITE_TRANSIENT makes SQLite copy the text, since these strings are locals that die when
  // Write returns.
  sqlite3_bind_text(entry_, 1, jno.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(entry_, 2, ino.c_str(), -1, SQLITE_TRANSIENT);
  step(entry_);
  // Read right after the entry's insert; the line inserts below would replace it.
  const sqlite3_int64 id = sqlite3_last_insert_rowid(db_);
  for (const auto& l : lines) {
    sqlite3_bind_int64(line_, 1, id);
    sqlite3_bind_text(line_, 2, l.code, -1, SQLITE_STATIC);
    sqlite3_bind_double(line_, 3, l.dr);
    sqlite3_bind_double(line_, 4, l.cr);
    step(line_);
    // Account totals are bumped line by line, so they keep matching the lines, as PrefillBook's
    // final recompute does.
    sqlite3_bind_double(account_, 1, l.dr);
    sqlite3_bind_double(account_, 2, l.cr);
    sqlite3_bind_text(account_, 3, l.code, -1, SQLITE_STATIC);
    step(account_);
  }
  sqlite3_bind_text(invoice_, 1, ino.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(invoice_, 2, jno.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(invoice_, 3, ref.c_str(), -1, SQLITE_TRANSIENT);
  step(invoice_);
  // Commits the entry, the lines, the account updates and the invoice as one transaction.
  step(commit_);
}

}  // namespace orvanta::bench
