// Running document counts, kept so that numbering and the dashboard cost the
// same in a book of a thousand documents as in one of a million.
//
// The counts live in a temporary table of this connection (never in the book
// file) and are kept in step by temporary triggers on the document tables.
// Because the triggers write inside the same transaction as the documents,
// a rolled-back operation rolls its counts back too. Another connection's
// commit (a restore, say) bumps SQLite's data_version; the counts are then
// recomputed from the tables once, and so they are after any rolled-back
// write scope (which may have undone an earlier recount).
#include "store/accounting_db.h"
#include "store/money_rules.h"

namespace orvanta {

namespace {

constexpr const char* kStatsTable =
    "CREATE TEMP TABLE IF NOT EXISTS ledger_stats ("
    " journal_count INTEGER NOT NULL, invoice_count INTEGER NOT NULL,"
    " open_invoice_count INTEGER NOT NULL, receipt_count INTEGER NOT NULL,"
    " voucher_count INTEGER NOT NULL, open_mpesa_count INTEGER NOT NULL,"
    " quotation_count INTEGER NOT NULL, open_quotation_count INTEGER NOT NULL,"
    " credit_note_count INTEGER NOT NULL, credit_note_total REAL NOT NULL,"
    " credit_note_vat REAL NOT NULL);";

// One trigger per change that moves a count. "Open" follows the same tests as
// the counting queries: an open balance (OpenBalanceSql, see InvoiceTriggers),
// status 'OPEN', status other than 'INVOICED' in any letter case.
constexpr const char* kStatsTriggers =
    "CREATE TEMP TRIGGER IF NOT EXISTS ls_je_ins AFTER INSERT ON main.journal_entries BEGIN"
    " UPDATE ledger_stats SET journal_count = journal_count + 1; END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ls_je_del AFTER DELETE ON main.journal_entries BEGIN"
    " UPDATE ledger_stats SET journal_count = journal_count - 1; END;"

    "CREATE TEMP TRIGGER IF NOT EXISTS ls_rct_ins AFTER INSERT ON main.customer_receipts BEGIN"
    " UPDATE ledger_stats SET receipt_count = receipt_count + 1; END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ls_rct_del AFTER DELETE ON main.customer_receipts BEGIN"
    " UPDATE ledger_stats SET receipt_count = receipt_count - 1; END;"

    "CREATE TEMP TRIGGER IF NOT EXISTS ls_pv_ins AFTER INSERT ON main.expense_vouchers BEGIN"
    " UPDATE ledger_stats SET voucher_count = voucher_count + 1; END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ls_pv_del AFTER DELETE ON main.expense_vouchers BEGIN"
    " UPDATE ledger_stats SET voucher_count = voucher_count - 1; END;"

    "CREATE TEMP TRIGGER IF NOT EXISTS ls_mp_ins AFTER INSERT ON main.mpesa_unmatched BEGIN"
    " UPDATE ledger_stats SET open_mpesa_count = open_mpesa_count + (NEW.status = 'OPEN'); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ls_mp_upd AFTER UPDATE OF status ON main.mpesa_unmatched"
    " BEGIN UPDATE ledger_stats SET open_mpesa_count = open_mpesa_count"
    " + (NEW.status = 'OPEN') - (OLD.status = 'OPEN'); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ls_mp_del AFTER DELETE ON main.mpesa_unmatched BEGIN"
    " UPDATE ledger_stats SET open_mpesa_count = open_mpesa_count - (OLD.status = 'OPEN'); END;"

    "CREATE TEMP TRIGGER IF NOT EXISTS ls_qt_ins AFTER INSERT ON main.quotations BEGIN"
    " UPDATE ledger_stats SET quotation_count = quotation_count + 1,"
    " open_quotation_count = open_quotation_count + (UPPER(NEW.status) <> 'INVOICED'); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ls_qt_upd AFTER UPDATE OF status ON main.quotations BEGIN"
    " UPDATE ledger_stats SET open_quotation_count = open_quotation_count"
    " + (UPPER(NEW.status) <> 'INVOICED') - (UPPER(OLD.status) <> 'INVOICED'); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ls_qt_del AFTER DELETE ON main.quotations BEGIN"
    " UPDATE ledger_stats SET quotation_count = quotation_count - 1,"
    " open_quotation_count = open_quotation_count - (UPPER(OLD.status) <> 'INVOICED'); END;"

