// The desktop's own notice for the user: a toast on Windows, the desktop's
// notification service through notify-send elsewhere.
#pragma once

#include <string>

namespace orvanta::platform {

// How long the desktop part of a notice may take before it counts as failed.
inline constexpr int kDesktopNoticeTimeLimitMs = 4500;

// Shows `title` and `body` as a notice of the application `app_name`. True
// when the desktop reported it shown (the helper program ended with exit
// code 0 within kDesktopNoticeTimeLimitMs).
bool ShowDesktopNotice(const std::string& app_name, const std::string& title,
                       const std::string& body);

// The PowerShell script behind the Windows notice: a toast of the template
// ToastText02 (bold title, wrapped body) from the notifier `app_name`,
// falling back to a tray balloon where toasts are not available. Each value
// is placed in a single-quoted PowerShell string (PowerShellQuoted).
std::string ToastScript(const std::string& app_name, const std::string& title,
                        const std::string& body);

}  // namespace orvanta::platform
