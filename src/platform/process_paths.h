// Where the program lives and where it runs: the executable's folder and the
// current directory.
#pragma once

#include <string>

namespace orvanta::platform {

// The running executable's full path; empty when unknown.
std::string ExecutablePath();

// The folder of the running executable, ending in the system's separator
// ('\' on Windows, '/' elsewhere); empty when unknown.
std::string ExecutableFolder();

// Makes `folder` the current directory; false when it does not exist or
// cannot be entered.
bool SetCurrentFolder(const std::string& folder);

// Adds the system's separator at the end when the folder ends in neither it
// nor '/' (an empty folder stays empty).
std::string WithTrailingSlash(std::string folder);

// This machine's host name, or empty.
std::string HostName();

}  // namespace orvanta::platform
