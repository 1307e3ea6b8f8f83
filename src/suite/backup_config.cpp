/*
 * Reads, cleans and writes the backup settings. DefaultBackupConfig fixes every member and its
 * JSON type. NormalizedBackupConfig keeps only those members, each with its default's type.
 * LoadBackupConfig reads the file under the held suite lock and opens the sealed passphrase.
 * ApplyBackupConfigRequest cleans each member a request sends. StoreBackupConfig normalizes again
 * and reseals the passphrase before writing.
 */
#include "suite/backup_config.h"

#include <algorithm>
#include <cmath>

#include "base/text_util.h"
#include "platform/secret_store.h"

namespace orvanta {

namespace {

// This object is the sole list of members. Normalization iterates over it, so a member added here
// is read, type-checked and written, and one missing here is dropped.
SuiteJson DefaultBackupConfig() {
  SuiteJson config = SuiteJson::object();
  config["enabled"] = false;
  config["interval"] = "daily";
  config["localFolder"] = "";
  config["networkFolder"] = "";
  config["remoteCloudEnabled"] = false;
  config["cloudEmail"] = "";
  config["lastCloudBackupAt"] = "";
  config["passphrase"] = "";
  config["keepCount"] = kDefaultBackupKeepCount;
  config["lastBackupAt"] = "";
  config["lastBackupStatus"] = "never";
  config["lastBackupMessage"] = "";
  config["lastBackupFile"] = "";
  config["nextBackupEpoch"] = 0;
  return config;
}

bool SameKind(const SuiteJson& value, const SuiteJson& fallback) {
  // The library parses a non-negative JSON integer as unsigned, so a plain type comparison would
  // reject a stored keepCount of 30. A float such as 30.5, or the text "30", is still rejected.
  if (fallback.is_number_integer()) return value.is_number_integer();
  return value.type() == fallback.type();
}

// The request's member when it has the type of the member's default, else
// the default.
SuiteJson RequestValue(const SuiteJson& sent, std::string_view key) {
  const SuiteJson fallback = DefaultBackupConfig()[std::string(key)];
  return SameKind(sent, fallback) ? sent : fallback;
}

bool IsKnownInterval(const std::string& interval) {
  return interval == "hourly" || interval == "6hours" || interval == "daily" ||
         interval == "weekly";
}

// keepCount: an integer, a fraction cut to one, anything else the default;
// then at least 3 and at most 365.
std::int64_t KeepCountFrom(const SuiteJson& sent) {
  // A number is cut toward zero, then clamped. For example, 7.9 gives 7, 1 gives 3 and 1000 gives
  // 365. A non-number keeps 30. The NaN check keeps a NaN out of clamp and out of the integer
  // conversion.
  double count = static_cast<double>(kDefaultBackupKeepCount);
  if (sent.is_number()) count = std::trunc(sent.get<double>());
  if (std::isnan(count)) count = static_cast<double>(kDefaultBackupKeepCount);
  return static_cast<std::int64_t>(std::clamp(count, 3.0, 365.0));
}

}  // namespace

// An empty or unknown name falls to daily, as ApplyBackupConfigRequest also does. For example, "
// Hourly " gives 3600.
std::int64_t BackupIntervalSeconds(std::string_view interval) {
  const std::string name = LowerAscii(Trim(interval));
  if (name == "hourly") return 3600;
  if (name == "6hours") return 21600;
  if (name == "weekly") return 604800;
  return 86400;
}

SuiteJson NormalizedBackupConfig(const SuiteJson& stored) {
  SuiteJson config = DefaultBackupConfig();
  if (!stored.is_object()) return config;
  // Members of stored that have no default are dropped, kLockedPassphraseMember included.
  for (auto& [key, value] : config.items()) {
    const auto found = stored.find(key);
    if (found != stored.end() && SameKind(*found, value)) value = *found;
  }
  return config;
}

std::string BackupConfigText(const SuiteJson& config, std::string_view key) {
  const auto found = config.find(key);
  // A missing member or one of another type reads as "", and the flag and integer readers below
  // give false or 0 in the same case.
  return found != config.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool BackupConfigFlag(const SuiteJson& config, std::string_view key) {
  const auto found = config.find(key);
  return found != config.end() && found->is_boolean() && found->get<bool>();
}

std::int64_t BackupConfigInteger(const SuiteJson& config, std::string_view key) {
  const auto found = config.find(key);
  return found != config.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

SuiteJson LoadBackupConfig(const TSuiteContext& suite, const SuiteLock& held) {
  SuiteJson config =
      NormalizedBackupConfig(suite.ReadDataFile(held, kBackupConfigFile, SuiteJson::object()));
  const std::string stored = BackupConfigText(config, "passphrase");
  // Keeps the sealed text aside, because the next line replaces the member with what OpenSecret
  // yields, which is "" for such a value.
  if (platform::IsUnopenableSecret(stored)) config[kLockedPassphraseMember] = stored;
  config["passphrase"] = platform::OpenSecret(stored);
  return config;
}

bool BackupPassphraseLocked(const SuiteJson& config) {
  // Once a new passphrase is typed the member is no longer empty, so the old sealed value stops
  // counting as locked.
  return config.contains(kLockedPassphraseMember) && BackupConfigText(config, "passphrase").empty();
}

void StoreBackupConfig(const TSuiteContext& suite, const SuiteLock& held, const SuiteJson& config) {
  SuiteJson sealed = NormalizedBackupConfig(config);
  // A passphrase this computer cannot open is written back as it was until
  // a new one is typed.
  const std::string clear = BackupConfigText(sealed, "passphrase");
  // The locked member is looked up in the caller's config, because normalization has already
  // removed it from sealed.
  const auto locked = config.find(kLockedPassphraseMember);
  // If the user changes only the interval, the passphrase stays "" and the old sealed text is
  // written back. If the user types a new one, it is sealed afresh.
  if (clear.empty() && locked != config.end() && locked->is_string())
    sealed["passphrase"] = locked->get<std::string>();
  else
    sealed["passphrase"] = platform::ProtectSecret(clear);
  suite.WriteDataFile(held, kBackupConfigFile, sealed);
}

void ApplyBackupConfigRequest(const SuiteJson& request, const std::string& default_local_folder,
                              SuiteJson& config) {
  // Only keys named below are applied. Status members and nextBackupEpoch cannot be set by a
  // request.
  if (!request.is_object()) return;
  for (const auto& [key, sent] : request.items()) {
    if (key == "enabled" || key == "remoteCloudEnabled") {
      config[key] = RequestValue(sent, key);
    } else if (key == "interval") {
      // A non-text value becomes "daily" through RequestValue. "Weekly " becomes "weekly", and
      // "monthly" becomes "daily".
      const std::string interval = LowerAscii(Trim(RequestValue(sent, key).get<std::string>()));
      config[key] = IsKnownInterval(interval) ? interval : std::string("daily");
    } else if (key == "localFolder") {
      const std::string folder = Trim(RequestValue(sent, key).get<std::string>());
      config[key] = folder.empty() ? default_local_folder : folder;
    } else if (key == "networkFolder") {
      config[key] = Trim(RequestValue(sent, key).get<std::string>());
    } else if (key == "cloudEmail") {
      config[key] = LowerAscii(Trim(RequestValue(sent, key).get<std::string>()));
    } else if (key == "passphrase") {
      const std::string passphrase = Trim(RequestValue(sent, key).get<std::string>());
      // A blank or non-text passphrase leaves the current one in place, so a request cannot clear
      // it.
      if (!passphrase.empty()) config[key] = passphrase;
    } else if (key == "keepCount") {
      // This takes the raw value rather than RequestValue, so fractions are accepted and
      // truncated.
      config[key] = KeepCountFrom(sent);
    }
  }
}

}  // namespace orvanta
