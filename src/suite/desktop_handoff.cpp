// What the suite hands to the desktop: a verified update that puts itself in
// the program's place once the program has closed, and web addresses for the
// user's browser.
#include <filesystem>

#include "base/file_path.h"
#include "platform/process_paths.h"
#include "platform/process_runner.h"
#include "platform/program_update.h"
#include "services/browser_url.h"
#include "suite/tavuni_manager.h"

namespace orvanta {

void TTavuniManager::SetPendingUpdate(std::string path) {
  const ManagerLock held = Lock();
  pending_update_ = std::move(path);
}

void TTavuniManager::SetRestartArguments(std::vector<std::string> arguments) {
  const ManagerLock held = Lock();
  restart_arguments_ = std::move(arguments);
}

bool TTavuniManager::LaunchPendingUpdater() {
  platform::ProgramUpdate update;
  std::string file;
  {
    const ManagerLock held = Lock();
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

TSuiteAnswer TTavuniManager::RouteOpenUrl(TSuiteRequest& request) {
  const auto member = request.body_object.find("url");
  const std::string url =
      member != request.body_object.end() && member->is_string() ? member->get<std::string>() : "";
  if (OpenUrl(url)) return {200, R"({"ok":true,"opened":true})"};
  return {422, R"({"ok":false,"opened":false,"error":"Invalid or unsupported browser URL."})"};
}

}  // namespace orvanta
