// UTF-8 <-> UTF-16 at the Windows API boundary, and Winsock start-up; shared
// by the *_windows.cpp files only.
#pragma once

#include <string>
#include <string_view>

namespace orvanta::platform {

// Invalid UTF-8 becomes U+FFFD rather than failing: names reach Windows intact
// when they are valid and harmlessly when they are not.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// Starts Winsock 2.2 once per process (later calls do nothing); true when it
// is available.
bool EnsureWinsock();

}  // namespace orvanta::platform
