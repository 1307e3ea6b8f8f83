/*
 * Moves file names between UTF-8 text and std::filesystem::path by way of std::u8string, so the
 * bytes are taken as UTF-8 on every platform.
 */
#include "base/file_path.h"

namespace orvanta {

namespace {

std::string FromU8(const std::u8string& text) {
  // Copies each char8_t as one char, byte for byte.
  return {text.begin(), text.end()};
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  std::filesystem::path native = path;
  native.make_preferred();
  return FromU8(native.u8string());
}

std::string Utf8FromFolder(const std::filesystem::path& folder) {
  constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
  std::string text = Utf8FromPath(folder);
  // An empty path becomes just the separator; "/opt/orvanta" becomes "/opt/orvanta/".
  if (text.empty() || text.back() != kSeparator) text += kSeparator;
  return text;
}

std::string GenericUtf8FromPath(const std::filesystem::path& path) {
  return FromU8(path.generic_u8string());
}

}  // namespace orvanta
