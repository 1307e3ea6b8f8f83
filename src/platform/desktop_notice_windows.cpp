#include "platform/desktop_notice.h"

#include "platform/process_runner.h"

namespace orvanta::platform {

bool ShowDesktopNotice(const std::string& app_name, const std::string& title,
                       const std::string& body) {
  std::string output;
  return RunProcess("powershell.exe",
                    {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command",
                     ToastScript(app_name, title, body)},
                    kDesktopNoticeTimeLimitMs, output);
}

}  // namespace orvanta::platform
