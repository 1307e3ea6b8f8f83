// The state snapshot: one JSON object with everything the UI's dashboard and
// lists show (settings, ledger figures, progress panel, accounts and the most
// recent documents of each kind). Rebuilt from the book on every call; only
// reads. Runs under the API lock, so it is consistent with every document
// posted before it.
#pragma once

#include <string>
#include <vector>

#include "api/json_answer.h"
#include "store/records.h"

namespace orvanta {

class TAccountingDB;

// A document's lines as the API answers them: id, lineNo, description,
// quantity, unit, unitPriceKES, vatClass, discountPct, itemId, amountKES, and
// on an invoice's lines creditedQuantity (what credit notes took back so
// far), on a credit note's creditedLineId. Documents without lines answer no
// `lines` member at all, exactly as before lines existed.
Json DocumentLinesJson(const std::vector<TDocumentLineRecord>& lines, bool invoice_lines);

// The snapshot as JSON text, members in this order: settings, kpis,
// progress, accounts, invoices (60 newest), receipts (50), expenses (50),
// journals (60), unmatchedMpesa (every open item), quotations (80),
// creditNotes (80). Invoices, quotations and credit notes with lines carry
// them as `lines`. Without `financials` (a signed-in role that may not see
// the books' figures) the kpis keep only their counts and the accounts,
// expenses and journals are empty. Database failures throw.
std::string BuildStateJson(TAccountingDB& store, bool financials = true);

}  // namespace orvanta
