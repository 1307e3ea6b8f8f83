/*
 * Starts the UI once the local engine answers. RunDesktopHost first calls WaitForEngine, which
 * probes a run of ports and yields the loopback address that answered. It then does one of three
 * things: waits in headless mode, hands that address to the web view library's entry point, or,
 * when that library is absent or fails, opens the default browser and runs the platform
 * controller. The headless and fallback paths dereference ctx.shutdown, so it must be set for
 * them.
 */
#include "app/desktop_host.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/command_line.h"
#include "base/file_path.h"
#include "base/text_util.h"
#include "platform/controller.h"
#include "platform/dynamic_library.h"
#include "platform/environment.h"
#include "platform/net_probe.h"
#include "platform/open_url.h"
#include "platform/shutdown_signal.h"

namespace orvanta {

namespace {

constexpr int kEngineWaitBudgetMs = 6500;
constexpr int kEngineWaitPauseMs = 40;
// One pass covers the given port and the 15 the engine may move up to, which matches the --port
// limit of 65520.
constexpr int kPortsPerPass = 16;
constexpr const char* kWebViewEntryPoint = "tavuni_run_webview2";

// Signature of the embedded-mode entry point: title, address, width, height,
// application folder, icon path. Returns 1 after the user closed the window.
using WebViewEntry = int32_t (*)(const char*, const char*, int32_t, int32_t, const char*,
                                 const char*);

std::string AddressForPort(uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// Returns only the file name. The extension test is case-sensitive, and which .ico counts as first
// follows the order the directory listing gives.
std::string FirstIcoIn(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const auto& p = it->path();
    if (it->is_regular_file(ec) && p.extension() == ".ico") return Utf8FromPath(p.filename());
  }
  return {};
}

void HeadlessWait(const DesktopHostContext& ctx, const std::string& address) {
  std::cout << "[TavuniCode] Local engine listening at " << address << std::endl;
  // Serve until someone asks us to stop; a clean stop on a signal lets the
  // caller close the book in order.
  ctx.shutdown->Wait(-1);
}

// The default browser, and the controller that keeps the engine running.
void RunControllerFallback(const DesktopHostContext& ctx, const std::string& title,
                           const std::string& address) {
  platform::OpenUrl(address);
  const platform::ControllerTexts texts{
      title + " \u2014 Engine Running",
      title + " local database engine is active at " + address + "\r\n" +
          "Keep this window open while working, or install Microsoft Edge WebView2 Runtime for "
          "native single-window mode.",
      "Open Application Window", "Save && Quit", FindAppIcon(ctx.app_dir)};
  platform::RunController(
      texts, [&address] { platform::OpenUrl(address); }, *ctx.shutdown);
}

}  // namespace

uint16_t PortFromUrl(const std::string& address, uint16_t fallback) {
  std::string rest = address;
  if (const size_t scheme = rest.find("://"); scheme != std::string::npos)
    rest = rest.substr(scheme + 3);
  const size_t colon = rest.find(':');
  if (colon == std::string::npos) return fallback;
  rest = rest.substr(colon + 1);
  if (const size_t slash = rest.find('/'); slash != std::string::npos) rest = rest.substr(0, slash);
  rest = Trim(rest);
  // At most six characters keeps value below 1000000, so the digit loop cannot overflow int before
  // the range check.
  if (rest.empty() || rest.size() > 6) return fallback;
  int value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return fallback;
  return static_cast<uint16_t>(value);
}

std::string WaitForEngine(const std::string& address) {
  const uint16_t port = PortFromUrl(address, 19000);
  // With 40 ms pauses, the 6500 ms budget allows 163 passes. The time the probes themselves take
  // is not counted, so the real wait can be longer.
  for (int elapsed = 0; elapsed < kEngineWaitBudgetMs; elapsed += kEngineWaitPauseMs) {
    for (int i = 0; i < kPortsPerPass; ++i) {
      const auto candidate = static_cast<uint16_t>(port + i);
      if (platform::ProbeLocalPort(candidate)) return AddressForPort(candidate);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kEngineWaitPauseMs));
  }
  // No port answered, so the caller goes on with the address it gave.
  return address;
}

std::string FindAppIcon(const std::string& app_dir) {
  const std::filesystem::path folder = PathFromUtf8(app_dir);
  std::error_code ec;
  if (std::filesystem::is_regular_file(folder / "ui" / "app-icon.ico", ec))
    return Utf8FromPath(folder / "ui" / "app-icon.ico");
  if (std::string name = FirstIcoIn(folder); !name.empty())
    return Utf8FromPath(folder / PathFromUtf8(name));
  if (std::string name = FirstIcoIn(folder / "ui"); !name.empty())
    return Utf8FromPath(folder / "ui" / PathFromUtf8(name));
  return {};
}

bool RunWebViewHost(const DesktopHostContext& ctx, const std::string& title,
                    const std::string& address, int width, int height) {
  const std::filesystem::path path = PathFromUtf8(ctx.app_dir) / platform::WebViewLibraryName();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  const std::string icon = FindAppIcon(ctx.app_dir);
  // The library object lives until this function returns, so it stays loaded while the entry point
  // runs the window.
  platform::DynamicLibrary library(Utf8FromPath(path));
  if (!library.loaded()) return false;
  auto entry = reinterpret_cast<WebViewEntry>(library.Symbol(kWebViewEntryPoint));
  if (entry == nullptr) return false;
  // Only a return value of 1 counts as shown; any other value sends the caller to the browser
  // fallback.
  return entry(title.c_str(), address.c_str(), width, height, ctx.app_dir.c_str(), icon.c_str()) ==
         1;
}

void RunDesktopHost(const DesktopHostContext& ctx, const std::string& title,
                    const std::string& address, int width, int height) {
  const std::string ui_address = WaitForEngine(address);
  // The headless test comes after the wait, so even a headless start first probes for the engine
  // and prints the address that answered.
  if (IsHeadlessMode(ctx.args, platform::EnvironmentValue("TAVUNI_HEADLESS").c_str())) {
    HeadlessWait(ctx, ui_address);
    return;
  }
  if (RunWebViewHost(ctx, title, ui_address, width, height)) return;
  RunControllerFallback(ctx, title, ui_address);
}

}  // namespace orvanta
