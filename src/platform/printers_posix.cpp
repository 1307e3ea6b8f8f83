#include "platform/printers.h"

#include "platform/process_runner.h"
#include "platform/serial_modem.h"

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
  // No telephony modems are listed apart from the ports here, so every
  // serial port is an entry, with what its modem answered.
  found.modems = ProbeSerialModems();
  return found;
}

bool PrintJobFile(const std::string& printer, const std::string& title,
                  const std::string& file_path, bool raw, std::string& output) {
  return RunProcess("lp", LpArguments(printer, title, file_path, raw), kPrinterTaskTimeLimitMs,
                    output);
}

}  // namespace orvanta::platform
