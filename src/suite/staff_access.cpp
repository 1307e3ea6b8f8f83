/*
 * Decides which people on the staff list may do what to the books, and keeps an audit log of it.
 * The staff configuration is one JSON document, read and written through the suite context under
 * its lock. Free functions look up users and roles in it, resolve permissions and visible screens,
 * hash and check PINs, and prepend audit entries, capped separately for each kind. TStaffAccess
 * ties these to HTTP traffic: Gate runs before a route, finds the session token in the query, the
 * caller or the body, and fills request.grants; the routes serve the config view, sign in and out,
 * issue download tickets and save the staff list. Every write goes through SaveStaffConfig, which
 * ends all sessions when access is switched off and points the network listener at the sharing
 * flag.
 */
#include "suite/staff_access.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "base/byte_encoding.h"
#include "base/clock.h"
#include "base/peer_address.h"
#include "base/text_util.h"
#include "platform/crypto.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

// Fixed JSON bodies for the refusals that Gate, ConfirmOwnerPin and the routes return. The
// rbacRequired, rbacDenied, ownerOnly and pinRequired flags let the UI tell a sign-in prompt from
// a denial or a request for the PIN again.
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
constexpr const char* kFinancialsRefused =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Your account does not have permission to see "
    "financial reports.\"}";
constexpr const char* kOwnerHereOnly =
    "{\"ok\":false,\"rbacDenied\":true,\"ownerOnly\":true,\"error\":\"Only the owner can do "
    "this, at the computer that keeps the books.\"}";
constexpr const char* kSyncRefused =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Team sync may only add documents and "
    "customers.\"}";
constexpr const char* kPinAgain =
    "{\"ok\":false,\"pinRequired\":true,\"error\":\"Type the owner's PIN again to confirm this.\"}";
constexpr const char* kWrongPin = "{\"ok\":false,\"error\":\"Incorrect PIN. Please try again.\"}";
constexpr const char* kOkJson = "{\"ok\":true}";

// Audit event texts for refused PINs. AppendSignInAudit folds repeats of the same text, actor and
// origin within one minute into a single counted entry.
constexpr const char* kFailedSignIn = "Failed PIN sign-in attempt blocked";
constexpr const char* kWrongOwnerPin = "Wrong owner PIN given to confirm an owner's action";
constexpr const char* kLockedTry = "Sign-in refused while locked out after wrong PINs";
// A stored PIN hash that starts with this prefix is parsed as a PBKDF2 record. Any other text is
// checked as the SHA-256 form, per IsLegacyStaffPinHash.
constexpr std::string_view kPbkdf2Prefix = "pbkdf2-sha256$";
// The key under which wrong owner PINs are counted when no one person is
// named (the staff list's save with the owner's PIN).
constexpr const char* kOwnerPinKey = "pin:owner";

// The screens of the UI, as the role's `allowedViews` (the books) and
// `allowedSuiteTabs` (the connected services) name them.
constexpr const char* kBookScreens[] = {"dashboard", "invoices",   "receipts",    "expenses",
                                        "journals",  "quotations", "creditnotes", "collect",
                                        "items",     "mpesa",      "reports",     "settings"};
// In StaffScreens, "*" in allowedSuiteTabs expands to this list, just as "*" in allowedViews
// expands to kBookScreens.
constexpr const char* kSuiteScreens[] = {"customers", "backups",      "messages", "support",
                                         "hardware",  "integrations", "staff",    "audit",
                                         "sync",      "updates",      "about"};
// Counter work: sales, collections and receipts.
constexpr const char* kFrontDeskScreens[] = {"dashboard",  "invoices", "receipts",
                                             "quotations", "collect",  "items"};
// The books without the settings.
constexpr const char* kFinanceScreens[] = {"dashboard", "invoices",   "receipts",    "expenses",
                                           "journals",  "quotations", "creditnotes", "items",
                                           "mpesa",     "reports"};

// The built-in roles' descriptions name only what the program does. A stored
// role still carrying the wording of an earlier version (stock, check-ins,
// refunds) is read with today's.
constexpr const char* kManagerDescription =
    "Operational oversight, daily reports and staff workflows; cannot delete backups or manage "
    "admin accounts.";
constexpr const char* kCashierDescription =
    "Counter operations: sales, collections and receipts. Hides financial reports, payouts & "
    "settings.";
constexpr const char* kViewerDescription =
    "Inspect assigned screens only. All create, edit, delete & settings actions are blocked.";
// Pairs of a stored text and its replacement. UpdateEarlierRoleDescriptions compares the whole
// description exactly, so a description that differs from these texts by even one character is
// kept as it is.
constexpr std::pair<const char*, const char*> kEarlierRoleDescriptions[] = {
    {"Operational oversight, daily reports, stock & staff workflows; cannot delete backups or "
     "manage admin accounts.",
     kManagerDescription},
    {"Counter operations, sales, collections, check-ins & receipts. Hides financial reports, "
     "payouts & settings.",
     kCashierDescription},
    {"Inspect assigned screens only. All create, edit, delete, refund & settings actions are "
     "blocked.",
     kViewerDescription},
};

// Rewrites matching descriptions only in the loaded copy; LoadStaffConfig never writes the file,
// so the new text reaches disk with the next save. A missing or non-array roles member, non-object
// roles and non-string descriptions are left alone.
void UpdateEarlierRoleDescriptions(SuiteJson& config) {
  const auto roles = config.find("roles");
  if (roles == config.end() || !roles->is_array()) return;
  for (SuiteJson& role : *roles) {
    if (!role.is_object()) continue;
    const auto description = role.find("description");
    if (description == role.end() || !description->is_string()) continue;
    for (const auto& [earlier, today] : kEarlierRoleDescriptions)
      if (description->get_ref<const std::string&>() == earlier) *description = today;
  }
}

// Builds the eight action flags in a fixed order. For example, Actions(true, false, false, false,
// true, false, false, false) gives the cashier's set: create and print only.
SuiteJson Actions(bool create, bool edit, bool remove, bool export_data, bool print,
                  bool financials, bool settings, bool users) {
  return {
      {"canCreate", create},           {"canEdit", edit},        {"canDelete", remove},
      {"canExport", export_data},      {"canPrint", print},      {"canViewFinancials", financials},
      {"canManageSettings", settings}, {"canManageUsers", users}};
}

// Every role built here is marked isSystem. Only DefaultStaffConfig calls it.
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
  // A non-object, or a member that is not a JSON boolean, gives false. So a string "true" never
  // grants anything.
  if (!object.is_object()) return false;
  const auto member = object.find(name);
  return member != object.end() && member->is_boolean() && member->get<bool>();
}

// The pointer points into object and stays valid only while object is neither changed nor
// destroyed.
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

// A float is rounded to the nearest integer, so 2.6 becomes 3. A string or a missing member gives
// nullopt, and the caller's value_or supplies the default.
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
  // Texts of unequal length return at once, which reveals only the length. Texts of equal length
  // are always read to the end; OR-ing the XOR of each byte pair leaves difference nonzero if any
  // single byte differs.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i)
    difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

// Local time as FormatTimestamp writes it. AppendSignInAudit relies on the first 16 characters of
// this text naming the minute.
std::string NowText() {
  return FormatTimestamp(SystemLocalNow());
}

