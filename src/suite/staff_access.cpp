#include "suite/staff_access.h"

#include <chrono>
#include <cmath>
#include <optional>

#include "base/clock.h"
#include "base/text_util.h"
#include "platform/crypto.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

constexpr const char* kSignInRequired =
    "{\"ok\":false,\"rbacRequired\":true,\"error\":\"Please sign in with your staff account to "
    "perform this action.\"}";
constexpr const char* kRestricted =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"This action is restricted by your "
    "administrator.\"}";
constexpr const char* kExportRefused =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Your account does not have permission to "
    "export or download data.\"}";
constexpr const char* kReadOnly =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Your account has read-only access and cannot "
    "create or modify records.\"}";
constexpr const char* kOkJson = "{\"ok\":true}";

SuiteJson Actions(bool create, bool edit, bool remove, bool export_data, bool print,
                  bool financials, bool settings, bool users) {
  return {
      {"canCreate", create},           {"canEdit", edit},        {"canDelete", remove},
      {"canExport", export_data},      {"canPrint", print},      {"canViewFinancials", financials},
      {"canManageSettings", settings}, {"canManageUsers", users}};
}

SuiteJson Role(const char* id, const char* name, const char* description, bool full_access,
               SuiteJson views, SuiteJson tabs, SuiteJson actions) {
  return {{"id", id},
          {"name", name},
          {"description", description},
          {"isSystem", true},
          {"fullAccess", full_access},
          {"allowedViews", std::move(views)},
          {"allowedSuiteTabs", std::move(tabs)},
          {"actions", std::move(actions)}};
}

// Typed lookups: a member of another type counts as absent.
bool IsTrue(const SuiteJson& object, const char* name) {
  if (!object.is_object()) return false;
  const auto member = object.find(name);
  return member != object.end() && member->is_boolean() && member->get<bool>();
}

const SuiteJson* Member(const SuiteJson& object, const char* name, SuiteJson::value_t type) {
  if (!object.is_object()) return nullptr;
  const auto member = object.find(name);
  return member != object.end() && member->type() == type ? &*member : nullptr;
}

const SuiteJson* BoolMember(const SuiteJson& object, const char* name) {
  return Member(object, name, SuiteJson::value_t::boolean);
}

const SuiteJson* ArrayMember(const SuiteJson& object, const char* name) {
  return Member(object, name, SuiteJson::value_t::array);
}

std::optional<int64_t> IntegerMember(const SuiteJson& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto member = object.find(name);
  if (member == object.end() || !member->is_number()) return std::nullopt;
  if (member->is_number_float()) return static_cast<int64_t>(std::nearbyint(member->get<double>()));
  return member->get<int64_t>();
}

// Compares in time independent of where the texts differ, so that a wrong
// PIN's timing tells nothing about the stored hash.
bool SameDigest(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i)
    difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

std::string NowText() {
  return FormatTimestamp(SystemLocalNow());
}

bool IsLoopback(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

bool IsExemptPath(const std::string& path) {
  static const char* const kExempt[] = {"/api/state",
                                        "/api/tavuni/info",
                                        "/api/tavuni/status",
                                        "/api/tavuni/sync/ping",
                                        "/api/tavuni/error-report",
                                        "/api/tavuni/rbac/config",
                                        "/api/tavuni/rbac/login",
                                        "/api/tavuni/rbac/logout",
                                        "/api/tavuni/rbac/save",
                                        "/api/tavuni/rbac/audit"};
  for (const char* exempt : kExempt)
    if (path == exempt) return true;
  return false;
}

// What another machine may reach without a session: signing in and the
// configuration that the sign-in screen shows.
bool IsRemoteExemptPath(const std::string& path) {
  return path == "/api/tavuni/rbac/config" || path == "/api/tavuni/rbac/login";
}

}  // namespace

