// The folder chooser: the system's own dialog for picking a folder, run as a
// helper program so that this process needs no window of its own.
//
//   POSIX    zenity --file-selection --directory --title=TITLE
//            [--filename=INITIAL/]
//   Windows  PowerShell with the FolderBrowserDialog script below
//
// Both run under a time limit of two minutes; the chosen path is what the
// helper writes out. The texts are built by OS-neutral functions so that
// both are tested on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::platform {

inline constexpr int kFolderChooserTimeLimitMs = 120000;

// The PowerShell script that shows the dialog with `title`, in front of
// every other window, and writes the chosen path in UTF-8; `initial_folder`
// (an existing folder, or "") is preselected. Every "'" of either text is
// doubled, so neither can end its quoted string.
std::string FolderDialogScript(std::string_view title, std::string_view initial_folder);

// zenity's arguments for the same dialog; "--filename=" + the folder + "/"
// only when `initial_folder` is not "".
std::vector<std::string> ZenityFolderArguments(std::string_view title,
                                               std::string_view initial_folder);

// The helper program and its arguments on this system.
struct FolderChooserCommand {
  std::string program;
  std::vector<std::string> arguments;
};
FolderChooserCommand FolderChooserCommandFor(std::string_view title,
                                             std::string_view initial_folder);

// Shows the dialog, starting at `initial_path` when its trimmed text names an
// existing folder. The chosen folder, trimmed; "" when the dialog was closed,
// failed, or ran out of time.
std::string ChooseFolder(std::string_view title, std::string_view initial_path);

}  // namespace orvanta::platform
