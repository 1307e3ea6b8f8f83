#include "platform/folder_chooser.h"

#include <filesystem>

#include "base/file_path.h"
#include "base/text_util.h"
#include "platform/powershell_text.h"
#include "platform/process_runner.h"

namespace orvanta::platform {

std::string FolderDialogScript(std::string_view title, std::string_view initial_folder) {
  // The dialog's owner is a form that stays on top of every other window,
  // so the dialog opens in front of the browser the user clicked in rather
  // than behind it.
  std::string script =
      std::string(kPowerShellUtf8Output) +
      "Add-Type -AssemblyName System.Windows.Forms; "
      "$owner = New-Object System.Windows.Forms.Form -Property @{ TopMost = $true; "
      "ShowInTaskbar = $false }; "
      "$f = New-Object System.Windows.Forms.FolderBrowserDialog; $f.Description = " +
      PowerShellQuoted(title) + "; $f.ShowNewFolderButton = $true; ";
  if (!initial_folder.empty())
    script += "$f.SelectedPath = " + PowerShellQuoted(initial_folder) + "; ";
  script +=
      "if ($f.ShowDialog($owner) -eq [System.Windows.Forms.DialogResult]::OK) { "
      "[Console]::Write($f.SelectedPath) }; $owner.Dispose()";
  return script;
}

std::vector<std::string> ZenityFolderArguments(std::string_view title,
                                               std::string_view initial_folder) {
  std::vector<std::string> arguments = {"--file-selection", "--directory",
                                        "--title=" + std::string(title)};
  if (!initial_folder.empty()) {
    std::string start = "--filename=" + std::string(initial_folder);
    // zenity opens a folder given with its separator, and selects one
    // without it inside its parent.
    if (!start.ends_with('/')) start += '/';
    arguments.push_back(std::move(start));
  }
  return arguments;
}

std::string ChooseFolder(std::string_view title, std::string_view initial_path) {
  std::string initial = Trim(initial_path);
  std::error_code ec;
  if (!initial.empty() && !std::filesystem::is_directory(PathFromUtf8(initial), ec))
    initial.clear();
  const FolderChooserCommand command = FolderChooserCommandFor(title, initial);
  std::string output;
  if (!RunProcess(command.program, command.arguments, kFolderChooserTimeLimitMs, output)) return {};
  return Trim(output);
}

}  // namespace orvanta::platform
