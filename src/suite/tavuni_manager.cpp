/*
 * Puts the suite together: one context shared by every feature, a route table gathered from the
 * features, and the two entry points of the suite seam. AdmitRequest runs first, before the body
 * arrives, and may refuse on the path and caller alone. HandleSuiteRequest then serves the fixed
 * files, parses the body for routes that read it, runs the staff gate, settles the caller's actor,
 * dispatches to the route's handler and records the action in the audit log. Background steps are
 * registered on the context's scheduler before it starts, and the destructor stops that scheduler
 * before any feature is freed.
 */
#include "suite/tavuni_manager.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backup/backup_files.h"
#include "base/file_path.h"
#include "base/peer_address.h"
#include "base/text_util.h"
#include "platform/system_info.h"
#include "services/browser_url.h"
#include "services/service_hosts.h"
#include "suite/integration_settings.h"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

// The content type of the 404 answer for an /api/tavuni/ path with no route.
constexpr const char* kJsonType = "application/json; charset=utf-8";

// An inline SVG icon, served only for /favicon.ico when app-icon.png cannot be read.
constexpr const char* kFallbackIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
    "<rect width=\"64\" height=\"64\" rx=\"16\" fill=\"#047857\"/>"
    "<text x=\"32\" y=\"42\" text-anchor=\"middle\" font-family=\"sans-serif\" font-weight=\"900\" "
    "font-size=\"28\" fill=\"#fff\">T</text></svg>";

// A text file of the UI installation, with CR LF line ends: from ui/, else
// from the "common" folder beside the application folder.
bool ReadUiText(const std::string& app_dir, const std::string& name, std::string& text) {
  // The ui/ folder wins over "common". On failure `text` is left untouched, so callers put their
  // own body in its place.
  const fs::path app = PathFromUtf8(app_dir);
  std::string bytes;
  if (!backup::ReadFileBytes(Utf8FromPath(app / "ui" / PathFromUtf8(name)), bytes) &&
      !backup::ReadFileBytes(Utf8FromPath(app / ".." / "common" / PathFromUtf8(name)), bytes))
    return false;
  text.clear();
  const std::vector<std::string> lines = SplitLines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return true;
}

}  // namespace

TTavuniManager::TTavuniManager(std::string_view slug, std::string_view app_name,
                               std::string app_dir, uint16_t port, TSuiteTiming timing,
                               TStaffSessions::ClockSource staff_clock)
    : context_(slug, app_name, std::move(app_dir), port, timing),
      staff_access_(context_, std::move(staff_clock)) {
  // Every step is added before StartScheduler, so the first tick and cycle already see all of
  // them. The lambdas use members that the destructor keeps alive until the scheduler has stopped.
  AddRoutes();
  context_.AddTickStep("scheduled backup", [this] { backups_.RunScheduledBackupIfDue(); });
  // The network's addresses follow the computer's (a new Wi-Fi, a renewed
  // lease) while the books are shared.
  context_.AddCycleStep("network sharing", [this] { staff_access_.FollowSharing(); });
  context_.AddCycleStep("support tickets", [this] { support_.SyncTickets(); });
  context_.AddCycleStep("team sync push", [this] { team_sync_.PushIfSwitchedOn(); });
  context_.AddCycleStep("update check", [this] { updates_.CheckForUpdate(); });
  context_.StartScheduler();
}

// The scheduler and every background thread end before the features they
// use are freed.
TTavuniManager::~TTavuniManager() {
  // Members are destroyed after this body runs, in reverse order of declaration. Stopping here
  // means no step or background thread can still reach a feature that has been freed.
  context_.Stop();
}

void TTavuniManager::AddRoutes() {
  // method, second method, path, reads the body, handler, the right it
  // needs (suite_hook.h), its body limit, and whether it asks for the
  // owner's PIN again.
  routes_ = {
      {"GET", "", "/api/tavuni/info", false,
       [this](TSuiteRequest& request) { return RouteInfo(request); }, TRouteRight::kThisPcFree},
      {"POST", "", "/api/tavuni/open-url", true,
       [this](TSuiteRequest& request) { return RouteOpenUrl(request); }, TRouteRight::kRead},
      {"POST", "", "/api/tavuni/notify", true,
       [this](TSuiteRequest& request) { return context_.RouteNotify(request); },
       TRouteRight::kRead},
  };
  // Each feature's rows are copied out of the initializer list and then moved in. The manager's
  // own rows come first, so on a duplicate path FindRoute returns them.
  for (std::vector<TSuiteRoute> rows :
       {staff_access_.Routes(), integrations_.Routes(), business_profile_.Routes(),
        customer_book_.Routes(), payments_.Routes(), hardware_.Routes(), support_.Routes(),
        messaging_.Routes(), updates_.Routes(), team_sync_.Routes(), backups_.Routes()})
    for (TSuiteRoute& row : rows) routes_.push_back(std::move(row));
}

