// The program log: one stamped line per event, capped, one predecessor kept,
// safe to write from many threads.
#include "base/program_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;

// The file is read in binary, so any carriage return written would stay in the lines and fail the
// comparisons.
std::vector<std::string> LinesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line gets the same stamp, "2026-03-05 07:08:09 ", which is 20 characters with its space.
ClockSource FixedClock() {
  return [] { return LocalDateTime{2026, 3, 5, 7, 8, 9}; };
}

TEST(ProgramLog, OneStampedLinePerEventEvenWhenTheEventHoldsLineBreaks) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "data" / "orvanta.log";  // the folder is created
  ProgramLog log(path, ProgramLog::kDefaultCapBytes, FixedClock());
  log.Write("start: listening on port 19017");
  // The CR LF pair becomes two spaces and the tab one space, so the event cannot start a second,
  // forged stamped line.
  log.Write("500 GET /api/x\r\nfake 2026-01-01 00:00:00 line\ttab");
  EXPECT_EQ(LinesOf(path), (std::vector<std::string>{
                               "2026-03-05 07:08:09 start: listening on port 19017",
                               "2026-03-05 07:08:09 500 GET /api/x  fake 2026-01-01 00:00:00 "
                               "line tab",
                           }));
}

TEST(ProgramLog, AtTheCapTheFileBecomesItsPredecessorAndANewOneBegins) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "orvanta.log";
  // Each line is 20 (stamp and space) + 9 + 1 = 30 bytes; three fit in 100.
  ProgramLog log(path, 100, FixedClock());
  // Events 1–3 take 90 bytes, and event 4 would pass 100, so the file becomes orvanta.log.1. Event
  // 7 rotates again, overwriting .1 with events 4–6, and events 1–3 are gone.
  for (int i = 1; i <= 7; ++i) log.Write("event #" + std::to_string(i) + " ");
  EXPECT_EQ(log.previous_path(), dir.path() / "orvanta.log.1");
  EXPECT_EQ(
      LinesOf(log.previous_path()),
      (std::vector<std::string>{"2026-03-05 07:08:09 event #4 ", "2026-03-05 07:08:09 event #5 ",
                                "2026-03-05 07:08:09 event #6 "}));
  EXPECT_EQ(LinesOf(path), (std::vector<std::string>{"2026-03-05 07:08:09 event #7 "}));
  EXPECT_LE(fs::file_size(path), 100u);
  EXPECT_LE(fs::file_size(log.previous_path()), 100u);
}

TEST(ProgramLog, LinesFromManyThreadsStayWholeAndNoneIsLost) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "orvanta.log";
  ProgramLog log(path, ProgramLog::kDefaultCapBytes, FixedClock());
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  const std::string padding(100, '=');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        log.Write("t" + std::to_string(t) + " n" + std::to_string(i) + " " + padding);
    });
  for (std::thread& thread : threads) thread.join();

  const std::vector<std::string> lines = LinesOf(path);
  // Exactly 1,600 lines shows no write was lost or merged. This assumes the default cap holds them
  // all in one file.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEach));
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    ASSERT_TRUE(line.starts_with("2026-03-05 07:08:09 t")) << line;
    ASSERT_TRUE(line.ends_with(" " + padding)) << line;
    seen.insert(line);
  }
  // A set as large as the list means each thread-and-index event appears exactly once.
  EXPECT_EQ(seen.size(), lines.size());
}

TEST(ProgramLog, ALogThatCannotBeWrittenDoesNotFailTheCaller) {
  testing::TempDir dir;
  // A plain file named blocker stands where the log's folder must be, so the folder cannot be
  // created.
  std::ofstream(dir.path() / "blocker") << "x";
  ProgramLog log(dir.path() / "blocker" / "orvanta.log");
  EXPECT_NO_THROW(log.Write("lost"));
  // The failed write creates nothing and throws nothing.
  EXPECT_FALSE(fs::exists(dir.path() / "blocker" / "orvanta.log"));
}

}  // namespace
}  // namespace orvanta
