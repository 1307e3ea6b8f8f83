// GoogleTest printers for the store's records, so that a failed comparison of
// two records names every field with its value.
#pragma once

#include <ostream>

#include "store/records.h"

namespace orvanta {

void PrintTo(const TAccountingSettings& record, std::ostream* os);
void PrintTo(const TFinancialSummary& record, std::ostream* os);
void PrintTo(const TJournalLineInit& record, std::ostream* os);
void PrintTo(const TJournalEntryRecord& record, std::ostream* os);
void PrintTo(const TInvoiceRecord& record, std::ostream* os);
void PrintTo(const TCustomerReceiptRecord& record, std::ostream* os);
void PrintTo(const TExpenseVoucherRecord& record, std::ostream* os);
void PrintTo(const TQuotationRecord& record, std::ostream* os);
void PrintTo(const TCreditNoteRecord& record, std::ostream* os);

}  // namespace orvanta
