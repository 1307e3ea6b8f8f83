// The desktop's own notice for the user: a toast on Windows (a tray balloon
// where no toast can show), the desktop's notification service through
// notify-send elsewhere.
#pragma once

#include <string>

namespace orvanta::platform {

// The program's identity on the Windows desktop (System.AppUserModel.ID).
// The installer's Start-menu shortcut carries it (packaging/windows/
// orvanta.nsi is given this value by the build); Windows shows a toast only
// for an identity that such a shortcut carries, and drops any other without
// an error.
inline constexpr const char* kAppUserModelId = "Orvanta.Desktop";

// How long the desktop part of a notice may take before it counts as failed:
// notify-send answers at once; a cold PowerShell start, loading the Windows
// Runtime types for a toast, takes many seconds on a slow PC.
inline constexpr int kDesktopNoticeTimeLimitMs = 4500;
inline constexpr int kToastTimeLimitMs = 15000;

// Shows `title` and `body` as a notice of the application `app_name`. True
// when the desktop reported it shown (the helper program ended with exit
// code 0 within its time limit). On Windows a toast when the Start menu holds
// the installer's shortcut ("<app_name>.lnk", carrying kAppUserModelId),
// else (the zip, unpacked anywhere) a tray balloon.
bool ShowDesktopNotice(const std::string& app_name, const std::string& title,
                       const std::string& body);

// The PowerShell script behind the Windows notice. With `toast`: a toast of
// the template ToastText02 (bold title, wrapped body) from the notifier
// kAppUserModelId, falling back to a tray balloon when the toast cannot be
// made; without: the tray balloon alone. Each value is placed in a
// single-quoted PowerShell string (PowerShellQuoted).
std::string ToastScript(const std::string& title, const std::string& body, bool toast);

}  // namespace orvanta::platform
