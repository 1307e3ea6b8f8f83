#include "platform/process_setup.h"

namespace orvanta::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

ProcessSetup::ProcessSetup(bool) {}

ProcessSetup::~ProcessSetup() = default;

bool SetLibraryFolder(const std::string&) {
  return true;
}

}  // namespace orvanta::platform
