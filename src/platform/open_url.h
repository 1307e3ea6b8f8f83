// Hands a web address to the user's default browser.
#pragma once

#include <string>

namespace orvanta::platform {

// Starts the desktop's opener (xdg-open) with the address as its only
// argument; never through a shell. False when it could not be started. Does
// not wait for the browser.
bool OpenUrl(const std::string& url);

}  // namespace orvanta::platform
