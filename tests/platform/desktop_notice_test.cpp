// The desktop's notice: the Windows toast script as text (on every system),
// and the notify-send call through a stand-in where the system runs it.
#include "platform/desktop_notice.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/powershell_text.h"
#include "support/fake_program.h"
#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

// The balloon: what shows where Windows has no shortcut carrying the
// program's identity (the zip), and the toast's fallback.
const std::string kBalloon =
    "Add-Type -AssemblyName System.Windows.Forms; "
    "$n = New-Object System.Windows.Forms.NotifyIcon; "
    "$n.Icon = [System.Drawing.SystemIcons]::Information; $n.Visible = $true; "
    "$n.ShowBalloonTip(4000, 'Owner''s book', 'It''s ''done''', "
    "[System.Windows.Forms.ToolTipIcon]::Info); Start-Sleep -Milliseconds 900; $n.Dispose(); "
    "Write-Output 'OK'";

TEST(ToastScript, IsTheToastOfTheShortcutsIdentityWithTheBalloonFallback) {
  // The notifier is the identity the Start-menu shortcut carries: a toast
  // from any other is dropped without an error, and the fallback never runs.
  EXPECT_EQ(
      platform::ToastScript("Owner's book", "It's 'done'", true),
      "try { [Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, "
      "ContentType = WindowsRuntime] | Out-Null; [Windows.Data.Xml.Dom.XmlDocument, "
      "Windows.Data.Xml.Dom.XmlDocument, ContentType = WindowsRuntime] | Out-Null; $template = "
      "[Windows.UI.Notifications.ToastTemplateType]::ToastText02; $xml = "
      "[Windows.UI.Notifications.ToastNotificationManager]::GetTemplateContent($template); "
      "$texts = $xml.GetElementsByTagName('text'); "
      "$texts.Item(0).AppendChild($xml.CreateTextNode('Owner''s book')) | Out-Null; "
      "$texts.Item(1).AppendChild($xml.CreateTextNode('It''s ''done''')) | Out-Null; "
      "$toast = [Windows.UI.Notifications.ToastNotification]::new($xml); "
      "[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier("
      "'Orvanta.Desktop').Show($toast); Write-Output 'OK' } catch { " +
          kBalloon + " }");
  EXPECT_EQ(platform::ToastScript("Owner's book", "It's 'done'", false), kBalloon);
}

// PowerShell ends a single-quoted string at any of its single quotes, the
// typographic ones too ("It’s" as phones and word processors type it):
// each is doubled, or a notice's text could end the literal and run as script.
TEST(PowerShellQuoted, DoublesEverySingleQuotePowerShellKnows) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", "''"},
      {"plain $x `n", "'plain $x `n'"},
      {"It's", "'It''s'"},
      {"It\xE2\x80\x99s", "'It\xE2\x80\x99\xE2\x80\x99s'"},  // U+2019
      {"\xE2\x80\x98"
       "a\xE2\x80\x9B",
       "'\xE2\x80\x98\xE2\x80\x98"
       "a\xE2\x80\x9B\xE2\x80\x9B'"},                                  // U+2018, U+201B
      {"\xE2\x80\x9A", "'\xE2\x80\x9A\xE2\x80\x9A'"},                  // U+201A
      {"\xE2\x80\x9C\"\xE2\x80\x9D", "'\xE2\x80\x9C\"\xE2\x80\x9D'"},  // double quotes stay single
      {"end \xE2\x80", "'end \xE2\x80'"},  // a cut sequence stays as it is
  };
  for (const auto& c : cases) EXPECT_EQ(platform::PowerShellQuoted(c.text), c.quoted) << c.text;
}

TEST(ToastScript, KeepsEverythingButTheQuoteLiteral) {
  // Inside single quotes PowerShell expands nothing: no variable, no
  // sub-expression, no escape.
  for (const bool toast : {true, false}) {
    const std::string script = platform::ToastScript("$env:PATH $(Get-Date) `n", "b", toast);
    EXPECT_NE(script.find("ShowBalloonTip(4000, '$env:PATH $(Get-Date) `n', 'b'"),
              std::string::npos);
    EXPECT_EQ(script.find("CreateTextNode('$env:PATH $(Get-Date) `n')") != std::string::npos,
              toast);
  }
}

TEST(ShowDesktopNotice, CallsNotifySendWithTheAppNameTitleAndBody) {
  if (const std::string why = FakeProgramUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  FakeProgram notifier("notify-send");
  EXPECT_TRUE(platform::ShowDesktopNotice("Orvanta", "--help", "Owner's \"book\" $HOME"));
  // "--" keeps a title that looks like an option a title.
  EXPECT_EQ(notifier.Arguments(), "--app-name=Orvanta\n--\n--help\nOwner's \"book\" $HOME\n");
}

TEST(ShowDesktopNotice, FalseWhenNotifySendFailsOrIsMissing) {
  if (const std::string why = FakeProgramUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  {
    FakeProgram failing("notify-send", 1);
    EXPECT_FALSE(platform::ShowDesktopNotice("Orvanta", "Title", "Body"));
    EXPECT_TRUE(failing.Ran());
  }
  TempDir empty;
  ScopedEnvironment path("PATH", empty.str());
  EXPECT_FALSE(platform::ShowDesktopNotice("Orvanta", "Title", "Body"));
}

}  // namespace
}  // namespace orvanta::testing
