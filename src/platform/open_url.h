// Hands a web address to the user's default browser.
#pragma once

#include <string>

namespace orvanta::platform {

// Starts the desktop's opener (xdg-open on POSIX desktops, the shell's "open"
// verb on Windows) with the address as its only argument, never through a
// command interpreter. False when it could not be started. Does not wait for
// the browser.
bool OpenUrl(const std::string& url);

}  // namespace orvanta::platform
