// Paths and UTF-8. Inside the program every file name is UTF-8 text; a
// std::filesystem::path made from a plain std::string would be read in the
// system's legacy code page on Windows and garble any non-ASCII name, so
// text becomes a path only through PathFromUtf8 and a path becomes text only
// through Utf8FromPath.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvanta {

// The path named by UTF-8 text.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The path as UTF-8 text, with the system's own separators ('\' on Windows,
// '/' elsewhere): the form the program shows and reports.
std::string Utf8FromPath(const std::filesystem::path& path);

// The path as UTF-8 text with '/' separators, for names that travel inside
// the program (archive entries, web addresses).
std::string GenericUtf8FromPath(const std::filesystem::path& path);

// The folder as UTF-8 text with the system's separators, ending in one
// (C:\Apps\Orvanta\ on Windows, /opt/orvanta/ elsewhere): the form in which
// a folder is reported and the application folder is handed on.
std::string Utf8FromFolder(const std::filesystem::path& folder);

}  // namespace orvanta
