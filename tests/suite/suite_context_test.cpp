// The suite context's scheduler: steps in order, a failing step written to
// the program log, and the rest of the schedule unharmed.
#include "suite/suite_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/program_log.h"
#include "support/test_support.h"

namespace orvanta {
namespace {

using std::chrono::milliseconds;

// Waits (up to a generous bound) until `done` holds.
template <typename Condition>
bool Eventually(Condition done) {
  for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(milliseconds(1));
  return done();
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TSuiteTiming FastTiming() {
  TSuiteTiming timing;
  timing.wake = milliseconds(1);
  timing.tick = milliseconds(2);
  timing.cycle_ticks = 2;
  timing.first_cycle_delay = std::chrono::hours(1);
  return timing;
}

TEST(SuiteScheduler, FailingStepsAreLoggedAndTheOtherStepsAndRoundsGoOn) {
  testing::TempDir dir;
  ProgramLog log(dir.path() / "program.log");
  TSuiteContext context("orvanta", "Orvanta", dir.str(), 19017, FastTiming());
  context.SetProgramLog(&log);
  std::atomic<int> after_tick{0}, after_cycle{0}, failing_ticks{0};
  context.AddTickStep("flaky tick", [&] {
    ++failing_ticks;
    throw std::runtime_error("The file tavuni_backup_config.json could not be written");
  });
  context.AddTickStep("next tick", [&] { ++after_tick; });
  context.AddCycleStep("broken cycle", [] { throw 42; });
  context.AddCycleStep("next cycle", [&] { ++after_cycle; });
  context.StartScheduler();

  // Each round runs past its failing step, and the schedule keeps going.
  ASSERT_TRUE(Eventually([&] { return after_tick >= 4 && after_cycle >= 2; }));
  EXPECT_GE(failing_ticks.load(), 4);
  ASSERT_TRUE(Eventually([&] {
    const std::string text = FileText(log.path());
    return text.find("Background step 'broken cycle' failed: unknown error") != std::string::npos &&
           text.find(
               "Background step 'flaky tick' failed: The file tavuni_backup_config.json "
               "could not be written") != std::string::npos;
  }));
  context.Stop();
  // Steps that did not fail leave nothing in the log.
  const std::string text = FileText(log.path());
  EXPECT_EQ(text.find("next tick"), std::string::npos);
  EXPECT_EQ(text.find("next cycle"), std::string::npos);
}

TEST(SuiteScheduler, WithoutTheProgramsLogAFailureGoesToTheDataFoldersLog) {
  testing::TempDir dir;
  TSuiteContext context("orvanta", "Orvanta", dir.str(), 19017, FastTiming());
  context.AddCycleStep("update check", [] { throw std::runtime_error("no route to host"); });
  context.RunCycleSoon();  // an hour away: Stop() ends it unrun
  context.StartScheduler();
  const std::filesystem::path log = dir.path() / "data" / "orvanta.log";
  ASSERT_TRUE(Eventually([&] {
    return FileText(log).find("Background step 'update check' failed: no route to host") !=
           std::string::npos;
  }));
  context.Stop();
  EXPECT_GE(context.CyclesRun(), 1);
}

}  // namespace
}  // namespace orvanta
