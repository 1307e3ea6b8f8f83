// Printers through stand-in print-system commands on PATH: the scan (and the
// cache the info answer shows), text pages and the test page, the cash
// drawer's six bytes, a printer name with an apostrophe, failures, and the
// job file removed whatever happens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "suite/suite_fixture.h"
#include "support/fake_modem.h"
#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta {
namespace {

// `lpstat` and `lp` as the print system would answer. lp records its
// arguments and a copy of the job file it was given.
class FakePrintSystem {
 public:
  // Writes lpstat and lp as shell scripts into dir_ and puts dir_ first on PATH while path_ is
  // held, so the print routes run these scripts. The queues, default_line, status and lp_output
  // texts are pasted between single quotes, so they must contain none.
  FakePrintSystem(const std::string& queues, const std::string& default_line,
                  const std::string& status, int lp_exit = 0, const std::string& lp_output = "")
      : path_("PATH", dir_.str() + ":/usr/bin:/bin") {
    // lpstat answers -e with the queue list, -d with the default line and -p with the status text;
    // any other option exits 1.
    Script("lpstat", "case \"$1\" in\n  -e) printf '%s' '" + queues + "' ;;\n  -d) printf '%s' '" +
                         default_line + "' ;;\n  -p) printf '%s' '" + status +
                         "' ;;\n  *) exit 1 ;;\nesac\n");
    const std::string record = (dir_.path() / "lp_arguments.txt").string();
    const std::string job = (dir_.path() / "lp_job.bin").string();
    // lp writes each argument on its own line and copies its last argument, the job file, to
    // lp_job.bin before the route can remove it. It then prints lp_output and exits with lp_exit.
    Script("lp", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                     "'\nfor a in \"$@\"; do last=\"$a\"; done\ncp \"$last\" '" + job +
                     "'\nprintf '%s' '" + lp_output + "'\nexit " + std::to_string(lp_exit) + "\n");
  }
  std::string LpArguments() const { return ReadFile(dir_.path() / "lp_arguments.txt"); }
  std::string Job() const { return ReadFile(dir_.path() / "lp_job.bin"); }
  // Only lp writes lp_arguments.txt, so the file's presence shows that lp ran.
  bool LpRan() const { return fs::exists(dir_.path() / "lp_arguments.txt"); }

 private:
  void Script(const std::string& name, const std::string& body) {
    const fs::path program = dir_.path() / name;
    // The script starts with a shell line and gets owner_all, which includes the execute bit, so
    // it can be started by name from PATH.
    std::ofstream(program) << "#!/bin/sh\n" << body;
    fs::permissions(program, fs::perms::owner_all);
  }
  // dir_ is declared before path_, so it is built first; path_'s initializer reads dir_.str().
  testing::TempDir dir_;
  testing::ScopedEnvironment path_;
};

class HardwareRoutesTest : public SuiteManagerTest {
 protected:
  // Every test here needs scripts that can run from PATH, so the whole test is skipped when that
  // is not possible.
  void SetUp() override {
    if (const std::string why = testing::FakeProgramUnavailableReason(); !why.empty())
      GTEST_SKIP() << why;
  }
  Reply Print(const SuiteJson& body) {
    return Call("POST", "/api/tavuni/hardware/print", "", body.dump());
  }
  // The lines of the last job's file as lp was handed it.
  static std::vector<std::string> JobArguments(const FakePrintSystem& cups) {
    std::vector<std::string> lines;
    std::string text = cups.LpArguments();
    size_t start = 0;
    // Splits the record on '\n'. lp ends every argument with one, so each argument gives one line,
    // but an argument that itself held a newline would give more.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  // Job files are written under updates, so an empty folder after a route means the job file was
  // removed.
  bool UpdatesFolderEmpty() const { return fs::is_empty(app_dir() / "updates"); }
  // Points XDG_CONFIG_HOME into the test's root, so anything looked up there stays inside it.
  testing::ScopedEnvironment config_{"XDG_CONFIG_HOME", (root_.path() / "config").string()};
};

TEST_F(HardwareRoutesTest, ScanListsQueuesWithTheDefaultAndOfflineOnesAndCachesTheAnswer) {
  FakePrintSystem cups("Front_Desk\nEPSON_TM_T20\nOld_Laser\n",
                       "system default destination: EPSON_TM_T20\n",
                       "printer Front_Desk is idle.  enabled since Thu 17 Dec 2026\n"
                       "printer EPSON_TM_T20 now printing EPSON_TM_T20-3.  enabled since Thu\n"
                       "printer Old_Laser disabled since Wed 16 Dec 2026 -\n\treason unknown\n");
  // GET and POST give the same answer. Printer order follows lpstat -e, isDefault comes from the
  // -d line and status from -p: idle or printing reads Ready, disabled reads Offline. Port is
  // "USB/Spooler" for each printer.
  for (const char* method : {"GET", "POST"}) {
    const Reply reply = Call(method, "/api/tavuni/hardware/scan");
    ASSERT_EQ(reply.status, 200);
    const SuiteJson scan = reply.Json();
    std::vector<std::string> keys;
    for (const auto& [key, value] : scan.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"ok", "scannedAt", "printers", "modems"}));
    EXPECT_EQ(scan["scannedAt"].get<std::string>().size(), 19u);
    EXPECT_EQ(scan["printers"].dump(),
              R"([{"name":"Front_Desk","port":"USB/Spooler","isDefault":false,"status":"Ready"},)"
              R"({"name":"EPSON_TM_T20","port":"USB/Spooler","isDefault":true,"status":"Ready"},)"
              R"({"name":"Old_Laser","port":"USB/Spooler","isDefault":false,"status":"Offline"}])");
    // The info answer's hardware member is the last scan's answer, kept in a cache.
    EXPECT_EQ(Call("GET", "/api/tavuni/info").Json()["hardware"], scan);
  }
}

