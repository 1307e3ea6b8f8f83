/*
 * Makes a folder path end in a separator, for both systems' path code.
 */
#include "platform/process_paths.h"

#include <filesystem>

namespace orvanta::platform {

std::string WithTrailingSlash(std::string folder) {
  constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
  // On Windows a '/' ending also counts.
  if (!folder.empty() && folder.back() != '/' && folder.back() != kSeparator) folder += kSeparator;
  return folder;
}

}  // namespace orvanta::platform
