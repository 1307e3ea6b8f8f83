// Staff access control: the configuration in data/tavuni_rbac.json (roles,
// users with PIN hashes, whether the books are shared on the network, the
// audit log, newest first) and the rules over it. Sessions, download
// tickets and sign-in lock-outs live in the running program only
// (staff_sessions.h). TStaffAccess holds them and answers for the gate and
// the /api/tavuni/rbac/ routes; the free functions below it are pure rules
// over a configuration document.
//
// Stored PIN hashes: "pbkdf2-sha256$ROUNDS$SALT$KEY" (a 16-byte random salt
// and a 32-byte key, both in lower-case hex) for every PIN set or signed in
// with since; 64 hex digits (SHA-256 of the product's prefix, the slug, the
// user id and the PIN) in files of earlier versions, replaced at the user's
// next good sign-in.
//
// The audit log keeps two kinds of entries in one list: ordinary ones
// ({ts, actor, event}) and refused sign-ins and lock-outs ({ts, actor,
// event, from, count}), the latter counted together per address, person,
// event and minute. Each kind keeps its newest kStaffAuditCap entries, so a
// flood of either never pushes the other out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/staff_sessions.h"
#include "suite/suite_context.h"

namespace orvanta {

inline constexpr const char* kStaffConfigFile = "tavuni_rbac.json";
inline constexpr size_t kStaffAuditCap = 100;
inline constexpr std::uint32_t kStaffPinRounds = 120000;

// The staff access feature: the staff configuration, the sessions, the gate
// every request passes and the sign-in and staff-list routes. Everything
// here takes the suite lock itself unless it is given its proof.
class TStaffAccess {
 public:
  // `clock` times sessions and sign-in lock-outs (the steady clock when
  // empty). Reads the configuration once, so that sharing is known before
  // the first request.
  TStaffAccess(TSuiteContext& suite, TStaffSessions::ClockSource clock);
  std::vector<TSuiteRoute> Routes();

  // Whether other machines may reach the books, as the configuration last
  // read or written says; read without the lock before any body arrives.
  bool SharedOnNetwork() const { return shared_on_network_.load(); }
  // The refusal of another machine while the books are not shared.
  std::optional<TSuiteAnswer> NotSharedRefusal(const std::string& path,
                                               const TSuiteCaller& caller) const;
  // The staff gate for a route needing `right`. An answer ends the request
  // (401, 403 or 429); a request it lets pass has its grants filled.
  std::optional<TSuiteAnswer> Gate(TSuiteRequest& request, TRouteRight right, bool pin_again);
  // The token of the team-sync identity, which may create and nothing else.
  std::string SyncToken(const SuiteLock& held);

  // How the server listens on the network (suite_hook.h); the books are
  // listened for there while they are shared, and not otherwise.
  void SetNetworkListener(std::function<bool(bool on, std::string& error)> listen_on_network);
  // Has the network addresses served while the books are shared, and not
  // otherwise (following addresses that came or went): at start, each
  // background cycle and every change of sharing.
  void FollowSharing();
  // What switching sharing on asks of the system's firewall before the
  // network is listened on: answers the outcome's name ("notNeeded",
  // "present", "added", "refused", "failed") and a detail. The program sets
  // the system's own step; without one nothing is asked.
  using FirewallStep = std::function<std::string(std::string& detail)>;
  void SetFirewallStep(FirewallStep step) { firewall_step_ = std::move(step); }

 private:
  SuiteJson LoadStaffConfig(const SuiteLock& held) const;
  void SaveStaffConfig(const SuiteLock& held, const SuiteJson& config);
  // FollowSharing under the lock; false, with `error`, when sharing is on
  // and no network address could be listened on.
  bool FollowSharing(const SuiteLock& held, std::string& error);
  // The signed-in person of `token`, or nullptr; a session past its limits
  // (idle, 12 hours, its person's PIN changed, removed or suspended) ends
  // here. `touch` counts the request as activity.
  const SuiteJson* FindSessionUser(const SuiteLock& held, const SuiteJson& config,
                                   std::string_view token, bool touch);
  std::string NewSessionToken(const SuiteLock& held, const SuiteJson& user);
  SuiteJson BuildStaffView(const SuiteLock& held, const SuiteJson& config, const std::string& token,
                           const TSuiteCaller& caller);
  // Checks `pin` against the owners' PINs, counted as a sign-in try of
  // `user_key` from the caller's address; nothing when it matches (with
  // the owner's id in `owner_id`), else the refusal (403 without a PIN, 401,
  // 429), recorded in `config`'s audit log and saved.
  std::optional<TSuiteAnswer> ConfirmOwnerPin(const SuiteLock& held, SuiteJson& config,
                                              const std::string& user_key, const std::string& actor,
                                              const std::string& pin, const TSuiteCaller& caller,
                                              std::string* owner_id);
  TSuiteAnswer RouteConfig(TSuiteRequest& request);
  TSuiteAnswer RouteTicket(TSuiteRequest& request);
  TSuiteAnswer RouteLogin(TSuiteRequest& request);
  TSuiteAnswer RouteLogout(TSuiteRequest& request);
  TSuiteAnswer RouteSave(TSuiteRequest& request);
  TSuiteAnswer RouteAudit(TSuiteRequest& request);

