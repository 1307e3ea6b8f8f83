// What the suite hands to the desktop: a prepared updater script to run
// after the program has closed, and web addresses for the user's browser.
#include <filesystem>

#include "base/file_path.h"
#include "platform/process_runner.h"
#include "services/browser_url.h"
#include "suite/tavuni_manager.h"

namespace orvanta {

void TTavuniManager::SetPendingUpdaterScript(std::string path) {
  const ManagerLock held = Lock();
  pending_updater_script_ = std::move(path);
}

bool TTavuniManager::LaunchPendingUpdater() {
  std::string script;
  {
    const ManagerLock held = Lock();
    script.swap(pending_updater_script_);
  }
  if (script.empty()) return false;
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(PathFromUtf8(script), ignored)) return false;
  return platform::StartScriptDetached(script);
}

TSuiteAnswer TTavuniManager::RouteOpenUrl(TSuiteRequest& request) {
  const auto member = request.body_object.find("url");
  const std::string url =
      member != request.body_object.end() && member->is_string() ? member->get<std::string>() : "";
  if (OpenUrl(url)) return {200, R"({"ok":true,"opened":true})"};
  return {422, R"({"ok":false,"opened":false,"error":"Invalid or unsupported browser URL."})"};
}

}  // namespace orvanta
