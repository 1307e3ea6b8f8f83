// Putting a downloaded update in the place of the program, without ever
// leaving the user without a program that runs.
//
// The steps are run by the new program itself, started from the verified
// download by the old one as it closes:
//
//   orvanta --apply-update PID NEW TARGET [ARGUMENTS...]
//
//   1. wait (up to kOldProgramWait) until the old program, process PID, has
//      ended; if it has not, nothing is touched;
//   2. keep a copy of TARGET as TARGET.bak (replacing an older one);
//   3. rename NEW over TARGET (file_replace.h: flushed, written through,
//      retried while a scanner holds either file); on failure TARGET is
//      still the old program;
//   4. start TARGET with ARGUMENTS (the old program's own command line);
//      when it cannot be started, TARGET.bak is put back and started.
//
// Whatever fails, the old program is started again, so the user is never
// left without one; the report says what happened, for the program log.
// Nothing here passes through a command interpreter, so no character of a
// path (a user name with "&", "%" or letters outside the code page) can
// break it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace orvanta::platform {

inline constexpr std::chrono::milliseconds kOldProgramWait{120000};
inline constexpr const char* kApplyUpdateSwitch = "--apply-update";

struct ProgramUpdate {
  long old_process = 0;
  std::filesystem::path new_file;
  std::filesystem::path target;
  std::vector<std::string> restart_arguments;
};

enum class UpdateOutcome {
  kReplaced,         // TARGET is the new program, and it was started
  kKeptOld,          // TARGET is the old program (kept or put back)
  kOldStillRunning,  // the old program did not end: nothing was touched
};

struct UpdateReport {
  UpdateOutcome outcome = UpdateOutcome::kKeptOld;
  bool started = false;  // a program was started at TARGET
  std::string detail;    // what failed, in words; empty when nothing did
};

// What the steps do to the system; RealUpdateSystem() does it for real, and
// tests put failures in place of single operations.
struct UpdateSystem {
  std::function<bool(long pid, std::chrono::milliseconds time_limit)> wait_for_end;
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>
      copy;
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>
      replace;
  std::function<bool(const std::filesystem::path& program, const std::vector<std::string>& args)>
      start;
};
UpdateSystem RealUpdateSystem();

// The arguments after the program's name of "--apply-update PID NEW TARGET
// [ARGUMENTS...]"; false (with `error` set) when they are not that.
bool ParseApplyUpdate(const std::vector<std::string>& args, ProgramUpdate& update,
                      std::string& error);
// The same as arguments for the new program.
std::vector<std::string> ApplyUpdateArguments(const ProgramUpdate& update);

UpdateReport ApplyProgramUpdate(const ProgramUpdate& update,
                                const UpdateSystem& system = RealUpdateSystem());

// TARGET.bak.
std::filesystem::path BackupOf(const std::filesystem::path& target);

}  // namespace orvanta::platform
