/*
 * Picks the shell script and its name for POSIX builds; PosixUpdaterScript builds the text.
 */
#include "platform/updater_script.h"

namespace orvanta::platform {

const char* UpdaterScriptName() {
  return "apply_update.sh";
}

std::string UpdaterScriptText(const std::string& exe, const std::string& update) {
  return PosixUpdaterScript(exe, update);
}

}  // namespace orvanta::platform
