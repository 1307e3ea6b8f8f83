// Replacing a file by renaming a finished one over it: the target is the old
// file or the new one, a file another program holds is tried again until it
// is let go, and a hold that outlasts the retries fails with the system's
// reason and changes nothing. The program's whole-file writers use it once
// it is installed.
#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "base/text_file.h"
#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ReplaceFileDurably, PutsTheNewFileInThePlaceOfTheOld) {
  TempDir dir;
  const fs::path target = dir.path() / "tavuni_integrations.json";
  const fs::path fresh = dir.path() / "fresh.tmp";
  for (const bool target_exists : {true, false}) {
    SCOPED_TRACE(target_exists ? "over a file" : "where there was none");
    fs::remove(target);
    if (target_exists) Write(target, "old");
    Write(fresh, "new");
    int held_attempts = 0;
    const std::error_code ec = platform::ReplaceFileDurably(
        fresh, target, {platform::kReplaceRetryTime, [&](int) { ++held_attempts; }});
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(Read(target), "new");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(held_attempts, 0);
  }
}

TEST(ReplaceFileDurably, AMissingFileFailsAtOnceAndChangesNothing) {
  TempDir dir;
  const fs::path target = dir.path() / "book.json";
  Write(target, "old");
  int held_attempts = 0;
  const std::error_code ec =
      platform::ReplaceFileDurably(dir.path() / "gone.tmp", target,
                                   {platform::kReplaceRetryTime, [&](int) { ++held_attempts; }});
  EXPECT_TRUE(ec);
  EXPECT_EQ(held_attempts, 0) << "nothing holds it: there is nothing to wait for";
  EXPECT_EQ(Read(target), "old");
}

// A scanner holds the target (a handle without delete sharing): the rename
// is tried again, and succeeds as soon as the holder lets go.
TEST(ReplaceFileDurably, ATargetHeldForAMomentIsReplacedOnceLetGo) {
  TempDir dir;
  const fs::path target = dir.path() / "tavuni_backup_config.json";
  const fs::path fresh = dir.path() / "fresh.tmp";
  Write(target, "old");
  Write(fresh, "new");
  HeldOpenFile scanner(target);
  if (!scanner.active()) GTEST_SKIP() << "an open file never holds up a rename here";
  int held_attempts = 0;
  const std::error_code ec =
      platform::ReplaceFileDurably(fresh, target, {platform::kReplaceRetryTime, [&](int attempt) {
                                                     held_attempts = attempt;
                                                     if (attempt == 2) scanner.Release();
                                                   }});
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(held_attempts, 2);
  EXPECT_EQ(Read(target), "new");
  EXPECT_FALSE(fs::exists(fresh));
}

TEST(ReplaceFileDurably, AHoldThatOutlastsTheRetriesFailsWithTheReasonAndKeepsBoth) {
  TempDir dir;
  const fs::path target = dir.path() / "orvanta.exe";
  const fs::path fresh = dir.path() / "update.bin";
  Write(target, "old");
  Write(fresh, "new");
  HeldOpenFile scanner(target);
  if (!scanner.active()) GTEST_SKIP() << "an open file never holds up a rename here";
  int held_attempts = 0;
  const std::error_code ec = platform::ReplaceFileDurably(
      fresh, target, {std::chrono::milliseconds(1500), [&](int) { ++held_attempts; }});
  ASSERT_TRUE(ec);
  EXPECT_GT(held_attempts, 1) << "tried again before giving up";
  EXPECT_FALSE(ec.message().empty());
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Read(fresh), "new");
}

// Installed, the durable replacement is what the whole-file writer uses: a
// held target is waited for there too, instead of failing the save.
TEST(ReplaceFileDurably, TheProgramsWritersUseItOnceInstalled) {
  TempDir dir;
  const fs::path target = dir.path() / "tavuni_notifications.json";
  Write(target, "[]");
  HeldOpenFile indexer(target);
  if (!indexer.active()) GTEST_SKIP() << "an open file never holds up a rename here";
  // Without it, the standard library's rename fails at once.
  EXPECT_FALSE(WriteBinaryFile(target, "[1]"));
  platform::UseDurableFileReplace();
  FileResult written;
  std::thread writer([&] { written = WriteBinaryFile(target, "[1]"); });
  // The writer's finished file appears beside the target just before the
  // rename is tried; the indexer lets go only then.
  const auto finished_file_exists = [&dir] {
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().extension() == ".tmp") return true;
    return false;
  };
  for (int i = 0; i < 500 && !finished_file_exists(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  indexer.Release();
  writer.join();
  SetFileReplacer(nullptr);
  EXPECT_TRUE(written) << written.error;
  EXPECT_EQ(Read(target), "[1]");
}

}  // namespace
}  // namespace orvanta::testing
