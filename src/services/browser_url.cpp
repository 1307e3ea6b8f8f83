/*
 * Checks that a web address uses an http or https scheme and holds none of the refused characters,
 * then hands the trimmed address to the platform opener only when it passes.
 */
#include "services/browser_url.h"

#include "base/text_util.h"
#include "platform/open_url.h"

namespace orvanta {

bool IsOpenableUrl(std::string_view url) {
  const std::string address = Trim(url);
  const std::string lower = LowerAscii(address);
  if (!lower.starts_with("https://") && !lower.starts_with("http://")) return false;
  for (const char c : address) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || c == '"' || c == '$' || c == '\'' || c == '`') return false;
  }
  return true;
}

bool OpenUrl(std::string_view url) {
  // The check comes first, so a refused address never reaches the platform opener.
  return IsOpenableUrl(url) && platform::OpenUrl(Trim(url));
}

}  // namespace orvanta