SuiteJson DefaultStaffConfig(const std::string& now) {
  const SuiteJson all = SuiteJson::array({"*"});
  SuiteJson config = SuiteJson::object();
  config["enabled"] = false;
  config["requireLoginOnStart"] = false;
  config["autoLockMinutes"] = 0;
  config["roles"] = SuiteJson::array(
      {Role("admin", "Owner / Administrator",
            "Full unrestricted access to every screen, financial report, user management, "
            "backups & settings.",
            true, all, all, Actions(true, true, true, true, true, true, true, true)),
       Role("manager", "Branch / Shift Manager",
            "Operational oversight, daily reports, stock & staff workflows; cannot delete "
            "backups or manage admin accounts.",
            false, all,
            SuiteJson::array({"customers", "hardware", "backups", "updates", "support", "about"}),
            Actions(true, true, false, true, true, true, false, false)),
       Role("cashier", "Cashier / Front Desk",
            "Counter operations, sales, collections, check-ins & receipts. Hides financial "
            "reports, payouts & settings.",
            false, SuiteJson::array({"__preset_frontdesk__"}),
            SuiteJson::array({"customers", "hardware"}),
            Actions(true, false, false, false, true, false, false, false)),
       Role("accountant", "Accountant / Auditor",
            "Financial oversight, reconciliation, reports & exports. Cannot alter system "
            "settings or delete records.",
            false, SuiteJson::array({"__preset_finance__"}),
            SuiteJson::array({"customers", "backups", "about"}),
            Actions(false, false, false, true, true, true, false, false)),
       Role("viewer", "Read-Only Viewer",
            "Inspect assigned screens only. All create, edit, delete, refund & settings actions "
            "are blocked.",
            false, SuiteJson::array({"0"}), SuiteJson::array(),
            Actions(false, false, false, false, true, false, false, false))});
  config["users"] = SuiteJson::array(
      {SuiteJson{{"id", "usr-admin"},
                 {"name", "Admin / Owner"},
                 {"username", "admin"},
                 {"roleId", "admin"},
                 {"pinHash", ""},
                 {"active", true},
                 {"useCustomPermissions", false},
                 {"allowedViews", all},
                 {"allowedSuiteTabs", all},
                 {"actions", Actions(true, true, true, true, true, true, true, true)},
                 {"createdAt", now}}});
  config["auditLog"] = SuiteJson::array();
  return config;
}

const SuiteJson* FindStaffUser(const SuiteJson& config, std::string_view key) {
  const std::string wanted = Trim(key);
  if (wanted.empty()) return nullptr;
  const SuiteJson* users = ArrayMember(config, "users");
  if (users == nullptr) return nullptr;
  for (const SuiteJson& user : *users) {
    if (!user.is_object()) continue;
    if (EqualsIgnoreCase(TextMember(user, "id"), wanted) ||
        EqualsIgnoreCase(TextMember(user, "username"), wanted))
      return &user;
  }
  return nullptr;
}

const SuiteJson* FindStaffRole(const SuiteJson& config, std::string_view id) {
  const SuiteJson* roles = ArrayMember(config, "roles");
  if (roles == nullptr) return nullptr;
  for (const SuiteJson& role : *roles)
    if (role.is_object() && EqualsIgnoreCase(TextMember(role, "id"), id)) return &role;
  return nullptr;
}

bool IsActiveStaffUser(const SuiteJson& user) {
  const SuiteJson* active = BoolMember(user, "active");
  return active == nullptr || active->get<bool>();
}

bool HasStaffPermission(const SuiteJson& config, const SuiteJson* user,
                        std::string_view permission) {
  if (user == nullptr || !IsActiveStaffUser(*user)) return false;
  const std::string role_id = TextMember(*user, "roleId");
  const SuiteJson* role = FindStaffRole(config, role_id);
  if (role != nullptr && IsTrue(*role, "fullAccess")) return true;
  if (EqualsIgnoreCase(role_id, "admin")) return true;
  const std::string name(permission);
  if (IsTrue(*user, "useCustomPermissions")) {
    if (const SuiteJson* actions = Member(*user, "actions", SuiteJson::value_t::object))
      return IsTrue(*actions, name.c_str());
  }
  if (role != nullptr)
    if (const SuiteJson* actions = Member(*role, "actions", SuiteJson::value_t::object))
      return IsTrue(*actions, name.c_str());
  return false;
}

