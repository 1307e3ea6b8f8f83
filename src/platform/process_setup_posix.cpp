/*
 * On POSIX the process needs only durable whole-file writes; arguments come from argv unchanged,
 * and the console, message box and library folder calls do nothing.
 */
#include "platform/process_setup.h"

#include "platform/file_replace.h"

namespace orvanta::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

ProcessSetup::ProcessSetup(bool) {
  UseDurableFileReplace();
}

ProcessSetup::~ProcessSetup() = default;

void ShowStartProblem(const std::string&, const std::string&) {}

bool SetLibraryFolder(const std::string&) {
  return true;
}

}  // namespace orvanta::platform
