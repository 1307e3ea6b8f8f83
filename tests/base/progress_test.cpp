// The progress board: how a job's status reads, which job a screen finds,
// the time left, what is kept, and the hold the screens' tests rely on.
#include "base/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace orvanta {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

// A clock the test moves by hand.
struct HandClock {
  steady_clock::time_point now = steady_clock::time_point(seconds(1000));
  ProgressBoard::Clock Source() {
    return [this] { return now; };
  }
};

TEST(ProgressTest, AJobReadsAsPhaseAndMeasure) {
  struct Case {
    std::string phase;
    std::string unit;
    std::uint64_t done;
    std::uint64_t total;
    std::string text;
    std::optional<int> percent;
  };
  const std::vector<Case> cases = {
      {"Sealing", "", 48, 100, "Sealing… 48 %", 48},
      {"Sealing", "", 2, 3, "Sealing… 66 %", 66},
      {"Importing", "line", 12000, 40000, "Importing line 12,000 of 40,000", 30},
      {"Importing", "line", 1234567, 1234567, "Importing line 1,234,567 of 1,234,567", 100},
      {"Importing", "line", 999, 1000, "Importing line 999 of 1,000", 99},
      {"Checking the book", "", 0, 0, "Checking the book…", std::nullopt},
      {"Copying", "", 7, 5, "Copying… 100 %", 100},  // a report past the end reads as the end
  };
  ProgressBoard board;
  for (const Case& item : cases) {
    ProgressJob job = board.Start("backup");
    job.Phase(item.phase, item.total, item.unit);
    job.Advance(item.done);
    const std::optional<ProgressStatus> status = board.Find(job.id());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Text(), item.text);
    EXPECT_EQ(status->Percent(), item.percent) << item.text;
    EXPECT_TRUE(status->running);
  }
}

TEST(ProgressTest, JobsAreFoundByTheirIdOrAsTheNewestRunningOfAKind) {
  ProgressBoard board;
  EXPECT_FALSE(board.NewestRunning("backup"));
  ProgressJob first = board.Start("backup", "ui-0123456789abcdef");
  EXPECT_EQ(first.id(), "ui-0123456789abcdef");
  // An id in use, or one that is not an id, gets one of the board's own.
  for (const char* wanted : {"ui-0123456789abcdef", "short", "has space in it", "a/b/../c/d/e", "",
                             "x1234567890123456789012345678901234567890123456789012345678901234"}) {
    ProgressJob other = board.Start("export", wanted);
    EXPECT_NE(other.id(), wanted);
    EXPECT_TRUE(ProgressBoard::UsableId(other.id())) << other.id();
    other.Finish(true, "Exported.");
  }
  ProgressJob second = board.Start("backup", "ui-second-backup");
  ProgressJob restore = board.Start("restore", "ui-the-restore");
  EXPECT_EQ(board.NewestRunning("backup")->id, "ui-second-backup");
  second.Finish(true, "Backup saved.");
  EXPECT_EQ(board.NewestRunning("backup")->id, "ui-0123456789abcdef");
  first.Finish(false, "Could not save backup.");
  EXPECT_FALSE(board.NewestRunning("backup")) << "finished jobs are not running";
  EXPECT_EQ(board.NewestRunning("restore")->id, "ui-the-restore");

  // A finished job is still found by its id, with its outcome.
  const std::optional<ProgressStatus> done = board.Find("ui-second-backup");
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->running);
  EXPECT_TRUE(done->ok);
  EXPECT_EQ(done->Text(), "Backup saved.");
  const std::optional<ProgressStatus> failed = board.Find("ui-0123456789abcdef");
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->message, "Could not save backup.");
  EXPECT_FALSE(board.Find("ui-never-started"));
}

TEST(ProgressTest, AJobThatEndsUnfinishedCountsAsStopped) {
  ProgressBoard board;
  std::string id;
  {
    ProgressJob job = board.Start("import");
    id = job.id();
    job.Phase("Importing", 100, "line");
    job.Advance(10);
  }
  const std::optional<ProgressStatus> status = board.Find(id);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->running);
  EXPECT_FALSE(status->ok);
  EXPECT_EQ(status->Text(), "The work stopped before it was done.");

  // A job moved from ends once, where it was moved to.
  ProgressJob moved_from = board.Start("export");
  const std::string moved_id = moved_from.id();
  ProgressJob moved_to = std::move(moved_from);
  moved_to.Finish(true, "Exported 6 files.");
  EXPECT_EQ(board.Find(moved_id)->message, "Exported 6 files.");
  // A job that reports nowhere takes reports all the same.
  ProgressJob nowhere;
  nowhere.Phase("Sealing", 10);
  nowhere.Reporter()(5, 10);
  nowhere.Finish(true, "");
}

