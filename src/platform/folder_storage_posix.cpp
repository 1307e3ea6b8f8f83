/*
 * Recognises a network folder by the file system type that statfs reports, against a fixed list.
 */
#include "platform/folder_storage.h"

#include <sys/vfs.h>

namespace orvanta::platform {

bool IsNetworkFolder(const std::string& folder) {
  struct statfs info {};
  // A folder that statfs cannot examine counts as local.
  if (statfs(folder.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
    case 0x01021997UL:  // 9P
      return true;
    default:
      return false;
  }
}

}  // namespace orvanta::platform
