#include "platform/gsm_modem.h"

#include <algorithm>

#include "platform/powershell_text.h"

namespace orvanta::platform {

namespace {

std::string WithoutSingleQuotes(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
  return text;
}

}  // namespace

std::string ModemSmsScript(const std::string& port, const std::string& number,
                           const std::string& message) {
  // The number also sits inside a double-quoted string (`" is PowerShell's
  // escaped quote): only digits and "+" come from NormalizeSuitePhone, but a
  // caller's text must not reach the expansion rules of that string either.
  std::string bare_number;
  for (const char c : number)
    if ((c >= '0' && c <= '9') || c == '+') bare_number += c;
  // The port keeps the design's rule (no single quotes) and is then quoted
  // like every PowerShell value, which also doubles the typographic quotes
  // that PowerShell would take for the end of the string.
  return std::string(kPowerShellUtf8Output) + "$sp = New-Object System.IO.Ports.SerialPort " +
         PowerShellQuoted(WithoutSingleQuotes(port)) +
         ",115200,None,8,one; "
         "$sp.ReadTimeout = 3000; $sp.WriteTimeout = 3000; $sp.Open(); "
         "$sp.Write(\"AT+CMGF=1`r\"); Start-Sleep -Milliseconds 300; "
         "$sp.Write(\"AT+CMGS=`\"" +
         bare_number +
         "`\"`r\"); Start-Sleep -Milliseconds 350; "
         "$sp.Write(" +
         PowerShellQuoted(message) +
         " + [char]26); Start-Sleep -Milliseconds 1500; "
         "$resp = $sp.ReadExisting(); $sp.Close(); "
         "if ($resp -match \"ERROR\") { exit 2 } else { Write-Output \"OK\" }";
}

}  // namespace orvanta::platform
