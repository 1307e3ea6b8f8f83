// Putting an update in the program's place: the arguments of the step, the
// order of its work, and at every failure a program left at the target and
// started again. The system's operations are the real ones but for the
// failures a case puts in place, and the start, which is recorded.
#include "platform/program_update.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/file_path.h"
#include "platform/process_runner.h"
#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;
using platform::UpdateOutcome;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Parent folders are made first, so the update can be written into an "updates" folder that does
// not exist yet.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The paths hold blanks, "&", "%", "^", parentheses and a non-ASCII letter. Every field must come
// back from ParseApplyUpdate unchanged.
TEST(ApplyUpdateArguments, ReadBackAsGiven) {
  platform::ProgramUpdate update;
  update.old_process = 4242;
  update.new_file = PathFromUtf8("C:\\Users\\Wanjik\u0169 & Co\\Orvanta\\updates\\new 100%.bin");
  update.target = PathFromUtf8("C:\\Users\\Wanjik\u0169 & Co\\Orvanta\\orvanta.exe");
  update.restart_arguments = {"--headless", "--app-dir", "C:\\Books (2026)\\^x"};
  const std::vector<std::string> args = platform::ApplyUpdateArguments(update);
  // The vector starts with the flag that marks these arguments as an update step.
  EXPECT_EQ(args.front(), "--apply-update");
  platform::ProgramUpdate read;
  std::string error;
  ASSERT_TRUE(platform::ParseApplyUpdate(args, read, error)) << error;
  EXPECT_EQ(read.old_process, 4242);
  EXPECT_EQ(read.new_file, update.new_file);
  EXPECT_EQ(read.target, update.target);
  EXPECT_EQ(read.restart_arguments, update.restart_arguments);
}

// Each case is refused for a different reason: too few words after the flag, a process id that is
// not a positive number, an empty new file, or a first word that is not the flag. Every error must
// name --apply-update.
TEST(ApplyUpdateArguments, RefusesWhatIsNotAnUpdate) {
  const std::vector<std::vector<std::string>> refused = {
      {"--apply-update"},
      {"--apply-update", "12", "new.bin"},
      {"--apply-update", "twelve", "new.bin", "orvanta"},
      {"--apply-update", "0", "new.bin", "orvanta"},
      {"--apply-update", "-3", "new.bin", "orvanta"},
      {"--apply-update", "12", "", "orvanta"},
      {"--headless", "12", "new.bin", "orvanta"},
  };
  for (const auto& args : refused) {
    platform::ProgramUpdate update;
    std::string error;
    // The size printed with a failure tells which case it was.
    EXPECT_FALSE(platform::ParseApplyUpdate(args, update, error)) << args.size();
    EXPECT_NE(error.find("--apply-update"), std::string::npos) << error;
  }
}

// One start of a program at the target: what was there then, and its arguments.
struct Start {
  // What the target held at the moment of the start, which tells the old program from the new one.
  std::string content;
  std::vector<std::string> arguments;
};

// Each test begins with the old program at the target, an older one at the backup, and the new one
// in an updates folder. The real operations are used except for the wait and the start.
class ApplyUpdateTest : public ::testing::Test {
 protected:
  ApplyUpdateTest() {
    update_.old_process = 4242;
    update_.new_file = dir_.path() / "updates" / "orvanta_1.3.0.bin";
    update_.target = dir_.path() / "orvanta";
    update_.restart_arguments = {"--headless", "--app-dir", dir_.str()};
    Write(update_.target, "old program");
    Write(backup(), "older program");
    Write(update_.new_file, "new program");
    system_ = platform::RealUpdateSystem();
    // Only process 4242 counts as ended, so a case that sets another id sees the old program still
    // running.
    system_.wait_for_end = [](long pid, std::chrono::milliseconds) { return pid == 4242; };
    // Each start records the target's bytes and arguments, then answers from start_results_ in
    // order. Once that list is used up, every start answers true.
    system_.start = [this](const fs::path& program, const std::vector<std::string>& args) {
      EXPECT_EQ(program, update_.target);
      starts_.push_back({Read(program), args});
      const bool ok = start_results_.empty() || start_results_.front();
      if (!start_results_.empty()) start_results_.erase(start_results_.begin());
      return ok;
    };
  }
  // The place where the update keeps a copy of the old program.
  fs::path backup() const { return platform::BackupOf(update_.target); }
  // The real copy, failing on its `n`-th call (from 1).
  void FailCopy(int n) {
    // The real copy is captured by value before system_.copy is replaced, so the wrapper calls it
    // and not itself. copies_ counts the calls.
    system_.copy = [this, n, real = system_.copy](const fs::path& from, const fs::path& to) {
      if (++copies_ == n) return std::make_error_code(std::errc::no_space_on_device);
      return real(from, to);
    };
  }

  TempDir dir_;
  platform::ProgramUpdate update_;
  platform::UpdateSystem system_;
  std::vector<bool> start_results_;
  std::vector<Start> starts_;
  int copies_ = 0;
};

// On success the target holds the new program, the backup holds the old one and the update file is
// gone. Exactly one start ran the new program with the restart arguments.
TEST_F(ApplyUpdateTest, TheNewProgramTakesThePlaceOfTheOldAndStartsWithItsArguments) {
  const platform::UpdateReport report = platform::ApplyProgramUpdate(update_, system_);
  EXPECT_EQ(report.outcome, UpdateOutcome::kReplaced);
  EXPECT_TRUE(report.started);
  EXPECT_EQ(report.detail, "");
  EXPECT_EQ(Read(update_.target), "new program");
  EXPECT_EQ(Read(backup()), "old program");
  EXPECT_FALSE(fs::exists(update_.new_file));
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(starts_[0].content, "new program");
  EXPECT_EQ(starts_[0].arguments, update_.restart_arguments);
}

