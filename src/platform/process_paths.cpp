#include "platform/process_paths.h"

namespace orvanta::platform {

std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace orvanta::platform