// Only entries written by AppendSignInAudit carry "from". TrimAudit uses this test to count the
// two kinds separately.
bool IsSignInEntry(const SuiteJson& entry) {
  return entry.is_object() && entry.contains("from");
}

// Keeps the newest kStaffAuditCap entries of each kind.
void TrimAudit(SuiteJson& log) {
  // Entries are always inserted at the front, so the log runs newest first. Keeping the first
  // kStaffAuditCap entries of each kind therefore keeps the newest. A flood of sign-in entries
  // never pushes ordinary entries out, because each kind has its own counter.
  size_t ordinary = 0;
  size_t sign_in = 0;
  SuiteJson kept = SuiteJson::array();
  for (SuiteJson& entry : log) {
    size_t& count = IsSignInEntry(entry) ? sign_in : ordinary;
    if (count >= kStaffAuditCap) continue;
    ++count;
    kept.push_back(std::move(entry));
  }
  log = std::move(kept);
}

// Replaces a missing or non-array auditLog with an empty array, so callers can insert into the
// result without checking it.
SuiteJson& AuditLog(SuiteJson& config) {
  if (!config.contains("auditLog") || !config["auditLog"].is_array())
    config["auditLog"] = SuiteJson::array();
  return config["auditLog"];
}

// A null list gives an empty vector. Items that are not strings are skipped and the rest are
// trimmed.
std::vector<std::string> TextList(const SuiteJson* list) {
  std::vector<std::string> out;
  if (list == nullptr) return out;
  for (const SuiteJson& item : *list)
    if (item.is_string()) out.push_back(Trim(item.get<std::string>()));
  return out;
}

// "30 seconds", "1 minute", "15 minutes".
std::string WaitText(std::chrono::seconds wait) {
  // Under a minute the wait is shown exactly. From 60 seconds up it is rounded up to whole
  // minutes, so 61 seconds reads "2 minutes" and 900 seconds reads "15 minutes".
  const auto seconds = wait.count();
  if (seconds < 60) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  const auto minutes = (seconds + 59) / 60;
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// Status 429 with retryAfterSeconds lets the UI count down. Both sign-in lockouts and owner-PIN
// lockouts use this body.
TSuiteAnswer LockedOut(std::chrono::seconds wait) {
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = false;
  answer["lockedOut"] = true;
  answer["retryAfterSeconds"] = wait.count();
  answer["error"] = "Too many wrong PINs. Try again in " + WaitText(wait) + ".";
  return {429, DumpJson(answer)};
}

// Where a request came from, as the audit log shows it.
std::string FromText(const TSuiteCaller& caller) {
  // Loopback callers are recorded as "this PC"; any other caller is recorded by its raw address.
  return IsLoopbackAddress(caller.remote_addr) ? "this PC" : caller.remote_addr;
}

// Lockout key for one person: the id is trimmed and lower-cased, so "Usr-1" and "usr-1" share one
// failure counter. The "user:" prefix keeps it apart from kOwnerPinKey and from the empty key that
// RouteLogin uses for unknown names.
std::string UserKey(const SuiteJson& user) {
  return "user:" + LowerAscii(Trim(TextMember(user, "id")));
}

// The active users who may manage users and have a PIN: the owners whose
// PIN confirms an owner's action.
std::vector<const SuiteJson*> Owners(const SuiteJson& config) {
  // Goes through HasStaffPermission, so this includes a user whose role has fullAccess, a user
  // whose roleId is "admin", and a user with canManageUsers by role or by custom actions. Anyone
  // without a stored PIN hash cannot confirm, so they are left out. The pointers point into
  // config.
  std::vector<const SuiteJson*> owners;
  if (const SuiteJson* users = ArrayMember(config, "users"))
    for (const SuiteJson& user : *users)
      if (user.is_object() && IsActiveStaffUser(user) &&
          HasStaffPermission(config, &user, "canManageUsers") &&
          !Trim(TextMember(user, "pinHash")).empty())
        owners.push_back(&user);
  return owners;
}

}  // namespace

// Starts with staff access off and one owner account with an empty pinHash; RouteSave refuses to
// switch access on until that owner has a PIN. The views "__preset_frontdesk__",
// "__preset_finance__" and "0" are markers that StaffScreens expands.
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
       Role("manager", "Branch / Shift Manager", kManagerDescription, false, all,
            SuiteJson::array({"customers", "hardware", "backups", "updates", "support", "about"}),
            Actions(true, true, false, true, true, true, false, false)),
       Role("cashier", "Cashier / Front Desk", kCashierDescription, false,
            SuiteJson::array({"__preset_frontdesk__"}), SuiteJson::array({"customers", "hardware"}),
            Actions(true, false, false, false, true, false, false, false)),
       Role("accountant", "Accountant / Auditor",
            "Financial oversight, reconciliation, reports & exports. Cannot alter system "
            "settings or delete records.",
            false, SuiteJson::array({"__preset_finance__"}),
            SuiteJson::array({"customers", "backups", "about"}),
            Actions(false, false, false, true, true, true, false, false)),
       Role("viewer", "Read-Only Viewer", kViewerDescription, false, SuiteJson::array({"0"}),
            SuiteJson::array(), Actions(false, false, false, false, true, false, false, false))});
  // BuildStaffView and RouteSave fall back to the id "usr-admin" when no session names a user.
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

// Matches the trimmed key against either id or username, ignoring case. The first match in list
// order wins, so a username equal to another user's id finds whichever of the two comes first. An
// empty key or a missing users array gives null.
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

// Returns the first role, in list order, whose id matches ignoring case; a missing roles array
// gives null.
const SuiteJson* FindStaffRole(const SuiteJson& config, std::string_view id) {
  const SuiteJson* roles = ArrayMember(config, "roles");
  if (roles == nullptr) return nullptr;
  for (const SuiteJson& role : *roles)
    if (role.is_object() && EqualsIgnoreCase(TextMember(role, "id"), id)) return &role;
  return nullptr;
}

// A user with no boolean "active" member counts as active; only an explicit false suspends.
bool IsActiveStaffUser(const SuiteJson& user) {
  const SuiteJson* active = BoolMember(user, "active");
  return active == nullptr || active->get<bool>();
}

// Checks in order: a role with fullAccess, then a roleId of "admin" even if no such role exists,
// then the user's own actions when useCustomPermissions is true and actions is an object, and
// otherwise the role's actions. Custom permissions whose actions is not an object fall through to
// the role. An unknown permission name gives false.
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

// Each of the eight action names is resolved through HasStaffPermission, so the UI sees the same
// answers that Gate applies.
SuiteJson StaffPermissions(const SuiteJson& config, const SuiteJson& user) {
  SuiteJson permissions = SuiteJson::object();
  for (const char* name : {"canCreate", "canEdit", "canDelete", "canExport", "canPrint",
                           "canViewFinancials", "canManageSettings", "canManageUsers"})
    permissions[name] = HasStaffPermission(config, &user, name);
  return permissions;
}

