// HandleRequest: every request passes through here, in this order (after
// the admission of api_thread.cpp, which runs before any body is read):
//   1. the cross-site guard (origin_guard.h): refused requests get 403;
//   2. the suite hook, when the suite is attached (suite_hook.h), with the
//      right the accounting route declares in kRoutes for its staff gate;
//   3. from here on any exception becomes a 500 answer that says in plain
//      words what failed (the book is full, read-only, in use, damaged; a
//      file could not be saved and why), while the technical detail goes to
//      the program log with the method and path; a body that is not JSON is
//      answered with the parser's message, for the program that sent it;
//   4. the UI files (ui_files.h), and GET /api/progress, without the lock;
//   5. under the API lock, the first row of kRoutes whose method and path
//      both match exactly; nothing matched (a known path with another method
//      included) is 404 "Requested action is not available.";
//   6. still under the lock, a route whose row names an audit rule and that
//      answered 2xx with {"ok":true,...} is written to the book's activity
//      log with the caller the staff gate let pass. A refusal, a failure or
//      a route without a rule leaves no entry. (The suite records its own
//      routes the same way, through the book access it was lent.)
#include <httplib.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_thread.h"
#include "api/json_answer.h"
#include "api/origin_guard.h"
#include "api/request_fields.h"
#include "api/routes.h"
#include "base/program_log.h"
#include "base/text_file.h"
#include "store/accounting_db.h"
#include "store/sqlite_db.h"
#include "suite/suite_hook.h"

namespace orvanta {

namespace {

constexpr const char* kUnexpectedFailure =
    "The request could not be completed. The details are in the program log.";

// What the activity log keeps of a route that changed the book: the action,
// the answer's member holding the document number, and a short detail drawn
// from the request body and the answer (both JSON objects).
struct AuditRule {
  std::string_view action;
  std::string_view reference;
  std::string (*detail)(const Json& body, const Json& answer) = nullptr;
};

std::string TextOf(const Json& object, std::string_view name) {
  const auto found = object.find(std::string(name));
  if (name.empty() || found == object.end() || found->is_null()) return {};
  return found->is_string() ? found->get<std::string>() : found->dump();
}

// "on INV-2026-0001" for "on" and "INV-2026-0001"; "" when the text is.
std::string Labelled(const char* label, const std::string& text) {
  return text.empty() ? text : std::string(label) + " " + text;
}

std::string CountOf(const Json& object, const char* name, const char* words) {
  const std::string count = TextOf(object, name);
  return count.empty() ? std::string() : count + " " + words;
}

std::string Joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts)
    if (!part.empty()) out += (out.empty() ? "" : ", ") + part;
  return out;
}

std::string CustomerDetail(const Json& body, const Json&) {
  return TextOf(body, "customerName");
}
std::string ConvertedDetail(const Json& body, const Json&) {
  return Joined({Labelled("from", TextOf(body, "quoteNo")), TextOf(body, "tenderMode")});
}
std::string CreditNoteDetail(const Json& body, const Json&) {
  return Joined({Labelled("on", TextOf(body, "invoiceNo")), TextOf(body, "reason")});
}
std::string ReceiptDetail(const Json& body, const Json&) {
  return Joined({TextOf(body, "paymentMode"), TextOf(body, "refCode")});
}
std::string PayeeDetail(const Json& body, const Json&) {
  return Joined({TextOf(body, "payeeName"), TextOf(body, "itemSummary")});
}
std::string NarrationDetail(const Json& body, const Json&) {
  return TextOf(body, "narration");
}
std::string StatementDetail(const Json&, const Json& answer) {
  return Joined({CountOf(answer, "matchedCount", "matched"),
                 CountOf(answer, "unmatchedCount", "unmatched"),
                 CountOf(answer, "skippedDupes", "already imported")});
}
std::string InfoDetail(const Json&, const Json& answer) {
  return TextOf(answer, "info");
}
std::string ItemDetail(const Json&, const Json& answer) {
  const auto item = answer.find("item");
  return item != answer.end() && item->is_object() ? TextOf(*item, "name") : std::string();
}
std::string ItemListDetail(const Json&, const Json& answer) {
  return Joined({CountOf(answer, "added", "added"), CountOf(answer, "updated", "updated")});
}
// The settings' names that were sent; the values (a logo among them) stay
// in the settings.
std::string SettingsDetail(const Json& body, const Json&) {
  std::string names;
  for (const auto& [name, value] : body.items())
    if (!name.starts_with('_')) names += (names.empty() ? "" : ", ") + name;
  return names;
}
std::string PresetDetail(const Json& body, const Json&) {
  return TextOf(body, "businessType");
}

