// The posting engine: every document that moves money posts through
// PostJournalEntry, which refuses malformed entries (the DOUBLE-ENTRY SHIELD
// messages), numbers the entry, stores it with its lines and keeps the
// running account totals in step. The ledger is append-only.
#include <cmath>

#include "base/text_util.h"
#include "store/accounting_db.h"
#include "store/document_support.h"
#include "store/money_rules.h"

namespace orvanta {

namespace {

void AppendSummary(std::string& summary, const std::string& code, const std::string& name) {
  if (!summary.empty()) summary += " + ";
  summary += code + " " + name;
}

}  // namespace

// Every line is checked before the first write, so a refused entry leaves the book untouched. On
// success entry_no receives the new number; on any refusal entry_no stays empty and error holds
// the reason.
bool TAccountingDB::PostJournalEntry(const std::string& entry_date, const std::string& source_doc,
                                     const std::string& narration,
                                     const std::vector<TJournalLineInit>& lines,
                                     std::string& entry_no, std::string& error) {
  entry_no.clear();
  error.clear();
  // A debit and a credit need at least two lines, so empty or one-line input is refused before any
  // account lookup.
  if (lines.size() < 2) {
    error = "DOUBLE-ENTRY SHIELD: A balanced journal entry requires at least two ledger lines.";
    return false;
  }
  Money total_dr;
  Money total_cr;
  std::string debit_summary;
  std::string credit_summary;
  for (const TJournalLineInit& line : lines) {
    std::string name;
    // The lookup uses the code as given, and the account name it returns feeds the debit and
    // credit summaries.
    if (!LookupAccountName(line.account_code, name)) {
      error = "DOUBLE-ENTRY SHIELD: Ledger account \"" + line.account_code +
              "\" does not exist in Chart of Accounts.";
      return false;
    }
    const Money dr = Money::FromKes(line.debit_kes);
    const Money cr = Money::FromKes(line.credit_kes);
    // A negative on either side refuses the whole entry. A line may carry both a debit and a
    // credit, and each side is summed into its own total.
    if (dr.IsNegative() || cr.IsNegative()) {
      error = "DOUBLE-ENTRY SHIELD: Negative debit or credit lines are forbidden.";
      return false;
    }
    total_dr += dr;
    total_cr += cr;
    // A line with both sides positive is named in both summaries.
    if (dr.IsPositive()) AppendSummary(debit_summary, line.account_code, name);
    if (cr.IsPositive()) AppendSummary(credit_summary, line.account_code, name);
  }
  // The totals must be equal Money values and above zero. Debits 250.00 against credits 250.00
  // pass, but an entry whose lines are all zero fails here even though both totals are 0.
  if (!total_dr.IsPositive() || total_dr != total_cr) {
    error = "DOUBLE-ENTRY SHIELD: Unbalanced entry rejected (Debits=" + FormatKES(total_dr) +
            " vs Credits=" + FormatKES(total_cr) + ").";
    return false;
  }

  std::string date = Trim(entry_date);
  // A blank or whitespace-only date falls back to Today().
  if (date.empty()) date = Today();

  // Writes from here on; they become durable with the calling operation.
  WriteScope scope = BeginWrite();
  // The number is drawn only after validation, so a refused entry consumes no JNL number.
  const std::string number = NextDocumentNumber("JNL", "journal_entries", "entry_no");
  Prepare(
      "INSERT INTO journal_entries (entry_no, entry_date, source_doc, narration,   "
      "debit_summary, credit_summary, total_debit_kes, total_credit_kes, created_at) VALUES "
      "(:en, :ed, :sd, :nr, :ds, :cs, :td, :tc, :ca);")
      .Bind(":en", number)
      .Bind(":ed", date)
      .Bind(":sd", Trim(source_doc))
      .Bind(":nr", Trim(narration))
      .Bind(":ds", debit_summary)
      .Bind(":cs", credit_summary)
      .Bind(":td", total_dr)
      .Bind(":tc", total_cr)
      .Bind(":ca", NowStamp())
      .Exec();
  // The header's row id links each stored line to it. It must be read before any other insert
  // replaces it.
  const int64_t journal_id = connection().LastInsertRowId();

  for (const TJournalLineInit& line : lines) {
    const Money dr = Money::FromKes(line.debit_kes);
    const Money cr = Money::FromKes(line.credit_kes);
    // A line that is zero on both sides passed the checks above but adds nothing to the account
    // totals.
    if (!dr.IsPositive() && !cr.IsPositive()) continue;  // validated above, but not stored
    const std::string code = Trim(line.account_code);
    Prepare(
        "INSERT INTO journal_lines (journal_id, account_code, debit_kes, credit_kes, line_memo) "
        "VALUES (:jid, :ac, :dr, :cr, :mm);")
        .Bind(":jid", journal_id)
        .Bind(":ac", code)
        .Bind(":dr", dr)
        .Bind(":cr", cr)
        .Bind(":mm", Trim(line.line_memo))
        .Exec();
    // Each account's running totals are rounded to two decimals on every update, keeping them in
    // step with the stored lines. The match is on the trimmed code.
    Prepare(
        "UPDATE accounts SET total_debit_kes = ROUND(total_debit_kes + :dr, 2),   "
        "total_credit_kes = ROUND(total_credit_kes + :cr, 2) WHERE code = :ac;")
        .Bind(":dr", dr)
        .Bind(":cr", cr)
        .Bind(":ac", code)
        .Exec();
  }
  scope.Commit();
  // entry_no is set only after the commit, so callers never see a number for an uncommitted entry.
  entry_no = number;
  return true;
}

// The number is trimmed and matched ignoring case. r is reset first, so a miss returns false with
// a default record.
bool TAccountingDB::LoadJournalByNo(const std::string& no, TJournalEntryRecord& r) {
  r = TJournalEntryRecord{};
  const std::string trimmed = Trim(no);
  if (trimmed.empty()) return false;
  Query q = Prepare("SELECT * FROM journal_entries WHERE UPPER(entry_no) = UPPER(:no) LIMIT 1;");
  q.Bind(":no", trimmed).Open();
  if (q.Eof()) return false;
  docs::ReadJournalRow(q, r);
  return true;
}

}  // namespace orvanta
