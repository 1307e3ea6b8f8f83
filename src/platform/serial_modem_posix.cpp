/*
 * Finds serial ports on POSIX systems and asks each one that exists for its modem's model and
 * IMEI. SerialPortCandidates gathers the ttyUSB and ttyACM device nodes, then the ports listed in
 * ORVANTA_SERIAL_PORTS, and drops repeats while keeping the first place of each. ProbeSerialModems
 * skips paths that do not exist and hands the rest to Ask. Ask opens the port, sends AT+GMM and
 * then AT+CGSN, reads each reply for a fixed time and passes both to the OS-neutral readers.
 */
#include "platform/serial_modem.h"

#include <glob.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/text_util.h"
#include "platform/environment.h"
#include "platform/serial_device.h"

namespace orvanta::platform {

namespace {

constexpr int kWriteTimeoutMs = 500;

void AddMatches(const char* pattern, std::vector<std::string>& ports) {
  glob_t found{};
  if (glob(pattern, 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; ++i) ports.emplace_back(found.gl_pathv[i]);
  globfree(&found);
}

FoundModem Ask(const std::string& port) {
  // The entry starts as the fallback model with no IMEI and status "Ready", so a port that cannot
  // be opened, or whose modem stays silent, still yields an entry.
  FoundModem modem{SerialModemFallbackModel(port), port, "", "Ready"};
  SerialDevice device(port);
  if (!device.Ready()) return modem;
  std::string model_reply;
  std::string imei_reply;
  if (device.Write("AT+GMM\r\n", kWriteTimeoutMs)) model_reply = device.ReadAvailable(180);
  if (device.Write("AT+CGSN\r\n", kWriteTimeoutMs)) imei_reply = device.ReadAvailable(220);
  modem.imei = ImeiFromReply(imei_reply);
  if (const std::string model = ModelFromReply(model_reply); !model.empty()) modem.model = model;
  return modem;
}

}  // namespace

std::vector<std::string> SerialPortCandidates() {
  std::vector<std::string> ports;
  AddMatches("/dev/ttyUSB*", ports);
  AddMatches("/dev/ttyACM*", ports);
  const std::string listed = EnvironmentValue("ORVANTA_SERIAL_PORTS");
  std::string_view rest = listed;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string port = Trim(rest.substr(0, comma));
    if (!port.empty()) ports.push_back(port);
    // Blank pieces are dropped after trimming, so "a,,b," adds only "a" and "b"; without a comma
    // the whole rest is one port.
    rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
  }
  std::vector<std::string> unique;
  for (const std::string& port : ports)
    if (std::find(unique.begin(), unique.end(), port) == unique.end()) unique.push_back(port);
  return unique;
}

std::vector<FoundModem> ProbeSerialModems() {
  std::vector<FoundModem> modems;
  for (const std::string& port : SerialPortCandidates()) {
    std::error_code ec;
    if (!std::filesystem::exists(port, ec)) continue;
    modems.push_back(Ask(port));
  }
  return modems;
}

}  // namespace orvanta::platform