constexpr AuditRule kPresetApplied{"Sector preset applied", "", &PresetDetail};
constexpr AuditRule kSettingsChanged{"Company settings changed", "", &SettingsDetail};
constexpr AuditRule kInvoicePosted{"Invoice posted", "invoiceNo", &CustomerDetail};
constexpr AuditRule kReceiptPosted{"Receipt posted", "receiptNo", &ReceiptDetail};
constexpr AuditRule kQuotationSaved{"Quotation saved", "quoteNo", &CustomerDetail};
constexpr AuditRule kQuotationConverted{"Quotation converted to an invoice", "invoiceNo",
                                        &ConvertedDetail};
constexpr AuditRule kCreditNotePosted{"Credit note posted", "cnNo", &CreditNoteDetail};
constexpr AuditRule kVoucherPosted{"Expense voucher posted", "voucherNo", &PayeeDetail};
constexpr AuditRule kJournalPosted{"Journal posted", "entryNo", &NarrationDetail};
constexpr AuditRule kItemSaved{"Item saved", "", &ItemDetail};
constexpr AuditRule kItemDeleted{"Item deleted", "", nullptr};
constexpr AuditRule kItemsImported{"Item list imported", "", &ItemListDetail};
constexpr AuditRule kStatementImported{"M-Pesa statement imported", "", &StatementDetail};
constexpr AuditRule kPaymentAssigned{"M-Pesa payment assigned", "", &InfoDetail};

struct Route {
  std::string_view method;
  std::string_view path;
  RouteHandler handler;
  TRouteRight right;                 // what the staff gate asks of the caller (suite_hook.h)
  const AuditRule* audit = nullptr;  // what the activity log records once it is done
  std::size_t body_limit = kSmallBodyLimit;
};

using R = TRouteRight;

// Tried in order. Add a route with one row here and its function in
// routes.h; a route that answers to GET and POST gets two rows.
constexpr Route kRoutes[] = {
    {"GET", "/api/state", RouteState, R::kThisPcFree},
    {"GET", "/api/open-invoices", RouteOpenInvoices, R::kRead},
    {"GET", "/api/search", RouteSearch, R::kRead},
    {"POST", "/api/preset", RoutePreset, R::kManageSettings, &kPresetApplied},
    // The logo travels inside the settings.
    {"POST", "/api/settings", RouteSettings, R::kManageSettings, &kSettingsChanged,
     kSettingsBodyLimit},
    {"POST", "/api/invoice", RouteInvoice, R::kCreate, &kInvoicePosted},
    {"GET", "/api/invoice-view", RouteInvoiceView, R::kRead},
    {"POST", "/api/receipt", RouteReceipt, R::kCreate, &kReceiptPosted},
    {"GET", "/api/receipt-view", RouteReceiptView, R::kRead},
    {"POST", "/api/quotation", RouteQuotation, R::kCreate, &kQuotationSaved},
    {"GET", "/api/quotation-view", RouteQuotationView, R::kRead},
    {"POST", "/api/quotation-view", RouteQuotationView, R::kRead},
    {"POST", "/api/quotation-convert", RouteQuotationConvert, R::kCreate, &kQuotationConverted},
    {"POST", "/api/credit-note", RouteCreditNote, R::kCreate, &kCreditNotePosted},
    {"GET", "/api/credit-note-view", RouteCreditNoteView, R::kRead},
    {"POST", "/api/credit-note-view", RouteCreditNoteView, R::kRead},
    {"POST", "/api/expense", RouteExpense, R::kCreate, &kVoucherPosted},
    {"GET", "/api/expense-view", RouteExpenseView, R::kRead},
    {"POST", "/api/journal", RouteJournal, R::kCreate, &kJournalPosted},
    {"GET", "/api/journal-view", RouteJournalView, R::kRead},
    {"GET", "/api/items", RouteItems, R::kRead},
    {"POST", "/api/item-save", RouteItemSave, R::kCreate, &kItemSaved},
    {"POST", "/api/item-delete", RouteItemDelete, R::kDelete, &kItemDeleted},
    {"GET", "/api/items-export", RouteItemsExport, R::kExport},
    {"POST", "/api/items-import", RouteItemsImport, R::kCreate, &kItemsImported},
    // A busy till's statement is large; it needs the right before it is read.
    {"POST", "/api/import-mpesa", RouteImportMpesa, R::kCreate, &kStatementImported,
     kUploadBodyLimit},
    {"POST", "/api/assign-unmatched", RouteAssignUnmatched, R::kCreate, &kPaymentAssigned},
    {"POST", "/api/template", RouteTemplate, R::kCreate},
    {"GET", "/api/report-preview", RouteReportPreview, R::kViewFinancials},
    {"POST", "/api/export-reports", RouteExportReports, R::kExport},
    {"GET", "/api/export-download", RouteExportDownload, R::kExport},
    {"GET", "/api/audit-log", RouteAuditLog, R::kRead},
    {"GET", "/api/audit-export", RouteAuditExport, R::kExport},
};

const Route* FindRoute(std::string_view method, std::string_view path) {
  for (const Route& route : kRoutes)
    if (route.method == method && route.path == path) return &route;
  return nullptr;
}

}  // namespace

std::string TAccountingApiThread::RawQuery(const httplib::Request& req) {
  const size_t mark = req.target.find('?');
  return mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
}

