#include "suite/tavuni_manager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/file_path.h"
#include "base/peer_address.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "platform/lan_address.h"
#include "platform/system_info.h"
#include "services/service_hosts.h"
#include "suite/integration_settings.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

constexpr const char* kJsonType = "application/json; charset=utf-8";

constexpr const char* kFallbackIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
    "<rect width=\"64\" height=\"64\" rx=\"16\" fill=\"#047857\"/>"
    "<text x=\"32\" y=\"42\" text-anchor=\"middle\" font-family=\"sans-serif\" font-weight=\"900\" "
    "font-size=\"28\" fill=\"#fff\">T</text></svg>";

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool ReadWholeFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  bytes = buffer.str();
  return !in.bad();
}

// A text file of the UI installation, with CR LF line ends: from ui/, else
// from the "common" folder beside the application folder.
bool ReadUiText(const std::string& app_dir, const std::string& name, std::string& text) {
  const fs::path app = PathFromUtf8(app_dir);
  std::string bytes;
  if (!ReadWholeFile(app / "ui" / PathFromUtf8(name), bytes) &&
      !ReadWholeFile(app / ".." / "common" / PathFromUtf8(name), bytes))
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
    : slug_(LowerAscii(Trim(slug))),
      app_name_(Trim(app_name)),
      app_dir_(Utf8FromFolder(PathFromUtf8(app_dir))),
      port_(port),
      timing_(timing),
      staff_sessions_(std::move(staff_clock)),
      serving_port_(port) {
  machine_id_ =
      MachineIdentifierFor({EnvironmentValue("COMPUTERNAME"), EnvironmentValue("HOSTNAME"),
                            EnvironmentValue("USER"), EnvironmentValue("USERNAME")},
                           app_dir_);
  lan_address_ = ChooseLanAddress(platform::InterfaceIpv4Addresses());
  std::error_code ignored;
  for (const std::string& folder : {DataFolder(), UpdatesFolder(), BackupsFolder()})
    fs::create_directories(PathFromUtf8(folder), ignored);
  {
    // Whether other machines may reach the books is known before the first
    // request arrives.
    const ManagerLock held = Lock();
    LoadStaffConfig(held);
  }
  scheduler_ = std::thread([this] { SchedulerBody(); });
}

TTavuniManager::~TTavuniManager() {
  std::vector<std::thread> background;
  {
    std::lock_guard<std::mutex> guard(thread_mutex_);
    terminating_ = true;
    background.swap(background_threads_);
  }
  terminate_.notify_all();
  if (scheduler_.joinable()) scheduler_.join();
  // A cycle still running is awaited: it uses this object to the end.
  for (std::thread& thread : background)
    if (thread.joinable()) thread.join();
}

void TTavuniManager::StartBackgroundThread() {
  std::lock_guard<std::mutex> guard(thread_mutex_);
  if (terminating_) return;
  background_threads_.emplace_back([this] {
    if (WaitForTermination(timing_.first_cycle_delay)) return;
    // As in the schedule: a failing cycle (a data file that cannot be
    // replaced just now) waits for the next one instead of ending the program.
    try {
      RunBackgroundCycle();
    } catch (...) {
    }
  });
}

bool TTavuniManager::Terminating() {
  std::lock_guard<std::mutex> guard(thread_mutex_);
  return terminating_;
}

bool TTavuniManager::WaitForTermination(std::chrono::milliseconds how_long) {
  std::unique_lock<std::mutex> guard(thread_mutex_);
  return terminate_.wait_for(guard, how_long, [this] { return terminating_; });
}

void TTavuniManager::SchedulerBody() {
  std::chrono::milliseconds elapsed{0};
  int ticks = 0;
  while (!WaitForTermination(timing_.wake)) {
    elapsed += timing_.wake;
    if (elapsed < timing_.tick) continue;
    elapsed = std::chrono::milliseconds{0};
    ++ticks;
    // A failing tick or cycle must not end the schedule.
    try {
      BackupTick();
    } catch (...) {
    }
    if (ticks >= timing_.cycle_ticks) {
      ticks = 0;
      try {
        RunBackgroundCycle();
      } catch (...) {
      }
    }
  }
}

void TTavuniManager::BackupTick() {
  ++backup_ticks_;
  RunScheduledBackupIfDue();
}

void TTavuniManager::RunBackgroundCycle() {
  // Cycles never overlap: one started while another runs does nothing.
  if (background_cycle_running_.exchange(true)) return;
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{background_cycle_running_};
  ++background_cycles_;
  {
    // The network's addresses follow the computer's (a new Wi-Fi, a renewed
    // lease) while the books are shared.
    const ManagerLock held = Lock();
    std::string ignored;
    FollowSharing(held, ignored);
  }
  SyncTickets();
  // The team-sync push, when it is switched on and has its code and password.
  bool push = false;
  {
    const ManagerLock held = Lock();
    const SuiteJson settings = LoadIntegrations(*this, held);
    push = IntegrationFlag(settings, "cloudSyncEnabled") &&
           CharacterCount(Trim(IntegrationText(settings, "syncRoomCode"))) >= 4 &&
           CharacterCount(Trim(IntegrationText(settings, "syncPasskey"))) >= 4;
  }
  if (push) CloudSyncPush("", "");
  CheckForUpdate();
}

std::string TTavuniManager::Subfolder(std::string_view name) const {
  return Utf8FromFolder(PathFromUtf8(app_dir_) / PathFromUtf8(name));
}

std::string TTavuniManager::DataFilePath(std::string_view file_name) const {
  return Utf8FromPath(PathFromUtf8(app_dir_) / "data" / PathFromUtf8(file_name));
}

SuiteJson TTavuniManager::ReadDataFile(const ManagerLock& /*held*/, std::string_view file_name,
                                       const SuiteJson& fallback) const {
  std::string bytes;
  if (!ReadWholeFile(PathFromUtf8(DataFilePath(file_name)), bytes)) return fallback;
  SuiteJson value = SuiteJson::parse(bytes, nullptr, false);
  if (value.is_discarded() || value.type() != fallback.type()) return fallback;
  return value;
}

void TTavuniManager::WriteDataFile(const ManagerLock& /*held*/, std::string_view file_name,
                                   const SuiteJson& value) const {
  std::error_code ignored;
  fs::create_directories(PathFromUtf8(DataFolder()), ignored);
  const std::string text = value.dump(2, ' ', false, SuiteJson::error_handler_t::replace);
  WriteTextFile(PathFromUtf8(DataFilePath(file_name)), {text}, LineEnding::kLf).ThrowIfFailed();
}

const std::vector<TTavuniManager::Route>& TTavuniManager::Routes() {
  using R = TRouteRight;
  using M = TTavuniManager;
  // method, second method, path, reads the body, handler, the right it
  // needs (suite_hook.h), its body limit, and whether it asks for the
  // owner's PIN again.
  static const std::vector<Route> routes = {
      {"GET", "", "/api/tavuni/rbac/config", false, &M::RouteRbacConfig, R::kPublic},
      {"GET", "", "/api/tavuni/info", false, &M::RouteInfo, R::kThisPcFree},
      {"GET", "", "/api/tavuni/customer-paystack/verify", false, &M::RoutePaystackVerify, R::kRead},
      {"GET", "", "/api/tavuni/customer-paypal/verify", false, &M::RoutePaypalVerify, R::kRead},
      {"GET", "POST", "/api/tavuni/hardware/scan", false, &M::RouteHardwareScan, R::kRead},
      {"GET", "", "/api/tavuni/sync/ping", false, &M::RouteSyncPing, R::kThisPcFree},
      {"GET", "", "/api/tavuni/sync/export", false, &M::RouteSyncExport, R::kExport},
      {"GET", "", "/api/tavuni/backup/status", false, &M::RouteBackupStatus, R::kSignedIn},
      {"GET", "", "/api/tavuni/backup/download", false, &M::RouteBackupDownload, R::kExport},
      {"GET", "", "/api/tavuni/business-profile", false, &M::RouteBusinessProfileGet, R::kRead},
      {"GET", "", "/api/tavuni/customers", false, &M::RouteCustomersGet, R::kRead},
      {"DELETE", "", "/api/tavuni/customers", false, &M::RouteCustomersDelete, R::kDelete},
      {"POST", "", "/api/tavuni/check-update", false, &M::RouteCheckUpdate, R::kRead},
      {"POST", "", "/api/tavuni/restart-update", false, &M::RouteRestartUpdate, R::kOwnerHere},
      {"POST", "", "/api/tavuni/open-url", true, &M::RouteOpenUrl, R::kRead},
      {"POST", "", "/api/tavuni/support-ticket", true, &M::RouteSupportTicket, R::kCreate},
      {"POST", "", "/api/tavuni/integrations", true, &M::RouteIntegrationsSave, R::kManageSettings},
      {"POST", "", "/api/tavuni/hardware/print", true, &M::RouteHardwarePrint, R::kCreate},
      {"POST", "", "/api/tavuni/sms/send", true, &M::RouteSmsSend, R::kCreate},
      {"POST", "", "/api/tavuni/customer-paystack/charge", true, &M::RoutePaystackCharge,
       R::kCreate},
      {"POST", "", "/api/tavuni/customer-paypal/create", true, &M::RoutePaypalCreate, R::kCreate},
      {"POST", "", "/api/tavuni/sync/import", true, &M::RouteSyncImport, R::kCreate},
      {"POST", "", "/api/tavuni/sync/cloud-now", true, &M::RouteSyncCloudNow, R::kCreate},
      {"POST", "", "/api/tavuni/notify", true, &M::RouteNotify, R::kRead},
      {"POST", "", "/api/tavuni/backup/config", true, &M::RouteBackupConfig, R::kOwnerHere},
      {"POST", "", "/api/tavuni/backup/pick-folder", true, &M::RouteBackupPickFolder,
       R::kOwnerHere},
      {"POST", "", "/api/tavuni/backup/run-now", true, &M::RouteBackupRunNow, R::kOwnerHere},
      {"POST", "", "/api/tavuni/backup/restore", true, &M::RouteBackupRestore, R::kOwnerHere,
       kUploadBodyLimit, true},
      {"POST", "", "/api/tavuni/backup/cloud/status", true, &M::RouteBackupCloudStatus, R::kRead},
      {"POST", "", "/api/tavuni/backup/cloud/restore", true, &M::RouteBackupCloudRestore,
       R::kOwnerHere, kSmallBodyLimit, true},
      {"POST", "", "/api/tavuni/backup/cloud/delete", true, &M::RouteBackupCloudDelete,
       R::kOwnerHere, kSmallBodyLimit, true},
      {"POST", "", "/api/tavuni/business-profile", true, &M::RouteBusinessProfileSave,
       R::kManageSettings},
      {"POST", "", "/api/tavuni/customers", true, &M::RouteCustomersSave, R::kCreate},
      {"POST", "", "/api/tavuni/messaging/send", true, &M::RouteMessagingSend, R::kCreate},
      {"POST", "", "/api/tavuni/provider-request", true, &M::RouteProviderRequest, R::kCreate},
      {"POST", "", "/api/tavuni/hardware/cash-drawer", true, &M::RouteCashDrawer, R::kCreate},
      {"POST", "", "/api/tavuni/error-report", true, &M::RouteErrorReport, R::kThisPcFree},
      {"POST", "", "/api/tavuni/rbac/login", true, &M::RouteRbacLogin, R::kPublic},
      {"POST", "", "/api/tavuni/rbac/logout", true, &M::RouteRbacLogout, R::kThisPcFree},
      {"POST", "", "/api/tavuni/rbac/save", true, &M::RouteRbacSave, R::kThisPcOnly},
      {"POST", "", "/api/tavuni/rbac/audit", true, &M::RouteRbacAudit, R::kThisPcFree},
      {"POST", "", "/api/tavuni/rbac/ticket", true, &M::RouteRbacTicket, R::kSignedIn},
  };
  return routes;
}

const TTavuniManager::Route* TTavuniManager::FindRoute(const std::string& method,
                                                       const std::string& path) {
  if (!path.starts_with("/api/tavuni/")) return nullptr;
  for (const Route& route : Routes())
    if (route.path == path && (route.method == method || route.alt_method == method)) return &route;
  return nullptr;
}

bool TTavuniManager::ServeFixedFile(const std::string& method, const std::string& path,
                                    TSuiteAnswer& answer) {
  if (method != "GET") return false;
  if (path == "/favicon.ico" || path == "/app-icon.png") {
    if (ReadWholeFile(PathFromUtf8(UiFolder()) / "app-icon.png", answer.body)) {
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
    answer.content_type = "text/css; charset=utf-8";
    if (!ReadUiText(app_dir_, "tavuni-mobile-first.css", answer.body))
      answer.body = "/* tavuni-mobile-first.css not found */";
    return true;
  }
  if (path == "/tavuni-shell.js") {
    answer.content_type = "application/javascript; charset=utf-8";
    if (!ReadUiText(app_dir_, "tavuni-shell.js", answer.body))
      answer.body = "/* tavuni-shell not found */";
    return true;
  }
  return false;
}

TAdmission TTavuniManager::AdmitRequest(const std::string& method, const std::string& path,
                                        const std::string& raw_query, const TSuiteCaller& caller,
                                        std::size_t body_limit) {
  TAdmission admission;
  const auto refuse = [&](TSuiteAnswer answer) {
    admission.refusal = TSeamAnswer{answer.status, answer.content_type, std::move(answer.body)};
    return admission;
  };
  if (auto refusal = NotSharedRefusal(path, caller)) return refuse(std::move(*refusal));
  const Route* route = FindRoute(method, path);
  admission.body_limit = route != nullptr ? route->body_limit : body_limit;
  // A large body is read only for a caller who may send it, and no body of
  // an owner's route from another machine: the gate runs on what has
  // arrived (the session travels in the header or the query).
  const TRouteRight right =
      route != nullptr ? route->right : caller.route_right.value_or(TRouteRight::kRead);
  const bool owners_route = right == TRouteRight::kOwnerHere || right == TRouteRight::kThisPcOnly;
  if (admission.body_limit > kSmallBodyLimit ||
      (owners_route && !IsLoopbackAddress(caller.remote_addr))) {
    static const std::string kNoBody;
    TSuiteCaller probe = caller;
    TSuiteRequest request{method, path, raw_query, kNoBody, probe, SuiteJson::object(), {}};
    if (auto refusal = StaffGate(request, right, false)) return refuse(std::move(*refusal));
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
  if (ServeFixedFile(method, path, result)) {
    if (auto refusal = NotSharedRefusal(path, caller)) result = std::move(*refusal);
    return finish();
  }
  const Route* route = FindRoute(method, path);
  TSuiteRequest request{method, path, raw_query, body, caller, SuiteJson::object(), {}};
  if (route != nullptr && route->reads_body) {
    const std::string trimmed = Trim(body);
    if (!trimmed.empty()) {
      SuiteJson parsed = SuiteJson::parse(trimmed, nullptr, false);
      if (!parsed.is_discarded() && parsed.is_object()) request.body_object = std::move(parsed);
    }
  }
  const TRouteRight right =
      route != nullptr ? route->right : caller.route_right.value_or(TRouteRight::kRead);
  if (auto refusal = StaffGate(request, right, route != nullptr && route->pin_again)) {
    result = std::move(*refusal);
    return finish();
  }
  if (!path.starts_with("/api/tavuni/")) return false;
  if (route != nullptr) {
    result = (this->*route->handler)(request);
    return finish();
  }
  result.status = 404;
  result.content_type = kJsonType;
  result.body = kNotAvailableJson;
  return finish();
}

std::string TTavuniManager::PhoneUrl() const {
  // Looked up afresh: the computer may have joined the shop's Wi-Fi after
  // the program started.
  const std::string address = ChooseLanAddress(platform::InterfaceIpv4Addresses());
  return "http://" + (address == "127.0.0.1" ? lan_address_ : address) + ":" +
         std::to_string(ServingPort()) + "/";
}

TSuiteAnswer TTavuniManager::RouteSyncPing(TSuiteRequest& /*request*/) {
  SuiteJson ping = SuiteJson::object();
  ping["ok"] = true;
  ping["appSlug"] = slug_;
  ping["appName"] = app_name_;
  ping["version"] = kVersion;
  ping["machineId"] = machine_id_;
  ping["port"] = ServingPort();
  ping["lanPhoneURL"] = PhoneUrl();
  return {200, ping.dump(-1, ' ', false, SuiteJson::error_handler_t::replace)};
}

TSuiteAnswer TTavuniManager::RouteInfo(TSuiteRequest& /*request*/) {
  SuiteJson info = SuiteJson::object();
  info["ok"] = true;
  info["appSlug"] = slug_;
  info["appName"] = app_name_;
  info["version"] = kVersion;
  info["platform"] = platform::PlatformToken();
  info["machineId"] = machine_id_;
  info["lanPhoneURL"] = PhoneUrl();
  info["productPageURL"] = ServiceBaseUrl() + "/apps/" + slug_;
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
  const ManagerLock held = Lock();
  info["update"] = UpdateInfo(held);
  info["integrations"] = IntegrationsInfo(LoadIntegrations(*this, held));
  // The records the screens read at start: each its data file, or its empty
  // default.
  info["businessProfile"] = ReadDataFile(held, "tavuni_business.json", SuiteJson::object());
  info["notifications"] = ReadDataFile(held, "tavuni_notifications.json", SuiteJson::array());
  const SuiteJson hardware = SuiteJson::parse(hardware_cache_, nullptr, false);
  if (hardware.is_object()) info["hardware"] = hardware;
  info["smsLogs"] = ReadDataFile(held, "tavuni_sms_log.json", SuiteJson::array());
  info["tickets"] = ReadDataFile(held, "tavuni_tickets.json", SuiteJson::array());
  // Whether a phone may open the address above: only once the owner
  // shares the books.
  info["sharedOnNetwork"] = SharedOnNetwork();
  return {200, info.dump(-1, ' ', false, SuiteJson::error_handler_t::replace)};
}

}  // namespace orvanta