// Process 77 never ends, so nothing is touched: target, the older backup and the update file stay
// as they were, and nothing is started.
TEST_F(ApplyUpdateTest, AnOldProgramThatDoesNotEndKeepsEverythingAsItWas) {
  update_.old_process = 77;
  const platform::UpdateReport report = platform::ApplyProgramUpdate(update_, system_);
  EXPECT_EQ(report.outcome, UpdateOutcome::kOldStillRunning);
  EXPECT_FALSE(report.started);
  EXPECT_NE(report.detail.find("process 77"), std::string::npos) << report.detail;
  EXPECT_TRUE(starts_.empty()) << "the old program still runs";
  EXPECT_EQ(Read(update_.target), "old program");
  EXPECT_EQ(Read(backup()), "older program");
  EXPECT_EQ(Read(update_.new_file), "new program");
}

// Whatever fails, a program is at the target and it is started again.
TEST_F(ApplyUpdateTest, EveryFailureLeavesTheOldProgramAtTheTargetAndStartsIt) {
  // started lists what each start found at the target, in order. said is a piece the report's
  // detail must contain.
  const struct {
    const char* name;
    int fail_copy;                    // the copy call that fails (0: none)
    bool fail_replace;                // the update cannot be renamed into place
    std::vector<bool> start_results;  // what each start answers
    std::vector<std::string> started;
    const char* said;
    bool update_kept;
  } cases[] = {
      {"no room for the copy", 1, false, {}, {"old program"}, "could not keep a copy", true},
      {"the update held by a scanner",
       0,
       true,
       {},
       {"old program"},
       "could not put the update",
       true},
      {"the update does not start",
       0,
       false,
       {false, true},
       {"new program", "old program"},
       "could not be started; the previous one was put back",
       false},
  };
  // Each case resets the files, removes the backup, clears the records and rebuilds system_, so no
  // case inherits another's copy count or failing replace.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(update_.target, "old program");
    Write(update_.new_file, "new program");
    fs::remove(backup());
    starts_.clear();
    copies_ = 0;
    system_ = platform::RealUpdateSystem();
    // Here every wait succeeds, whatever the process id.
    system_.wait_for_end = [](long, std::chrono::milliseconds) { return true; };
    system_.start = [this](const fs::path& program, const std::vector<std::string>& args) {
      starts_.push_back({Read(program), args});
      const bool ok = start_results_.empty() || start_results_.front();
      if (!start_results_.empty()) start_results_.erase(start_results_.begin());
      return ok;
    };
    // A failing first copy means no backup of the old program can be made.
    if (c.fail_copy != 0) FailCopy(c.fail_copy);
    // A replace that answers permission denied stands in for an update held open by a scanner.
    if (c.fail_replace)
      system_.replace = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::permission_denied);
      };
    // Traced for the third case, whose answers are {false, true}. The first start finds the new
    // program and answers false. The old program is put back and the second start finds it and
    // answers true.
    start_results_ = c.start_results;

    const platform::UpdateReport report = platform::ApplyProgramUpdate(update_, system_);
    EXPECT_EQ(report.outcome, UpdateOutcome::kKeptOld);
    EXPECT_TRUE(report.started);
    EXPECT_NE(report.detail.find(c.said), std::string::npos) << report.detail;
    EXPECT_EQ(Read(update_.target), "old program");
    std::vector<std::string> started;
    for (const Start& start : starts_) {
      started.push_back(start.content);
      EXPECT_EQ(start.arguments, update_.restart_arguments);
    }
    EXPECT_EQ(started, c.started);
    // Only in the third case, where the new program was moved into place and then failed to start,
    // is the update file gone. The two earlier failures keep it.
    EXPECT_EQ(fs::exists(update_.new_file), c.update_kept);
  }
}

// The real replacement against a target another program holds (a handle
// without delete sharing, as a virus scanner opens it): after its retries
// the update gives up, and the old program is still there to start.
TEST_F(ApplyUpdateTest, ATargetHeldOpenRollsBackToTheOldProgram) {
  // HeldOpenFile holds the target open as a scanner would. Where an open file cannot block a
  // rename, active() is false and the test is skipped.
  HeldOpenFile scanner(update_.target);
  if (!scanner.active()) GTEST_SKIP() << "an open file never holds up a rename here";
  const platform::UpdateReport report = platform::ApplyProgramUpdate(update_, system_);
  // The file is released only after the update returns, so every retry inside it meets the held
  // file.
  scanner.Release();
  EXPECT_EQ(report.outcome, UpdateOutcome::kKeptOld);
  EXPECT_TRUE(report.started);
  EXPECT_NE(report.detail.find("could not put the update in place of"), std::string::npos)
      << report.detail;
  EXPECT_EQ(Read(update_.target), "old program");
  // The backup was made before the replace failed, so it holds the old program as well.
  EXPECT_EQ(Read(backup()), "old program");
  EXPECT_EQ(Read(update_.new_file), "new program") << "kept for the next try";
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(starts_[0].content, "old program");
}

// The test process itself is still running, so waiting 1000 ms for it to end must report that it
// has not ended.
TEST(WaitForProcessEnd, ARunningProcessHasNotEnded) {
  EXPECT_FALSE(
      platform::WaitForProcessEnd(platform::CurrentProcessId(), std::chrono::milliseconds(1000)));
}

}  // namespace
}  // namespace orvanta::testing
