// UTF-8 <-> UTF-16 at the Windows API boundary, and Winsock start-up; shared
// by the *_windows.cpp files only.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace orvanta::platform {

// Invalid UTF-8 becomes U+FFFD rather than failing: names reach Windows intact
// when they are valid and harmlessly when they are not.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// The system's own words for a Windows error code (GetLastError), as UTF-8
// without the line end; "error N" when the system has none.
std::string WindowsErrorText(unsigned long code);
// A Windows error code as an error_code whose message() is WindowsErrorText.
std::error_code WindowsError(unsigned long code);

// Starts Winsock 2.2 once per process (later calls do nothing); true when it
// is available.
bool EnsureWinsock();

}  // namespace orvanta::platform
