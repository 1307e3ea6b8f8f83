/*
 * Picks the batch file and its name for Windows builds; WindowsUpdaterScript builds the text.
 */
#include "platform/updater_script.h"

namespace orvanta::platform {

const char* UpdaterScriptName() {
  return "apply_update.bat";
}

std::string UpdaterScriptText(const std::string& exe, const std::string& update) {
  return WindowsUpdaterScript(exe, update);
}

}  // namespace orvanta::platform
