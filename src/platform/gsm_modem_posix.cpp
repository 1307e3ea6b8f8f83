#include "platform/gsm_modem.h"

#include <string>
#include <string_view>

#include "platform/serial_device.h"

namespace orvanta::platform {

namespace {

constexpr int kWriteTimeoutMs = 3000;
constexpr int kReadTimeoutMs = 3000;

// The modem's verdict on a message, read line by line: a modem that echoes
// what it is sent would otherwise be judged by the words of the message.
enum class Verdict { kNone, kOk, kError };

Verdict VerdictOf(std::string_view reply) {
  Verdict verdict = Verdict::kNone;
  size_t start = 0;
  while (start < reply.size()) {
    size_t end = reply.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = reply.size();
    const std::string_view line = reply.substr(start, end - start);
    if (line == "ERROR" || line.starts_with("+CMS ERROR") || line.starts_with("+CME ERROR"))
      return Verdict::kError;
    if (line == "OK") verdict = Verdict::kOk;
    start = end + 1;
  }
  return verdict;
}

}  // namespace

bool SendModemSms(const std::string& port, const std::string& number, const std::string& message) {
  SerialDevice device(port);
  if (!device.Ready()) return false;
  // Only digits and "+" go into the command line: nothing in a number can
  // end the quoted value or start another command.
  std::string dialled;
  for (const char c : number)
    if ((c >= '0' && c <= '9') || c == '+') dialled += c;

  if (!device.Write("AT+CMGF=1\r", kWriteTimeoutMs)) return false;
  device.ReadAvailable(300);
  if (!device.Write("AT+CMGS=\"" + dialled + "\"\r", kWriteTimeoutMs)) return false;
  device.ReadAvailable(350);
  if (!device.Write(message + '\x1a', kWriteTimeoutMs)) return false;
  std::string reply = device.ReadAvailable(1500);
  // A modem that has not answered yet gets the rest of the read time-out;
  // one that never answers has not sent the message.
  if (VerdictOf(reply) == Verdict::kNone)
    reply += device.ReadUntil({"OK\r", "OK\n", "ERROR"}, kReadTimeoutMs);
  return VerdictOf(reply) == Verdict::kOk;
}

}  // namespace orvanta::platform
