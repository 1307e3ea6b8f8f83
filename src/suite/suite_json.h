// Reading request bodies and records, and writing answers, the one way every
// suite route does: a member is text only when it is a JSON string, a number
// only when it is a JSON number; anything else reads as the fallback.
#pragma once

#include <string>
#include <string_view>

#include "base/text_util.h"
#include "suite/suite_context.h"

namespace orvanta {

// Compact JSON; text that is not UTF-8 is replaced, never refused.
inline std::string DumpJson(const SuiteJson& value) {
  return value.dump(-1, ' ', false, SuiteJson::error_handler_t::replace);
}

// The member's text as stored, or `fallback`.
inline std::string TextMember(const SuiteJson& object, std::string_view key,
                              std::string fallback = "") {
  if (!object.is_object()) return fallback;
  const auto member = object.find(key);
  return member != object.end() && member->is_string() ? member->get<std::string>() : fallback;
}

// The member's text trimmed; "" when absent or not text.
inline std::string TrimmedText(const SuiteJson& object, std::string_view key) {
  return Trim(TextMember(object, key));
}

// The member's number, or 0.
inline double NumberMember(const SuiteJson& object, std::string_view key) {
  if (!object.is_object()) return 0.0;
  const auto member = object.find(key);
  return member != object.end() && member->is_number() ? member->get<double>() : 0.0;
}

}  // namespace orvanta
