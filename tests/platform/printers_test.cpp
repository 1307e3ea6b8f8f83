// The printer helpers' texts, checked on every system: the Windows scripts
// (quoting, the apostrophe), lp's argument vector, and the parsers of what
// lpstat and the scan script print.
#include "platform/printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/powershell_text.h"
#include "platform/serial_modem.h"

namespace orvanta::platform {
namespace {

// PrintScript puts both the path and the printer name in single quotes and doubles every quote
// inside them. A name carrying "'; Remove-Item x; '" therefore stays one literal string. An empty
// printer name drops the -Name clause altogether.
TEST(PrintersTest, PrintScriptQuotesThePathAndPrinterSoNoNameCanEndItsString) {
  EXPECT_EQ(PrintScript("C:\\Orvanta\\updates\\print_1.txt", ""),
            "Get-Content -Raw -Encoding UTF8 'C:\\Orvanta\\updates\\print_1.txt' | Out-Printer");
  // Traced: the name ends in an apostrophe, which doubles to two quotes and is then followed by
  // the closing quote the script adds. That gives the three quotes at the very end.
  EXPECT_EQ(PrintScript("C:\\O'Neil\\print_2.txt", "Owner's Printer'; Remove-Item x; '"),
            "Get-Content -Raw -Encoding UTF8 'C:\\O''Neil\\print_2.txt' | Out-Printer -Name "
            "'Owner''s Printer''; Remove-Item x; '''");
  // A typographic quote is a quote to PowerShell too.
  EXPECT_EQ(
      PrintScript("f", "Ann\xE2\x80\x99s"),
      "Get-Content -Raw -Encoding UTF8 'f' | Out-Printer -Name 'Ann\xE2\x80\x99\xE2\x80\x99s'");
}

// lp's arguments go in as a vector, so the apostrophe in "Owner's" needs no quoting. "-d" appears
// only when a printer is named. A raw job gets "-o raw" where a text job gets "-t" and the title,
// so the title passed for a raw job is dropped.
TEST(PrintersTest, LpArgumentsForTextAndRawJobs) {
  EXPECT_EQ(LpArguments("Owner's", "Slip", "/a/print_1.txt", false),
            (std::vector<std::string>{"-d", "Owner's", "-t", "Slip", "/a/print_1.txt"}));
  EXPECT_EQ(LpArguments("", "Slip", "/a/print_1.txt", false),
            (std::vector<std::string>{"-t", "Slip", "/a/print_1.txt"}));
  EXPECT_EQ(LpArguments("EPSON", "ignored", "/a/p.txt", true),
            (std::vector<std::string>{"-d", "EPSON", "-o", "raw", "/a/p.txt"}));
}

// PrintersFromLpstat takes three texts: the printer names, one per line; the default-destination
// line; and the status lines. Blank name lines give no printer, and "  B  " must come out as B.
TEST(PrintersTest, LpstatOutputBecomesThePrinterList) {
  const std::vector<FoundPrinter> printers =
      PrintersFromLpstat("A\n\n  B  \nC", "system default destination: C\n",
                         "printer A disabled since Mon -\n\tPaused\nprinter B is idle.  enabled "
                         "since Mon\nprinter AB disabled since Mon\n");
  // Three printers, not four: the blank line between A and B counts for nothing.
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].name, "A");
  // A is offline because its status line says disabled. The tab-indented "Paused" line after it
  // must not be read as a printer of its own.
  EXPECT_TRUE(printers[0].offline);
  EXPECT_FALSE(printers[0].is_default);
  EXPECT_EQ(printers[1].name, "B");
  // B stays online although "printer AB disabled" contains "B disabled". So a status line has to
  // match the whole name, not a piece of it.
  EXPECT_FALSE(printers[1].offline);
  EXPECT_EQ(printers[2].name, "C");
  // C is the default because the default line names it. It has no status line of its own, so it
  // counts as online.
  EXPECT_TRUE(printers[2].is_default);
  EXPECT_FALSE(printers[2].offline);
  // No names give no printers. "no system default destination" marks no printer as the default,
  // even when a printer is listed.
  EXPECT_TRUE(PrintersFromLpstat("", "no system default destination", "").empty());
  EXPECT_FALSE(PrintersFromLpstat("X", "no system default destination", "")[0].is_default);
}

// Array entries that are not objects, such as 7 and "x", are skipped. An object whose fields are
// null or missing, such as {"Name":null} and {}, still counts, with empty texts and false flags.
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
  // Empty text, text that is not JSON, a top-level array, and printers and modems of the wrong
  // JSON types all give two empty lists rather than an error.
  for (const char* broken : {"", "not json", "[1]", R"({"printers":{},"modems":"no"})"}) {
    const FoundHardware none = ParseHardwareScanOutput(broken);
    EXPECT_TRUE(none.printers.empty() && none.modems.empty()) << broken;
  }
}