// Example: a cashier on the built-in role, with views ["__preset_frontdesk__"] and tabs
// ["customers","hardware"], gets dashboard, invoices, receipts, quotations, collect, items,
// customers and hardware. Full-access roles and the "admin" roleId give just "*", which Gate's
// financials check accepts.
std::vector<std::string> StaffScreens(const SuiteJson& config, const SuiteJson& user) {
  const std::string role_id = TextMember(user, "roleId");
  const SuiteJson* role = FindStaffRole(config, role_id);
  if ((role != nullptr && IsTrue(*role, "fullAccess")) || EqualsIgnoreCase(role_id, "admin"))
    return {"*"};
  // A user with custom permissions, or whose role is not found, takes both lists from their own
  // record.
  const SuiteJson& source = IsTrue(user, "useCustomPermissions") || role == nullptr ? user : *role;
  // The dashboard always comes first, so an empty list, or the "0" marker, leaves exactly one
  // screen.
  std::vector<std::string> screens = {"dashboard"};
  // Keeps the order in which screens are first seen, and drops duplicates and empty ids.
  const auto add = [&](const std::string& id) {
    if (!id.empty() && std::find(screens.begin(), screens.end(), id) == screens.end())
      screens.push_back(id);
  };
  for (const std::string& view : TextList(ArrayMember(source, "allowedViews"))) {
    if (view == "*") {
      for (const char* id : kBookScreens) add(id);
    } else if (view == "__preset_frontdesk__") {
      for (const char* id : kFrontDeskScreens) add(id);
    } else if (view == "__preset_finance__") {
      for (const char* id : kFinanceScreens) add(id);
    } else if (view != "0") {  // "0": the dashboard alone
      add(LowerAscii(view));
    }
  }
  for (const std::string& tab : TextList(ArrayMember(source, "allowedSuiteTabs"))) {
    if (tab == "*") {
      for (const char* id : kSuiteScreens) add(id);
    } else {
      add(LowerAscii(tab));
    }
  }
  return screens;
}

std::int64_t StaffIdleMinutes(const SuiteJson& config, const SuiteJson& user) {
  // A role's positive autoLockMinutes overrides the global value. A zero, negative or missing role
  // value falls back to the config's, clamped at zero, and zero means FindSessionUser applies no
  // idle limit.
  if (const SuiteJson* role = FindStaffRole(config, TextMember(user, "roleId")))
    if (const auto minutes = IntegerMember(*role, "autoLockMinutes"); minutes && *minutes > 0)
      return *minutes;
  return std::max<std::int64_t>(IntegerMember(config, "autoLockMinutes").value_or(0), 0);
}

bool StaffAccessOn(const SuiteJson& config) {
  return IsTrue(config, "enabled");
}

bool StaffSharingOn(const SuiteJson& config) {
  // Sharing needs staff access on. With access on and no boolean shareOnNetwork stored, sharing
  // counts as on.
  if (!StaffAccessOn(config)) return false;
  const SuiteJson* chosen = BoolMember(config, "shareOnNetwork");
  return chosen == nullptr || chosen->get<bool>();
}

void AppendStaffAudit(SuiteJson& config, std::string_view actor, std::string_view event,
                      const std::string& now) {
  // A blank actor is recorded as "System". The entry goes in at the front to keep the log newest
  // first, and then TrimAudit applies the caps.
  SuiteJson& log = AuditLog(config);
  std::string who = Trim(actor);
  if (who.empty()) who = "System";
  log.insert(log.begin(), SuiteJson{{"ts", now}, {"actor", who}, {"event", std::string(event)}});
  TrimAudit(log);
}

// Repeats of the same actor, event and origin within the same minute raise the entry's count and
// move its ts forward, instead of adding a row. Example: three wrong PINs at 09:14 from "this PC"
// leave one entry with count 3.
void AppendSignInAudit(SuiteJson& config, std::string_view actor, std::string_view event,
                       std::string_view from, const std::string& now) {
  SuiteJson& log = AuditLog(config);
  std::string who = Trim(actor);
  if (who.empty()) who = "System";
  // If now is shorter than 16 characters, substr takes the whole text.
  const std::string minute = now.substr(0, 16);  // "yyyy-mm-dd hh:nn"
  for (SuiteJson& entry : log) {
    if (!IsSignInEntry(entry)) continue;
    // Only the newest sign-in entries can be of this minute.
    if (TextMember(entry, "ts").substr(0, 16) != minute) break;
    if (TextMember(entry, "actor") == who && TextMember(entry, "event") == event &&
        TextMember(entry, "from") == from) {
      // An entry without a count is taken as 1, so the first repeat stores 2. The matched entry
      // keeps its place in the log and is not moved to the front.
      entry["count"] = IntegerMember(entry, "count").value_or(1) + 1;
      entry["ts"] = now;
      return;
    }
  }
  // No entry of this minute matched, so a new entry starts with count 1.
  log.insert(log.begin(), SuiteJson{{"ts", now},
                                    {"actor", who},
                                    {"event", std::string(event)},
                                    {"from", std::string(from)},
                                    {"count", 1}});
  TrimAudit(log);
}

