/*
 * Builds a single-quoted PowerShell literal by copying the text byte by byte, doubling each ASCII
 * single quote and each three-byte UTF-8 typographic quote.
 */
#include "platform/powershell_text.h"

namespace orvanta::platform {

std::string PowerShellQuoted(std::string_view text) {
  std::string quoted = "'";
  quoted.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      quoted += "''";
      continue;
    }
    // U+2018..U+201B in UTF-8: E2 80 98..9B.
    const bool typographic_quote = i + 2 < text.size() && text[i] == '\xE2' &&
                                   text[i + 1] == '\x80' && text[i + 2] >= '\x98' &&
                                   text[i + 2] <= '\x9B';
    // For example, the bytes E2 80 98 become E2 80 98 E2 80 98, and i skips the two trailing
    // bytes. A sequence cut off at the end of the text is copied byte by byte.
    if (typographic_quote) {
      quoted.append(text.substr(i, 3));
      quoted.append(text.substr(i, 3));
      i += 2;
      continue;
    }
    quoted += text[i];
  }
  return quoted + "'";
}

}  // namespace orvanta::platform
