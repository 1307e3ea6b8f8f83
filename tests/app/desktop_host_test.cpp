/*
 * Tests the desktop host's helpers: reading a port from an address, deciding on headless mode,
 * parsing the command line and rebuilding it for a restart, and finding the application icon. It
 * also tests RunWebViewHost against a fake web view library copied into a temporary application
 * folder. The fake writes the values it received to webview_call.txt, and its result follows the
 * FAKE_WEBVIEW_RESULT environment variable.
 */
#include "app/desktop_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/command_line.h"
#include "app/support/child_program.h"
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

// The system's separator as a one-character string, so expected paths match the ones the code
// builds on every system.
const std::string kSep(1, static_cast<char>(std::filesystem::path::preferred_separator));

// The embedded web view library's name on this system.
std::string WebViewLibraryFile() {
  // Reuses the fake library's own extension, so the copied file is named as a library on this
  // system.
  return "tavuni_webview" + std::filesystem::path(FAKE_WEBVIEW_PATH).extension().string();
}

// A port of 0 or above 65535, a missing port, or non-digits give the fallback; spaces around the
// digits are accepted, as is an address with no scheme.
TEST(PortFromUrl, ReadsThePortOrFallsBack) {
  const struct {
    const char* address;
    uint16_t port;
  } cases[] = {
      {"http://127.0.0.1:19020/", 19020},
      {"http://127.0.0.1:19020", 19020},
      {"127.0.0.1:8080/x", 8080},
      {"http://localhost/", 19000},
      {"http://h: 42 /", 42},
      {"http://h:0/", 19000},
      {"http://h:65536/", 19000},
      {"http://h:abc/", 19000},
      {"", 19000},
  };
  for (const auto& c : cases) EXPECT_EQ(PortFromUrl(c.address, 19000), c.port) << c.address;
}

// Switches are trimmed and compared in any case but must match whole ("--headlessly" does not);
// the environment value must be exactly "1".
TEST(IsHeadlessMode, SwitchesInAnyCaseOrTheExactEnvironmentValue) {
  using Args = std::vector<std::string>;
  EXPECT_TRUE(IsHeadlessMode(Args{" --HEADLESS "}, nullptr));
  EXPECT_TRUE(IsHeadlessMode(Args{"--port", "1", "--Server-Only"}, nullptr));
  EXPECT_TRUE(IsHeadlessMode(Args{"--headless-server"}, nullptr));
  EXPECT_TRUE(IsHeadlessMode(Args{}, "1"));
  EXPECT_FALSE(IsHeadlessMode(Args{}, " 1"));
  EXPECT_FALSE(IsHeadlessMode(Args{}, "true"));
  EXPECT_FALSE(IsHeadlessMode(Args{"--headlessly"}, nullptr));
  EXPECT_FALSE(IsHeadlessMode(Args{}, nullptr));
}

TEST(CommandLine, ReadsAppDirAndPortAndRefusesBadPorts) {
  CommandLine cl = ParseCommandLine({"--headless", "--app-dir", "/tmp/x", "--port", "20001"});
  EXPECT_EQ(cl.error, "");
  EXPECT_EQ(cl.app_dir, "/tmp/x");
  EXPECT_EQ(cl.port, 20001);
  // 65520 is the highest port accepted, since 65520 + 15 = 65535.
  EXPECT_EQ(ParseCommandLine({"--port", "65520"}).port, 65520);
  // The program may move 15 ports up; none of them may lie past 65535.
  for (const char* bad : {"0", "70000", "12ab", "", "65521", "65535"})
    EXPECT_NE(ParseCommandLine({"--port", bad}).error, "") << bad;
  // A switch with no value after it is an error.
  EXPECT_NE(ParseCommandLine({"--app-dir"}).error, "");
}

