/*
 * Builds the POSIX candidate list in the order tried: fixed folder names below $HOME plus the
 * folders the two OneDrive variables name, skipping any that come out empty.
 */
#include "platform/cloud_drives.h"

#include <cstdlib>

namespace orvanta::platform {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable yields an empty string, which add then skips.
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::vector<CloudDriveCandidate> CloudDriveCandidates() {
  const std::string home = Environment("HOME");
  std::vector<CloudDriveCandidate> candidates;
  const auto add = [&candidates](const char* name, std::string folder) {
    if (!folder.empty()) candidates.push_back({name, std::move(folder)});
  };
  const auto below_home = [&home](const char* name) {
    // Without $HOME every home-based candidate is empty and so left out; only the OneDrive
    // variables can remain.
    return home.empty() ? std::string() : home + "/" + name;
  };
  add("Google Drive", below_home("Google Drive"));
  add("Google Drive", below_home("My Drive"));
  add("OneDrive", Environment("OneDrive"));
  add("OneDrive (Work)", Environment("OneDriveCommercial"));
  add("OneDrive", below_home("OneDrive"));
  add("Dropbox", below_home("Dropbox"));
  add("iCloud Drive", below_home("iCloudDrive"));
  add("Nextcloud", below_home("Nextcloud"));
  add("pCloud Drive", below_home("pCloudDrive"));
  return candidates;
}

}  // namespace orvanta::platform
