// Where a folder's files really live: on this computer's own disk, on a
// network drive, or inside a folder that a cloud-drive program keeps in
// step with its service (cloud_drives.h). The book's folder lock is local to
// each computer: two computers opening one book on a share would each get
// the lock, and a sync client copies a book mid-write and makes conflicting
// copies of it. The program warns at start when the data folder is either.
//
//   Windows  a UNC path or a drive the system reports as remote
//   POSIX    an NFS, SMB/CIFS, AFS or similar file system (statfs)
//   both     a folder at or below a cloud-drive candidate folder
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud_drives.h"

namespace orvanta::platform {

struct FolderStorage {
  enum class Kind { kLocal, kNetwork, kSynced };
  Kind kind = Kind::kLocal;
  std::string service;  // kSynced: the cloud drive's name ("OneDrive", ...)
};

FolderStorage DescribeFolderStorage(const std::string& folder);

// True when the folder lives on a network drive (this system's test).
bool IsNetworkFolder(const std::string& folder);

// The name of the first candidate that holds `folder` (the folder itself or
// one below it), or "" when none does. Paths are compared part by part
// ("/" and "\" both separate), the letters without regard to case where the
// system ignores it (`ignore_case`).
std::string SyncServiceHolding(std::string_view folder,
                               const std::vector<CloudDriveCandidate>& candidates,
                               bool ignore_case);

}  // namespace orvanta::platform
