// The updates feature: the check against the maker's manifest, the verified
// download and the check-update and restart-update routes (updates.cpp), and
// handing the download to the desktop once the program closes
// (desktop_handoff.cpp). The program is replaced only after it has closed,
// by the verified download itself (platform/program_update.h): started by
// the restart route, or by the shutdown step at the next normal exit.
//
// Below the class, the pure parts: comparing versions, the downloaded
// file's name and its digest.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/suite_context.h"

namespace orvanta {

class TUpdates {
 public:
  explicit TUpdates(TSuiteContext& suite) : suite_(suite) {}
  std::vector<TSuiteRoute> Routes();

  // `CheckForUpdate`: the update step of the background cycle.
  void CheckForUpdate();
  // The "update" member of the info answer, with the lock held.
  SuiteJson UpdateInfo(const SuiteLock& held) const;

  // The verified download that the check prepared; started by
  // LaunchPendingUpdater. Takes the lock itself.
  void SetPendingUpdate(std::string path);
  // What the program started after an update is given: the running
  // program's own arguments. Takes the lock itself.
  void SetRestartArguments(std::vector<std::string> arguments);
  // `LaunchPendingUpdater`: takes the pending update and clears it under the
  // lock, then, when one was set and its file exists, starts it detached as
  // "FILE --apply-update PID FILE PROGRAM ARGUMENTS..." (platform/
  // program_update.h): the new program waits for this one to end, puts
  // itself in its place and starts. The shutdown step and the restart route
  // call it; clearing first starts an update at most once. True when it was
  // started.
  bool LaunchPendingUpdater();
  // What ends the program after restart-update has answered; by default the
  // process-wide shutdown request, as a signal would make it.
  void SetProgramEnd(std::function<void()> end_program);

 private:
  TSuiteAnswer RouteCheckUpdate(TSuiteRequest& request);
  TSuiteAnswer RouteRestartUpdate(TSuiteRequest& request);

  TSuiteContext& suite_;
  // All guarded by the suite lock.
  std::string update_status_ = "up_to_date";
  std::string latest_version_ = TSuiteContext::kVersion;
  std::string release_notes_;
  std::string pending_update_;
  std::vector<std::string> restart_arguments_;
  std::function<void()> end_program_;
};

// `CompareVersions`: 1 when a is the later version, -1 when b is, 0 when the
// first three numeric parts agree. One leading "v" or "V" is dropped; parts
// are split at dots and blanks; a missing or non-numeric part counts as 0.
int CompareVersions(std::string_view a, std::string_view b);

// `FileSha256Hex`: the file's SHA-256 as 64 lower-case hexadecimal digits,
// empty when the file cannot be read.
std::string FileSha256Hex(const std::string& path);

// The downloaded program file's name: slug_version_platform.bin. Characters
// of the version other than letters, digits, ".", "-" and "_" become "_", so
// that a version from the service can never name a path.
std::string UpdateFileName(std::string_view slug, std::string_view version,
                           std::string_view platform_token);

}  // namespace orvanta