const TSuiteRoute* TTavuniManager::FindRoute(const std::string& method,
                                             const std::string& path) const {
  // Any path outside /api/tavuni/ has no route, so its right falls back to the caller's own right.
  if (!path.starts_with("/api/tavuni/")) return nullptr;
  for (const TSuiteRoute& route : routes_)
    if (route.path == path && (route.method == method || route.alt_method == method)) return &route;
  return nullptr;
}

bool TTavuniManager::ServeFixedFile(const std::string& method, const std::string& path,
                                    TSuiteAnswer& answer) {
  // Only GET is served for fixed files. Any other method goes on to the route table.
  if (method != "GET") return false;
  // The PNG is served for both icon paths when it exists. Only /favicon.ico falls back to the SVG;
  // /app-icon.png answers 404 with an empty body.
  if (path == "/favicon.ico" || path == "/app-icon.png") {
    if (backup::ReadFileBytes(Utf8FromPath(PathFromUtf8(UiFolder()) / "app-icon.png"),
                              answer.body)) {
      answer.content_type = "image/png";
    } else if (path == "/favicon.ico") {
      answer.content_type = "image/svg+xml";
      answer.body = kFallbackIcon;
    } else {
      answer.status = 404;
      answer.content_type = "text/plain";
      answer.body.clear();
    }
    return true;
  }
  if (path == "/tavuni-mobile-first.css") {
    // A missing UI file still answers 200, with a comment as its body, so the page that links it
    // loads without an error.
    answer.content_type = "text/css; charset=utf-8";
    if (!ReadUiText(AppDir(), "tavuni-mobile-first.css", answer.body))
      answer.body = "/* tavuni-mobile-first.css not found */";
    return true;
  }
  if (path == "/tavuni-shell.js") {
    answer.content_type = "application/javascript; charset=utf-8";
    if (!ReadUiText(AppDir(), "tavuni-shell.js", answer.body))
      answer.body = "/* tavuni-shell not found */";
    return true;
  }
  return false;
}

// Runs before the body is read, on the method, the path, the query and the caller alone. The
// sharing refusal is checked first; after that only a route's own limit overrides `body_limit`.
TAdmission TTavuniManager::AdmitRequest(const std::string& method, const std::string& path,
                                        const std::string& raw_query, const TSuiteCaller& caller,
                                        std::size_t body_limit) {
  TAdmission admission;
  const auto refuse = [&](TSuiteAnswer answer) {
    admission.refusal = TSeamAnswer{answer.status, answer.content_type, std::move(answer.body)};
    return admission;
  };
  if (auto refusal = staff_access_.NotSharedRefusal(path, caller))
    return refuse(std::move(*refusal));
  const TSuiteRoute* route = FindRoute(method, path);
  admission.body_limit = route != nullptr ? route->body_limit : body_limit;
  // A large body is read only for a caller who may send it, and no body of
  // an owner's route from another machine: the gate runs on what has
  // arrived (the session travels in the header or the query).
  const TRouteRight right =
      route != nullptr ? route->right : caller.route_right.value_or(TRouteRight::kRead);
  const bool owners_route = right == TRouteRight::kOwnerHere || right == TRouteRight::kThisPcOnly;
  // The gate runs here only when a large body is allowed or when an owner's route is called from
  // another machine. Other requests reach the gate once, in HandleSuiteRequest.
  if (admission.body_limit > kSmallBodyLimit ||
      (owners_route && !IsLoopbackAddress(caller.remote_addr))) {
    // The body has not arrived yet. The gate sees an empty body and works on a copy, because the
    // caller given here is const.
    static const std::string kNoBody;
    TSuiteCaller probe = caller;
    TSuiteRequest request{method, path, raw_query, kNoBody, probe, SuiteJson::object(), {}};
    if (auto refusal = staff_access_.Gate(request, right, false))
      return refuse(std::move(*refusal));
  }
  return admission;
}

bool TTavuniManager::HandleSuiteRequest(const std::string& method, const std::string& path,
                                        const std::string& raw_query, const std::string& body,
                                        TSuiteCaller& caller, std::string& content_type,
                                        std::string& answer, int& status) {
  TSuiteAnswer result;
  const auto finish = [&] {
    content_type = result.content_type;
    answer = std::move(result.body);
    status = result.status;
    return true;
  };
  // Fixed files bypass the gate and are refused only when the books are not shared on the network.
  if (ServeFixedFile(method, path, result)) {
    if (auto refusal = staff_access_.NotSharedRefusal(path, caller)) result = std::move(*refusal);
    return finish();
  }
  const TSuiteRoute* route = FindRoute(method, path);
  TSuiteRequest request{method, path, raw_query, body, caller, SuiteJson::object(), {}};
  // A body that is blank, not JSON, or not an object leaves an empty object. Handlers then read
  // their fallbacks through TextMember and NumberMember.
  if (route != nullptr && route->reads_body) {
    const std::string trimmed = Trim(body);
    if (!trimmed.empty()) {
      SuiteJson parsed = SuiteJson::parse(trimmed, nullptr, false);
      if (!parsed.is_discarded() && parsed.is_object()) request.body_object = std::move(parsed);
    }
  }
  const TRouteRight right =
      route != nullptr ? route->right : caller.route_right.value_or(TRouteRight::kRead);
  // The owner's PIN is asked again only for a matched route whose row requests it.
  if (auto refusal = staff_access_.Gate(request, right, route != nullptr && route->pin_again)) {
    result = std::move(*refusal);
    return finish();
  }
  // The gate's actor wins. Without one, a caller from another machine is named by its remote
  // address, and a caller from this PC keeps the actor it came with.
  if (!request.grants.actor.empty())
    caller.grants.actor = request.grants.actor;
  else if (!request.grants.from_this_pc)
    caller.grants.actor = caller.remote_addr;
  // A path outside /api/tavuni/ that passed the gate is left to the seam's other handler.
  if (!path.starts_with("/api/tavuni/")) return false;
  if (route != nullptr) {
    result = route->handler(request);
    RecordDone(*route, request, result);
    return finish();
  }
  // An unknown /api/tavuni/ path answers 404 with kNotAvailableJson.
  result.status = 404;
  result.content_type = kJsonType;
  result.body = kNotAvailableJson;
  return finish();
}

