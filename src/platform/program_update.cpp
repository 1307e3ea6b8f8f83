/*
 * Carries out an update handed over on the command line. The arguments are parsed into a
 * ProgramUpdate, or rebuilt from one for the new process. ApplyProgramUpdate then waits for the
 * old process, keeps TARGET.bak, renames the download over TARGET and starts it. Every effect on
 * the system goes through the four functions of an UpdateSystem, so each failure path can be
 * driven from outside; RealUpdateSystem binds them to the process and file helpers.
 */
#include "platform/program_update.h"

#include <charconv>

#include "base/file_path.h"
#include "base/text_file.h"
#include "platform/file_replace.h"
#include "platform/process_runner.h"

namespace orvanta::platform {

namespace fs = std::filesystem;

namespace {

// A copy written beside `to` and renamed over it, so `to` is never a part.
std::error_code CopyReplacing(const fs::path& from, const fs::path& to) {
  // The temporary lies in the same folder as `to`, so the final rename stays on one file system;
  // on any failure the partial copy is removed and the first error is returned.
  const fs::path temp = TemporaryBeside(to);
  std::error_code ec;
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) ec = ReplaceFileDurably(temp, to);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
  }
  return ec;
}

std::string Words(const std::error_code& ec) {
  return ec.message();
}

}  // namespace

fs::path BackupOf(const fs::path& target) {
  fs::path backup = target;
  backup += ".bak";
  return backup;
}

UpdateSystem RealUpdateSystem() {
  UpdateSystem system;
  system.wait_for_end = [](long pid, std::chrono::milliseconds limit) {
    return WaitForProcessEnd(pid, limit);
  };
  system.copy = CopyReplacing;
  system.replace = [](const fs::path& from, const fs::path& to) {
    return ReplaceFileDurably(from, to);
  };
  system.start = [](const fs::path& program, const std::vector<std::string>& args) {
    return StartDetached(Utf8FromPath(program), args);
  };
  return system;
}

bool ParseApplyUpdate(const std::vector<std::string>& args, ProgramUpdate& update,
                      std::string& error) {
  // At least four entries are needed: the switch, PID, NEW and TARGET. Entries from the fifth on
  // become restart arguments; e.g. {switch, "412", NEW, TARGET, "--headless"} restarts TARGET with
  // "--headless".
  if (args.size() < 4 || args[0] != kApplyUpdateSwitch) {
    error = std::string(kApplyUpdateSwitch) + " needs a process id, the new program and the target";
    return false;
  }
  long pid = 0;
  const std::string& text = args[1];
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // The whole text must be one positive number: "12x" leaves `end` short of the text's end, and
  // "0" or "-5" fail pid <= 0.
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 0) {
    error = std::string(kApplyUpdateSwitch) + " needs a process id, not \"" + text + "\"";
    return false;
  }
  if (args[2].empty() || args[3].empty()) {
    error = std::string(kApplyUpdateSwitch) + " needs the new program and the target";
    return false;
  }
  update.old_process = pid;
  update.new_file = PathFromUtf8(args[2]);
  update.target = PathFromUtf8(args[3]);
  update.restart_arguments.assign(args.begin() + 4, args.end());
  return true;
}

std::vector<std::string> ApplyUpdateArguments(const ProgramUpdate& update) {
  std::vector<std::string> args = {kApplyUpdateSwitch, std::to_string(update.old_process),
                                   Utf8FromPath(update.new_file), Utf8FromPath(update.target)};
  args.insert(args.end(), update.restart_arguments.begin(), update.restart_arguments.end());
  return args;
}

UpdateReport ApplyProgramUpdate(const ProgramUpdate& update, const UpdateSystem& system) {
  UpdateReport report;
  // Nothing has been touched yet, and nothing is started either.
  if (!system.wait_for_end(update.old_process, kOldProgramWait)) {
    report.outcome = UpdateOutcome::kOldStillRunning;
    report.detail = "the running program (process " + std::to_string(update.old_process) +
                    ") did not end; nothing was replaced";
    return report;
  }
  // Every later failure ends here: the outcome is kKeptOld, TARGET is started again with the old
  // command line, and a failed start is added to the detail.
  const auto start_old = [&](std::string detail) {
    report.outcome = UpdateOutcome::kKeptOld;
    report.started = system.start(update.target, update.restart_arguments);
    report.detail = std::move(detail);
    if (!report.started) report.detail += "; the program could not be started again";
    return report;
  };

  const fs::path backup = BackupOf(update.target);
  std::error_code ec;
  // Without a TARGET, or when its existence cannot be checked, no backup is taken and the download
  // is put in place as it is.
  if (fs::exists(update.target, ec)) {
    if (const std::error_code copied = system.copy(update.target, backup))
      return start_old("could not keep a copy of the program as " + Utf8FromPath(backup) + ": " +
                       Words(copied));
    // The download has the permissions of a plain file; the program it
    // replaces is one that runs.
    fs::permissions(update.new_file, fs::status(update.target, ec).permissions(),
                    fs::perm_options::add, ec);
  }
  if (const std::error_code replaced = system.replace(update.new_file, update.target))
    return start_old("could not put the update in place of " + Utf8FromPath(update.target) + ": " +
                     Words(replaced));
  if (system.start(update.target, update.restart_arguments)) {
    report.outcome = UpdateOutcome::kReplaced;
    report.started = true;
    return report;
  }
  // The new program does not start here: the old one goes back. A program
  // file that is running (this one, on Windows) cannot be replaced but can
  // be renamed: it is moved aside first when the copy cannot replace it.
  std::error_code restored = system.copy(backup, update.target);
  // The copy back failed, as when the running TARGET cannot be overwritten. TARGET is renamed to
  // TARGET.failed, and only when that rename succeeds is the copy tried again.
  if (restored) {
    fs::path aside = update.target;
    aside += ".failed";
    if (!system.replace(update.target, aside)) restored = system.copy(backup, update.target);
  }
  // Neither copy put the backup back; the report carries that error, and no program is started.
  if (restored) {
    report.outcome = UpdateOutcome::kReplaced;
    report.detail =
        "the updated program could not be started, and the previous one could not be "
        "put back from " +
        Utf8FromPath(backup) + ": " + Words(restored);
    return report;
  }
  return start_old("the updated program could not be started; the previous one was put back");
}

}  // namespace orvanta::platform
