// Staff access control: the configuration in data/tavuni_rbac.json (roles,
// users with PIN hashes, the audit log of at most 100 entries, newest
// first) and the rules over it. Sessions live in the suite manager's session
// table; the gate and the five /api/tavuni/rbac/ routes are manager members
// (staff_access.cpp), called with the manager lock held.
//
// These functions are pure rules over a configuration document.
#pragma once

#include <string>
#include <string_view>

#include "suite/tavuni_manager.h"

namespace orvanta {

inline constexpr const char* kStaffConfigFile = "tavuni_rbac.json";
inline constexpr size_t kStaffAuditCap = 100;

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
// Inserts {ts, actor ("System" when blank), event} first and keeps at most
// kStaffAuditCap entries.
void AppendStaffAudit(SuiteJson& config, std::string_view actor, std::string_view event,
                      const std::string& now);
// "" for a blank PIN; else the SHA-256 hex of the product's prefix, the slug,
// the user id and the PIN.
std::string StaffPinHash(std::string_view slug, std::string_view user_id, std::string_view pin);
// A copy of the user for the UI: no `pinHash` or `pin`, `hasPin` appended.
SuiteJson PublicStaffUser(const SuiteJson& user);

}  // namespace orvanta
