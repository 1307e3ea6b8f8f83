// GSM modems on serial ports, asked who they are with the AT dialogue the
// printer scan uses on every system: "AT+GMM" (the model), a pause of 180 ms,
// "AT+CGSN" (the IMEI), a pause of 220 ms, each ended CR LF, at 115200 8N1.
//
//   POSIX    the ports are /dev/ttyUSB*, /dev/ttyACM* and the device paths
//            listed, comma-separated, in ORVANTA_SERIAL_PORTS; each is asked
//            through platform/serial_device.h (ProbeSerialModems)
//   Windows  the scan script asks the COM ports itself (printers.h)
//
// The readers of the two replies are OS-neutral, so both systems read a
// modem the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/printers.h"

namespace orvanta::platform {

// What a modem entry for `port` says before the modem answered.
std::string SerialModemFallbackModel(std::string_view port);
// The model from the AT+GMM reply: the reply without its echo ("AT+GMM"),
// "OK", CR and LF, trimmed; "" when the reply is empty, holds "ERROR", or
// leaves nothing.
std::string ModelFromReply(std::string_view reply);
// The first run of exactly 15 digits in the AT+CGSN reply; "" when none.
std::string ImeiFromReply(std::string_view reply);

// The serial ports to ask, each once, in the order above (POSIX only).
std::vector<std::string> SerialPortCandidates();
// One entry per candidate port that exists, with the model and IMEI its
// modem gave, status "Ready" (POSIX only).
std::vector<FoundModem> ProbeSerialModems();

}  // namespace orvanta::platform
