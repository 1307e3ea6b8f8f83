// The process-wide preparation before the engine starts, and its undoing at
// the end: the command line as UTF-8 text, the socket library, the console,
// the program's identity on the desktop, the durable file replacement, and
// the folder that libraries are loaded from.
#pragma once

#include <string>
#include <vector>

namespace orvanta::platform {

// Every command-line argument as UTF-8 text, the program's name first. POSIX
// systems hand over argv as given; Windows reads the wide command line, so
// that a folder name in any script survives.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Lives for the whole of main. Makes every whole-file write of the program
// durable (file_replace.h). On Windows the program is a window program that
// opens no console of its own, so nothing flashes when it starts from the
// desktop, the installer or an update; with `attach_console` (headless mode)
// it takes the console of the program that started it, when there is one
// (a command prompt), for its messages and Ctrl+C, writing UTF-8 to it while
// it runs. It also starts the socket library (2.2), and names the process
// with the program's identity on the desktop (kAppUserModelId), so its
// windows belong to the Start-menu shortcut.
class ProcessSetup {
 public:
  explicit ProcessSetup(bool attach_console);
  ~ProcessSetup();
  ProcessSetup(const ProcessSetup&) = delete;
  ProcessSetup& operator=(const ProcessSetup&) = delete;
};

// Tells the user who cannot see a console (a start from the desktop) what
// stopped the program: a message box on Windows. Elsewhere the program's
// messages reach the terminal or the session's log, and this does nothing.
void ShowStartProblem(const std::string& title, const std::string& text);

// Makes `folder` (UTF-8) the one searched first for libraries loaded by name
// (Windows); false when that failed. Elsewhere libraries are always loaded by
// full path, and this does nothing.
bool SetLibraryFolder(const std::string& folder);

}  // namespace orvanta::platform