TSuiteCaller TAccountingApiThread::CallerOf(const httplib::Request& req) {
  TSuiteCaller caller;
  caller.remote_addr = req.remote_addr;
  caller.session_token = req.get_header_value(kSessionHeader);
  caller.background = req.has_header(kBackgroundHeader);
  if (const Route* route = FindRoute(req.method, req.path)) caller.route_right = route->right;
  return caller;
}

std::size_t TAccountingApiThread::BodyLimitOf(const httplib::Request& req) {
  const Route* route = FindRoute(req.method, req.path);
  return route != nullptr ? route->body_limit : kSmallBodyLimit;
}

void TAccountingApiThread::HandleRequest(const httplib::Request& req, httplib::Response& res) {
  if (!PassesOriginGuard(req)) {
    SendJson(ErrorJson(kCrossSiteMessage), 403, res);
    return;
  }

  std::string path = req.path;

  // The suite answers its own routes and fixed files, and its staff gate may
  // answer an accounting request itself. It has its own lock and its own
  // error handling.
  TSuiteCaller caller = CallerOf(req);
  if (suite_) {
    std::string content_type;
    std::string answer;
    int status = 200;
    if (suite_->HandleSuiteRequest(req.method, path, RawQuery(req), req.body, caller, content_type,
                                   answer, status)) {
      res.status = status;
      res.set_header("Cache-Control", "no-cache");
      if (status == 500) LogFailure(req, answer);
      // Images and downloads travel as the same unchanged bytes as text.
      res.set_content(std::move(answer), content_type);
      return;
    }
  }

  try {
    if (path.empty()) path.push_back('/');

    // The request path is only looked up in the table listed at start: no
    // part of it reaches a file name.
    if (req.method == "GET") {
      if (const auto file = ui_files_.Find(path)) {
        ServeFile(file->file, file->content_type, res);
        return;
      }
    }

    // How far long work has come is asked while that work holds the lock.
    if (req.method == "GET" && path == "/api/progress") {
      const ApiAnswer answer = RouteProgress(progress_, req);
      SendJson(answer.body, answer.status, res);
      return;
    }

    // Released on every way out of this block, exceptions included.
    std::lock_guard<std::mutex> lock(api_lock_);
    const Route* route = FindRoute(req.method, path);
    if (route == nullptr) {
      SendJson(ErrorJson(kNotAvailableMessage), 404, res);
      return;
    }
    const ApiAnswer answer =
        route->handler(RouteContext{store_, app_dir_, req, caller.grants, progress_});
    if (answer.status == 500) LogFailure(req, answer.body);
    if (route->audit != nullptr && answer.status >= 200 && answer.status <= 299 &&
        answer.content_type.empty()) {
      const Json done = Json::parse(answer.body, nullptr, false);
      if (done.is_object() && done.value("ok", false)) {
        Json body = Json::parse(req.body, nullptr, false);
        if (!body.is_object()) body = Json::object();
        const AuditRule& rule = *route->audit;
        RecordAudit(TAuditNote{caller.grants.actor, std::string(rule.action),
                               TextOf(done, rule.reference),
                               rule.detail != nullptr ? rule.detail(body, done) : ""});
      }
    }
    if (answer.content_type.empty()) {
      SendJson(answer.body, answer.status, res);
      return;
    }
    res.status = answer.status;
    res.set_header("Connection", "close");
    res.set_header("Cache-Control", "no-cache");
    res.set_header("Content-Disposition", "attachment; filename=\"" + answer.download_name + "\"");
    res.set_content(answer.body, answer.content_type);
  } catch (const BodyParseError& e) {
    SendFailure(req, e.what(), e.what(), res);
  } catch (const DbError& e) {
    SendFailure(req, e.PlainMessage(), e.what(), res);
  } catch (const FileError& e) {
    SendFailure(req, e.what(), e.what(), res);
  } catch (const std::exception& e) {
    SendFailure(req, kUnexpectedFailure, e.what(), res);
  } catch (...) {
    SendFailure(req, kUnexpectedFailure, "an exception of unknown type", res);
  }
}

void TAccountingApiThread::SendFailure(const httplib::Request& req, std::string_view message,
                                       std::string_view detail, httplib::Response& res) const {
  LogFailure(req, detail);
  SendJson(ErrorJson(message), 500, res);
}

void TAccountingApiThread::RecordAudit(const TAuditNote& note) {
  try {
    store_.RecordAudit(note.actor, note.action, note.reference, note.detail);
  } catch (const std::exception& e) {
    if (log_ != nullptr)
      log_->Write("The activity log could not record \"" + note.action + " " + note.reference +
                  "\": " + e.what());
  }
}

void TAccountingApiThread::LogFailure(const httplib::Request& req, std::string_view detail) const {
  if (log_ != nullptr)
    log_->Write("500 " + req.method + " " + req.path + ": " + std::string(detail));
}

}  // namespace orvanta
