// The update step as it runs for a user: the new program, a copy of this
// build's program started from the updates folder with --apply-update,
// waits for the running program to end, takes its place, and starts with
// its arguments; a program file held open is kept, and the old program is
// started again. The folder's name has letters outside any code page and
// the characters a command interpreter would act on.
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/support/child_program.h"
#include "base/file_path.h"
#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ListeningLine(int port) {
  return "[TavuniCode] Local engine listening at http://127.0.0.1:" + std::to_string(port) + "/\n";
}

bool Answers(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(std::chrono::seconds(2));
  return static_cast<bool>(client.Get("/api/tavuni/info"));
}

// Waits up to 60 s for the port to answer (`answering`) or to fall silent.
bool WaitUntil(int port, bool answering) {
  for (int i = 0; i < 600; ++i) {
    if (Answers(port) == answering) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class ApplyUpdateProgramTest : public ::testing::Test {
 protected:
  // The application folder with the program in it and the update beside
  // (two copies of a large file: only for the tests that run here).
  void Prepare() {
    app_ = dir_.path() / PathFromUtf8("Duka ya Wanjik\u0169 & Co (100%)");
    const fs::path built = PathFromUtf8(ProgramPath());
    target_ = app_ / built.filename();
    update_ = app_ / "updates" / "orvanta_1.3.0.bin";
    fs::create_directories(update_.parent_path());
    fs::copy_file(built, target_);
    old_bytes_ = ReadAll(target_);
    // The update: the same program with bytes of its own at the end, which
    // neither system's loader reads.
    new_bytes_ = old_bytes_ + "ORVANTA-UPDATE-1.3.0";
    std::ofstream(update_, std::ios::binary) << new_bytes_;
    fs::permissions(update_, fs::status(target_).permissions());
    port_ = FreePort(2);
  }
  void TearDown() override {
    // Whatever runs at the end is ended the way a user ends it.
    if (port_ == 0) return;
    if (Answers(port_)) httplib::Client("127.0.0.1", port_).Post("/api/tavuni/restart-update");
    WaitUntil(port_, false);
  }
  std::vector<std::string> ProgramArguments() const {
    return {"--headless", "--app-dir", Utf8FromPath(app_), "--port", std::to_string(port_)};
  }
  std::vector<std::string> UpdateArguments(long old_pid) const {
    std::vector<std::string> args = {"--apply-update", std::to_string(old_pid),
                                     Utf8FromPath(update_), Utf8FromPath(target_)};
    for (const std::string& a : ProgramArguments()) args.push_back(a);
    return args;
  }
  std::string Log() const { return ReadAll(app_ / "data" / "orvanta.log"); }

  TempDir dir_;
  fs::path app_, target_, update_;
  std::string old_bytes_, new_bytes_;
  int port_ = 0;
};

TEST_F(ApplyUpdateProgramTest, TheUpdateWaitsTakesTheProgramsPlaceAndStarts) {
  Prepare();
  ChildProgram old(ProgramArguments(), {}, false, Utf8FromPath(target_));
  ASSERT_TRUE(old.WaitForOutput(ListeningLine(port_))) << old.output();
  ChildProgram updater(UpdateArguments(old.Pid()), {}, false, Utf8FromPath(update_));
  // It waits for the running program, touching nothing meanwhile.
  EXPECT_EQ(updater.Wait(1500), -1) << updater.output();
  EXPECT_EQ(ReadAll(target_), old_bytes_);

  EXPECT_EQ(old.Stop(), 0) << old.output();
  EXPECT_EQ(updater.Wait(60000), 0) << updater.output();
  EXPECT_EQ(ReadAll(target_), new_bytes_);
  EXPECT_EQ(ReadAll(app_ / (target_.filename().string() + ".bak")), old_bytes_);
  EXPECT_FALSE(fs::exists(update_));
  // The new program serves the same folder on the same port, as before.
  ASSERT_TRUE(WaitUntil(port_, true));
  EXPECT_NE(Log().find(" update: " + Utf8FromPath(target_) + " replaced by the update, started\n"),
            std::string::npos)
      << Log();
}

// A program file that a scanner holds (a handle without delete sharing)
// cannot be replaced: after the retries the update is given up, the old
// program is left in place and started again, and the update is kept for a
// later try.
TEST_F(ApplyUpdateProgramTest, AProgramFileHeldOpenIsKeptAndStartedAgain) {
  {
    const fs::path probe = dir_.path() / "probe";
    std::ofstream(probe) << "x";
    if (!HeldOpenFile(probe).active())
      GTEST_SKIP() << "an open file never holds up a rename here (rollback: program_update_test)";
  }
  Prepare();
  HeldOpenFile scanner(target_);
  ASSERT_TRUE(scanner.active());
  ChildProgram old(ProgramArguments(), {}, false, Utf8FromPath(target_));
  ASSERT_TRUE(old.WaitForOutput(ListeningLine(port_))) << old.output();
  ChildProgram updater(UpdateArguments(old.Pid()), {}, false, Utf8FromPath(update_));
  EXPECT_EQ(old.Stop(), 0) << old.output();
  EXPECT_EQ(updater.Wait(60000), 1) << updater.output();
  scanner.Release();
  EXPECT_EQ(ReadAll(target_), old_bytes_);
  EXPECT_EQ(ReadAll(update_), new_bytes_);
  ASSERT_TRUE(WaitUntil(port_, true)) << "the old program runs again";
  const std::string log = Log();
  EXPECT_NE(log.find(" update not applied: could not put the update in place of " +
                     Utf8FromPath(target_) + ": "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("; the previous program was started again\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace orvanta::testing
