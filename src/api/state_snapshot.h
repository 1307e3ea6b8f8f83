// The state snapshot: one JSON object with everything the UI's dashboard and
// lists show (settings, ledger figures, progress panel, accounts and the most
// recent documents of each kind). Rebuilt from the book on every call; only
// reads. Runs under the API lock, so it is consistent with every document
// posted before it.
#pragma once

#include <string>

namespace orvanta {

class TAccountingDB;

// The snapshot as JSON text, members in this order: settings, kpis,
// progress, accounts, invoices (60 newest), receipts (50), expenses (50),
// journals (60), unmatchedMpesa (every open item), quotations (80),
// creditNotes (80). Database failures throw.
std::string BuildStateJson(TAccountingDB& store);

}  // namespace orvanta
