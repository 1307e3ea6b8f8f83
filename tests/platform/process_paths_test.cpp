// Where the program lives and runs: its own folder, the current folder.
#include "platform/process_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;

TEST(WithTrailingSlash, AddsOneSlashOnlyWhereMissing) {
  EXPECT_EQ(platform::WithTrailingSlash("/srv/books"), "/srv/books/");
  EXPECT_EQ(platform::WithTrailingSlash("/srv/books/"), "/srv/books/");
  EXPECT_EQ(platform::WithTrailingSlash("/"), "/");
  EXPECT_EQ(platform::WithTrailingSlash(""), "");
}

TEST(ExecutableFolder, IsTheFolderHoldingThisTestProgram) {
  const std::string folder = platform::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::path(folder).is_absolute());
  EXPECT_TRUE(fs::is_regular_file(folder + "platform_tests")) << folder;
}

TEST(SetCurrentFolder, EntersExistingFoldersAndRefusesOthers) {
  const fs::path before = fs::current_path();
  TempDir dir;
  EXPECT_TRUE(platform::SetCurrentFolder(dir.str()));
  EXPECT_EQ(fs::current_path(), fs::canonical(dir.path()));
  EXPECT_FALSE(platform::SetCurrentFolder(dir.str() + "/missing"));
  EXPECT_FALSE(platform::SetCurrentFolder(""));
  EXPECT_EQ(fs::current_path(), fs::canonical(dir.path()));  // a refusal changes nothing
  ASSERT_TRUE(platform::SetCurrentFolder(before.string()));
}

TEST(HostName, IsTheNameTheKernelKeeps) {
  std::string expected;
  std::getline(std::ifstream("/proc/sys/kernel/hostname"), expected);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(platform::HostName(), expected);
}

}  // namespace
}  // namespace orvanta::testing
