// Printers and modems: the scan (kept as the hardware cache that the info
// answer shows), printing a text page, and the cash drawer's pulse through
// the receipt printer. The helper programs behind them are the platform
// layer's (platform/printers.h); each runs outside the suite lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/clock.h"
#include "base/file_path.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "platform/printers.h"
#include "suite/hardware.h"
#include "suite/integration_settings.h"
#include "suite/suite_json.h"

namespace orvanta {

namespace {

// ESC p 0 25 250: the pulse on drawer pin 2, then a zero byte.
constexpr std::string_view kDrawerPulse{"\x1B\x70\x00\x19\xFA\x00", 6};

constexpr const char* kMakerWebAddress = "https://tavuni.app";

std::string OrDefault(const std::string& text, const char* fallback) {
  return text.empty() ? fallback : text;
}

// The tick count of the job file's name. Two jobs of one millisecond would
// share a file and print each other's page: every job takes a later tick
// than the one before it.
int64_t NextJobTick() {
  static std::atomic<int64_t> last{0};
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  int64_t previous = last.load();
  int64_t tick = now;
  do {
    tick = now > previous ? now : previous + 1;
  } while (!last.compare_exchange_weak(previous, tick));
  return tick;
}

// Deletes the job file however the print ends.
struct JobFile {
  std::filesystem::path path;
  ~JobFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

}  // namespace

std::vector<TSuiteRoute> THardware::Routes() {
  const auto row = [this](TSuiteAnswer (THardware::*handler)(TSuiteRequest&)) {
    return [this, handler](TSuiteRequest& request) { return (this->*handler)(request); };
  };
  return {
      {"GET", "POST", "/api/tavuni/hardware/scan", false, row(&THardware::RouteScan),
       TRouteRight::kRead},
      {"POST", "", "/api/tavuni/hardware/print", true, row(&THardware::RoutePrint),
       TRouteRight::kCreate},
      {"POST", "", "/api/tavuni/hardware/cash-drawer", true, row(&THardware::RouteCashDrawer),
       TRouteRight::kCreate},
  };
}

SuiteJson THardware::LastScan(const SuiteLock& /*held*/) const {
  return SuiteJson::parse(last_scan_, nullptr, false);
}

TSuiteAnswer THardware::RouteScan(TSuiteRequest& /*request*/) {
  const platform::FoundHardware found = platform::ScanHardware();
  SuiteJson printers = SuiteJson::array();
  for (const platform::FoundPrinter& printer : found.printers)
    printers.push_back(SuiteJson{{"name", OrDefault(printer.name, "Windows Printer")},
                                 {"port", OrDefault(printer.port, "USB/Spooler")},
                                 {"isDefault", printer.is_default},
                                 {"status", printer.offline ? "Offline" : "Ready"}});
  SuiteJson modems = SuiteJson::array();
  for (const platform::FoundModem& modem : found.modems)
    modems.push_back(SuiteJson{{"model", OrDefault(modem.model, "USB GSM Modem")},
                               {"port", OrDefault(modem.port, "COM1")},
                               {"imei", modem.imei},
                               {"status", OrDefault(modem.status, "Detected")}});
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["scannedAt"] = FormatTimestamp(SystemLocalNow());
  answer["printers"] = std::move(printers);
  answer["modems"] = std::move(modems);
  std::string text = DumpJson(answer);
  const SuiteLock held = suite_.Lock();
  last_scan_ = text;
  return {200, std::move(text)};
}

TSuiteAnswer THardware::RoutePrint(TSuiteRequest& request) {
  const auto content = request.body_object.find("content");
  return PrintJob(request.body_object,
                  content != request.body_object.end() && content->is_string()
                      ? Trim(content->get_ref<const std::string&>())
                      : std::string(),
                  false);
}

TSuiteAnswer THardware::RouteCashDrawer(TSuiteRequest& request) {
  return PrintJob(request.body_object, std::string(kDrawerPulse), true);
}

TSuiteAnswer THardware::PrintJob(const SuiteJson& body, std::string content, bool raw) {
  std::string printer;
  {
    const SuiteLock held = suite_.Lock();
    printer = TextMember(body, "printerName",
                         IntegrationText(LoadIntegrations(suite_, held), "defaultPrinter"));
  }
  printer = Trim(printer);
  const std::string title =
      Trim(TextMember(body, "title", suite_.AppName() + " \xE2\x80\x94 Hardware Printer Test"));
  const std::string rule(40, '=');
  if (!raw && content.empty()) {
    const std::vector<std::string> page = {
        rule,
        "  " + UpperAscii(suite_.AppName()),
        "  " + title,
        rule,
        "Workstation : " + suite_.MachineId(),
        "Timestamp   : " + FormatTimestamp(SystemLocalNow()),
        "Printer     : " + (printer.empty() ? "System Default" : printer),
        std::string(40, '-'),
        "Hardware printer communication verified!",
        "Powered by Tavuni Code Solutions",
        kMakerWebAddress,
        rule,
        ""};
    for (const std::string& line : page) content += line + "\r\n";
  }
  JobFile job{PathFromUtf8(suite_.UpdatesFolder()) /
              ("print_" + std::to_string(NextJobTick()) + ".txt")};
  // The pulse goes to the device as its six bytes; a text job as lines
  // ended CR LF.
  const FileResult written =
      raw ? WriteBinaryFile(job.path, content)
          : WriteTextFile(job.path, SplitLines(content + "\r\n"), LineEnding::kCrLf);
  std::string output;
  const bool printed =
      written && platform::PrintJobFile(printer, title, Utf8FromPath(job.path), raw, output);
  if (!written) output = written.error;
  if (printed)
    return {200,
            DumpJson(SuiteJson{
                {"ok", true},
                {"message", "Sent print job cleanly to " +
                                (printer.empty() ? "System Default Printer" : printer) + "."}})};
  return {422,
          DumpJson(SuiteJson{{"ok", false},
                             {"error", "Printer spooler could not dispatch job (" +
                                           (output.empty() ? "No active printer queue" : output) +
                                           "). Check that a printer is connected and online."}})};
}

}  // namespace orvanta
