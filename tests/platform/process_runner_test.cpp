// Child processes from an argument vector: merged output in order, exit
// codes, the time limit, and arguments that reach the child unchanged.
#include "platform/process_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;

// What the child wrote, with Windows line ends made plain.
std::string Plain(std::string text) {
  std::erase(text, '\r');
  return text;
}

// A script run through the system's interpreter: the POSIX shell text or the
// Windows batch text, whichever this system runs.
using Script = InterpreterScript;

Script WriteScript(const TempDir& dir, const std::string& posix, const std::string& windows) {
  return WriteInterpreterScript(dir.path(), "child", posix, windows);
}

TEST(QuoteWindowsArgument, FollowsTheRunTimeParsersRules) {
  const struct {
    std::string argument;
    std::string quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"no\\blank\\needs\\none", "no\\blank\\needs\\none"},
      {"C:\\Program Files\\", R"("C:\Program Files\\")"},
      {"a\\\"b", R"("a\\\"b")"},
      {"\\\\server\\share x", R"("\\server\share x")"},
      {"100%&|<>^", "100%&|<>^"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::QuoteWindowsArgument(c.argument), c.quoted);
  EXPECT_EQ(platform::WindowsCommandLine("C:\\Tools dir\\x.exe", {"-a", "b c"}),
            R"("C:\Tools dir\x.exe" -a "b c")");
}

TEST(RunChild, ArgumentsReachTheChildExactlyAsGiven) {
  // Blanks, quotes and backslashes test the Windows quoting; the shell's
  // characters show that no command interpreter saw the arguments.
  const std::vector<std::string> arguments = {"plain",
                                              "two words",
                                              "say \"hi\"",
                                              "C:\\Program Files\\",
                                              "a\\\"b",
                                              "",
                                              "tab\there",
                                              "trailing\\",
                                              "$HOME `id` $(id); echo x | cat & %PATH% ^ < >"};
  std::string expected;
  for (const std::string& argument : arguments) expected += "[" + argument + "]\n";
  const platform::ChildRun run = platform::RunChild(ARGS_ECHO_PATH, arguments, 10000);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Plain(run.output), expected);
}

TEST(RunProcess, JoinsBothOutputsInOrderAndReportsTheExitCode) {
  TempDir dir;
  const Script script = WriteScript(dir, "echo one\necho two >&2\necho three\nexit 3\n",
                                    "echo one\r\n>&2 echo two\r\necho three\r\nexit /b 3\r\n");
  const platform::ChildRun run = platform::RunChild(script.program, script.arguments, 10000);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(Plain(run.output), "one\ntwo\nthree\n");

  std::string output;
  EXPECT_FALSE(platform::RunProcess(script.program, script.arguments, 10000, output));
  EXPECT_EQ(Plain(output), "one\ntwo\nthree") << "trimmed";
}

TEST(RunProcess, TrueOnlyForExitCodeZero) {
  TempDir dir;
  const Script script =
      WriteScript(dir, "printf '  ok  \\n\\n'\nexit 0\n", "echo   ok  \r\nexit /b 0\r\n");
  std::string output;
  EXPECT_TRUE(platform::RunProcess(script.program, script.arguments, 0, output));
  EXPECT_EQ(output, "ok");
}

TEST(RunProcess, ReadsOutputFarLargerThanThePipeHolds) {
  TempDir dir;
  const std::string line = "0123456789012345678901234567890123456789";
  const Script script =
      WriteScript(dir, "i=0\nwhile [ $i -lt 2000 ]; do echo " + line + "; i=$((i+1)); done\n",
                  "for /L %%i in (1,1,2000) do echo " + line + "\r\n");
  const platform::ChildRun run = platform::RunChild(script.program, script.arguments, 60000);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exit_code, 0);
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += line + "\n";
  EXPECT_EQ(Plain(run.output), expected);
}

TEST(RunProcess, TimeLimitEndsTheChildWithExitCodeOneAndKeepsItsOutput) {
  TempDir dir;
  // The POSIX child waits in a program of its own, which the time-out ends too.
  const Script script = WriteScript(dir, "echo partial\nsleep 30\necho never\n",
                                    "echo partial\r\n:spin\r\ngoto spin\r\n");
  const auto start = std::chrono::steady_clock::now();
  // The limit leaves a starting child (cmd.exe under Wine on a busy machine)
  // time to print before it hangs; it is still far below the child's 30 s.
  const platform::ChildRun run = platform::RunChild(script.program, script.arguments, 5000);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.started);
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(Plain(run.output), "partial\n");
  EXPECT_LT(took, std::chrono::seconds(25)) << "ended by the limit, not by the child";

  std::string output;
  EXPECT_FALSE(platform::RunProcess(script.program, script.arguments, 5000, output));
  EXPECT_EQ(output, "partial");
}

TEST(RunProcess, AProgramThatDoesNotExistIsAFailure) {
  const platform::ChildRun run =
      platform::RunChild("orvanta-no-such-program-7f3a", {"--version"}, 2000);
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.output, "");
  std::string output = "stale";
  EXPECT_FALSE(platform::RunProcess("orvanta-no-such-program-7f3a", {}, 2000, output));
  EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace orvanta::testing
