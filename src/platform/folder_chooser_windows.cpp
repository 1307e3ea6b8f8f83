#include "platform/folder_chooser.h"

namespace orvanta::platform {

FolderChooserCommand FolderChooserCommandFor(std::string_view title,
                                             std::string_view initial_folder) {
  // -STA: the dialog needs a single-threaded apartment.
  return {"powershell",
          {"-NoProfile", "-STA", "-Command", FolderDialogScript(title, initial_folder)}};
}

}  // namespace orvanta::platform