TEST_F(HardwareRoutesTest, ScanListsTheModemOnASerialPortWithModelAndImei) {
  testing::FakeModem modem({.model = "E173", .imei = "356789012345678"});
  if (!modem.Available()) GTEST_SKIP() << modem.UnavailableReason();
  testing::ScopedEnvironment ports("ORVANTA_SERIAL_PORTS", modem.path());
  FakePrintSystem cups("", "", "");
  const SuiteJson scan = Call("POST", "/api/tavuni/hardware/scan").Json();
  SuiteJson mine;
  // Other serial ports may be listed too, so the modem's entry is picked out by its port.
  for (const SuiteJson& entry : scan["modems"])
    if (entry["port"] == modem.path()) mine = entry;
  EXPECT_EQ(mine.dump(), R"({"model":"E173","port":")" + modem.path() +
                             R"(","imei":"356789012345678","status":"Ready"})");
  EXPECT_EQ(Call("GET", "/api/tavuni/info").Json()["hardware"]["modems"], scan["modems"]);
}

TEST_F(HardwareRoutesTest, AFailedScanAnswersEmptyListsAndClearsTheCache) {
  {
    // This scan fills the cache with one printer; "no system default destination" makes none the
    // default.
    FakePrintSystem cups("Front_Desk\n", "no system default destination\n", "");
    EXPECT_EQ(Call("GET", "/api/tavuni/hardware/scan").Json()["printers"].size(), 1u);
  }
  // No print system at all.
  testing::TempDir empty;
  // With no lpstat on PATH at all, the scan still answers 200 with ok true and empty printers, and
  // the cached printers are emptied too.
  testing::ScopedEnvironment path("PATH", empty.str());
  const Reply reply = Call("GET", "/api/tavuni/hardware/scan");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Json()["ok"], true);
  EXPECT_EQ(reply.Json()["printers"], SuiteJson::array());
  EXPECT_EQ(Call("GET", "/api/tavuni/info").Json()["hardware"]["printers"], SuiteJson::array());
}

