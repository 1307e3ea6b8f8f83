/*
 * Tests TTavuniManager both directly and through the fixture's Call helper: its folders and
 * identity, the info and ping answers, fixed files served with fallbacks, and the not-available
 * answer for unknown suite paths. Data files are read and written while the lock returned by Lock
 * is held, and both calls take that lock value. The thread tests build their own managers on
 * temporary folders with short TSuiteTiming values. They read the BackgroundCyclesRun and
 * BackupTicksRun counters while the scheduler keeps running.
 */
#include "suite/tavuni_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "base/file_path.h"
#include "suite/suite_fixture.h"
#include "support/test_support.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

TEST_F(SuiteManagerTest, CreatesItsFoldersAndKnowsItsIdentity) {
  // Building the manager creates the data, updates and backups folders; the machine id has 16
  // characters and starts with "TVM-".
  TTavuniManager& manager = Manager();
  EXPECT_EQ(manager.Slug(), "orvanta");
  EXPECT_EQ(manager.AppName(), "Orvanta");
  // Folders and files are named with the system's separator, a folder ending in one.
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  EXPECT_EQ(manager.AppDir(), Utf8FromPath(app_dir()) + sep);
  EXPECT_EQ(manager.DataFolder(), manager.AppDir() + "data" + sep);
  for (const char* folder : {"data", "updates", "backups"})
    EXPECT_TRUE(fs::is_directory(app_dir() / folder)) << folder;
  EXPECT_EQ(manager.DataFilePath("tavuni_rbac.json"),
            manager.AppDir() + "data" + sep + "tavuni_rbac.json");
  EXPECT_EQ(manager.MachineId().size(), 16u);
  EXPECT_TRUE(manager.MachineId().starts_with("TVM-"));
}

TEST_F(SuiteManagerTest, InfoAnswersEveryMemberInOrder) {
  WriteFile(app_dir() / "data" / "tavuni_business.json", "{\"name\":\"Duka\"}");
  // The tickets file holds text that is not JSON, so info has to fall back rather than fail.
  WriteFile(app_dir() / "data" / "tavuni_tickets.json", "not json");
  const Reply info = Call("GET", "/api/tavuni/info");
  ASSERT_TRUE(info.handled);
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(info.content_type, "application/json; charset=utf-8");
  const SuiteJson json = info.Json();
  std::vector<std::string> members;
  // Member names are collected in order, so the check covers order as well as presence.
  for (const auto& item : json.items()) members.push_back(item.key());
  const std::vector<std::string> expected = {
      "ok",           "appSlug",         "appName",        "version",  "platform",
      "machineId",    "lanPhoneURL",     "productPageURL", "about",    "update",
      "integrations", "businessProfile", "notifications",  "hardware", "smsLogs",
      "tickets"};
  EXPECT_EQ(members, expected);
  EXPECT_EQ(json["appSlug"], "orvanta");
  EXPECT_EQ(json["version"], "1.2.0");
  // The token of the system the test runs on.
  EXPECT_EQ(json["platform"],
            std::filesystem::path::preferred_separator == '\\' ? "win64" : "linux-x64");
  EXPECT_EQ(json["machineId"], Manager().MachineId());
  // The phone address is built from LanAddr and the port given to the constructor, 19017.
  EXPECT_EQ(json["lanPhoneURL"], "http://" + Manager().LanAddr() + ":19017/");
  EXPECT_EQ(json["businessProfile"]["name"], "Duka");
  EXPECT_EQ(json["tickets"], SuiteJson::array());  // unreadable file: its default
  EXPECT_EQ(json["hardware"]["printers"], SuiteJson::array());
  EXPECT_EQ(json["about"].size(), 10u);
}

TEST_F(SuiteManagerTest, SyncPingNamesTheInstallation) {
  const Reply ping = Call("GET", "/api/tavuni/sync/ping");
  EXPECT_EQ(ping.body,
            "{\"ok\":true,\"appSlug\":\"orvanta\",\"appName\":\"Orvanta\",\"version\":"
            "\"1.2.0\",\"machineId\":\"" +
                Manager().MachineId() + "\",\"port\":19017,\"lanPhoneURL\":\"http://" +
                Manager().LanAddr() + ":19017/\"}");
}

TEST_F(SuiteManagerTest, FixedFilesAndTheirFallbacks) {
  // With no icon file in ui, favicon.ico is served as a built-in SVG; app-icon.png is a 404 with
  // an empty body.
  Reply icon = Call("GET", "/favicon.ico");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.content_type, "image/svg+xml");
  EXPECT_NE(icon.body.find("fill=\"#047857\""), std::string::npos);
  Reply png = Call("GET", "/app-icon.png");
  EXPECT_EQ(png.status, 404);
  EXPECT_EQ(png.content_type, "text/plain");
  EXPECT_EQ(png.body, "");
  // Missing script and style files answer with a comment naming the file instead of failing.
  EXPECT_EQ(Call("GET", "/tavuni-mobile-first.css").body,
            "/* tavuni-mobile-first.css not found */");
  const Reply shell = Call("GET", "/tavuni-shell.js");
  EXPECT_EQ(shell.status, 200);
  EXPECT_EQ(shell.content_type, "application/javascript; charset=utf-8");
  EXPECT_EQ(shell.body, "/* tavuni-shell not found */");

  // Ten bytes with a NUL inside; the length-taking string constructor keeps the bytes after it, so
  // this checks that the icon is served as raw binary.
  const std::string png_bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
  WriteFile(app_dir() / "ui" / "app-icon.png", png_bytes);
  // The shell script is read from common beside the app folder, under root_.
  WriteFile(root_.path() / "common" / "tavuni-shell.js", "a();\nb();\n");
  WriteFile(app_dir() / "ui" / "tavuni-mobile-first.css", "body{}\r\np{}");
  icon = Call("GET", "/favicon.ico");
  EXPECT_EQ(icon.content_type, "image/png");
  EXPECT_EQ(icon.body, png_bytes);
  EXPECT_EQ(Call("GET", "/app-icon.png").body, png_bytes);
  // The shell's LF line ends become CR LF and its last newline is dropped, while the CSS is served
  // as written. Once a PNG exists, favicon.ico serves it instead of the SVG.
  EXPECT_EQ(Call("GET", "/tavuni-shell.js").body, "a();\r\nb();");  // from ../common
  EXPECT_EQ(Call("GET", "/tavuni-mobile-first.css").body, "body{}\r\np{}");
  EXPECT_FALSE(Call("POST", "/favicon.ico").handled);  // GET only
}

