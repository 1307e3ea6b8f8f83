// The printer helpers' texts, checked on every system: the Windows scripts
// (quoting, the apostrophe), lp's argument vector, and the parsers of what
// lpstat and the scan script print.
#include "platform/printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial_modem.h"

namespace orvanta::platform {
namespace {

TEST(PrintersTest, PrintScriptQuotesThePathAndPrinterSoNoNameCanEndItsString) {
  EXPECT_EQ(PrintScript("C:\\Orvanta\\updates\\print_1.txt", ""),
            "Get-Content -Raw -Encoding UTF8 'C:\\Orvanta\\updates\\print_1.txt' | Out-Printer");
  EXPECT_EQ(PrintScript("C:\\O'Neil\\print_2.txt", "Owner's Printer'; Remove-Item x; '"),
            "Get-Content -Raw -Encoding UTF8 'C:\\O''Neil\\print_2.txt' | Out-Printer -Name "
            "'Owner''s Printer''; Remove-Item x; '''");
  // A typographic quote is a quote to PowerShell too.
  EXPECT_EQ(
      PrintScript("f", "Ann\xE2\x80\x99s"),
      "Get-Content -Raw -Encoding UTF8 'f' | Out-Printer -Name 'Ann\xE2\x80\x99\xE2\x80\x99s'");
}

TEST(PrintersTest, LpArgumentsForTextAndRawJobs) {
  EXPECT_EQ(LpArguments("Owner's", "Slip", "/a/print_1.txt", false),
            (std::vector<std::string>{"-d", "Owner's", "-t", "Slip", "/a/print_1.txt"}));
  EXPECT_EQ(LpArguments("", "Slip", "/a/print_1.txt", false),
            (std::vector<std::string>{"-t", "Slip", "/a/print_1.txt"}));
  EXPECT_EQ(LpArguments("EPSON", "ignored", "/a/p.txt", true),
            (std::vector<std::string>{"-d", "EPSON", "-o", "raw", "/a/p.txt"}));
}

TEST(PrintersTest, LpstatOutputBecomesThePrinterList) {
  const std::vector<FoundPrinter> printers =
      PrintersFromLpstat("A\n\n  B  \nC", "system default destination: C\n",
                         "printer A disabled since Mon -\n\tPaused\nprinter B is idle.  enabled "
                         "since Mon\nprinter AB disabled since Mon\n");
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].name, "A");
  EXPECT_TRUE(printers[0].offline);
  EXPECT_FALSE(printers[0].is_default);
  EXPECT_EQ(printers[1].name, "B");
  EXPECT_FALSE(printers[1].offline);
  EXPECT_EQ(printers[2].name, "C");
  EXPECT_TRUE(printers[2].is_default);
  EXPECT_FALSE(printers[2].offline);
  EXPECT_TRUE(PrintersFromLpstat("", "no system default destination", "").empty());
  EXPECT_FALSE(PrintersFromLpstat("X", "no system default destination", "")[0].is_default);
}

TEST(PrintersTest, ScanOutputSkipsWhatIsNotAnObjectAndKeepsMissingTextsEmpty) {
  const FoundHardware found = ParseHardwareScanOutput(
      R"({"printers":[{"Name":"HP","PortName":"USB001","Default":true,"WorkOffline":true},7,{"Name":null}],)"
      R"("modems":[{"model":"E173","port":"COM3","imei":"356789012345678","status":"Ready"},"x",{}]})");
  ASSERT_EQ(found.printers.size(), 2u);
  EXPECT_EQ(found.printers[0].name, "HP");
  EXPECT_EQ(found.printers[0].port, "USB001");
  EXPECT_TRUE(found.printers[0].is_default);
  EXPECT_TRUE(found.printers[0].offline);
  EXPECT_EQ(found.printers[1].name, "");
  EXPECT_FALSE(found.printers[1].is_default);
  ASSERT_EQ(found.modems.size(), 2u);
  EXPECT_EQ(found.modems[0].imei, "356789012345678");
  EXPECT_EQ(found.modems[1].port, "");
  for (const char* broken : {"", "not json", "[1]", R"({"printers":{},"modems":"no"})"}) {
    const FoundHardware none = ParseHardwareScanOutput(broken);
    EXPECT_TRUE(none.printers.empty() && none.modems.empty()) << broken;
  }
}

TEST(PrintersTest, ScanScriptAsksEveryPortForModelAndImei) {
  const std::string script = HardwareScanScript();
  for (const char* piece :
       {"Get-CimInstance Win32_Printer -ErrorAction SilentlyContinue | "
        "Select-Object Name,PortName,Default,WorkOffline",
        "Get-CimInstance Win32_POTSModem", "[System.IO.Ports.SerialPort]::GetPortNames()",
        "115200,'None',8,'One'", "$sp.ReadTimeout = 500; $sp.WriteTimeout = 500",
        "AT+GMM`r`n\"); Start-Sleep -Milliseconds 180",
        "AT+CGSN`r`n\"); Start-Sleep -Milliseconds 220", "'\\d{15}'", "-notmatch 'ERROR'",
        "status = 'Ready'", "ConvertTo-Json -Compress -Depth 4"})
    EXPECT_NE(script.find(piece), std::string::npos) << piece;
}

TEST(PrintersTest, ModemRepliesGiveTheModelAndTheImei) {
  const struct {
    const char* reply;
    const char* model;
  } models[] = {
      {"AT+GMM\r\r\nE173\r\n\r\nOK\r\n", "E173"},
      {"\r\nMF190\r\nOK", "MF190"},
      {"AT+GMM\r\r\nERROR\r\n", ""},
      {"AT+GMM\r\nOK\r\n", ""},
      {"", ""},
  };
  for (const auto& c : models) EXPECT_EQ(ModelFromReply(c.reply), c.model) << c.reply;
  const struct {
    const char* reply;
    const char* imei;
  } imeis[] = {
      {"AT+CGSN\r\r\n356789012345678\r\n\r\nOK\r\n", "356789012345678"},
      {"12345 +CGSN: 861234567890123 OK", "861234567890123"},
      {"35678901234567\r\nOK", ""},
      {"ERROR", ""},
  };
  for (const auto& c : imeis) EXPECT_EQ(ImeiFromReply(c.reply), c.imei) << c.reply;
  EXPECT_EQ(SerialModemFallbackModel("COM4"), "Serial / USB GSM Modem (COM4)");
}

}  // namespace
}  // namespace orvanta::platform
