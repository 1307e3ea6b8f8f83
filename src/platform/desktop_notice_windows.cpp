/*
 * Shows a Windows notice by running ToastScript in a hidden, non-interactive PowerShell, and asks
 * for a toast only when the Start-menu shortcut exists.
 */
#include "platform/desktop_notice.h"

#include <shlobj.h>
#include <windows.h>

#include <filesystem>

#include "platform/process_runner.h"
#include "platform/wide_text_windows.h"

namespace orvanta::platform {

namespace {

// The installer's shortcut in the user's Start menu (Programs folder).
bool StartMenuShortcutExists(const std::string& app_name) {
  wchar_t* programs = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Programs, 0, nullptr, &programs))) return false;
  const std::filesystem::path shortcut =
      std::filesystem::path(programs) / (WideFromUtf8(app_name) + L".lnk");
  // The path holds its own copy of the folder name, so the shell's string can be freed here.
  CoTaskMemFree(programs);
  std::error_code ec;
  // The error_code overload does not throw: a missing or unreadable shortcut gives false, and so a
  // balloon.
  return std::filesystem::is_regular_file(shortcut, ec);
}

}  // namespace

bool ShowDesktopNotice(const std::string& app_name, const std::string& title,
                       const std::string& body) {
  std::string output;
  return RunProcess("powershell.exe",
                    {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command",
                     ToastScript(title, body, StartMenuShortcutExists(app_name))},
                    kToastTimeLimitMs, output);
}

}  // namespace orvanta::platform
