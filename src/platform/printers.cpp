/*
 * Builds and reads the printer and modem scans. A PowerShell script prints JSON lines, which
 * ParseHardwareScanOutput turns into FoundHardware, and PrintScript pipes a text file to
 * Out-Printer. LpArguments builds an lp argument list, and PrintersFromLpstat combines three
 * lpstat outputs into printer entries. The JSON helpers read members leniently: a missing or
 * wrongly typed member becomes an empty string, false or an empty array rather than an error.
 */
#include "platform/printers.h"

#include <nlohmann/json.hpp>

#include "base/text_util.h"
#include "platform/powershell_text.h"

namespace orvanta::platform {

namespace {

using Json = nlohmann::ordered_json;

// Gives an empty string when the member is missing or not a string; for example, a null Name
// becomes "".
std::string TextMember(const Json& object, const char* name) {
  const auto member = object.find(name);
  return member != object.end() && member->is_string() ? member->get<std::string>() : "";
}

// Gives true only for a boolean true. A missing member, null or the string "True" all give false.
bool FlagMember(const Json& object, const char* name) {
  const auto member = object.find(name);
  return member != object.end() && member->is_boolean() && member->get<bool>();
}

// Returns a static empty array when the member is missing or not an array, so callers can loop
// over the result without a copy or a check.
const Json& ArrayMember(const Json& object, const char* name) {
  static const Json empty = Json::array();
  const auto member = object.find(name);
  return member != object.end() && member->is_array() ? *member : empty;
}

}  // namespace

// Modems listed by Win32_POTSModem come first. Each remaining serial port is then opened and asked
// AT+GMM for a model and AT+CGSN for a 15-digit IMEI. A port is added when an IMEI was read or
// when no listed modem already names that port.
std::string HardwareScanScript() {
  // Printers go out first, on a line of their own and flushed: a port scan
  // that runs out of time still leaves the printer list behind. Bluetooth
  // serial ports (their device ids begin BTHENUM\) can block on opening for
  // long seconds while the system looks for the paired device; they are
  // never asked.
  return std::string(kPowerShellUtf8Output) +
         "$ErrorActionPreference = 'SilentlyContinue'; "
         "$printers = @(Get-CimInstance Win32_Printer -ErrorAction SilentlyContinue | "
         "Select-Object Name,PortName,Default,WorkOffline); "
         "[Console]::Out.WriteLine(([pscustomobject]@{ printers = $printers } | "
         "ConvertTo-Json -Compress -Depth 4)); [Console]::Out.Flush(); "
         "$modems = @(); "
         "foreach ($m in @(Get-CimInstance Win32_POTSModem -ErrorAction SilentlyContinue)) { "
         "$modems += [pscustomobject]@{ model = [string]$m.Name; port = [string]$m.AttachedTo; "
         "imei = ''; status = [string]$m.Status } }; "
         "$bluetooth = @(Get-CimInstance Win32_PnPEntity -ErrorAction SilentlyContinue | "
         "Where-Object { $_.PNPDeviceID -like 'BTHENUM\\*' } | "
         "ForEach-Object { if ($_.Name -match '\\((COM\\d+)\\)') { $Matches[1] } }); "
         "foreach ($port in [System.IO.Ports.SerialPort]::GetPortNames()) { "
         "if ($bluetooth -contains $port) { continue }; "
         "$model = 'Serial / USB GSM Modem (' + $port + ')'; $imei = ''; "
         "try { "
         "$sp = New-Object System.IO.Ports.SerialPort $port,115200,'None',8,'One'; "
         "$sp.ReadTimeout = 500; $sp.WriteTimeout = 500; $sp.Open(); "
         "$sp.Write(\"AT+GMM`r`n\"); Start-Sleep -Milliseconds 180; $gmm = $sp.ReadExisting(); "
         "$sp.Write(\"AT+CGSN`r`n\"); Start-Sleep -Milliseconds 220; $cgsn = $sp.ReadExisting(); "
         "$sp.Close(); "
         "if ($cgsn -match '\\d{15}') { $imei = $Matches[0] }; "
         "if ($gmm -and $gmm -notmatch 'ERROR') { "
         "$clean = ($gmm -replace 'AT\\+GMM','' -replace 'OK','' -replace \"`r\",'' "
         "-replace \"`n\",'').Trim(); if ($clean) { $model = $clean } } "
         "} catch { }; "
         "$known = @($modems | Where-Object { $_.port -eq $port }).Count -gt 0; "
         "if ($imei -or -not $known) { "
         "$modems += [pscustomobject]@{ model = $model; port = $port; imei = $imei; "
         "status = 'Ready' } } }; "
         "[Console]::Out.WriteLine(([pscustomobject]@{ modems = $modems } | "
         "ConvertTo-Json -Compress -Depth 4))";
}

FoundHardware ParseHardwareScanOutput(std::string_view output) {
  FoundHardware found;
  // A byte order mark, should PowerShell write one, is no part of the JSON.
  if (output.starts_with("\xEF\xBB\xBF")) output.remove_prefix(3);
  // One JSON object a line ({"printers":[...]} then {"modems":[...]}, or
  // both in one); a line the time limit cut short is no JSON and adds nothing.
  for (const std::string& line : SplitLines(output)) {
    // Parsing with exceptions off gives a discarded value instead of throwing on a bad line.
    const Json parsed = Json::parse(line, nullptr, false);
    // A line that parses to an array or a scalar adds nothing either.
    if (parsed.is_discarded() || !parsed.is_object()) continue;
    for (const Json& item : ArrayMember(parsed, "printers")) {
      if (!item.is_object()) continue;
      // Every element that is an object adds one entry, even with missing members; those become
      // empty or false.
      found.printers.push_back({TextMember(item, "Name"), TextMember(item, "PortName"),
                                FlagMember(item, "Default"), FlagMember(item, "WorkOffline")});
    }
    // POTS modems and probed serial ports arrive in one array, in the script's order.
    for (const Json& item : ArrayMember(parsed, "modems")) {
      if (!item.is_object()) continue;
      found.modems.push_back({TextMember(item, "model"), TextMember(item, "port"),
                              TextMember(item, "imei"), TextMember(item, "status")});
    }
  }
  return found;
}

// Both the path and the printer name go through PowerShellQuoted, so any character in them stays
// literal. An empty printer name leaves out -Name, and Out-Printer then uses the default printer.
std::string PrintScript(std::string_view file_path, std::string_view printer) {
  std::string script =
      "Get-Content -Raw -Encoding UTF8 " + PowerShellQuoted(file_path) + " | Out-Printer";
  if (!printer.empty()) script += " -Name " + PowerShellQuoted(printer);
  return script;
}

// For example, printer "Office", title "Receipt", file "/tmp/r.txt" and raw false give -d Office
// -t Receipt /tmp/r.txt. With raw true they give -d Office -o raw /tmp/r.txt, with no title. An
// empty printer leaves out -d.
std::vector<std::string> LpArguments(const std::string& printer, const std::string& title,
                                     const std::string& file_path, bool raw) {
  std::vector<std::string> arguments;
  if (!printer.empty()) arguments.insert(arguments.end(), {"-d", printer});
  if (raw)
    arguments.insert(arguments.end(), {"-o", "raw"});
  else
    arguments.insert(arguments.end(), {"-t", title});
  arguments.push_back(file_path);
  return arguments;
}

std::vector<FoundPrinter> PrintersFromLpstat(std::string_view queues, std::string_view default_text,
                                             std::string_view status_text) {
  // "system default destination: Office" gives Office. Without such a line the name stays empty
  // and, since empty queue names are skipped, no printer is marked default.
  std::string default_queue;
  for (const std::string& line : SplitLines(default_text)) {
    constexpr std::string_view kPrefix = "system default destination:";
    const std::string trimmed = Trim(line);
    if (trimmed.starts_with(kPrefix)) default_queue = Trim(trimmed.substr(kPrefix.size()));
  }
  // "printer NAME disabled since ..." or "printer NAME is idle.  enabled since ...".
  std::vector<std::string> disabled;
  for (const std::string& line : SplitLines(status_text)) {
    if (!line.starts_with("printer ")) continue;
    // The name runs from index 8, just after "printer ", to the next space; "printer Office
    // disabled since ..." gives Office.
    const size_t name_end = line.find(' ', 8);
    if (name_end == std::string::npos) continue;
    // Matches " disabled " right after the name, or a line ending in " disabled". An idle
    // printer's line has " is " there and does not match.
    if (line.compare(name_end, 10, " disabled ") == 0 || line.substr(name_end) == " disabled")
      disabled.push_back(line.substr(8, name_end - 8));
  }
  std::vector<FoundPrinter> printers;
  // Each non-blank line of `queues` is one queue. The default and disabled tests compare names
  // exactly, and a name listed twice gives two entries.
  for (const std::string& line : SplitLines(queues)) {
    const std::string name = Trim(line);
    if (name.empty()) continue;
    FoundPrinter printer;
    printer.name = name;
    printer.is_default = name == default_queue;
    for (const std::string& off : disabled)
      if (off == name) printer.offline = true;
    printers.push_back(std::move(printer));
  }
  return printers;
}

}  // namespace orvanta::platform
