// The data folder's lock says "already running" only for a lock another
// holder has, and the system's reason for any other failure; and where the
// data folder lives: on this computer, or inside a folder a sync client
// keeps in step.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include "platform/folder_storage.h"
#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;
using State = platform::FolderLock::State;

TEST(FolderLock, OnlyALockAnotherHolderHasMeansAlreadyRunning) {
  TempDir dir;
  const std::string lock_file = (dir.path() / "orvanta.lock").string();
  platform::FolderLock first(lock_file);
  EXPECT_EQ(first.state(), State::kHeld);
  EXPECT_EQ(first.error(), "");
  // A second hold, as a second program's (its own open of the file).
  platform::FolderLock second(lock_file);
  EXPECT_EQ(second.state(), State::kHeldElsewhere);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(second.error(), "");
}

// A lock file that cannot be opened (here a folder in its place, which no
// permission or administrator can get round) is a failure with a reason,
// never "already running".
TEST(FolderLock, ALockFileThatCannotBeOpenedSaysWhy) {
  TempDir dir;
  const fs::path lock_file = dir.path() / "orvanta.lock";
  fs::create_directories(lock_file / "inside");
  const platform::FolderLock lock(lock_file.string());
  EXPECT_EQ(lock.state(), State::kFailed);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(lock.error().empty());
}

TEST(FolderStorage, AFolderAtOrBelowASyncedFolderIsSynced) {
  const std::vector<platform::CloudDriveCandidate> candidates = {
      {"Google Drive", "G:\\My Drive"},
      {"OneDrive", "C:\\Users\\Kim\\OneDrive - Duka Ltd"},
      {"Dropbox", "/home/kim/Dropbox"},
  };
  const struct {
    const char* folder;
    bool ignore_case;
    const char* service;
  } cases[] = {
      {"C:\\Users\\Kim\\OneDrive - Duka Ltd\\Orvanta\\data", true, "OneDrive"},
      {"c:/users/kim/onedrive - duka ltd/Orvanta/data", true, "OneDrive"},
      {"C:\\Users\\Kim\\OneDrive - Duka Ltd", true, "OneDrive"},
      {"C:\\Users\\Kim\\OneDrive - Duka Ltd Backup\\data", true, ""},
      {"C:\\Users\\Kim\\Documents\\..\\OneDrive - Duka Ltd\\data", true, "OneDrive"},
      {"G:\\My Drive\\books\\data", true, "Google Drive"},
      {"G:\\Other\\data", true, ""},
      {"/home/kim/Dropbox/books/data", false, "Dropbox"},
      {"/home/kim/dropbox/books/data", false, ""},
      {"/home/kim/Dropbox2/data", false, ""},
      {"/home/kim/Orvanta/data", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::SyncServiceHolding(c.folder, candidates, c.ignore_case), c.service)
        << c.folder;
}

// The folders a sync client keeps are found below the user's home folder
// as the system names it.
TEST(FolderStorage, DescribesADataFolderInsideTheHomeFoldersDropboxAsSynced) {
  TempDir home;
  ScopedEnvironment user_home(UserHomeVariable(), home.str());
  const fs::path synced = home.path() / "Dropbox" / "Duka" / "data";
  const fs::path local = home.path() / "Orvanta" / "data";
  fs::create_directories(synced);
  fs::create_directories(local);
  const platform::FolderStorage in_sync = platform::DescribeFolderStorage(synced.string());
  EXPECT_EQ(in_sync.kind, platform::FolderStorage::Kind::kSynced);
  EXPECT_EQ(in_sync.service, "Dropbox");
  EXPECT_EQ(platform::DescribeFolderStorage(local.string()).kind,
            platform::FolderStorage::Kind::kLocal);
}

}  // namespace
}  // namespace orvanta::testing