    "CREATE TEMP TRIGGER IF NOT EXISTS ls_cn_ins AFTER INSERT ON main.credit_notes BEGIN"
    " UPDATE ledger_stats SET credit_note_count = credit_note_count + 1,"
    " credit_note_total = credit_note_total + NEW.total_kes,"
    " credit_note_vat = credit_note_vat + NEW.vat_kes; END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ls_cn_upd AFTER UPDATE OF total_kes, vat_kes"
    " ON main.credit_notes BEGIN UPDATE ledger_stats SET credit_note_total = credit_note_total"
    " + NEW.total_kes - OLD.total_kes, credit_note_vat = credit_note_vat"
    " + NEW.vat_kes - OLD.vat_kes; END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ls_cn_del AFTER DELETE ON main.credit_notes BEGIN"
    " UPDATE ledger_stats SET credit_note_count = credit_note_count - 1,"
    " credit_note_total = credit_note_total - OLD.total_kes,"
    " credit_note_vat = credit_note_vat - OLD.vat_kes; END;";

// The invoice triggers, which count an invoice as open by the store's one rule.
std::string InvoiceTriggers() {
  const std::string new_open = "(" + OpenBalanceSql("NEW.balance_kes") + ")";
  const std::string old_open = "(" + OpenBalanceSql("OLD.balance_kes") + ")";
  return "CREATE TEMP TRIGGER IF NOT EXISTS ls_inv_ins AFTER INSERT ON main.invoices BEGIN"
         " UPDATE ledger_stats SET invoice_count = invoice_count + 1,"
         " open_invoice_count = open_invoice_count + " +
         new_open +
         "; END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS ls_inv_upd AFTER UPDATE OF balance_kes ON main.invoices"
         " BEGIN UPDATE ledger_stats SET open_invoice_count = open_invoice_count + " +
         new_open + " - " + old_open +
         "; END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS ls_inv_del AFTER DELETE ON main.invoices BEGIN"
         " UPDATE ledger_stats SET invoice_count = invoice_count - 1,"
         " open_invoice_count = open_invoice_count - " +
         old_open + "; END;";
}

// The counting queries themselves, run once when the counts are (re)built.
std::string Recount() {
  return "DELETE FROM temp.ledger_stats;"
         "INSERT INTO temp.ledger_stats SELECT"
         " (SELECT COUNT(*) FROM journal_entries),"
         " (SELECT COUNT(*) FROM invoices),"
         " (SELECT COALESCE(SUM(CASE WHEN " +
         OpenBalanceSql("balance_kes") +
         " THEN 1 ELSE 0 END), 0) FROM invoices),"
         " (SELECT COUNT(*) FROM customer_receipts),"
         " (SELECT COUNT(*) FROM expense_vouchers),"
         " (SELECT COUNT(*) FROM mpesa_unmatched WHERE status = 'OPEN'),"
         " (SELECT COUNT(*) FROM quotations),"
         " (SELECT COALESCE(SUM(CASE WHEN UPPER(status) <> 'INVOICED' THEN 1 ELSE 0 END), 0)"
         "  FROM quotations),"
         " (SELECT COUNT(*) FROM credit_notes),"
         " (SELECT COALESCE(SUM(total_kes), 0) FROM credit_notes),"
         " (SELECT COALESCE(SUM(vat_kes), 0) FROM credit_notes);";
}

}  // namespace

void TAccountingDB::CreateLedgerStats() {
  conn_->ExecBatch(kStatsTable);
  conn_->ExecBatch(kStatsTriggers);
  conn_->ExecBatch(InvoiceTriggers());
  stats_data_version_ = -1;
}

Query TAccountingDB::LedgerStats() {
  const int64_t version = OpenQuery("PRAGMA data_version;").Int("data_version");
  if (version != stats_data_version_ || conn_->rollback_count() != stats_rollbacks_) {
    WriteScope scope = BeginWrite();
    conn_->ExecBatch(Recount());
    scope.Commit();
    stats_data_version_ = version;
    stats_rollbacks_ = conn_->rollback_count();
  }
  return OpenQuery("SELECT * FROM temp.ledger_stats;");
}

}  // namespace orvanta
