// Folders that cloud-drive programs keep in step with their service (Google
// Drive, OneDrive, Dropbox, ...), as candidates for a second backup folder.
// The list is this system's; whether a candidate exists is the caller's
// question.
//
//   Windows  "G:\My Drive", "H:\My Drive", then below %USERPROFILE% and the
//            folders that %OneDrive% and %OneDriveCommercial% name, and "P:\"
//   POSIX    below $HOME, and the folders that $OneDrive and
//            $OneDriveCommercial name
#pragma once

#include <string>
#include <vector>

namespace orvanta::platform {

struct CloudDriveCandidate {
  std::string name;    // the name shown: "Google Drive", "OneDrive (Work)", ...
  std::string folder;  // UTF-8, untrimmed; never empty
};

// In the order they are tried; candidates whose environment variable is not
// set are left out.
std::vector<CloudDriveCandidate> CloudDriveCandidates();

}  // namespace orvanta::platform
