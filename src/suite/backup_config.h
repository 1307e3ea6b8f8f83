// The backup configuration: data/tavuni_backup_config.json, one JSON object
// written whole (indented two spaces) under the suite lock.
//
// Members and defaults: enabled false, interval "daily", localFolder "" (the
// application's backups folder), networkFolder "", remoteCloudEnabled false,
// cloudEmail "", lastCloudBackupAt "", passphrase "", keepCount 30,
// lastBackupAt "", lastBackupStatus "never", lastBackupMessage "",
// lastBackupFile "", nextBackupEpoch 0. A member of another JSON type than its
// default's (a number given as text) counts as missing, in the file and in
// request bodies alike; a missing, unreadable or non-object file gives the
// defaults and is not written until a change is saved.
//
// The passphrase runs automatic backups without the user present, so it is
// kept, sealed for the user (platform/secret_store.h) like the integration
// secrets: LoadBackupConfig opens it, StoreBackupConfig seals it again, and a
// clear value from an older file is read as it is and sealed by the next
// store. No answer ever carries it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "suite/suite_context.h"

namespace orvanta {

inline constexpr std::string_view kBackupConfigFile = "tavuni_backup_config.json";
inline constexpr std::int64_t kDefaultBackupKeepCount = 30;
// A password set from now on is at least kShortestNewPassphrase characters;
// one saved before that rule (at least kShortestOldPassphrase) still runs the
// schedule and opens its archives.
inline constexpr std::size_t kShortestNewPassphrase = 10;
inline constexpr std::size_t kShortestOldPassphrase = 4;

// `BackupIntervalSeconds`: "hourly" 3600, "6hours" 21600, "weekly" 604800,
// anything else 86400; the name is trimmed and lower-cased first.
std::int64_t BackupIntervalSeconds(std::string_view interval);

// The record with every designed member, in the designed order: each member
// of `stored` that has its default's JSON type, else the default.
SuiteJson NormalizedBackupConfig(const SuiteJson& stored);

// The member's value of a normalized record.
std::string BackupConfigText(const SuiteJson& config, std::string_view key);
bool BackupConfigFlag(const SuiteJson& config, std::string_view key);
std::int64_t BackupConfigInteger(const SuiteJson& config, std::string_view key);

// The normalized record with its passphrase opened. Never fails, never
// writes. A sealed passphrase this computer cannot open (saved on another
// account or computer) reads as "" and is kept, sealed as it was, in
// kLockedPassphraseMember, which StoreBackupConfig writes back unless a
// new passphrase was set.
inline constexpr const char* kLockedPassphraseMember = "__lockedPassphrase";
SuiteJson LoadBackupConfig(const TSuiteContext& suite, const SuiteLock& held);
// Whether the configuration holds a passphrase that cannot be opened here.
bool BackupPassphraseLocked(const SuiteJson& config);
// Writes the record whole, its passphrase sealed. Throws std::runtime_error
// when the passphrase cannot be sealed or the file cannot be written.
void StoreBackupConfig(const TSuiteContext& suite, const SuiteLock& held, const SuiteJson& config);

// The configuration route's rules: each member of `request` applied to the
// normalized `config`; an empty localFolder becomes `default_local_folder`.
// Leaves nextBackupEpoch alone.
void ApplyBackupConfigRequest(const SuiteJson& request, const std::string& default_local_folder,
                              SuiteJson& config);

}  // namespace orvanta
