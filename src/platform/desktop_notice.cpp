/*
 * Builds the PowerShell text for a Windows desktop notice; the title, body and notifier identity
 * enter only through PowerShellQuoted.
 */
#include "platform/desktop_notice.h"

#include "platform/powershell_text.h"

namespace orvanta::platform {

std::string ToastScript(const std::string& title, const std::string& body, bool toast) {
  const std::string heading = PowerShellQuoted(title);
  const std::string text = PowerShellQuoted(body);
  // Built first because the toast script reuses it as its catch branch; it waits 900 ms before
  // disposing of the tray icon, then prints OK.
  const std::string balloon =
      "Add-Type -AssemblyName System.Windows.Forms; "
      "$n = New-Object System.Windows.Forms.NotifyIcon; "
      "$n.Icon = [System.Drawing.SystemIcons]::Information; "
      "$n.Visible = $true; "
      "$n.ShowBalloonTip(4000, " +
      heading + ", " + text +
      ", [System.Windows.Forms.ToolTipIcon]::Info); "
      "Start-Sleep -Milliseconds 900; $n.Dispose(); Write-Output 'OK'";
  if (!toast) return balloon;
  // Any exception inside try, such as the Windows Runtime types failing to load, runs the balloon
  // instead, so the script still prints OK unless the balloon fails too.
  return "try { [Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, "
         "ContentType = WindowsRuntime] | Out-Null; "
         "[Windows.Data.Xml.Dom.XmlDocument, Windows.Data.Xml.Dom.XmlDocument, "
         "ContentType = WindowsRuntime] | Out-Null; "
         "$template = [Windows.UI.Notifications.ToastTemplateType]::ToastText02; "
         "$xml = [Windows.UI.Notifications.ToastNotificationManager]::GetTemplateContent("
         "$template); "
         "$texts = $xml.GetElementsByTagName('text'); "
         "$texts.Item(0).AppendChild($xml.CreateTextNode(" +
         heading +
         ")) | Out-Null; "
         "$texts.Item(1).AppendChild($xml.CreateTextNode(" +
         text +
         ")) | Out-Null; "
         "$toast = [Windows.UI.Notifications.ToastNotification]::new($xml); "
         "[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier(" +
         PowerShellQuoted(kAppUserModelId) +
         ").Show($toast); "
         "Write-Output 'OK' "
         "} catch { " +
         balloon + " }";
}

}  // namespace orvanta::platform
