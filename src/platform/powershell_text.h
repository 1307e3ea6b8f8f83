// User text inside the PowerShell scripts the Windows side runs (the toast,
// the folder chooser, printers and modems), and how their output reaches us. OS-neutral, so the
// scripts can be checked as text on every system. Pure functions, safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvanta::platform {

// `text` as a single-quoted PowerShell string literal. Inside single quotes
// PowerShell expands nothing ($, `, $( ) stay as they are); its only special
// characters are the single quotes, and it takes the typographic ones
// (U+2018 to U+201B) for quotes as well as the ASCII one. Each of them is
// written twice, which PowerShell reads back as the one character, so no
// text can end the literal early.
std::string PowerShellQuoted(std::string_view text);

// The first statement of every script whose output the program reads:
// PowerShell writes to a pipe in the console's code page unless told
// otherwise, which turns every letter outside it (a folder or printer named
// in Kiswahili, Arabic or with an accent) into "?". UTF-8 without a byte
// order mark keeps them.
inline constexpr const char* kPowerShellUtf8Output =
    "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; ";

}  // namespace orvanta::platform
