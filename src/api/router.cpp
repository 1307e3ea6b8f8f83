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
//      included) is 404 "Requested action is not available.".
#include <httplib.h>

#include <optional>
#include <string_view>

#include "api/api_thread.h"
#include "api/json_answer.h"
#include "api/origin_guard.h"
#include "api/request_fields.h"
#include "api/routes.h"
#include "base/program_log.h"
#include "base/text_file.h"
#include "store/sqlite_db.h"
#include "suite/suite_hook.h"

namespace orvanta {

namespace {

constexpr const char* kUnexpectedFailure =
    "The request could not be completed. The details are in the program log.";

struct Route {
  std::string_view method;
  std::string_view path;
  RouteHandler handler;
  TRouteRight right;  // what the staff gate asks of the caller (suite_hook.h)
  std::size_t body_limit = kSmallBodyLimit;
};

using R = TRouteRight;

// Tried in order. Add a route with one row here and its function in
// routes.h; a route that answers to GET and POST gets two rows.
constexpr Route kRoutes[] = {
    {"GET", "/api/state", RouteState, R::kThisPcFree},
    {"GET", "/api/open-invoices", RouteOpenInvoices, R::kRead},
    {"GET", "/api/search", RouteSearch, R::kRead},
    {"POST", "/api/preset", RoutePreset, R::kManageSettings},
    // The logo travels inside the settings.
    {"POST", "/api/settings", RouteSettings, R::kManageSettings, kSettingsBodyLimit},
    {"POST", "/api/invoice", RouteInvoice, R::kCreate},
    {"GET", "/api/invoice-view", RouteInvoiceView, R::kRead},
    {"POST", "/api/receipt", RouteReceipt, R::kCreate},
    {"GET", "/api/receipt-view", RouteReceiptView, R::kRead},
    {"POST", "/api/quotation", RouteQuotation, R::kCreate},
    {"GET", "/api/quotation-view", RouteQuotationView, R::kRead},
    {"POST", "/api/quotation-view", RouteQuotationView, R::kRead},
    {"POST", "/api/quotation-convert", RouteQuotationConvert, R::kCreate},
    {"POST", "/api/credit-note", RouteCreditNote, R::kCreate},
    {"GET", "/api/credit-note-view", RouteCreditNoteView, R::kRead},
    {"POST", "/api/credit-note-view", RouteCreditNoteView, R::kRead},
    {"POST", "/api/expense", RouteExpense, R::kCreate},
    {"GET", "/api/expense-view", RouteExpenseView, R::kRead},
    {"POST", "/api/journal", RouteJournal, R::kCreate},
    {"GET", "/api/journal-view", RouteJournalView, R::kRead},
    {"GET", "/api/items", RouteItems, R::kRead},
    {"POST", "/api/item-save", RouteItemSave, R::kCreate},
    {"POST", "/api/item-delete", RouteItemDelete, R::kDelete},
    {"GET", "/api/items-export", RouteItemsExport, R::kExport},
    {"POST", "/api/items-import", RouteItemsImport, R::kCreate},
    // A busy till's statement is large; it needs the right before it is read.
    {"POST", "/api/import-mpesa", RouteImportMpesa, R::kCreate, kUploadBodyLimit},
    {"POST", "/api/assign-unmatched", RouteAssignUnmatched, R::kCreate},
    {"POST", "/api/template", RouteTemplate, R::kCreate},
    {"GET", "/api/report-preview", RouteReportPreview, R::kViewFinancials},
    {"POST", "/api/export-reports", RouteExportReports, R::kExport},
    {"GET", "/api/export-download", RouteExportDownload, R::kExport},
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

void TAccountingApiThread::LogFailure(const httplib::Request& req, std::string_view detail) const {
  if (log_ != nullptr)
    log_->Write("500 " + req.method + " " + req.path + ": " + std::string(detail));
}

}  // namespace orvanta