// Accepts only ASCII digits, 4 to 8 of them; leading zeros count, so "0042" is valid. No trimming
// is done here, and RouteSave trims before it calls this.
bool IsValidStaffPin(std::string_view pin) {
  return pin.size() >= 4 && pin.size() <= 8 &&
         std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string StaffPinHash(std::string_view pin, std::uint32_t rounds) {
  // An empty PIN after trimming gives "", which the rest of the code reads as "no PIN".
  const std::string trimmed = Trim(pin);
  if (trimmed.empty()) return "";
  // A fresh 16-byte salt on every call means the same PIN hashes differently each time, so a
  // stored hash can only be checked through StaffPinMatches. The record is
  // "pbkdf2-sha256$rounds$salt hex$key hex" with a 32-byte key.
  const std::string salt = platform::SecureRandomBytes(16);
  return std::string(kPbkdf2Prefix) + std::to_string(rounds) + "$" + HexEncode(salt) + "$" +
         HexEncode(platform::Pbkdf2HmacSha256(trimmed, salt, rounds, 32));
}

std::string LegacyStaffPinHash(std::string_view slug, std::string_view user_id,
                               std::string_view pin) {
  // SHA-256 over a fixed prefix, the slug, the trimmed user id and the trimmed PIN, joined by "|".
  // Because the book and the user go into the hash, the same PIN held by two users gives two
  // different hashes.
  const std::string trimmed_pin = Trim(pin);
  if (trimmed_pin.empty()) return "";
  return Sha256HexLower("ZQX_PINH_Q7|" + std::string(slug) + "|" + Trim(user_id) + "|" +
                        trimmed_pin);
}

bool IsLegacyStaffPinHash(std::string_view stored) {
  // Any text that does not start with the PBKDF2 prefix, malformed text included, is routed to the
  // SHA-256 comparison.
  return !Trim(stored).starts_with(kPbkdf2Prefix);
}

bool StaffPinMatches(std::string_view slug, std::string_view user_id, std::string_view pin,
                     std::string_view stored_hash) {
  const std::string stored = Trim(stored_hash);
  const std::string trimmed_pin = Trim(pin);
  // An empty stored hash or an empty PIN never matches here. RouteLogin lets a user without a hash
  // in only by skipping this call, and only while staff access is off.
  if (stored.empty() || trimmed_pin.empty()) return false;
  if (IsLegacyStaffPinHash(stored))
    return SameDigest(LegacyStaffPinHash(slug, user_id, trimmed_pin), LowerAscii(stored));
  // pbkdf2-sha256$ROUNDS$SALT$KEY
  const std::string_view rest = std::string_view(stored).substr(kPbkdf2Prefix.size());
  // rest looks like "1000$<salt hex>$<key hex>"; first and second are the positions of its two
  // dollar signs.
  const size_t first = rest.find('$');
  // If there is no first "$", second stays npos and the record is rejected below.
  const size_t second = first == std::string_view::npos ? first : rest.find('$', first + 1);
  if (second == std::string_view::npos) return false;
  std::uint32_t rounds = 0;
  const std::string_view rounds_text = rest.substr(0, first);
  const auto [end, ec] =
      std::from_chars(rounds_text.data(), rounds_text.data() + rounds_text.size(), rounds);
  std::string salt;
  std::string key;
  // Rejects a rounds field with trailing characters, zero rounds or more than ten million,
  // undecodable hex, and a key that is empty or longer than 64 bytes. This bounds the work and the
  // output size of the derivation.
  if (ec != std::errc() || end != rounds_text.data() + rounds_text.size() || rounds == 0 ||
      rounds > 10000000 || !HexDecode(rest.substr(first + 1, second - first - 1), salt) ||
      !HexDecode(rest.substr(second + 1), key) || key.empty() || key.size() > 64)
    return false;
  // The derived length is taken from the stored key, so a record whose key is not 32 bytes still
  // verifies.
  return SameDigest(platform::Pbkdf2HmacSha256(trimmed_pin, salt, rounds, key.size()), key);
}

SuiteJson PublicStaffUser(const SuiteJson& user) {
  // The copy drops pinHash and any plain pin, and replaces hasPin with a flag computed from the
  // stored hash. Clients learn only whether a PIN exists.
  SuiteJson copy = user;
  copy.erase("pinHash");
  copy.erase("pin");
  copy.erase("hasPin");
  copy["hasPin"] = !Trim(TextMember(user, "pinHash")).empty();
  return copy;
}

// ---- the feature: sessions, the gate and the routes ----

TStaffAccess::TStaffAccess(TSuiteContext& suite, TStaffSessions::ClockSource clock)
    : suite_(suite), sessions_(std::move(clock)) {
  // Whether other machines may reach the books is known before the first
  // request arrives.
  const SuiteLock held = suite_.Lock();
  // Reading the config here sets shared_on_network_ before the first request reaches
  // NotSharedRefusal. This read never writes the file.
  LoadStaffConfig(held);
}

std::vector<TSuiteRoute> TStaffAccess::Routes() {
  using R = TRouteRight;
  // Each row binds a member handler to this object, so the TStaffAccess must outlive the routes.
  // The TRouteRight of each row decides how Gate treats it: config and login are public, save is
  // this PC only, and ticket needs a signed-in session.
  const auto row = [this](TSuiteAnswer (TStaffAccess::*handler)(TSuiteRequest&)) {
    return [this, handler](TSuiteRequest& request) { return (this->*handler)(request); };
  };
  return {
      {"GET", "", "/api/tavuni/rbac/config", false, row(&TStaffAccess::RouteConfig), R::kPublic},
      {"POST", "", "/api/tavuni/rbac/login", true, row(&TStaffAccess::RouteLogin), R::kPublic},
      {"POST", "", "/api/tavuni/rbac/logout", true, row(&TStaffAccess::RouteLogout),
       R::kThisPcFree},
      {"POST", "", "/api/tavuni/rbac/save", true, row(&TStaffAccess::RouteSave), R::kThisPcOnly,
       kSmallBodyLimit, false, "Staff list changed"},
      {"POST", "", "/api/tavuni/rbac/audit", true, row(&TStaffAccess::RouteAudit), R::kThisPcFree},
      {"POST", "", "/api/tavuni/rbac/ticket", true, row(&TStaffAccess::RouteTicket), R::kSignedIn},
  };
}

std::string TStaffAccess::SyncToken(const SuiteLock& /*held*/) {
  return sessions_.SyncToken();
}

// Every call rereads the file, so a change saved by another request shows at once. It also
// refreshes shared_on_network_ as a side effect. Callers must hold the suite lock.
SuiteJson TStaffAccess::LoadStaffConfig(const SuiteLock& held) const {
  // Missing, unreadable or not an object: the defaults (not written).
  SuiteJson config = suite_.ReadDataFile(held, kStaffConfigFile, DefaultStaffConfig(NowText()));
  if (config.is_object()) UpdateEarlierRoleDescriptions(config);
  shared_on_network_ = StaffSharingOn(config);
  return config;
}

void TStaffAccess::SaveStaffConfig(const SuiteLock& held, const SuiteJson& config) {
  // After the write, all sessions end if access is now off, and the listener is told the new
  // sharing state. A listener error is ignored here; RouteSave tests the listener itself before
  // saving when sharing turns on.
  suite_.WriteDataFile(held, kStaffConfigFile, config);
  shared_on_network_ = StaffSharingOn(config);
  if (!StaffAccessOn(config)) sessions_.EndAll();
  std::string ignored;  // the server reports what it could not listen on
  FollowSharing(held, ignored);
}

void TStaffAccess::SetNetworkListener(
    std::function<bool(bool on, std::string& error)> listen_on_network) {
  // Taking the suite lock keeps the callback from being replaced while FollowSharing is calling
  // it.
  const SuiteLock held = suite_.Lock();
  listen_on_network_ = std::move(listen_on_network);
}

bool TStaffAccess::FollowSharing(const SuiteLock& /*held*/, std::string& error) {
  error.clear();
  // With no listener set, the call counts as a success. Otherwise the callback gets the current
  // flag and fills error when it fails.
  if (!listen_on_network_) return true;
  return listen_on_network_(shared_on_network_.load(), error);
}

void TStaffAccess::FollowSharing() {
  // Takes the lock itself, for callers that do not already hold it.
  const SuiteLock held = suite_.Lock();
  std::string ignored;
  FollowSharing(held, ignored);
}

const SuiteJson* TStaffAccess::FindSessionUser(const SuiteLock& /*held*/, const SuiteJson& config,
                                               std::string_view token, bool touch) {
  const std::string trimmed = Trim(token);
  TStaffSessions::Session* session = sessions_.Find(trimmed);
  // Sync sessions never resolve to a person here. The returned pointer points into config and is
  // valid only while that config lives.
  if (session == nullptr || session->sync) return nullptr;
  const SuiteJson* user = FindStaffUser(config, session->user_id);
  // Removed, suspended, or given another PIN since: the session is over.
  if (user == nullptr || !IsActiveStaffUser(*user) ||
      Trim(TextMember(*user, "pinHash")) != session->pin_hash) {
    sessions_.End(trimmed);
    return nullptr;
  }
  const TStaffSessions::Clock::time_point now = sessions_.Now();
  const std::int64_t idle_minutes = StaffIdleMinutes(config, *user);
  // Idle time is measured from last_seen. For example, with a 15-minute limit, a session last seen
  // 16 minutes ago is ended on this lookup and gives null.
  if (idle_minutes > 0 && now - session->last_seen > std::chrono::minutes(idle_minutes)) {
    sessions_.End(trimmed);
    return nullptr;
  }
  // Background callers pass touch as false, so polling does not keep an idle session alive.
  if (touch) session->last_seen = now;
  return user;
}

std::string TStaffAccess::NewSessionToken(const SuiteLock& /*held*/, const SuiteJson& user) {
  // The session stores the user id and the trimmed hash that FindSessionUser later compares
  // against.
  return sessions_.Open(TextMember(user, "id"), Trim(TextMember(user, "pinHash")));
}

SuiteJson TStaffAccess::BuildStaffView(const SuiteLock& held, const SuiteJson& config,
                                       const std::string& token, const TSuiteCaller& caller) {
  SuiteJson view = SuiteJson::object();
  view["ok"] = true;
  view["enabled"] = IsTrue(config, "enabled");
  view["requireLoginOnStart"] = IsTrue(config, "requireLoginOnStart");
  view["autoLockMinutes"] = IntegerMember(config, "autoLockMinutes").value_or(0);
  const SuiteJson* roles = ArrayMember(config, "roles");
  // Roles go out as stored, while users go through PublicStaffUser so no hash leaves the server.
  view["roles"] = roles != nullptr ? *roles : SuiteJson::array();
  SuiteJson users = SuiteJson::array();
  if (const SuiteJson* stored = ArrayMember(config, "users"))
    for (const SuiteJson& user : *stored)
      if (user.is_object()) users.push_back(PublicStaffUser(user));
  view["users"] = std::move(users);
  // This lookup can end an expired session, so a stale token gives a null currentUser.
  const SuiteJson* current = FindSessionUser(held, config, token, !caller.background);
  // With access off and no session, the built-in owner is shown as the current user, with the
  // owner's permissions and screens.
  if (current == nullptr && !IsTrue(config, "enabled"))
    current = FindStaffUser(config, "usr-admin");
  if (current != nullptr) {
    SuiteJson user = PublicStaffUser(*current);
    user["permissions"] = StaffPermissions(config, *current);
    user["screens"] = StaffScreens(config, *current);
    view["currentUser"] = std::move(user);
  } else {
    view["currentUser"] = nullptr;
  }
  // The sign-in screen of another machine needs the names, not the log.
  const SuiteJson* audit = ArrayMember(config, "auditLog");
  // A remote caller without a session still gets the users and roles for the sign-in screen, but
  // an empty audit log.
  const bool stranger = !IsLoopbackAddress(caller.remote_addr) && current == nullptr;
  view["auditLog"] = audit != nullptr && !stranger ? *audit : SuiteJson::array();
  view["shareOnNetwork"] = StaffSharingOn(config);
  view["fromThisPc"] = IsLoopbackAddress(caller.remote_addr);
  const std::string trimmed = Trim(token);
  if (!trimmed.empty()) view["token"] = trimmed;
  return view;
}

std::optional<TSuiteAnswer> TStaffAccess::NotSharedRefusal(const std::string& path,
                                                           const TSuiteCaller& caller) const {
  // Loopback callers always pass; others pass only while sharing is on. The flag is read
  // atomically, with no lock.
  if (IsLoopbackAddress(caller.remote_addr) || shared_on_network_.load()) return std::nullopt;
  // A browser opening the address sees the words; a program gets JSON.
  if (!path.starts_with("/api/"))
    return TSuiteAnswer{403, kNotSharedMessage, "text/plain; charset=utf-8"};
  return TSuiteAnswer{
      403, DumpJson(SuiteJson{{"ok", false}, {"notShared", true}, {"error", kNotSharedMessage}})};
}

std::optional<TSuiteAnswer> TStaffAccess::Gate(TSuiteRequest& request, TRouteRight right,
                                               bool pin_again) {
  const std::string& path = request.path;
  const TSuiteCaller& caller = request.caller;
  // Gate's order is: the sharing refusal, then non-API paths pass, public routes pass, remote
  // callers of owner routes are refused, OPTIONS passes, and only then does the token search
  // begin. Permission checks come after that, and the owner's PIN is checked last, only when
  // pin_again is set.
  if (auto refusal = NotSharedRefusal(path, caller)) return refusal;
  if (!path.starts_with("/api/")) return std::nullopt;
  const bool remote = !IsLoopbackAddress(caller.remote_addr);
  // Set for every API request that gets this far, public routes included; RouteAudit reads it to
  // name the actor.
  request.grants.from_this_pc = !remote;
  if (right == TRouteRight::kPublic) return std::nullopt;
  // The owner's routes stay with this PC whether staff access is on or not.
  if (remote && (right == TRouteRight::kOwnerHere || right == TRouteRight::kThisPcOnly))
    return TSuiteAnswer{403, kOwnerHereOnly};
  const std::string method = TrimUpper(request.method);
  // Preflight requests pass without a session.
  if (method == "OPTIONS") return std::nullopt;

  const SuiteLock held = suite_.Lock();
  const SuiteJson config = LoadStaffConfig(held);

  // The token is looked for in order: the _tvn_tok query value, the caller's session token, then
  // _tvnToken in the body. If body_object is empty the body is parsed here with exceptions off, so
  // unparsable text gives no token instead of throwing.
  std::string token = Trim(QueryValue(request.raw_query, "_tvn_tok"));
  if (token.empty()) token = Trim(caller.session_token);
  if (token.empty() && !Trim(request.body).empty()) {
    if (request.body_object.empty()) {
      const SuiteJson body = SuiteJson::parse(request.body, nullptr, false);
      token = Trim(TextMember(body, "_tvnToken"));
    } else {
      token = Trim(TextMember(request.body_object, "_tvnToken"));
    }
  }
  // A download link carries a one-time ticket instead of the session.
  if (token.empty() && method == "GET") {
    const std::string ticket = Trim(QueryValue(request.raw_query, "_tvn_dl"));
    // The ticket is redeemed against this path. A ticket with nothing to give becomes an empty
    // token.
    if (!ticket.empty()) token = sessions_.RedeemTicket(ticket, path).value_or("");
  }

  // Replayed team-sync actions: creating and nothing else, whether staff
  // access is on or off.
  if (const TStaffSessions::Session* session = sessions_.Find(token);
      session != nullptr && session->sync) {
    if (right != TRouteRight::kCreate) return TSuiteAnswer{403, kSyncRefused};
    request.grants.may_delete = false;
    request.grants.may_manage_settings = false;
    request.grants.actor = "Team sync";
    request.caller.grants.view_financials = false;
    return std::nullopt;
  }

  // With staff access off, every remaining request passes with the default grants.
  if (!StaffAccessOn(config)) return std::nullopt;
  request.grants.staff_on = true;

  const SuiteJson* user = FindSessionUser(held, config, token, !caller.background);
  if (user == nullptr) {
    // This machine's own browser reads without a session, as it always
    // did; another machine signs in first.
    const bool free_here =
        !remote && (right == TRouteRight::kThisPcFree || right == TRouteRight::kThisPcOnly ||
                    (right == TRouteRight::kRead && method == "GET"));
    if (free_here) return std::nullopt;
    return TSuiteAnswer{401, kSignInRequired};
  }

  // Each use rereads the user's permissions from the same config snapshot taken under the lock.
  const auto holds = [&](const char* permission) {
    return HasStaffPermission(config, user, permission);
  };
  const char* refusal = nullptr;
  switch (right) {
    case TRouteRight::kPublic:
    case TRouteRight::kThisPcFree:
    case TRouteRight::kRead:
    case TRouteRight::kSignedIn:
    case TRouteRight::kThisPcOnly:
      break;
    case TRouteRight::kCreate:
      // Create routes also accept canEdit, so a user with only canEdit may use them.
      if (!holds("canCreate") && !holds("canEdit")) refusal = kReadOnly;
      break;
    case TRouteRight::kDelete:
      if (!holds("canDelete")) refusal = kRestricted;
      break;
    case TRouteRight::kExport:
      // canManageSettings also permits exports.
      if (!holds("canExport") && !holds("canManageSettings")) refusal = kExportRefused;
      break;
    case TRouteRight::kViewFinancials: {
      // The reports are a screen of their own: a role must see it too.
      const std::vector<std::string> screens = StaffScreens(config, *user);
      // Both the permission and the reports screen are needed. The built-in accountant passes
      // through the finance preset, while a custom user with canViewFinancials but no "reports"
      // view is refused.
      const bool reports = std::find(screens.begin(), screens.end(), "*") != screens.end() ||
                           std::find(screens.begin(), screens.end(), "reports") != screens.end();
      if (!holds("canViewFinancials") || !reports) refusal = kFinancialsRefused;
      break;
    }
    case TRouteRight::kManageSettings:
    // Only callers from this PC reach here with kOwnerHere, because remote callers were refused
    // above.
    case TRouteRight::kOwnerHere:
      if (!holds("canManageSettings")) refusal = kRestricted;
      break;
  }
  if (refusal != nullptr) return TSuiteAnswer{403, refusal};

  // Grants are filled only after every check has passed.
  request.grants.may_delete = holds("canDelete");
  request.grants.may_manage_settings = holds("canManageSettings");
  request.grants.actor = TextMember(*user, "name", "Staff");
  request.grants.token = token;
  request.caller.grants.view_financials = holds("canViewFinancials");
  if (!pin_again) return std::nullopt;

  // Restoring and throwing backups away ask for the owner's PIN again.
  const SuiteJson signed_in = *user;
  SuiteJson changed = config;
  return ConfirmOwnerPin(held, changed, UserKey(signed_in), TextMember(signed_in, "name", "Staff"),
                         TrimmedText(request.body_object, "ownerPin"), caller, nullptr);
}

std::optional<TSuiteAnswer> TStaffAccess::ConfirmOwnerPin(
    const SuiteLock& held, SuiteJson& config, const std::string& user_key, const std::string& actor,
    const std::string& pin, const TSuiteCaller& caller, std::string* owner_id) {
  const std::string address = caller.remote_addr;
  // A lockout is checked before the PIN. A locked attempt is logged and saved but not counted as
  // another failure.
  if (const auto wait = sessions_.LockedFor(user_key, address)) {
    AppendSignInAudit(config, actor, kLockedTry, FromText(caller), NowText());
    SaveStaffConfig(held, config);
    return LockedOut(*wait);
  }
  // An empty PIN asks for the PIN again and does not count as a failure.
  if (pin.empty()) return TSuiteAnswer{403, kPinAgain};
  // Each owner's hash is tried in list order. The first match clears the failures for this key and
  // address and, if asked, reports which owner it was.
  for (const SuiteJson* owner : Owners(config))
    if (StaffPinMatches(suite_.Slug(), TextMember(*owner, "id"), pin,
                        TextMember(*owner, "pinHash"))) {
      sessions_.Succeeded(user_key, address);
      if (owner_id != nullptr) *owner_id = TextMember(*owner, "id");
      return std::nullopt;
    }
  // Failed gives a wait when this failure starts a lockout; both the failure and the lockout are
  // then written to the log.
  const auto wait = sessions_.Failed(user_key, address);
  AppendSignInAudit(config, actor, kWrongOwnerPin, FromText(caller), NowText());
  if (wait)
    AppendSignInAudit(config, actor, "Sign-in locked for " + WaitText(*wait) + " after wrong PINs",
                      FromText(caller), NowText());
  SaveStaffConfig(held, config);
  return TSuiteAnswer{401, kWrongPin};
}

TSuiteAnswer TStaffAccess::RouteConfig(TSuiteRequest& request) {
  // Token sources in order: _tvn_tok, then a plain token query value, then the caller's session.
  // The route is public, so signed-out machines reach it as well.
  std::string token = Trim(QueryValue(request.raw_query, "_tvn_tok"));
  if (token.empty()) token = Trim(QueryValue(request.raw_query, "token"));
  if (token.empty()) token = Trim(request.caller.session_token);
  const SuiteLock held = suite_.Lock();
  return {200, DumpJson(BuildStaffView(held, LoadStaffConfig(held), token, request.caller))};
}

TSuiteAnswer TStaffAccess::RouteLogin(TSuiteRequest& request) {
  const SuiteJson& body = request.body_object;
  // Sign-in runs in two locked phases. The first finds the user and checks suspension and lockout,
  // copying the user and hash out. The slow PIN check runs unlocked. The second reloads the file
  // and checks that nothing changed in between.
  std::string key = Trim(TextMember(body, "userId"));
  if (key.empty()) key = Trim(TextMember(body, "username"));
  const std::string pin = Trim(TextMember(body, "pin"));
  const std::string address = request.caller.remote_addr;
  const std::string from = FromText(request.caller);

  SuiteJson user;
  std::string stored;
  {
    const SuiteLock held = suite_.Lock();
    SuiteJson config = LoadStaffConfig(held);
    const SuiteJson* found = FindStaffUser(config, key);
    if (found == nullptr) {
      // Guessing names is guessing too.
      if (const auto wait = sessions_.LockedFor("", address)) return LockedOut(*wait);
      sessions_.Failed("", address);
      return {404, "{\"ok\":false,\"error\":\"User account not found.\"}"};
    }
    if (!IsActiveStaffUser(*found))
      return {403,
              "{\"ok\":false,\"error\":\"This staff account is currently suspended. Contact your "
              "administrator.\"}"};
    user = *found;
    const std::string actor = TextMember(user, "name", key);
    if (const auto wait = sessions_.LockedFor(UserKey(user), address)) {
      AppendSignInAudit(config, actor, kLockedTry, from, NowText());
      SaveStaffConfig(held, config);
      return LockedOut(*wait);
    }
    stored = Trim(TextMember(user, "pinHash"));
    // With access off, a user without a PIN signs in with none, because matches below is true when
    // stored is empty.
    if (stored.empty() && StaffAccessOn(config))
      return {403,
              "{\"ok\":false,\"error\":\"This staff account has no PIN yet. Ask the owner to set "
              "one under Staff & roles.\"}"};
  }

  // The slow key derivation runs outside the lock: other requests go on.
  const bool matches =
      stored.empty() || StaffPinMatches(suite_.Slug(), TextMember(user, "id"), pin, stored);
  // A correct PIN checked against a SHA-256 record is hashed again in PBKDF2 form. The new hash is
  // written only if the stored hash is still the same in the second phase.
  const std::string upgraded =
      matches && !stored.empty() && IsLegacyStaffPinHash(stored) ? StaffPinHash(pin) : "";

  const SuiteLock held = suite_.Lock();
  SuiteJson config = LoadStaffConfig(held);
  const std::string actor = TextMember(user, "name", key);
  if (!matches) {
    // Failures count under this person's key and the caller's address.
    const auto wait = sessions_.Failed(UserKey(user), address);
    AppendSignInAudit(config, actor, kFailedSignIn, from, NowText());
    if (wait)
      AppendSignInAudit(config, actor,
                        "Sign-in locked for " + WaitText(*wait) + " after wrong PINs", from,
                        NowText());
    SaveStaffConfig(held, config);
    return {401, kWrongPin};
  }
  sessions_.Succeeded(UserKey(user), address);
  // The person as the file holds them now (the list may have changed).
  SuiteJson* current = nullptr;
  // Finds the user again in the freshly loaded file. If ids repeat ignoring case, the last match
  // is the one kept.
  if (config.contains("users") && config["users"].is_array())
    for (SuiteJson& candidate : config["users"])
      if (candidate.is_object() &&
          EqualsIgnoreCase(TextMember(candidate, "id"), TextMember(user, "id")))
        current = &candidate;
  // A user removed, suspended or given a new hash between the two phases is answered as a wrong
  // PIN, and no session is opened.
  if (current == nullptr || !IsActiveStaffUser(*current) ||
      Trim(TextMember(*current, "pinHash")) != stored)
    return {401, kWrongPin};
  if (!upgraded.empty()) {
    (*current)["pinHash"] = upgraded;
    sessions_.PinHashUpgraded(TextMember(*current, "id"), stored, upgraded);
  }
  user = *current;
  // The session is opened after any upgrade, so it records the hash that is now stored.
  const std::string token = NewSessionToken(held, user);
  AppendStaffAudit(config, actor, "Signed in (" + TextMember(user, "roleId", "staff") + ")",
                   NowText());
  SaveStaffConfig(held, config);
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["token"] = token;
  answer["user"] = PublicStaffUser(user);
  answer["config"] = BuildStaffView(held, config, token, request.caller);
  return {200, DumpJson(answer)};
}

TSuiteAnswer TStaffAccess::RouteLogout(TSuiteRequest& request) {
  // The token comes from the body, else from the caller. An audit entry is written only if the
  // token belonged to a live session; End runs even when no session matched.
  std::string token = Trim(TextMember(request.body_object, "token"));
  if (token.empty()) token = Trim(request.caller.session_token);
  const SuiteLock held = suite_.Lock();
  SuiteJson config = LoadStaffConfig(held);
  if (const SuiteJson* user = FindSessionUser(held, config, token, false)) {
    const std::string actor = TextMember(*user, "name", "Staff");
    AppendStaffAudit(config, actor, "Signed out / locked workstation", NowText());
    SaveStaffConfig(held, config);
  }
  sessions_.End(token);
  return {200, kOkJson};
}

TSuiteAnswer TStaffAccess::RouteAudit(TSuiteRequest& request) {
  const std::string event = Trim(TextMember(request.body_object, "event"));
  // An empty event is answered ok and nothing is written.
  if (event.empty()) return {200, kOkJson};
  // Who did it is the session's to say, never the request's.
  std::string actor = request.grants.actor;
  // A remote caller with no session has an empty actor, which AppendStaffAudit records as
  // "System".
  if (actor.empty()) actor = request.grants.from_this_pc ? "This PC" : "";
  const SuiteLock held = suite_.Lock();
  SuiteJson config = LoadStaffConfig(held);
  AppendStaffAudit(config, actor, event, NowText());
  SaveStaffConfig(held, config);
  return {200, kOkJson};
}

TSuiteAnswer TStaffAccess::RouteTicket(TSuiteRequest& request) {
  const std::string path = Trim(TextMember(request.body_object, "path"));
  // Only paths under /api/ get a ticket. The ticket is tied to this path, and Gate redeems it only
  // for a GET of the same path.
  if (!path.starts_with("/api/"))
    return {422, "{\"ok\":false,\"error\":\"Name the download the ticket is for.\"}"};
  const SuiteLock held = suite_.Lock();
  // Without staff access (or from this PC without a session) a link needs
  // no ticket; one is given all the same so the UI has one way.
  const std::string token = request.grants.token.empty() ? std::string() : request.grants.token;
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["ticket"] = sessions_.IssueTicket(token, path);
  return {200, DumpJson(answer)};
}

TSuiteAnswer TStaffAccess::RouteSave(TSuiteRequest& request) {
  const SuiteJson& body = request.body_object;
  std::string token = Trim(TextMember(body, "token"));
  if (token.empty()) token = Trim(request.caller.session_token);
  const std::string admin_pin = Trim(TextMember(body, "adminPin"));
  const std::string owner_pin = Trim(TextMember(body, "ownerPin"));

  // Sharing switched on asks the system's firewall first (an elevation
  // prompt on Windows, answered at this PC), before the network is listened
  // on, so the system's own alert does not follow; never under the lock.
  const SuiteJson* share_asked = BoolMember(body, "shareOnNetwork");
  std::string firewall;
  std::string firewall_detail;
  // The firewall step runs only when the body asks to turn sharing on while it is off. It runs
  // before the lock is taken.
  if (firewall_step_ && share_asked != nullptr && share_asked->get<bool>() && !SharedOnNetwork())
    firewall = firewall_step_(firewall_detail);

  const SuiteLock held = suite_.Lock();
  const SuiteJson old = LoadStaffConfig(held);
  SuiteJson audit_config = old;  // where refused PINs are recorded
  const bool was_on = StaffAccessOn(old);
  // Touch is true, so this save counts as activity on the saver's session.
  const SuiteJson* session_user = FindSessionUser(held, old, token, true);
  SuiteJson actor = session_user != nullptr ? *session_user : SuiteJson(nullptr);
  // Without a session, wrong PINs count under one shared owner key, so anonymous attempts from
  // this PC share a single lockout counter.
  const std::string pin_key = session_user != nullptr ? UserKey(actor) : kOwnerPinKey;
  const std::string pin_actor =
      session_user != nullptr ? TextMember(actor, "name", "Staff") : std::string("Owner PIN");
  // While staff access is off anyone here may save; while it is on, a
  // session that may manage users, or the owner's PIN typed with the save.
  bool owner_pin_confirmed = false;
  // With access on and no session allowed to manage users, adminPin must match an owner's PIN. The
  // owner it matches becomes the actor named in the log.
  if (was_on && !HasStaffPermission(old, session_user, "canManageUsers")) {
    if (admin_pin.empty())
      return {403,
              "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Administrator permission or Admin "
              "PIN is required to update users and roles.\"}"};
    std::string owner_id;
    if (auto refusal = ConfirmOwnerPin(held, audit_config, pin_key, pin_actor, admin_pin,
                                       request.caller, &owner_id))
      return *refusal;
    owner_pin_confirmed = true;
    if (const SuiteJson* owner = FindStaffUser(old, owner_id)) actor = *owner;
  }

  SuiteJson next = SuiteJson::object();
  // A boolean in the body wins; a missing or non-boolean member keeps the stored value.
  const auto boolean = [&](const char* name) {
    if (const SuiteJson* given = BoolMember(body, name)) return given->get<bool>();
    return IsTrue(old, name);
  };
  next["enabled"] = boolean("enabled");
  // Switching staff access off opens the books to whoever sits here: the
  // owner confirms with the PIN.
  if (was_on && !IsTrue(next, "enabled") && !owner_pin_confirmed) {
    // The owner's PIN is taken from ownerPin, or from adminPin if ownerPin is empty. This check is
    // skipped when adminPin was already confirmed above.
    if (auto refusal =
            ConfirmOwnerPin(held, audit_config, pin_key, pin_actor,
                            owner_pin.empty() ? admin_pin : owner_pin, request.caller, nullptr))
      return *refusal;
  }
  next["requireLoginOnStart"] = boolean("requireLoginOnStart");
  // Takes the body's value, else the stored one, else 0. It is not clamped here; StaffIdleMinutes
  // clamps it when read.
  next["autoLockMinutes"] = IntegerMember(body, "autoLockMinutes")
                                .value_or(IntegerMember(old, "autoLockMinutes").value_or(0));
  if (const SuiteJson* roles = ArrayMember(body, "roles"))
    next["roles"] = *roles;
  else if (const SuiteJson* old_roles = ArrayMember(old, "roles"))
    next["roles"] = *old_roles;
  else
    next["roles"] = SuiteJson::array();

  // A users array in the body replaces the whole list; without one, the stored list is kept and
  // checked again.
  const SuiteJson* source = ArrayMember(body, "users");
  if (source == nullptr) source = ArrayMember(old, "users");
  SuiteJson users = SuiteJson::array();
  bool has_admin = false;
  bool has_admin_with_pin = false;
  std::string without_pin;  // an active person who would sign in with no PIN
  // A user without an id gets "usr-<ms>-<index>", which is unique within one save. For example,
  // the third entry at tick 5000 becomes "usr-5000-2".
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
      // Client-only fields are removed so they never reach the file, and a plain pin is stored
      // only as a hash.
      user.erase("pin");
      user.erase("hasPin");
      user.erase("permissions");
      user.erase("screens");
      if (!pin.empty() && !IsValidStaffPin(pin))
        return {422, DumpJson(SuiteJson{
                         {"ok", false},
                         {"error", "A PIN is 4 to 8 digits (" + TextMember(user, "name", id) +
                                       "). Type digits only."}})};
      const SuiteJson* previous_user = FindStaffUser(old, id);
      const std::string previous =
          previous_user != nullptr ? Trim(TextMember(*previous_user, "pinHash")) : "";
      // Precedence: a newly typed pin, then a pinHash sent in the body, then the hash stored for
      // the same id. A user not yet in the old file with neither stays without a PIN.
      if (!pin.empty())
        user["pinHash"] = StaffPinHash(pin);
      else if (Trim(TextMember(user, "pinHash")).empty())
        user["pinHash"] = previous;
      const bool has_pin = !Trim(TextMember(user, "pinHash")).empty();
      // Only the literal roleId "admin" counts here; a custom role with fullAccess does not
      // satisfy the owner requirement.
      if (IsActiveStaffUser(user) && EqualsIgnoreCase(TextMember(user, "roleId"), "admin")) {
        has_admin = true;
        if (has_pin) has_admin_with_pin = true;
      }
      // The first active user without a PIN is named in the error.
      if (IsActiveStaffUser(user) && !has_pin && without_pin.empty())
        without_pin = TextMember(user, "name", TextMember(user, "username", id));
      users.push_back(std::move(user));
    }
  }
  // An active admin is always required. The two PIN checks apply only when the save leaves access
  // on.
  if (!has_admin)
    return {422,
            "{\"ok\":false,\"error\":\"At least one active Owner / Administrator account must "
            "remain enabled.\"}"};
  if (IsTrue(next, "enabled") && !has_admin_with_pin)
    return {422,
            "{\"ok\":false,\"error\":\"Set a 4-8 digit PIN on your Owner / Administrator account "
            "before turning on Staff Access.\"}"};
  if (IsTrue(next, "enabled") && !without_pin.empty())
    return {422, DumpJson(SuiteJson{{"ok", false},
                                    {"error",
                                     "Every staff member needs a PIN of 4 to 8 digits while staff "
                                     "access is on. Give " +
                                         without_pin + " a PIN, or suspend them."}})};
  // Sharing on the network follows the owner's choice, and only ever with
  // staff access on.
  const SuiteJson* share = BoolMember(body, "shareOnNetwork");
  // Sharing follows the body, else the stored state. Asking for it outright while access ends up
  // off is an error, and otherwise sharing is stored as false whenever access is off.
  const bool share_wanted = share != nullptr ? share->get<bool>() : StaffSharingOn(old);
  if (share != nullptr && share_wanted && !IsTrue(next, "enabled"))
    return {422,
            "{\"ok\":false,\"error\":\"Switch staff access on, with a PIN for the owner, before "
            "sharing these books on the network.\"}"};
  next["shareOnNetwork"] = share_wanted && IsTrue(next, "enabled");
  next["users"] = std::move(users);
  const SuiteJson* old_audit = ArrayMember(audit_config, "auditLog");
  // The audit log carries over from the stored file into the new config.
  next["auditLog"] = old_audit != nullptr ? *old_audit : SuiteJson::array();
  const std::string actor_name =
      actor.is_object() ? TextMember(actor, "name", "Admin") : std::string("Admin");
  std::string note = Trim(TextMember(body, "auditNote"));
  if (note.empty()) note = "Updated staff users, roles & screen permissions";
  AppendStaffAudit(next, actor_name, note, NowText());
  if (StaffSharingOn(next) != StaffSharingOn(old))
    AppendStaffAudit(next, actor_name,
                     StaffSharingOn(next) ? "Shared these books on the network"
                                          : "Stopped sharing these books on the network",
                     NowText());
  // Listening is tried before saving. On failure the flag is set back, the listener is told to
  // stop, nothing is written and a 500 names the error.
  if (StaffSharingOn(next) && !StaffSharingOn(old)) {
    // Listening first: sharing that nothing can reach is not saved.
    shared_on_network_ = true;
    std::string error;
    if (!FollowSharing(held, error)) {
      shared_on_network_ = false;
      std::string ignored;
      FollowSharing(held, ignored);
      return {500, DumpJson(SuiteJson{
                       {"ok", false},
                       {"error", "These books could not be shared on the network. " + error}})};
    }
  }
  // SaveStaffConfig calls the listener again with the now-settled flag.
  SaveStaffConfig(held, next);
  // The book's activity log names whoever the owner's PIN or the session
  // showed; without either (staff access off) it stays this PC.
  if (actor.is_object()) request.caller.grants.actor = actor_name;
  request.audit_detail = note;
  if (StaffSharingOn(next) != StaffSharingOn(old))
    request.audit_detail += StaffSharingOn(next) ? "; shared these books on the network"
                                                 : "; stopped sharing these books on the network";

  if (IsTrue(next, "enabled")) {
    // Switching staff access on from a screen without a session signs the
    // saver (or the built-in owner) in; a saver whose own session ended with
    // this save (a new PIN of their own) gets a fresh one.
    const bool ended =
        session_user != nullptr && FindSessionUser(held, next, token, false) == nullptr;
    if (token.empty() || ended) {
      const SuiteJson* user =
          actor.is_object() ? FindStaffUser(next, TextMember(actor, "id")) : nullptr;
      // Falls back to the built-in owner only when the request came with no token at all.
      if (user == nullptr && token.empty()) user = FindStaffUser(next, "usr-admin");
      if (user != nullptr && IsActiveStaffUser(*user)) token = NewSessionToken(held, *user);
    }
  } else {
    // With access off, the view carries no token; SaveStaffConfig has already ended every session.
    token.clear();
  }
  SuiteJson view = BuildStaffView(held, next, token, request.caller);
  // The firewall result is reported only when sharing actually ended up on.
  if (!firewall.empty() && StaffSharingOn(next)) {
    view["firewall"] = firewall;
    if (!firewall_detail.empty()) view["firewallDetail"] = firewall_detail;
  }
  return {200, DumpJson(view)};
}

}  // namespace orvanta
