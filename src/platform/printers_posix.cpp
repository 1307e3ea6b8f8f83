#include "platform/printers.h"

#include "platform/process_runner.h"

namespace orvanta::platform {

namespace {

// What `lpstat` prints for `option`, "" when it fails or is missing.
std::string Lpstat(const char* option) {
  std::string output;
  return RunProcess("lpstat", {option}, kPrinterTaskTimeLimitMs, output) ? output : "";
}

}  // namespace

FoundHardware ScanHardware() {
  FoundHardware found;
  found.printers = PrintersFromLpstat(Lpstat("-e"), Lpstat("-d"), Lpstat("-p"));
  return found;
}

bool PrintJobFile(const std::string& printer, const std::string& title,
                  const std::string& file_path, bool raw, std::string& output) {
  return RunProcess("lp", LpArguments(printer, title, file_path, raw), kPrinterTaskTimeLimitMs,
                    output);
}

}  // namespace orvanta::platform
