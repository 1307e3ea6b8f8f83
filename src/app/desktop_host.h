// The desktop host: waits until the engine answers, then shows the UI in one
// of three ways and returns when the user has closed it.
//   - headless: no UI; serves until a shutdown signal;
//   - embedded: the companion web view library in the application folder
//     shows the UI in a native window;
//   - fallback: the default browser, plus a controller that keeps the engine
//     running (a small window on Windows, the console elsewhere).
// Runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvanta {

namespace platform {
class ShutdownSignal;
}

struct DesktopHostContext {
  std::string app_dir;            // UTF-8, ends in the system's separator
  std::vector<std::string> args;  // command-line arguments, for the headless switches
  platform::ShutdownSignal* shutdown = nullptr;
};

// Returns when the UI has been closed or a shutdown signal arrived.
void RunDesktopHost(const DesktopHostContext& ctx, const std::string& title,
                    const std::string& address, int width, int height);

// The port of "http://host:port/...", or `fallback` when there is none or it
// is not a number from 1 to 65535.
uint16_t PortFromUrl(const std::string& address, uint16_t fallback);

// Probes the address's port and the 15 above it for up to 6.5 s; returns the
// address of the first that answers, or the address unchanged.
std::string WaitForEngine(const std::string& address);

// The first of: ui/app-icon.ico, any *.ico in the folder, any *.ico in ui/;
// with the system's separators.
std::string FindAppIcon(const std::string& app_dir);

// Runs the embedded-mode library; false when it is missing or could not show the UI.
bool RunWebViewHost(const DesktopHostContext& ctx, const std::string& title,
                    const std::string& address, int width, int height);

}  // namespace orvanta
