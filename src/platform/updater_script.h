// The updater script: run after the program has closed, it waits about two
// seconds, moves the running program aside (its name + ".bak"), moves the
// downloaded update into its place, starts it and removes itself. Both
// systems' texts are built everywhere, so that each is tested as text on
// either; UpdaterScriptName/UpdaterScriptText give this system's.
#pragma once

#include <string>

namespace orvanta::platform {

// "apply_update.bat" on Windows, "apply_update.sh" elsewhere.
const char* UpdaterScriptName();
// This system's script for the program at `exe` and the update at `update`.
std::string UpdaterScriptText(const std::string& exe, const std::string& update);

// The batch file, six lines each ended CR LF. A "%" in a path is doubled,
// so that the command interpreter reads the path and not a variable.
std::string WindowsUpdaterScript(const std::string& exe, const std::string& update);
// The shell script, for /bin/sh; every path in single quotes.
std::string PosixUpdaterScript(const std::string& exe, const std::string& update);

}  // namespace orvanta::platform
