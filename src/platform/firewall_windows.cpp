#include "platform/firewall.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "base/text_util.h"
#include "platform/process_paths.h"
#include "platform/process_runner.h"
#include "platform/wide_text_windows.h"

namespace orvanta::platform {
namespace {

// Waits this long for the user to answer the elevation prompt and netsh to
// finish.
constexpr DWORD kPromptWaitMs = 5 * 60 * 1000;

// Whether a rule of that name already lets this very program in: netsh lists
// the rule's program in its verbose listing (no elevation needed to read).
bool RulePresent(std::string_view rule_name, const std::string& program) {
  const ChildRun run = RunChild(
      "netsh",
      {"advfirewall", "firewall", "show", "rule", "name=" + std::string(rule_name), "verbose"},
      15000);
  if (run.exit_code != 0) return false;
  return LowerAscii(run.output).find(LowerAscii(program)) != std::string::npos;
}

}  // namespace

FirewallOutcome AllowOnPrivateNetworks(std::string_view rule_name, std::string& detail) {
  detail.clear();
  const std::string program = ExecutablePath();
  if (RulePresent(rule_name, program)) return FirewallOutcome::kPresent;
  const std::string arguments = FirewallRuleArguments(rule_name, program);
  if (arguments.empty()) {
    detail = "The program's path cannot be given to netsh: " + program;
    return FirewallOutcome::kFailed;
  }
  const std::wstring wide_arguments = WideFromUtf8(arguments);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"runas";  // the elevation prompt: adding a rule needs an administrator
  info.lpFile = L"netsh.exe";
  info.lpParameters = wide_arguments.c_str();
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info)) {
    const DWORD error = GetLastError();
    if (error == ERROR_CANCELLED) return FirewallOutcome::kRefused;
    detail = WindowsErrorText(error);
    return FirewallOutcome::kFailed;
  }
  if (info.hProcess == nullptr) {
    detail = "netsh did not start.";
    return FirewallOutcome::kFailed;
  }
  DWORD exit_code = 1;
  const DWORD waited = WaitForSingleObject(info.hProcess, kPromptWaitMs);
  if (waited == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &exit_code);
  CloseHandle(info.hProcess);
  if (waited != WAIT_OBJECT_0) {
    detail = "netsh did not finish.";
    return FirewallOutcome::kFailed;
  }
  if (exit_code != 0) {
    detail = "netsh ended with code " + std::to_string(exit_code) + ".";
    return FirewallOutcome::kFailed;
  }
  return FirewallOutcome::kAdded;
}

}  // namespace orvanta::platform
