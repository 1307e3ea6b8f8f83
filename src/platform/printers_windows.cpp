#include "platform/printers.h"

#include "platform/process_runner.h"

namespace orvanta::platform {

FoundHardware ScanHardware() {
  std::string output;
  if (!RunProcess("powershell.exe",
                  {"-NoProfile", "-NonInteractive", "-Command", HardwareScanScript()},
                  kPrinterTaskTimeLimitMs, output) ||
      output.empty())
    return {};
  return ParseHardwareScanOutput(output);
}

bool PrintJobFile(const std::string& printer, const std::string& /*title*/,
                  const std::string& file_path, bool /*raw*/, std::string& output) {
  // Out-Printer takes the title from nothing and sends every job the same
  // way: the designed script serves the text page and the drawer pulse.
  return RunProcess("powershell.exe",
                    {"-NoProfile", "-NonInteractive", "-Command", PrintScript(file_path, printer)},
                    kPrinterTaskTimeLimitMs, output);
}

}  // namespace orvanta::platform
