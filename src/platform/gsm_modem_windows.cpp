/*
 * Sends an SMS through a modem port by running the modem script in a non-interactive PowerShell
 * within a time limit; the script's output is discarded.
 */
#include "platform/gsm_modem.h"

#include "platform/process_runner.h"

namespace orvanta::platform {

bool SendModemSms(const std::string& port, const std::string& number, const std::string& message) {
  std::string output;
  return RunProcess(
      "powershell.exe",
      {"-NoProfile", "-NonInteractive", "-Command", ModemSmsScript(port, number, message)},
      kModemScriptTimeLimitMs, output);
}

}  // namespace orvanta::platform