// The scan writes its printers first, on a line of their own; when the port
// scan then runs out of time the printers still count, and the cut-off line
// adds nothing. A byte order mark before the JSON is no part of it.
TEST(PrintersTest, PrintersOnTheirOwnLineCountWhenThePortScanWasCutShort) {
  // Each case names the output and gives the numbers of printers and modems expected from it.
  const struct {
    const char* name;
    std::string output;
    size_t printers, modems;
  } cases[] = {
      {"both lines",
       "{\"printers\":[{\"Name\":\"Epson L3150 \xE2\x80\x94 Ofisi\",\"PortName\":\"USB001\"}]}\r\n"
       "{\"modems\":[{\"model\":\"E173\",\"port\":\"COM3\"}]}\r\n",
       1, 1},
      {"cut short in the port scan",
       "{\"printers\":[{\"Name\":\"Epson L3150 \xE2\x80\x94 Ofisi\",\"PortName\":\"USB001\"}]}\r\n"
       "{\"modems\":[{\"model\":\"E1",
       1, 0},
      {"with a byte order mark",
       "\xEF\xBB\xBF{\"printers\":[{\"Name\":\"Epson L3150 \xE2\x80\x94 Ofisi\"}]}\n", 1, 0},
  };
  // The lines may end in "\r\n". In the cut-short case the unfinished modems line adds no modem,
  // but the whole printers line before it still gives one printer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FoundHardware found = ParseHardwareScanOutput(c.output);
    ASSERT_EQ(found.printers.size(), c.printers);
    // The printer's name comes through byte for byte in every case, including the one whose output
    // begins with a byte order mark.
    EXPECT_EQ(found.printers[0].name, "Epson L3150 \xE2\x80\x94 Ofisi");
    EXPECT_EQ(found.modems.size(), c.modems);
  }
}

// The script is checked only as text, so this test runs on every system.
TEST(PrintersTest, ScanScriptAsksEveryPortButBluetoothForModelAndImei) {
  const std::string script = HardwareScanScript();
  // UTF-8 before anything is written; the printers written and flushed
  // before the first port is opened.
  EXPECT_EQ(script.rfind(platform::kPowerShellUtf8Output, 0), 0u) << script;
  // The printers line must come before the first "$sp.Open()", so the printers are out and flushed
  // before any port can hang the scan.
  const size_t printers_out = script.find(
      "[Console]::Out.WriteLine(([pscustomobject]@{ printers = $printers } | ConvertTo-Json "
      "-Compress -Depth 4)); [Console]::Out.Flush(); ");
  ASSERT_NE(printers_out, std::string::npos) << script;
  EXPECT_LT(printers_out, script.find("$sp.Open()"));
  // Bluetooth serial ports block on opening: they are listed by device id
  // and skipped before any port is opened.
  EXPECT_NE(script.find("Where-Object { $_.PNPDeviceID -like 'BTHENUM\\*' } | ForEach-Object { "
                        "if ($_.Name -match '\\((COM\\d+)\\)') { $Matches[1] } }"),
            std::string::npos)
      << script;
  // The Bluetooth skip must sit inside the port loop, after its foreach and before Open, so a
  // skipped port is never opened at all.
  const size_t skip = script.find("if ($bluetooth -contains $port) { continue }; ");
  ASSERT_NE(skip, std::string::npos);
  EXPECT_LT(script.find("foreach ($port in [System.IO.Ports.SerialPort]::GetPortNames()) { "),
            skip);
  EXPECT_LT(skip, script.find("$sp.Open()"));
  // Each remaining piece fixes one part of the scan: the CIM queries, the serial line settings,
  // the 500 ms time limits, the two AT commands with their waits, a 15-digit match for the IMEI,
  // rejection of ERROR replies, and the closing modems line.
  for (const char* piece :
       {"Get-CimInstance Win32_Printer -ErrorAction SilentlyContinue | "
        "Select-Object Name,PortName,Default,WorkOffline",
        "Get-CimInstance Win32_POTSModem", "115200,'None',8,'One'",
        "$sp.ReadTimeout = 500; $sp.WriteTimeout = 500",
        "AT+GMM`r`n\"); Start-Sleep -Milliseconds 180",
        "AT+CGSN`r`n\"); Start-Sleep -Milliseconds 220", "'\\d{15}'", "-notmatch 'ERROR'",
        "status = 'Ready'",
        "[Console]::Out.WriteLine(([pscustomobject]@{ modems = $modems } | ConvertTo-Json "
        "-Compress -Depth 4))"})
    EXPECT_NE(script.find(piece), std::string::npos) << piece;
}

// By these cases, the model is the reply line left once the echoed command, blank lines and OK are
// set aside. A reply of ERROR, a reply of only OK, or an empty reply gives an empty model.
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
  // By these cases, the IMEI is a run of exactly 15 digits wherever it stands. The 5-digit run and
  // "+CGSN:" are passed over, and 14 digits give nothing.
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
  // When the modem gives no model, the fallback name is made from the port it was found on.
  EXPECT_EQ(SerialModemFallbackModel("COM4"), "Serial / USB GSM Modem (COM4)");
}

}  // namespace
}  // namespace orvanta::platform