void AppendStaffAudit(SuiteJson& config, std::string_view actor, std::string_view event,
                      const std::string& now) {
  if (!config.contains("auditLog") || !config["auditLog"].is_array())
    config["auditLog"] = SuiteJson::array();
  SuiteJson& log = config["auditLog"];
  std::string who = Trim(actor);
  if (who.empty()) who = "System";
  log.insert(log.begin(), SuiteJson{{"ts", now}, {"actor", who}, {"event", std::string(event)}});
  while (log.size() > kStaffAuditCap) log.erase(log.end() - 1);
}

std::string StaffPinHash(std::string_view slug, std::string_view user_id, std::string_view pin) {
  const std::string trimmed_pin = Trim(pin);
  if (trimmed_pin.empty()) return "";
  return Sha256HexLower("ZQX_PINH_Q7|" + std::string(slug) + "|" + Trim(user_id) + "|" +
                        trimmed_pin);
}

SuiteJson PublicStaffUser(const SuiteJson& user) {
  SuiteJson copy = user;
  copy.erase("pinHash");
  copy.erase("pin");
  copy.erase("hasPin");
  copy["hasPin"] = !Trim(TextMember(user, "pinHash")).empty();
  return copy;
}

// ---- the manager's part: sessions, the gate and the routes ----

SuiteJson TTavuniManager::LoadStaffConfig(const ManagerLock& held) const {
  // Missing, unreadable or not an object: the defaults (not written).
  return ReadDataFile(held, kStaffConfigFile, DefaultStaffConfig(NowText()));
}

void TTavuniManager::SaveStaffConfig(const ManagerLock& held, const SuiteJson& config) const {
  WriteDataFile(held, kStaffConfigFile, config);
}

const SuiteJson* TTavuniManager::FindSessionUser(const ManagerLock& /*held*/,
                                                 const SuiteJson& config,
                                                 std::string_view token) const {
  const auto session = sessions_.find(Trim(token));
  if (session == sessions_.end()) return nullptr;
  const SuiteJson* user = FindStaffUser(config, session->second);
  return user != nullptr && IsActiveStaffUser(*user) ? user : nullptr;
}

std::string TTavuniManager::NewSessionToken(const ManagerLock& /*held*/, const SuiteJson& user) {
  const std::string token = "TVNSESS-" + HexText(platform::SecureRandomBytes(12), true);
  sessions_[token] = TextMember(user, "id");
  return token;
}

SuiteJson TTavuniManager::BuildStaffView(const ManagerLock& held, const SuiteJson& config,
                                         const std::string& token) const {
  SuiteJson view = SuiteJson::object();
  view["ok"] = true;
  view["enabled"] = IsTrue(config, "enabled");
  view["requireLoginOnStart"] = IsTrue(config, "requireLoginOnStart");
  view["autoLockMinutes"] = IntegerMember(config, "autoLockMinutes").value_or(0);
  const SuiteJson* roles = ArrayMember(config, "roles");
  view["roles"] = roles != nullptr ? *roles : SuiteJson::array();
  SuiteJson users = SuiteJson::array();
  if (const SuiteJson* stored = ArrayMember(config, "users"))
    for (const SuiteJson& user : *stored)
      if (user.is_object()) users.push_back(PublicStaffUser(user));
  view["users"] = std::move(users);
  const SuiteJson* current = FindSessionUser(held, config, token);
  if (current == nullptr && !IsTrue(config, "enabled"))
    current = FindStaffUser(config, "usr-admin");
  view["currentUser"] = current != nullptr ? PublicStaffUser(*current) : SuiteJson(nullptr);
  const SuiteJson* audit = ArrayMember(config, "auditLog");
  view["auditLog"] = audit != nullptr ? *audit : SuiteJson::array();
  const std::string trimmed = Trim(token);
  if (!trimmed.empty()) view["token"] = trimmed;
  return view;
}

