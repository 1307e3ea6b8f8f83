// Manual journals: a two-account adjustment that no business document covers
// (capital introduced, a correction, a transfer between cash and bank), with a
// mandatory audit explanation. Source document "MANUAL-JNL".
//
// Accounts receivable (1100) is the sum of the open invoices; only invoices,
// receipts and credit notes move it, so a manual journal there is refused:
// it would leave the balance sheet disagreeing with the invoice ledger.
#include "base/text_util.h"
#include "store/account_codes.h"
#include "store/accounting_db.h"
#include "store/document_support.h"
#include "store/money_rules.h"

namespace orvanta {

bool TAccountingDB::PostManualJournal(const std::string& debit_code, const std::string& credit_code,
                                      double amount_given, const std::string& entry_date,
                                      const std::string& narration, TJournalEntryRecord& record,
                                      std::string& error) {
  record = TJournalEntryRecord{};
  error.clear();
  if (!CheckAmountCap({amount_given}, error)) return false;
  const std::string debit = Trim(debit_code);
  const std::string credit = Trim(credit_code);
  const Money amount = Money::FromKes(amount_given);
  std::string name;
  if (!amount.IsPositive()) {
    error = "DOUBLE-ENTRY SHIELD: Journal amount must be strictly greater than KES 0.00.";
    return false;
  }
  if (debit.empty() || credit.empty()) {
    error = "DOUBLE-ENTRY SHIELD: Both Debit and Credit ledger account codes are required.";
    return false;
  }
  if (EqualsIgnoreCase(debit, credit)) {
    error = "DOUBLE-ENTRY SHIELD: Debit account (" + debit + ") and Credit account (" + credit +
            ") cannot be identical.";
    return false;
  }
  if (!LookupAccountName(debit, name)) {
    error =
        "DOUBLE-ENTRY SHIELD: Debit account \"" + debit + "\" was not found in Chart of Accounts.";
    return false;
  }
  if (!LookupAccountName(credit, name)) {
    error = "DOUBLE-ENTRY SHIELD: Credit account \"" + credit +
            "\" was not found in Chart of Accounts.";
    return false;
  }
  for (const std::string* code : {&debit, &credit}) {
    if (*code != kAccountReceivable) continue;
    error =
        "DOUBLE-ENTRY SHIELD: Accounts Receivable (1100) follows the invoices and cannot take a "
        "manual journal. To write off or reduce what a customer owes, issue a credit note "
        "against the invoice.";
    return false;
  }
  const std::string explanation = Trim(narration);
  if (explanation.empty()) {
    error = "Journal narration / audit explanation is required.";
    return false;
  }
  std::string date;
  if (!docs::ResolveDate(*this, entry_date, "Journal date", date, error)) return false;

  const std::vector<TJournalLineInit> lines = {
      {debit, amount.Kes(), 0, explanation},
      {credit, 0, amount.Kes(), explanation},
  };
  WriteScope scope = BeginWrite();
  std::string entry_no;
  // The engine trims the date and uses today when it is empty; the number
  // carries the current year whatever the date.
  if (!PostJournalEntry(date, "MANUAL-JNL", explanation, lines, entry_no, error)) return false;
  scope.Commit();
  return LoadJournalByNo(entry_no, record);
}

}  // namespace orvanta
