// What the update feature hands to the desktop: a verified update that puts
// itself in the program's place once the program has closed.
#include <filesystem>

#include "base/file_path.h"
#include "platform/process_paths.h"
#include "platform/process_runner.h"
#include "platform/program_update.h"
#include "suite/updates.h"

namespace orvanta {

void TUpdates::SetPendingUpdate(std::string path) {
  const SuiteLock held = suite_.Lock();
  pending_update_ = std::move(path);
}

void TUpdates::SetRestartArguments(std::vector<std::string> arguments) {
  const SuiteLock held = suite_.Lock();
  restart_arguments_ = std::move(arguments);
}

bool TUpdates::LaunchPendingUpdater() {
  platform::ProgramUpdate update;
  std::string file;
  {
    const SuiteLock held = suite_.Lock();
    file.swap(pending_update_);
    update.restart_arguments = restart_arguments_;
  }
  if (file.empty()) return false;
  namespace fs = std::filesystem;
  const fs::path path = PathFromUtf8(file);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  // The download is a plain file until it is to run.
  fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, ec);
  update.old_process = platform::CurrentProcessId();
  update.new_file = path;
  update.target = PathFromUtf8(platform::ExecutablePath());
  return platform::StartDetached(file, platform::ApplyUpdateArguments(update));
}

}  // namespace orvanta