TEST_F(HardwareRoutesTest, ContentPrintsAsCrLfLinesUnderItsTitleToANameWithAnApostrophe) {
  FakePrintSystem cups("", "", "");
  // The name holds an apostrophe, double quotes and $(...). lp gets it as one argument, trimmed
  // and otherwise unchanged, and the answer's message repeats it.
  const Reply reply = Print({{"printerName", " Owner's \"Front\" $(Desk) "},
                             {"title", " Slip INV-1 "},
                             {"content", "  Line one\nLine two\r\n\n"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body,
            R"({"ok":true,"message":"Sent print job cleanly to Owner's \"Front\" $(Desk)."})");
  const std::vector<std::string> arguments = JobArguments(cups);
  // With a name given, lp gets five arguments: -d, the name, -t, the trimmed title and the job
  // file.
  ASSERT_EQ(arguments.size(), 5u) << cups.LpArguments();
  EXPECT_EQ(arguments[0], "-d");
  EXPECT_EQ(arguments[1], "Owner's \"Front\" $(Desk)");
  EXPECT_EQ(arguments[2], "-t");
  EXPECT_EQ(arguments[3], "Slip INV-1");
  EXPECT_TRUE(arguments[4].starts_with((app_dir() / "updates" / "print_").string()))
      << arguments[4];
  EXPECT_TRUE(arguments[4].ends_with(".txt"));
  // The content is trimmed at both ends and every line ends in CR LF: "  Line one\nLine two\r\n\n"
  // becomes "Line one\r\nLine two\r\n", and an existing CR LF is not doubled.
  EXPECT_EQ(cups.Job(), "Line one\r\nLine two\r\n");
  EXPECT_TRUE(UpdatesFolderEmpty()) << "the job file is removed";
}

TEST_F(HardwareRoutesTest, BlankContentPrintsTheTestPageToTheSavedDefaultPrinter) {
  // Content that is only whitespace prints the test page. With no name in the request, the printer
  // comes from the stored defaultPrinter, trimmed.
  WriteFile(app_dir() / "data" / "tavuni_integrations.json",
            R"({"defaultPrinter":" EPSON_TM_T20 "})");
  FakePrintSystem cups("", "", "");
  const Reply reply = Print({{"content", " \t \n "}});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"ok":true,"message":"Sent print job cleanly to EPSON_TM_T20."})");
  const std::vector<std::string> arguments = JobArguments(cups);
  ASSERT_EQ(arguments.size(), 5u);
  EXPECT_EQ(arguments[1], "EPSON_TM_T20");
  EXPECT_EQ(arguments[3], "Orvanta \xE2\x80\x94 Hardware Printer Test");
  const std::string job = cups.Job();
  const std::string rule(40, '=');
  // The timestamp's value varies, so the page is checked in two parts: its start up to "Timestamp
  // : ", and the block from the printer line down to the closing rule of 40 '='.
  EXPECT_TRUE(
      job.starts_with(rule + "\r\n  ORVANTA\r\n  Orvanta \xE2\x80\x94 Hardware Printer Test\r\n" +
                      rule + "\r\nWorkstation : " + Manager().MachineId() + "\r\nTimestamp   : "))
      << job;
  EXPECT_NE(job.find("\r\nPrinter     : EPSON_TM_T20\r\n" + std::string(40, '-') +
                     "\r\nHardware printer communication verified!\r\nPowered by Tavuni Code "
                     "Solutions\r\nhttps://tavuni.app\r\n" +
                     rule + "\r\n"),
            std::string::npos)
      << job;
  EXPECT_TRUE(UpdatesFolderEmpty());
}

TEST_F(HardwareRoutesTest, NoPrinterNamedUsesTheSystemDefault) {
  FakePrintSystem cups("", "", "");
  // A blank name gives no -d pair, only three arguments: -t, the title and the file. The message
  // names System Default Printer.
  const Reply reply = Print({{"printerName", "  "}, {"content", "x"}});
  EXPECT_EQ(reply.body,
            R"({"ok":true,"message":"Sent print job cleanly to System Default Printer."})");
  const std::vector<std::string> arguments = JobArguments(cups);
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[0], "-t");
}

TEST_F(HardwareRoutesTest, TheDrawerPulseGoesRawAsItsSixBytes) {
  FakePrintSystem cups("", "", "");
  const Reply reply =
      Call("POST", "/api/tavuni/hardware/cash-drawer", "", R"({"printerName":"EPSON_TM_T20"})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, R"({"ok":true,"message":"Sent print job cleanly to EPSON_TM_T20."})");
  const std::vector<std::string> arguments = JobArguments(cups);
  ASSERT_EQ(arguments.size(), 5u);
  EXPECT_EQ(arguments[0], "-d");
  // The drawer job is passed with -o raw.
  EXPECT_EQ(arguments[2], "-o");
  EXPECT_EQ(arguments[3], "raw");
  // The count form of the std::string constructor keeps the embedded zero bytes; a plain literal
  // would be cut at the first one.
  EXPECT_EQ(cups.Job(), std::string("\x1B\x70\x00\x19\xFA\x00", 6));
  EXPECT_TRUE(UpdatesFolderEmpty());
}

TEST_F(HardwareRoutesTest, ARefusedJobIsReportedWithWhatTheSpoolerSaidAndStillRemoved) {
  {
    // lp exits 1 and prints a message, so the route answers 422 with that message quoted inside
    // the error, and the job file is still removed.
    FakePrintSystem cups("", "", "", 1, "lp: The printer or class does not exist.");
    const Reply reply = Print({{"printerName", "Gone"}, {"content", "x"}});
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(
        reply.body,
        R"({"ok":false,"error":"Printer spooler could not dispatch job (lp: The printer or class does not exist.). Check that a printer is connected and online."})");
    EXPECT_TRUE(cups.LpRan());
    EXPECT_TRUE(UpdatesFolderEmpty());
  }
  FakePrintSystem silent("", "", "", 1);
  // With no printer named and lp failing without printing anything, the parenthesis holds "No
  // active printer queue" instead.
  const Reply reply = Call("POST", "/api/tavuni/hardware/cash-drawer", "", "{}");
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(
      reply.body,
      R"({"ok":false,"error":"Printer spooler could not dispatch job (No active printer queue). Check that a printer is connected and online."})");
  EXPECT_TRUE(UpdatesFolderEmpty());
}

}  // namespace
}  // namespace orvanta
