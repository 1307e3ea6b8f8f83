// Printers and receipt printers: what the system has, and sending a job file
// to one of them. Every task runs a helper program under kPrinterTaskTimeLimitMs,
// from an argument vector, so no printer name or title is ever read by a
// command interpreter.
//
//   POSIX    the print system's commands: `lpstat -e` (queue names),
//            `lpstat -d` (the default queue), `lpstat -p` (a queue reported
//            "disabled" is offline); `lp [-d PRINTER] -t TITLE FILE` prints,
//            `lp [-d PRINTER] -o raw FILE` sends bytes to the device
//            unchanged; modems from the serial ports (platform/serial_modem.h)
//   Windows  PowerShell with the scan and Out-Printer scripts below
//
// The scripts and the parsers of what the helpers print are OS-neutral, so
// both systems' texts are tested everywhere. Safe to call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::platform {

inline constexpr int kPrinterTaskTimeLimitMs = 8000;

// One printer as the system reported it; an empty text means the system
// gave none.
struct FoundPrinter {
  std::string name;
  std::string port;
  bool is_default = false;
  bool offline = false;
};

// One modem or serial port that may hold one; an empty text means none.
struct FoundModem {
  std::string model;
  std::string port;
  std::string imei;
  std::string status;
};

struct FoundHardware {
  std::vector<FoundPrinter> printers;
  std::vector<FoundModem> modems;
};

// The printers and modems of this computer; empty lists when the helpers
// are missing or fail, and whatever was found before a helper ran out of
// time (on Windows the printers come first, before the slow port scan).
FoundHardware ScanHardware();

// Sends the job file at `file_path` to `printer` ("" for the system's
// default printer). `raw` sends the file's bytes to the device unchanged
// (the cash-drawer pulse); otherwise it is printed as text under `title`.
// True when the print system took the job; `output` holds what the helper
// wrote, trimmed.
bool PrintJobFile(const std::string& printer, const std::string& title,
                  const std::string& file_path, bool raw, std::string& output);

// --- The texts behind the two systems, OS-neutral for their tests. ---

// The Windows scan script, writing UTF-8: first the printers
// (Win32_Printer) as a line of compact JSON {"printers":[...]}, flushed, then
// the telephony modems (Win32_POTSModem) and every serial port but the
// Bluetooth ones asked AT+GMM and AT+CGSN, as a second line {"modems":[...]}.
std::string HardwareScanScript();
// The scan script's output as found hardware: printers from the objects of
// "printers" (Name, PortName, Default, WorkOffline), modems from the objects
// of "modems" (model, port, imei, status), from every line that is a JSON
// object. A line that is not (cut short by the time limit) adds nothing.
FoundHardware ParseHardwareScanOutput(std::string_view output);

// The Windows print script: the job file read as UTF-8 and sent to the named
// printer with Out-Printer (the default printer when `printer` is ""). Both
// texts are single-quoted PowerShell strings (PowerShellQuoted).
std::string PrintScript(std::string_view file_path, std::string_view printer);

// lp's arguments for a job: "-d" PRINTER when one is named, then "-t" TITLE
// (text) or "-o" "raw" (`raw`), then the file.
std::vector<std::string> LpArguments(const std::string& printer, const std::string& title,
                                     const std::string& file_path, bool raw);

// The queue names of `lpstat -e` (one a line), the default queue of
// `lpstat -d` ("system default destination: NAME"; "" when there is none),
// and the queues `lpstat -p` reports disabled, joined into the printer list.
std::vector<FoundPrinter> PrintersFromLpstat(std::string_view queues, std::string_view default_text,
                                             std::string_view status_text);

}  // namespace orvanta::platform
