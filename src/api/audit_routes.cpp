// The book's activity log: GET /api/audit-log lists it for the Audit screen,
// GET /api/audit-export downloads the same entries as a CSV file. Both take
// the screen's search text as `q`.
#include <httplib.h>

#include "api/routes.h"
#include "render/receipt_formatter.h"
#include "store/accounting_db.h"

namespace orvanta {

namespace {

// What the screen shows at once; the export holds every match.
constexpr int kScreenEntries = 500;
// Longer than any name, number or phrase the log holds.
constexpr size_t kMaxSearchText = 200;
constexpr const char* kAuditCsvName = "activity_log.csv";

}  // namespace

ApiAnswer RouteAuditLog(const RouteContext& ctx) {
  const std::string text = ctx.request.get_param_value("q");
  if (text.size() > kMaxSearchText) return ErrorAnswer(400, "The search text is too long.");
  // One more than is shown tells the screen that there are older entries.
  std::vector<TAuditEntry> found = ctx.store.ListAudit(text, kScreenEntries + 1);
  const bool more = found.size() > static_cast<size_t>(kScreenEntries);
  if (more) found.pop_back();
  Json entries = Json::array();
  for (const TAuditEntry& e : found)
    entries.push_back(Json{{"at", e.logged_at},
                           {"actor", e.actor},
                           {"action", e.action},
                           {"reference", e.reference},
                           {"detail", e.detail}});
  Json out = OkObject();
  out["entries"] = std::move(entries);
  out["more"] = more;
  return OkAnswer(out);
}

ApiAnswer RouteAuditExport(const RouteContext& ctx) {
  const std::string text = ctx.request.get_param_value("q");
  if (text.size() > kMaxSearchText) return ErrorAnswer(400, "The search text is too long.");
  return {200, TReceiptFormatter::BuildAuditCsv(ctx.store.ListAudit(text)),
          "text/csv; charset=utf-8", kAuditCsvName};
}

}  // namespace orvanta
