// The folder chooser's helper commands, as text on every system.
#include "platform/folder_chooser.h"

#include <gtest/gtest.h>

namespace orvanta::platform {
namespace {

TEST(FolderChooserTest, TheDialogScriptQuotesTitleAndStartFolder) {
  EXPECT_EQ(FolderDialogScript("Pick", ""),
            "Add-Type -AssemblyName System.Windows.Forms; $f = New-Object "
            "System.Windows.Forms.FolderBrowserDialog; $f.Description = 'Pick'; "
            "$f.ShowNewFolderButton = $true; if ($f.ShowDialog() -eq "
            "[System.Windows.Forms.DialogResult]::OK) { [Console]::Write($f.SelectedPath) }");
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