namespace {

// The session token a request carries: the query's, the header's, or its
// body's.
std::string SessionTokenOf(const TSuiteRequest& request) {
  std::string token = Trim(QueryValue(request.raw_query, "_tvn_tok"));
  if (token.empty()) token = Trim(request.caller.session_token);
  if (token.empty() && !Trim(request.body).empty()) {
    const SuiteJson body = SuiteJson::parse(request.body, nullptr, false);
    token = Trim(TextMember(body, "_tvnToken"));
  }
  return token;
}

}  // namespace

std::optional<TSuiteAnswer> TTavuniManager::StaffGate(const TSuiteRequest& request) {
  const std::string& path = request.path;
  if (!path.starts_with("/api/")) return std::nullopt;
  const bool remote = !IsLoopback(request.caller.remote_addr);
  if (remote ? IsRemoteExemptPath(path) : IsExemptPath(path)) return std::nullopt;
  const std::string method = TrimUpper(request.method);
  if (method == "OPTIONS") return std::nullopt;

  const ManagerLock held = Lock();
  const SuiteJson config = LoadStaffConfig(held);
  if (!IsTrue(config, "enabled")) return std::nullopt;

  const SuiteJson* user = FindSessionUser(held, config, SessionTokenOf(request));
  if (user == nullptr) {
    // Reading stays open to this machine's own browser; another machine on
    // the network reads nothing of the book without a session.
    const bool open_read = !remote && method == "GET" && !path.starts_with("/api/tavuni/backup/") &&
                           path != "/api/tavuni/sync/export";
    if (open_read) return std::nullopt;
    return TSuiteAnswer{401, kSignInRequired};
  }

  const auto allow_if = [&](std::initializer_list<const char*> permissions,
                            const char* refusal) -> std::optional<TSuiteAnswer> {
    for (const char* permission : permissions)
      if (HasStaffPermission(config, user, permission)) return std::nullopt;
    return TSuiteAnswer{403, refusal};
  };
  if (method == "DELETE" || path == "/api/item-delete") return allow_if({"canDelete"}, kRestricted);
  if (path == "/api/settings" || path == "/api/preset" || path == "/api/tavuni/integrations" ||
      path == "/api/tavuni/backup/config" || path == "/api/tavuni/backup/restore" ||
      path == "/api/tavuni/backup/run-now" ||
      // A cloud restore replaces the books like any restore; a cloud delete
      // throws a backup away.
      path == "/api/tavuni/backup/cloud/restore" || path == "/api/tavuni/backup/cloud/delete" ||
      (path == "/api/tavuni/business-profile" && method != "GET"))
    return allow_if({"canManageSettings"}, kRestricted);
  if (path == "/api/tavuni/backup/download" || path == "/api/export-reports" ||
      path == "/api/tavuni/sync/export" || path == "/api/items-export")
    return allow_if({"canExport", "canManageSettings"}, kExportRefused);
  if (method == "POST" || method == "PUT") {
    bool reads_only = false;
    for (const char* marker : {"-view", "preview", "status", "scan", "check-update", "verify",
                               "/api/tavuni/open-url", "/api/tavuni/notify"})
      if (path.find(marker) != std::string::npos) reads_only = true;
    if (!reads_only) return allow_if({"canCreate", "canEdit"}, kReadOnly);
  }
  return std::nullopt;
}

bool TTavuniManager::SessionMayManageSettings(const TSuiteRequest& request) {
  const ManagerLock held = Lock();
  const SuiteJson config = LoadStaffConfig(held);
  if (!IsTrue(config, "enabled")) return true;
  const SuiteJson* user = FindSessionUser(held, config, SessionTokenOf(request));
  return user != nullptr && HasStaffPermission(config, user, "canManageSettings");
}

TSuiteAnswer TTavuniManager::RouteRbacConfig(TSuiteRequest& request) {
  std::string token = Trim(QueryValue(request.raw_query, "_tvn_tok"));
  if (token.empty()) token = Trim(QueryValue(request.raw_query, "token"));
  if (token.empty()) token = Trim(request.caller.session_token);
  const ManagerLock held = Lock();
  return {200, DumpJson(BuildStaffView(held, LoadStaffConfig(held), token))};
}

