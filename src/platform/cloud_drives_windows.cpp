#include "platform/cloud_drives.h"

#include "platform/environment.h"

namespace orvanta::platform {

std::vector<CloudDriveCandidate> CloudDriveCandidates() {
  const std::string home = EnvironmentValue("USERPROFILE");
  std::vector<CloudDriveCandidate> candidates;
  const auto add = [&candidates](const char* name, std::string folder) {
    if (!folder.empty()) candidates.push_back({name, std::move(folder)});
  };
  const auto below_home = [&home](const char* name) {
    return home.empty() ? std::string() : home + "\\" + name;
  };
  // These drive-letter folders are listed whether or not the profile is known.
  add("Google Drive", "G:\\My Drive");
  add("Google Drive", "H:\\My Drive");
  add("Google Drive", below_home("Google Drive"));
  add("Google Drive", below_home("My Drive"));
  add("OneDrive", EnvironmentValue("OneDrive"));
  add("OneDrive (Work)", EnvironmentValue("OneDriveCommercial"));
  add("OneDrive", below_home("OneDrive"));
  add("Dropbox", below_home("Dropbox"));
  add("iCloud Drive", below_home("iCloudDrive"));
  add("Nextcloud", below_home("Nextcloud"));
  add("pCloud Drive", home.empty() ? std::string() : std::string("P:\\"));
  return candidates;
}

}  // namespace orvanta::platform
