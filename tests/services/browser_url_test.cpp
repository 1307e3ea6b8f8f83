// Which addresses the browser hand-over accepts.
#include "services/browser_url.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

// Only an http or https scheme in any letter case, followed by two slashes, is accepted, after
// outer blanks are trimmed. Quotes, $, backticks, tabs, line breaks, NUL and other control bytes
// are refused anywhere in the address. Characters such as | ^ < > % and non-ASCII letters pass.
TEST(IsOpenableUrl, AcceptsOnlyPlainWebAddresses) {
  // url is a std::string so that the case built with an explicit length of 23 keeps its embedded
  // NUL and the b after it.
  const struct {
    std::string url;
    bool accepted;
  } cases[] = {
      {"https://tavuni.app/apps/orvanta", true},
      {"http://127.0.0.1:19017/", true},
      {"  HTTPS://Example.COM/a?b=1&c=2|3^4<5>6%20  ", true},  // trimmed, any case
      {"HtTp://x", true},
      {"https://example.com/ünïcode", true},
      {"", false},
      {"   ", false},
      {"ftp://example.com/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:/example.com", false},
      {"example.com", false},
      {" mailto:a@b.c", false},
      {"https://example.com/\"x", false},
      {"https://example.com/$HOME", false},
      {"https://example.com/'x'", false},
      {"https://example.com/`id`", false},
      {"https://example.com/a\tb", false},
      {"https://example.com/a\nb", false},
      {std::string("https://example.com/a\0b", 23), false},
      {"https://example.com/a\x1f"
       "b",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.accepted) << c.url;
}

}  // namespace
}  // namespace orvanta
