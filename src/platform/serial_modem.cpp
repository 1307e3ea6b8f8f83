/*
 * Turns the replies a GSM modem gives to AT+GMM and AT+CGSN into a model name and an IMEI, and
 * names a modem by its port until it answers. These functions keep no state and do no I/O, so they
 * work on any reply text a caller has read.
 */
#include "platform/serial_modem.h"

#include <cctype>

#include "base/text_util.h"

namespace orvanta::platform {

namespace {

void RemoveAll(std::string& text, std::string_view what) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.erase(at, what.size());
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string SerialModemFallbackModel(std::string_view port) {
  return "Serial / USB GSM Modem (" + std::string(port) + ")";
}

std::string ModelFromReply(std::string_view reply) {
  if (reply.empty() || reply.find("ERROR") != std::string_view::npos) return {};
  std::string model(reply);
  // Every occurrence of each piece is removed, not only at the ends; e.g.
  // "AT+GMM\r\nSIM800\r\n\r\nOK\r\n" loses the echo, the OK and the line ends and trims to
  // "SIM800".
  for (std::string_view noise : {"AT+GMM", "OK", "\r", "\n"}) RemoveAll(model, noise);
  return Trim(model);
}

std::string ImeiFromReply(std::string_view reply) {
  // A run of fewer than 15 digits is skipped whole, so "12 123456789012345" yields
  // "123456789012345" and not a run starting at "12".
  for (size_t i = 0; i < reply.size();) {
    if (!IsDigit(reply[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < reply.size() && IsDigit(reply[end])) ++end;
    // A longer run holds 15 digits too; the first fifteen of it count.
    if (end - i >= 15) return std::string(reply.substr(i, 15));
    i = end;
  }
  return {};
}

}  // namespace orvanta::platform
