#include "platform/printers.h"

#include "platform/process_runner.h"

namespace orvanta::platform {

FoundHardware ScanHardware() {
  // Whatever the script wrote counts, also when the port scan ran out of
  // time: the printers were written first.
  const ChildRun run = RunChild("powershell.exe",
                                {"-NoProfile", "-NonInteractive", "-Command", HardwareScanScript()},
                                kPrinterTaskTimeLimitMs);
  if (!run.started) return {};
  return ParseHardwareScanOutput(run.output);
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
