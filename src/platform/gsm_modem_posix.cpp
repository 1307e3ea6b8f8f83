#include "platform/gsm_modem.h"

namespace orvanta::platform {

// Interim: the serial dialogue lands with the serial device.
bool SendModemSms(const std::string&, const std::string&, const std::string&) {
  return false;
}

}  // namespace orvanta::platform
