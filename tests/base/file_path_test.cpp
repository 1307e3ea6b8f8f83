#include "base/file_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace orvanta {
namespace {

// A name with letters outside every legacy code page survives the round trip
// and names the same file on disk.
TEST(FilePath, NonAsciiNamesRoundTripAndReachTheDisk) {
  testing::TempDir dir;
  const std::string name = "Ofisi ya Wanjik\u0169 \u20ac \u0645.txt";
  const std::filesystem::path file = PathFromUtf8(Utf8FromPath(dir.path()) + "/" + name);
  EXPECT_EQ(GenericUtf8FromPath(file.filename()), name);
  { std::ofstream(file) << "x"; }
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    found = found || GenericUtf8FromPath(entry.path().filename()) == name;
  EXPECT_TRUE(found);
}

TEST(FilePath, ReportedPathsUseTheSystemSeparator) {
  const std::filesystem::path p = PathFromUtf8("data/exports/ledger.csv");
  const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
  EXPECT_EQ(Utf8FromPath(p), "data" + sep + "exports" + sep + "ledger.csv");
  EXPECT_EQ(GenericUtf8FromPath(p), "data/exports/ledger.csv");
  // A folder is reported with one trailing separator, given with one or not.
  for (const char* folder : {"data/exports", "data/exports/"})
    EXPECT_EQ(Utf8FromFolder(PathFromUtf8(folder)), "data" + sep + "exports" + sep) << folder;
}

}  // namespace
}  // namespace orvanta
