/*
 * On POSIX the folder chooser runs zenity, with arguments from the system-neutral
 * ZenityFolderArguments.
 */
#include "platform/folder_chooser.h"

namespace orvanta::platform {

FolderChooserCommand FolderChooserCommandFor(std::string_view title,
                                             std::string_view initial_folder) {
  return {"zenity", ZenityFolderArguments(title, initial_folder)};
}

}  // namespace orvanta::platform