// The program started in this one's place after an update gets this one's
// arguments, its folder made absolute: it starts in another current folder.
TEST(CommandLine, RestartArgumentsKeepEverythingWithTheFolderMadeAbsolute) {
  using Args = std::vector<std::string>;
  const struct {
    Args given;
    Args restart;
  } cases[] = {
      {{"--headless", "--app-dir", "books", "--port", "20001"},
       {"--headless", "--app-dir", "/srv/books/", "--port", "20001"}},
      {{"--port", "20001"}, {"--port", "20001"}},
      {{}, {}},
  };
  // The case's argument count (5, 2 or 0) tells which case failed.
  for (const auto& c : cases)
    EXPECT_EQ(RestartArguments(ParseCommandLine(c.given), "/srv/books/"), c.restart)
        << c.given.size();
}

TEST(FindAppIcon, PrefersTheUiIconThenTheFolderThenAnyUiIcon) {
  TempDir dir;
  const std::string app = dir.str() + kSep;
  // An empty folder gives an empty answer, not an error.
  EXPECT_EQ(FindAppIcon(app), "");
  std::filesystem::create_directories(dir.path() / "ui");
  std::ofstream(dir.path() / "ui" / "brand.ico") << "x";
  // With nothing better present, any .ico file under ui/ is taken.
  EXPECT_EQ(FindAppIcon(app), app + "ui" + kSep + "brand.ico");
  std::ofstream(dir.path() / "top.ico") << "x";
  // An icon directly in the application folder outranks an arbitrary ui/ icon.
  EXPECT_EQ(FindAppIcon(app), app + "top.ico");
  std::ofstream(dir.path() / "ui" / "app-icon.ico") << "x";
  // ui/app-icon.ico outranks both.
  EXPECT_EQ(FindAppIcon(app), app + "ui" + kSep + "app-icon.ico");
}

TEST(RunWebViewHost, MissingOrUnusableLibraryFallsBack) {
  TempDir dir;
  DesktopHostContext ctx{dir.str() + kSep, {}, nullptr};
  // With no library file the host reports false; port 1 is never contacted.
  EXPECT_FALSE(RunWebViewHost(ctx, "t", "http://127.0.0.1:1/", 10, 10));
  // A file by the library's name that cannot be loaded must also give false, not a crash.
  std::ofstream(dir.path() / WebViewLibraryFile()) << "not a library";
  EXPECT_FALSE(RunWebViewHost(ctx, "t", "http://127.0.0.1:1/", 10, 10));
}

}  // namespace
}  // namespace orvanta::testing

namespace orvanta::testing {
namespace {

TEST(RunWebViewHost, CallsTheLibraryWithTheSixArgumentsAndHonoursItsResult) {
  TempDir dir;
  const std::string app = dir.str() + kSep;
  std::filesystem::copy_file(FAKE_WEBVIEW_PATH, dir.path() / WebViewLibraryFile());
  std::filesystem::create_directories(dir.path() / "ui");
  // The fifth value written by the fake shows this icon was found and passed on.
  std::ofstream(dir.path() / "ui" / "app-icon.ico") << "x";
  DesktopHostContext ctx{app, {}, nullptr};

  SetEnvironment("FAKE_WEBVIEW_RESULT", "1");
  // The em dash checks that a UTF-8 title reaches the library unchanged.
  EXPECT_TRUE(RunWebViewHost(ctx, "Orvanta \u2014 Books", "http://127.0.0.1:19020/", 1380, 860));
  std::ifstream call(app + "webview_call.txt");
  std::stringstream text;
  text << call.rdbuf();
  // Expected, one per line: title, address, width x height, application folder, icon path.
  EXPECT_EQ(text.str(), "Orvanta \u2014 Books\nhttp://127.0.0.1:19020/\n1380x860\n" + app + "\n" +
                            app + "ui" + kSep + "app-icon.ico\n");

  SetEnvironment("FAKE_WEBVIEW_RESULT", "0");
  EXPECT_FALSE(RunWebViewHost(ctx, "t", "http://127.0.0.1:19020/", 1, 1));
  // Removed so that no later test inherits the fake's result.
  SetEnvironment("FAKE_WEBVIEW_RESULT", nullptr);
}

}  // namespace
}  // namespace orvanta::testing