TSuiteAnswer TTavuniManager::RouteRbacLogin(TSuiteRequest& request) {
  const SuiteJson& body = request.body_object;
  std::string key = Trim(TextMember(body, "userId"));
  if (key.empty()) key = Trim(TextMember(body, "username"));
  const std::string pin = Trim(TextMember(body, "pin"));

  const ManagerLock held = Lock();
  SuiteJson config = LoadStaffConfig(held);
  const SuiteJson* found = FindStaffUser(config, key);
  if (found == nullptr) return {404, "{\"ok\":false,\"error\":\"User account not found.\"}"};
  if (!IsActiveStaffUser(*found))
    return {403,
            "{\"ok\":false,\"error\":\"This staff account is currently suspended. Contact your "
            "administrator.\"}"};
  // The audit entries below change `config`; keep what we need of the user.
  const SuiteJson user = *found;
  const std::string actor = TextMember(user, "name", key);
  const std::string pin_hash = Trim(TextMember(user, "pinHash"));
  if (!pin_hash.empty() &&
      !SameDigest(StaffPinHash(slug_, TextMember(user, "id"), pin), pin_hash)) {
    AppendStaffAudit(config, actor, "Failed PIN sign-in attempt blocked", NowText());
    SaveStaffConfig(held, config);
    return {401, "{\"ok\":false,\"error\":\"Incorrect PIN. Please try again.\"}"};
  }
  const std::string token = NewSessionToken(held, user);
  AppendStaffAudit(config, actor, "Signed in (" + TextMember(user, "roleId", "staff") + ")",
                   NowText());
  SaveStaffConfig(held, config);
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["token"] = token;
  answer["user"] = PublicStaffUser(user);
  answer["config"] = BuildStaffView(held, config, token);
  return {200, DumpJson(answer)};
}

TSuiteAnswer TTavuniManager::RouteRbacLogout(TSuiteRequest& request) {
  std::string token = Trim(TextMember(request.body_object, "token"));
  if (token.empty()) token = Trim(request.caller.session_token);
  const ManagerLock held = Lock();
  SuiteJson config = LoadStaffConfig(held);
  if (const SuiteJson* user = FindSessionUser(held, config, token)) {
    const std::string actor = TextMember(*user, "name", "Staff");
    AppendStaffAudit(config, actor, "Signed out / locked workstation", NowText());
    SaveStaffConfig(held, config);
  }
  sessions_.erase(token);
  return {200, kOkJson};
}

TSuiteAnswer TTavuniManager::RouteRbacAudit(TSuiteRequest& request) {
  const SuiteJson& body = request.body_object;
  const std::string event = Trim(TextMember(body, "event"));
  if (event.empty()) return {200, kOkJson};
  std::string token = Trim(TextMember(body, "token"));
  if (token.empty()) token = Trim(request.caller.session_token);
  const ManagerLock held = Lock();
  SuiteJson config = LoadStaffConfig(held);
  std::string actor = Trim(TextMember(body, "actor"));
  if (actor.empty())
    if (const SuiteJson* user = FindSessionUser(held, config, token))
      actor = TextMember(*user, "name", "Staff");
  AppendStaffAudit(config, actor, event, NowText());
  SaveStaffConfig(held, config);
  return {200, kOkJson};
}