void TTavuniManager::RecordDone(const TSuiteRoute& route, const TSuiteRequest& request,
                                const TSuiteAnswer& answer) const {
  // Nothing is recorded for a row without an action name, before AttachBook has set the recorder,
  // or for a status outside 2xx.
  if (route.audit.empty() || !record_audit_ || answer.status < 200 || answer.status > 299) return;
  const SuiteJson done = SuiteJson::parse(answer.body, nullptr, false);
  if (!done.is_object()) return;
  // Only an explicit "ok": false stops the record. A body with no "ok" is still recorded.
  if (const auto ok = done.find("ok"); ok != done.end() && ok->is_boolean() && !ok->get<bool>())
    return;
  // Reads a field of the answer as text. Strings come as stored, other values as JSON (42 gives
  // "42"), and an absent or null field gives "".
  const auto member = [&done](std::string_view name) {
    if (name.empty()) return std::string();
    const auto found = done.find(std::string(name));
    if (found == done.end() || found->is_null()) return std::string();
    return found->is_string() ? found->get<std::string>() : found->dump();
  };
  // A detail the handler set on the request takes precedence over the field the row names.
  record_audit_(TAuditNote{
      request.caller.grants.actor, std::string(route.audit), member(route.audit_reference),
      request.audit_detail.empty() ? member(route.audit_detail) : request.audit_detail});
}

TSuiteAnswer TTavuniManager::RouteOpenUrl(TSuiteRequest& request) {
  const auto member = request.body_object.find("url");
  // A missing or non-string "url" is passed as "". OpenUrl decides whether the address is
  // accepted; a refused address answers 422.
  const std::string url =
      member != request.body_object.end() && member->is_string() ? member->get<std::string>() : "";
  if (OpenUrl(url)) return {200, R"({"ok":true,"opened":true})"};
  return {422, R"({"ok":false,"opened":false,"error":"Invalid or unsupported browser URL."})"};
}

TSuiteAnswer TTavuniManager::RouteInfo(TSuiteRequest& /*request*/) {
  SuiteJson info = SuiteJson::object();
  info["ok"] = true;
  info["appSlug"] = Slug();
  info["appName"] = AppName();
  info["version"] = kVersion;
  info["platform"] = platform::PlatformToken();
  info["machineId"] = MachineId();
  info["lanPhoneURL"] = context_.PhoneUrl();
  info["productPageURL"] = ServiceBaseUrl() + "/apps/" + Slug();
  info["about"] = SuiteJson{{"company", "Tavuni Software"},
                            {"headquarters", "Nairobi, Kenya"},
                            {"website", "https://tavuni.app"},
                            {"aboutUrl", "https://tavuni.app/about"},
                            {"email", "hello@tavuni.app"},
                            {"supportEmail", "support@tavuni.app"},
                            {"enterpriseEmail", "enterprise@tavuni.app"},
                            {"phone", "+254700000000"},
                            {"whatsapp", "+254700000000"},
                            {"whatsappUrl", "https://wa.me/254700000000"}};
  // The lock is held from here until the answer is built, so every feature's record comes from one
  // moment. Nothing other writers change between these reads.
  const ManagerLock held = Lock();
  info["update"] = updates_.UpdateInfo(held);
  info["integrations"] = IntegrationsInfo(LoadIntegrations(context_, held));
  // The records the screens read at start: each its data file, or its empty
  // default.
  info["businessProfile"] = business_profile_.Profile(held);
  info["notifications"] = context_.Notifications(held);
  const SuiteJson hardware = hardware_.LastScan(held);
  // Hardware is included only when a stored scan is an object.
  if (hardware.is_object()) info["hardware"] = hardware;
  info["smsLogs"] = messaging_.SmsLog(held);
  info["tickets"] = support_.Tickets(held);
  // Whether a phone may open the address above: only once the owner
  // shares the books.
  info["sharedOnNetwork"] = SharedOnNetwork();
  // Text that is not UTF-8 is replaced rather than refused, as in DumpJson.
  return {200, info.dump(-1, ' ', false, SuiteJson::error_handler_t::replace)};
}

}  // namespace orvanta
