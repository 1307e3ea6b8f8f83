// Text messages through a GSM modem on a serial port, in the modem's text
// mode: "AT+CMGF=1" CR, a pause, AT+CMGS="number" CR, a pause, the message
// ended with Ctrl-Z, a pause, then the modem's reply is read. The port is
// opened at 115200 baud, 8 data bits, no parity, one stop bit, with 3000 ms
// read and write time-outs. The message reaches the modem byte for byte and
// nothing passes through a command interpreter: on Windows the values sit in
// single-quoted strings of the PowerShell script below, elsewhere the serial
// device is written directly. Blocking; one message per call.
#pragma once

#include <string>

namespace orvanta::platform {

// How long the Windows script may run before the message counts as not sent.
inline constexpr int kModemScriptTimeLimitMs = 9000;

// Sends `message` to `number` through the modem at `port` (a device path
// such as /dev/ttyUSB0, or COM3 on Windows). True when the modem answered
// without "ERROR"; false on "ERROR", a time-out, or a port that cannot be
// opened.
bool SendModemSms(const std::string& port, const std::string& number, const std::string& message);

// The PowerShell script that sends one message on Windows. The port and the
// number lose every single quote; the message keeps its text, each single
// quote doubled inside its single-quoted string.
std::string ModemSmsScript(const std::string& port, const std::string& number,
                           const std::string& message);

}  // namespace orvanta::platform
