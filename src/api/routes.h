// The accounting routes: one function per route, each in the file of its
// concept (settings_routes.cpp, state_snapshot.cpp, ...). A route reads its
// request, calls the store and returns its JSON answer; the router (router.cpp)
// finds it in its table, holds the API lock around it, sends the answer and
// turns any exception into a 500 answer.
//
// Adding a route: write `ApiAnswer RouteSomething(const RouteContext&)` in the
// file of its concept, declare it below and add one row to kRoutes in
// router.cpp with the right it needs (suite_hook.h) and, when it reads more
// than a small body, its body limit. A route that answers to two methods
// gets two rows.
#pragma once

#include <string>

#include "api/json_answer.h"
#include "suite/suite_hook.h"

namespace httplib {
struct Request;
}

namespace orvanta {

class ProgressBoard;
class TAccountingDB;

// What a route may use. The API lock is held for the whole call, so the store
// is the route's alone.
struct RouteContext {
  TAccountingDB& store;
  const std::string& app_dir;  // the application folder, UTF-8, ending in the system's separator
  const httplib::Request& request;
  // What the staff gate found the caller may see (everything while staff
  // access is off).
  const TCallerGrants& grants;
  // Where a long route (an import, an export) reports how far it has come,
  // under the body's "progressId" when the browser gave one.
  ProgressBoard& progress;
};

using RouteHandler = ApiAnswer (*)(const RouteContext&);

// GET /api/state: the snapshot of settings, figures and recent documents.
ApiAnswer RouteState(const RouteContext& ctx);
// GET /api/open-invoices: {"ok":true,"invoices":[...]} with every open
// invoice, oldest first, members as in the snapshot's invoice list.
ApiAnswer RouteOpenInvoices(const RouteContext& ctx);
// GET /api/search?kind=invoices&q=text&page=1[&open=1]: one page (50) of a
// document list, newest first, over every document in the book
// (search_routes.cpp).
ApiAnswer RouteSearch(const RouteContext& ctx);
// POST /api/preset: applies a sector preset to the company settings.
ApiAnswer RoutePreset(const RouteContext& ctx);
// POST /api/settings: a partial update of the company settings.
ApiAnswer RouteSettings(const RouteContext& ctx);

// Documents (document_routes.cpp). Creating routes answer 400 for a body that
// is no object or a refusal of the store; viewing routes 404 with their own
// message when the document is not there.
ApiAnswer RouteInvoice(const RouteContext& ctx);
ApiAnswer RouteInvoiceView(const RouteContext& ctx);
ApiAnswer RouteReceipt(const RouteContext& ctx);
ApiAnswer RouteReceiptView(const RouteContext& ctx);
ApiAnswer RouteQuotation(const RouteContext& ctx);
ApiAnswer RouteQuotationView(const RouteContext& ctx);  // GET and POST
ApiAnswer RouteQuotationConvert(const RouteContext& ctx);
ApiAnswer RouteCreditNote(const RouteContext& ctx);
ApiAnswer RouteCreditNoteView(const RouteContext& ctx);  // GET and POST
ApiAnswer RouteExpense(const RouteContext& ctx);
ApiAnswer RouteExpenseView(const RouteContext& ctx);
ApiAnswer RouteJournal(const RouteContext& ctx);
ApiAnswer RouteJournalView(const RouteContext& ctx);

// The item list (item_routes.cpp): GET /api/items?q=, POST /api/item-save,
// POST /api/item-delete, GET /api/items-export, POST /api/items-import.
ApiAnswer RouteItems(const RouteContext& ctx);
ApiAnswer RouteItemSave(const RouteContext& ctx);
ApiAnswer RouteItemDelete(const RouteContext& ctx);
ApiAnswer RouteItemsExport(const RouteContext& ctx);
ApiAnswer RouteItemsImport(const RouteContext& ctx);

// M-Pesa statements and reports (report_routes.cpp).
ApiAnswer RouteImportMpesa(const RouteContext& ctx);
ApiAnswer RouteAssignUnmatched(const RouteContext& ctx);
ApiAnswer RouteTemplate(const RouteContext& ctx);
ApiAnswer RouteReportPreview(const RouteContext& ctx);
ApiAnswer RouteExportReports(const RouteContext& ctx);
// GET /api/export-download?name=N: one file of the export set by its own
// name, or all of them as one zip (name=statements_export.zip); any other
// name is refused, so no request text reaches a path.
ApiAnswer RouteExportDownload(const RouteContext& ctx);

// The activity log (audit_routes.cpp): GET /api/audit-log?q= answers
// {"ok":true,"entries":[{at, actor, action, reference, detail}],"more":...},
// the newest 500 matches, newest first, `more` when older ones match too;
// GET /api/audit-export?q= downloads every match as activity_log.csv.
ApiAnswer RouteAuditLog(const RouteContext& ctx);
ApiAnswer RouteAuditExport(const RouteContext& ctx);

// GET /api/progress?id=ID or ?kind=KIND (progress_route.cpp), answered
// without the API lock so that it can be asked while the work runs:
// {"ok":true,"job":{...}} for the job with that id, or the newest running
// job of that kind; "job" is null when there is none. The job's members:
// id, kind, running, ok, phase, unit, done, total, percent (null without a
// measure), text ("Sealing… 48 %"), secondsLeft (null when unknown),
// elapsedSeconds and message.
ApiAnswer RouteProgress(ProgressBoard& board, const httplib::Request& request);

}  // namespace orvanta
