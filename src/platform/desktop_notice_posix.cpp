#include "platform/desktop_notice.h"

#include "platform/process_runner.h"

namespace orvanta::platform {

bool ShowDesktopNotice(const std::string& app_name, const std::string& title,
                       const std::string& body) {
  // "--" ends the options: a title or body that begins with a dash is shown,
  // not taken for an option of notify-send.
  std::string output;
  return RunProcess("notify-send", {"--app-name=" + app_name, "--", title, body},
                    kDesktopNoticeTimeLimitMs, output);
}

}  // namespace orvanta::platform