  TSuiteContext& suite_;
  // Sessions, download tickets and lock-outs. Guarded by the suite lock; in
  // memory only.
  TStaffSessions sessions_;
  mutable std::atomic<bool> shared_on_network_{false};
  std::function<bool(bool on, std::string& error)> listen_on_network_;  // guarded by the lock
  FirewallStep firewall_step_;  // set before the server starts
};

// Staff access off, the five built-in roles, the owner "usr-admin" without a
// PIN and an empty audit log; `now` is the owner's creation time.
SuiteJson DefaultStaffConfig(const std::string& now);

// The first user whose `id` or `username` equals `key` (ASCII case ignored);
// nullptr for a blank key or no match.
const SuiteJson* FindStaffUser(const SuiteJson& config, std::string_view key);
// The first role whose `id` equals `id` (ASCII case ignored), or nullptr.
const SuiteJson* FindStaffRole(const SuiteJson& config, std::string_view id);
// A user counts as active unless `active` is false.
bool IsActiveStaffUser(const SuiteJson& user);
bool HasStaffPermission(const SuiteJson& config, const SuiteJson* user,
                        std::string_view permission);
// The eight permissions as the gate decides them for `user`.
SuiteJson StaffPermissions(const SuiteJson& config, const SuiteJson& user);
// The screens of the UI `user` may open: "*" alone for every screen, else
// their ids. The dashboard is always among them.
std::vector<std::string> StaffScreens(const SuiteJson& config, const SuiteJson& user);
// Minutes without a request after which `user`'s session ends: the role's
// `autoLockMinutes` when it sets one, else the configuration's; 0 for none.
std::int64_t StaffIdleMinutes(const SuiteJson& config, const SuiteJson& user);

// Staff access switched on.
bool StaffAccessOn(const SuiteJson& config);
// Whether other machines on the network may reach these books: only while
// staff access is on, and as the owner chose (`shareOnNetwork`). A
// configuration from before the choice existed that had staff access on
// stays shared.
bool StaffSharingOn(const SuiteJson& config);

// Ordinary entry: inserts {ts, actor ("System" when blank), event} first.
void AppendStaffAudit(SuiteJson& config, std::string_view actor, std::string_view event,
                      const std::string& now);
// A refused sign-in or a lock-out from `from` ("this PC" or the address):
// counted into the newest entry of the same actor, event and address when
// it was made in the same minute, else inserted first with count 1.
void AppendSignInAudit(SuiteJson& config, std::string_view actor, std::string_view event,
                       std::string_view from, const std::string& now);

// Four to eight digits "0" to "9", nothing else.
bool IsValidStaffPin(std::string_view pin);
// A new stored hash of `pin` with a fresh random salt; "" for a blank PIN.
std::string StaffPinHash(std::string_view pin, std::uint32_t rounds = kStaffPinRounds);
// The hash files of earlier versions stored; "" for a blank PIN.
std::string LegacyStaffPinHash(std::string_view slug, std::string_view user_id,
                               std::string_view pin);
bool IsLegacyStaffPinHash(std::string_view stored);
// Whether `pin` is the one `stored` was made from (either form). A blank
// PIN or a blank or unreadable hash never matches. Compares in constant
// time.
bool StaffPinMatches(std::string_view slug, std::string_view user_id, std::string_view pin,
                     std::string_view stored);

// A copy of the user for the UI: no `pinHash` or `pin`, `hasPin` appended.
SuiteJson PublicStaffUser(const SuiteJson& user);

}  // namespace orvanta
