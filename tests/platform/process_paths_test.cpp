// Where the program lives and runs: its own folder, the current folder.
#include "platform/process_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_path.h"
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;

// The system's own separator: '\' on Windows, '/' elsewhere.
const std::string kSep(1, static_cast<char>(fs::path::preferred_separator));

TEST(WithTrailingSlash, AddsOneSeparatorOnlyWhereMissing) {
  EXPECT_EQ(platform::WithTrailingSlash("/srv/books"), "/srv/books" + kSep);
  EXPECT_EQ(platform::WithTrailingSlash("/srv/books" + kSep), "/srv/books" + kSep);
  EXPECT_EQ(platform::WithTrailingSlash("/srv/books/"), "/srv/books/");  // '/' serves everywhere
  EXPECT_EQ(platform::WithTrailingSlash("/"), "/");
  EXPECT_EQ(platform::WithTrailingSlash(""), "");
}

TEST(ExecutableFolder, IsTheFolderHoldingThisTestProgramEndingInTheSeparator) {
  const std::string folder = platform::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), kSep[0]);
  const fs::path path = PathFromUtf8(folder);
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(fs::is_regular_file(path / "platform_tests") ||
              fs::is_regular_file(path / "platform_tests.exe"))
      << folder;
}

TEST(SetCurrentFolder, EntersExistingFoldersEvenWithNonAsciiNamesAndRefusesOthers) {
  const fs::path before = fs::current_path();
  TempDir dir;
  const fs::path office = dir.path() / PathFromUtf8("Ofisi ya Wanjik\u0169 \u20ac");
  fs::create_directory(office);
  EXPECT_TRUE(platform::SetCurrentFolder(Utf8FromPath(office)));
  EXPECT_EQ(fs::current_path(), fs::canonical(office));
  EXPECT_FALSE(platform::SetCurrentFolder(Utf8FromPath(office / "missing")));
  EXPECT_FALSE(platform::SetCurrentFolder(""));
  EXPECT_EQ(fs::current_path(), fs::canonical(office));  // a refusal changes nothing
  ASSERT_TRUE(platform::SetCurrentFolder(Utf8FromPath(before)));
}

TEST(HostName, IsTheNameTheKernelKeeps) {
  // Linux keeps the name in /proc; Wine shows the same file to Windows
  // programs, so there the Windows call is checked against it too.
  std::string expected;
  std::getline(std::ifstream("/proc/sys/kernel/hostname"), expected);
  if (expected.empty()) GTEST_SKIP() << "no /proc/sys/kernel/hostname to compare with here";
  EXPECT_EQ(platform::HostName(), expected);
}

}  // namespace
}  // namespace orvanta::testing