TEST(ProgressTest, TimeLeftFollowsThePaceOfThePhase) {
  HandClock clock;
  ProgressBoard board(clock.Source());
  ProgressJob job = board.Start("backup");
  job.Phase("Sealing", 1000);
  clock.now += seconds(5);
  EXPECT_FALSE(board.Find(job.id())->seconds_left) << "nothing done yet";
  job.Advance(250);
  clock.now += seconds(3);
  // 250 in 8 s: 750 more take 24 s.
  ASSERT_TRUE(board.Find(job.id())->seconds_left);
  EXPECT_DOUBLE_EQ(*board.Find(job.id())->seconds_left, 24.0);
  EXPECT_DOUBLE_EQ(board.Find(job.id())->elapsed_seconds, 8.0);
  // A new phase starts its own pace; under a second it is not told.
  job.Phase("Copying to your second folder", 100);
  job.Advance(50);
  EXPECT_FALSE(board.Find(job.id())->seconds_left);
  clock.now += seconds(2);
  EXPECT_DOUBLE_EQ(*board.Find(job.id())->seconds_left, 2.0);
  job.Finish(true, "Done.");
  EXPECT_FALSE(board.Find(job.id())->seconds_left);
  EXPECT_EQ(board.Find(job.id())->done, 100u);
}

TEST(ProgressTest, OnlyTheLastFinishedJobsAreKeptAndRunningOnesAlways) {
  ProgressBoard board;
  ProgressJob running = board.Start("restore", "ui-long-restore");
  std::vector<std::string> finished;
  for (std::size_t i = 0; i < ProgressBoard::kKeptJobs + 10; ++i) {
    ProgressJob job = board.Start("import");
    finished.push_back(job.id());
    job.Finish(true, "Imported.");
  }
  EXPECT_TRUE(board.Find("ui-long-restore"));
  EXPECT_FALSE(board.Find(finished.front())) << "the oldest finished job is dropped";
  EXPECT_TRUE(board.Find(finished.back()));
  std::size_t kept = 0;
  for (const std::string& id : finished) kept += board.Find(id) ? 1 : 0;
  EXPECT_EQ(kept, ProgressBoard::kKeptJobs - 1);
}

TEST(ProgressTest, HeldPartWayAJobWaitsUntilItsStatusIsRead) {
  ProgressBoard board;
  board.HoldPartWayUntilSeen(true);
  ProgressJob job = board.Start("import", "ui-held-import");
  job.Phase("Importing", 100, "line");
  std::thread work([&job] {
    for (const std::uint64_t done : {10, 20, 50, 60, 90, 95}) job.Advance(done);
    job.Finish(true, "Imported.");
  });
  // Whatever the pace of the two threads, a reader sees the first report
  // past a third (50) and the first past two thirds (90) before the job
  // goes on; the others it may miss.
  std::vector<std::uint64_t> seen;
  for (int reads = 0; reads < 10000000; ++reads) {
    const std::optional<ProgressStatus> status = board.Find("ui-held-import");
    if (!status || !status->running) break;
    if (seen.empty() || seen.back() != status->done) seen.push_back(status->done);
  }
  work.join();
  const auto saw = [&seen](std::uint64_t done) {
    return std::find(seen.begin(), seen.end(), done) != seen.end();
  };
  EXPECT_TRUE(saw(50) && saw(90)) << ::testing::PrintToString(seen);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(board.Find("ui-held-import")->Text(), "Imported.");

  // A phase that jumps from nothing to the end has no part-way to show.
  ProgressJob quick = board.Start("backup");
  quick.Phase("Copying the book", 20);
  quick.Advance(20);
  quick.Finish(true, "Saved.");
  EXPECT_TRUE(board.Find(quick.id())->ok);
}

}  // namespace
}  // namespace orvanta
