// Handing a web address to the user's browser, for the UI's outside links.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// True when the address, trimmed, begins with "https://" or "http://" (any
// letter case) and holds no control character (codes 0 to 31), double quote,
// dollar sign, single quote or backquote: the characters that could end or
// stretch the address where a command interpreter might see it.
bool IsOpenableUrl(std::string_view url);

// `OpenUrl`: the trimmed address, when IsOpenableUrl, started in the user's
// default browser without waiting. False when refused or when the desktop's
// opener could not be started.
bool OpenUrl(std::string_view url);

}  // namespace orvanta
