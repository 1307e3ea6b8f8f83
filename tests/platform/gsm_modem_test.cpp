// The GSM modem: the Windows script as text (on every system); the serial
// dialogue itself against a pseudo-terminal modem where the system has one.
#include "platform/gsm_modem.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanta::testing {
namespace {

TEST(ModemSmsScript, IsTheDesignedDialogueWithTheMessageQuotedIntact) {
  EXPECT_EQ(platform::ModemSmsScript("CO'M3", "+254712000001", "Owner's \"bill\" $total `n"),
            "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; "
            "$sp = New-Object System.IO.Ports.SerialPort 'COM3',115200,None,8,one; "
            "$sp.ReadTimeout = 3000; $sp.WriteTimeout = 3000; $sp.Open(); "
            "$sp.Write(\"AT+CMGF=1`r\"); Start-Sleep -Milliseconds 300; "
            "$sp.Write(\"AT+CMGS=`\"+254712000001`\"`r\"); Start-Sleep -Milliseconds 350; "
            "$sp.Write('Owner''s \"bill\" $total `n' + [char]26); Start-Sleep -Milliseconds 1500; "
            "$resp = $sp.ReadExisting(); $sp.Close(); "
            "if ($resp -match \"ERROR\") { exit 2 } else { Write-Output \"OK\" }");
}

// PowerShell also ends a single-quoted string at a typographic quote, and
// expands $ and ` inside the double-quoted AT+CMGS line: neither the port
// nor the number can carry script into the dialogue.
TEST(ModemSmsScript, NoValueEndsItsStringEarly) {
  const std::string script = platform::ModemSmsScript("COM3\xE2\x80\x99; Remove-Item x",
                                                      "+254$(calc)`\"7", "It\xE2\x80\x99s");
  EXPECT_NE(script.find("SerialPort 'COM3\xE2\x80\x99\xE2\x80\x99; Remove-Item x',"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("AT+CMGS=`\"+2547`\"`r"), std::string::npos) << script;
  EXPECT_NE(script.find("$sp.Write('It\xE2\x80\x99\xE2\x80\x99s' + [char]26)"), std::string::npos)
      << script;
}

}  // namespace
}  // namespace orvanta::testing
