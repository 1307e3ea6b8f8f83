// The folder chooser's helper commands, as text on every system.
#include "platform/folder_chooser.h"

#include <gtest/gtest.h>

namespace orvanta::platform {
namespace {

// The dialog opens in front of the browser (a top-most owner) and writes the
// chosen folder in UTF-8, so a folder named outside the code page comes back
// whole.
TEST(FolderChooserTest, TheDialogScriptQuotesTitleAndStartFolder) {
  EXPECT_EQ(FolderDialogScript("Pick", ""),
            "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; "
            "Add-Type -AssemblyName System.Windows.Forms; $owner = New-Object "
            "System.Windows.Forms.Form -Property @{ TopMost = $true; ShowInTaskbar = $false }; "
            "$f = New-Object System.Windows.Forms.FolderBrowserDialog; $f.Description = 'Pick'; "
            "$f.ShowNewFolderButton = $true; if ($f.ShowDialog($owner) -eq "
            "[System.Windows.Forms.DialogResult]::OK) { [Console]::Write($f.SelectedPath) }; "
            "$owner.Dispose()");
  const std::string script = FolderDialogScript("It's", "C:\\Kim's'; Remove-Item x; '");
  EXPECT_NE(script.find("$f.Description = 'It''s'; "), std::string::npos);
  EXPECT_NE(script.find("$f.SelectedPath = 'C:\\Kim''s''; Remove-Item x; '''; if ("),
            std::string::npos)
      << script;
}

TEST(FolderChooserTest, ZenityGetsTheStartFolderWithItsSeparator) {
  EXPECT_EQ(ZenityFolderArguments("Pick", ""),
            (std::vector<std::string>{"--file-selection", "--directory", "--title=Pick"}));
  EXPECT_EQ(ZenityFolderArguments("Pick", "/home/kim"),
            (std::vector<std::string>{"--file-selection", "--directory", "--title=Pick",
                                      "--filename=/home/kim/"}));
  EXPECT_EQ(ZenityFolderArguments("Pick", "/home/kim/").back(), "--filename=/home/kim/");
}

}  // namespace
}  // namespace orvanta::platform