TEST_F(SuiteManagerTest, UnknownSuitePathsAnswerNotAvailableHere) {
  // Any path under /api/tavuni/ that has no exact method-and-path match is handled as a 404 with
  // kNotAvailableJson, and the bad body is never parsed. Paths outside that prefix are left
  // unhandled for other handlers.
  const std::string not_available = TTavuniManager::kNotAvailableJson;
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/api/tavuni/nothing"},
           {"POST", "/api/tavuni/info"},     // known path, other method
           {"GET", "/api/tavuni/info/"}}) {  // trailing slash
    const Reply reply = Call(method, path, "", "{not json");
    EXPECT_TRUE(reply.handled) << path;
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(reply.body, not_available) << path;
  }
  EXPECT_FALSE(Call("GET", "/api/state").handled);
  EXPECT_FALSE(Call("GET", "/").handled);
}

TEST_F(SuiteManagerTest, DataFilesFallBackToTheirDefaultAndAreWrittenIndented) {
  TTavuniManager& manager = Manager();
  // The held lock is passed to every read and write below.
  const auto held = manager.Lock();
  const SuiteJson fallback = {{"enabled", false}};
  EXPECT_EQ(manager.ReadDataFile(held, "tavuni_x.json", fallback), fallback);  // missing
  WriteFile(manager.DataFilePath("tavuni_x.json"), "[1,2]");
  // A file holding an array is treated like a missing one, because the fallback is an object.
  EXPECT_EQ(manager.ReadDataFile(held, "tavuni_x.json", fallback), fallback);  // wrong kind
  manager.WriteDataFile(held, "tavuni_x.json", SuiteJson{{"a", SuiteJson{{"b", 1}}}});
  // Written with two-space indents and a final newline.
  EXPECT_EQ(ReadFile(manager.DataFilePath("tavuni_x.json")),
            "{\n  \"a\": {\n    \"b\": 1\n  }\n}\n");
  EXPECT_EQ(manager.ReadDataFile(held, "tavuni_x.json", fallback)["a"]["b"], 1);
}

// Waits (up to a generous bound) until `done` holds.
template <typename Condition>
bool Eventually(Condition done) {
  // At most 5000 checks about 1 ms apart; the final check decides the result.
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(milliseconds(1));
  return done();
}

TEST(SuiteThreads, SchedulerTicksAndRunsACycleEveryThirdTick) {
  testing::TempDir dir;
  TSuiteTiming timing;
  timing.wake = milliseconds(1);
  timing.tick = milliseconds(2);
  // With a one-hour first delay, every cycle counted here comes from the ticking scheduler. These
  // counters rise without StartBackgroundThread, so the scheduler runs from construction.
  timing.first_cycle_delay = std::chrono::hours(1);
  TTavuniManager manager("orvanta", "Orvanta", dir.str(), 19017, timing);
  ASSERT_TRUE(Eventually([&] { return manager.BackgroundCyclesRun() >= 2; }));
  // The scheduler goes on meanwhile: read the ticks between two equal counts
  // of cycles, so that both counts belong to one moment.
  int cycles = 0, ticks = 0;
  // Retries until the cycle count is the same before and after reading ticks, so both numbers come
  // from one moment.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    cycles = manager.BackgroundCyclesRun();
    ticks = manager.BackupTicksRun();
    if (manager.BackgroundCyclesRun() == cycles) break;
  }
  // With 4 cycles, ticks must lie between 12 and 17; the slack covers ticks taken just after the
  // count was read.
  EXPECT_GE(ticks, 3 * cycles);
  EXPECT_LT(ticks, 3 * (cycles + 1) + 3);
}

TEST(SuiteThreads, OneShotCycleRunsAfterItsDelayAndShutdownDoesNotWaitOutTheDelays) {
  testing::TempDir dir;
  TSuiteTiming timing;
  // With no delay, the single cycle runs as soon as the thread starts, long before the first 20 s
  // tick.
  timing.first_cycle_delay = milliseconds(0);
  auto manager = std::make_unique<TTavuniManager>("orvanta", "Orvanta", dir.str(), 19017, timing);
  manager->StartBackgroundThread();
  ASSERT_TRUE(Eventually([&] { return manager->BackgroundCyclesRun() == 1; }));
  EXPECT_EQ(manager->BackupTicksRun(), 0);  // the first tick is 20 s away

  // Default timing (20 s ticks, 500 ms wake-ups) and a one-shot thread still
  // waiting: the destructor ends both without running a cycle.
  testing::TempDir other;
  auto idle = std::make_unique<TTavuniManager>("orvanta", "Orvanta", other.str(), 19017);
  idle->StartBackgroundThread();
  // The idle manager is destroyed first, then the other; neither destructor is expected to sit out
  // its pending delay.
  idle.reset();
  manager.reset();
}

}  // namespace
}  // namespace orvanta
