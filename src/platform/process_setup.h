// The process-wide preparation before the engine starts, and its undoing at
// the end: the command line as UTF-8 text, the socket library, the console,
// and the folder that libraries are loaded from.
#pragma once

#include <string>
#include <vector>

namespace orvanta::platform {

// Every command-line argument as UTF-8 text, the program's name first. POSIX
// systems hand over argv as given; Windows reads the wide command line, so
// that a folder name in any script survives.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Lives for the whole of main. On Windows it starts the socket library
// (2.2) and stops it again; `keep_console` false lets go of a console that
// was opened for this program alone (a start from the desktop rather than
// from a command prompt), so that only the program's own window shows.
class ProcessSetup {
 public:
  explicit ProcessSetup(bool keep_console);
  ~ProcessSetup();
  ProcessSetup(const ProcessSetup&) = delete;
  ProcessSetup& operator=(const ProcessSetup&) = delete;
};

// Makes `folder` (UTF-8) the one searched first for libraries loaded by name
// (Windows); false when that failed. Elsewhere libraries are always loaded by
// full path, and this does nothing.
bool SetLibraryFolder(const std::string& folder);

}  // namespace orvanta::platform
