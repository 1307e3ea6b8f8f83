// The one writer of text files: whole lines with the chosen ending, the
// target replaced only once the new text is complete, failures that say why.
#include "base/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/test_support.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteTextFile, EveryLineEndsWithTheChosenEndingAndFoldersAreCreated) {
  testing::TempDir dir;
  const struct {
    std::vector<std::string> lines;
    LineEnding ending;
    std::string bytes;
  } cases[] = {
      {{"a", "", "b\xC3\xA9"}, LineEnding::kCrLf, "a\r\n\r\nb\xC3\xA9\r\n"},
      {{"a", "", "b"}, LineEnding::kLf, "a\n\nb\n"},
      {{}, LineEnding::kCrLf, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path path = dir.path() / "deep" / "er" / ("f" + std::to_string(++n) + ".txt");
    const FileResult result = WriteTextFile(path, c.lines, c.ending);
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(Read(path), c.bytes);
  }
  // Nothing but the targets is left in the folder.
  EXPECT_EQ(FolderEntries(dir.path() / "deep" / "er"),
            (std::vector<std::string>{"f1.txt", "f2.txt", "f3.txt"}));
}

TEST(WriteTextFile, ReplacesALongerFileWhole) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "report.csv";
  ASSERT_TRUE(WriteTextFile(path, std::vector<std::string>(100, "old line"), LineEnding::kCrLf));
  ASSERT_TRUE(WriteTextFile(path, {"new"}, LineEnding::kCrLf));
  EXPECT_EQ(Read(path), "new\r\n");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"report.csv"}));
}

// A failed write keeps the earlier file as it was and leaves no temporary
// file behind; the message names the file or folder and the reason.
TEST(WriteTextFile, FailuresSayWhyAndKeepTheOldFile) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "blocker") << "a file, not a folder";
  fs::create_directory(dir.path() / "taken.txt");

  const FileResult no_folder =
      WriteTextFile(dir.path() / "blocker" / "sub" / "x.txt", {"x"}, LineEnding::kLf);
  EXPECT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error, "Could not create the folder " +
                                 (dir.path() / "blocker" / "sub").string() + ": Not a directory.");

  const FileResult folder_in_the_way =
      WriteTextFile(dir.path() / "taken.txt", {"x"}, LineEnding::kLf);
  EXPECT_FALSE(folder_in_the_way);
  EXPECT_EQ(folder_in_the_way.error,
            "Could not save " + (dir.path() / "taken.txt").string() + ": Is a directory.");
  EXPECT_THROW(folder_in_the_way.ThrowIfFailed(), FileError);
  EXPECT_TRUE(fs::is_directory(dir.path() / "taken.txt"));
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"blocker", "taken.txt"}));
  EXPECT_EQ(Read(dir.path() / "blocker"), "a file, not a folder");
}

// A write that fails half-way (here: the process may not write files larger
// than 4 KiB, as on a full disk) is reported with the system's reason, and
// the target keeps its earlier text whole.
TEST(WriteTextFile, AWriteThatFailsHalfWayKeepsTheTarget) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "ledger.csv";
  ASSERT_TRUE(WriteTextFile(target, {"kept"}, LineEnding::kLf));

  FileResult result;
  {
    testing::FileSizeLimit limit(4096);
    if (!limit.active())
      GTEST_SKIP() << "this system has no limit on the size of a file a process writes";
    result = WriteTextFile(target, std::vector<std::string>(1000, "a row of the ledger"),
                           LineEnding::kCrLf);
  }
  EXPECT_FALSE(result);
  EXPECT_EQ(result.error, "Could not save " + target.string() + ": File too large.");
  EXPECT_EQ(Read(target), "kept\n");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"ledger.csv"}));
}

// The program installs the system's durable replacement at start; every
// whole-file write then ends in it, and its failure is the write's.
std::vector<std::pair<fs::path, fs::path>> g_replaced;
bool g_refuse = false;

std::error_code RecordingReplacer(const fs::path& from, const fs::path& to) {
  g_replaced.emplace_back(from, to);
  if (g_refuse) return std::make_error_code(std::errc::device_or_resource_busy);
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

TEST(WriteTextFile, EndsInTheInstalledReplacer) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "tavuni_sms_log.json";
  ASSERT_TRUE(WriteBinaryFile(target, "[]"));
  SetFileReplacer(&RecordingReplacer);
  g_replaced.clear();
  g_refuse = false;
  const FileResult written = WriteTextFile(target, {"[1]"}, LineEnding::kLf);
  g_refuse = true;
  const FileResult refused = WriteBinaryFile(target, "[2]");
  SetFileReplacer(nullptr);

  EXPECT_TRUE(written) << written.error;
  ASSERT_EQ(g_replaced.size(), 2u);
  for (const auto& [from, to] : g_replaced) {
    EXPECT_EQ(to, target);
    EXPECT_EQ(from.parent_path(), target.parent_path()) << "renamed within its folder";
  }
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error, "Could not save " + target.string() + ": " +
                               std::make_error_code(std::errc::device_or_resource_busy).message() +
                               ".");
  EXPECT_EQ(Read(target), "[1]\n");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"tavuni_sms_log.json"}));
  // Uninstalled, the standard rename is back.
  ASSERT_TRUE(WriteBinaryFile(target, "[3]"));
  EXPECT_EQ(g_replaced.size(), 2u);
  EXPECT_EQ(Read(target), "[3]");
}

}  // namespace
}  // namespace orvanta