TSuiteAnswer TTavuniManager::RouteRbacSave(TSuiteRequest& request) {
  const SuiteJson& body = request.body_object;
  std::string token = Trim(TextMember(body, "token"));
  const std::string admin_pin = Trim(TextMember(body, "adminPin"));

  const ManagerLock held = Lock();
  const SuiteJson old = LoadStaffConfig(held);
  bool allowed = !IsTrue(old, "enabled");
  const SuiteJson* actor = FindSessionUser(held, old, token);
  if (!allowed && HasStaffPermission(old, actor, "canManageUsers")) allowed = true;
  if (!allowed && !admin_pin.empty()) {
    if (const SuiteJson* users = ArrayMember(old, "users")) {
      for (const SuiteJson& user : *users) {
        const std::string hash = Trim(TextMember(user, "pinHash"));
        if (!user.is_object() || !IsActiveStaffUser(user) ||
            !HasStaffPermission(old, &user, "canManageUsers") || hash.empty())
          continue;
        if (SameDigest(StaffPinHash(slug_, TextMember(user, "id"), admin_pin), hash)) {
          allowed = true;
          actor = &user;
          break;
        }
      }
    }
  }
  if (!allowed)
    return {403,
            "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Administrator permission or Admin PIN "
            "is required to update users and roles.\"}"};

  SuiteJson next = SuiteJson::object();
  const auto boolean = [&](const char* name) {
    if (const SuiteJson* given = BoolMember(body, name)) return given->get<bool>();
    return IsTrue(old, name);
  };
  next["enabled"] = boolean("enabled");
  next["requireLoginOnStart"] = boolean("requireLoginOnStart");
  next["autoLockMinutes"] = IntegerMember(body, "autoLockMinutes")
                                .value_or(IntegerMember(old, "autoLockMinutes").value_or(0));
  if (const SuiteJson* roles = ArrayMember(body, "roles"))
    next["roles"] = *roles;
  else if (const SuiteJson* old_roles = ArrayMember(old, "roles"))
    next["roles"] = *old_roles;
  else
    next["roles"] = SuiteJson::array();

  const SuiteJson* source = ArrayMember(body, "users");
  if (source == nullptr) source = ArrayMember(old, "users");
  SuiteJson users = SuiteJson::array();
  bool has_admin = false;
  bool has_admin_with_pin = false;
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  if (source != nullptr) {
    for (size_t i = 0; i < source->size(); ++i) {
      const SuiteJson& given = (*source)[i];
      if (!given.is_object()) continue;
      SuiteJson user = given;
      std::string id = Trim(TextMember(user, "id"));
      if (id.empty()) id = "usr-" + std::to_string(ticks) + "-" + std::to_string(i);
      user["id"] = id;
      const std::string pin = Trim(TextMember(user, "pin"));
      user.erase("pin");
      user.erase("hasPin");
      const SuiteJson* previous_user = FindStaffUser(old, id);
      const std::string previous =
          previous_user != nullptr ? Trim(TextMember(*previous_user, "pinHash")) : "";
      if (!pin.empty())
        user["pinHash"] = StaffPinHash(slug_, id, pin);
      else if (Trim(TextMember(user, "pinHash")).empty())
        user["pinHash"] = previous;
      if (IsActiveStaffUser(user) && EqualsIgnoreCase(TextMember(user, "roleId"), "admin")) {
        has_admin = true;
        if (!Trim(TextMember(user, "pinHash")).empty()) has_admin_with_pin = true;
      }
      users.push_back(std::move(user));
    }
  }
  if (!has_admin)
    return {422,
            "{\"ok\":false,\"error\":\"At least one active Owner / Administrator account must "
            "remain enabled.\"}"};
  if (IsTrue(next, "enabled") && !has_admin_with_pin)
    return {422,
            "{\"ok\":false,\"error\":\"Set a 4-8 digit PIN on your Owner / Administrator account "
            "before turning on Staff Access.\"}"};
  next["users"] = std::move(users);
  const SuiteJson* old_audit = ArrayMember(old, "auditLog");
  next["auditLog"] = old_audit != nullptr ? *old_audit : SuiteJson::array();
  const std::string actor_name = actor != nullptr ? TextMember(*actor, "name", "Admin") : "Admin";
  std::string note = Trim(TextMember(body, "auditNote"));
  if (note.empty()) note = "Updated staff users, roles & screen permissions";
  const SuiteJson signing_in = actor != nullptr ? *actor : SuiteJson(nullptr);
  AppendStaffAudit(next, actor_name, note, NowText());
  SaveStaffConfig(held, next);

  if (token.empty()) {
    const SuiteJson* user = !signing_in.is_null() ? &signing_in : FindStaffUser(next, "usr-admin");
    if (user != nullptr) token = NewSessionToken(held, *user);
  }
  return {200, DumpJson(BuildStaffView(held, next, token))};
}

}  // namespace orvanta
