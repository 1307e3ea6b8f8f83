/*
 * Turns a request body into a JSON object and reads typed members out of it. Parse trims the body,
 * scans its nesting depth before any parsing, turns parser errors into BodyParseError, and gives
 * nothing for a value that is not an object. Every lookup goes through Member. The Find methods
 * give nothing for a missing member or one of the wrong type, and the defaulted and chained forms
 * build on them. TooLongText checks every text member against a per-member limit and label table,
 * with 500 characters and a label made from the name otherwise.
 */
#include "api/request_fields.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/text_util.h"

namespace orvanta {

// A backslash inside a string skips the next character, so an escaped quote does not end the
// string. For {"a":[1,"]"]} the result is 2, because the "]" inside the string is not counted. A
// body of a million '[' stops at limit + 1.
size_t JsonNestingDepth(std::string_view text, size_t limit) {
  size_t depth = 0;
  size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;  // unbalanced text is the parser's to report
        break;
      default:
        break;
    }
  }
  return deepest;
}

// Worked cases: 2.5 has floor 2, which is even, so the result is 2. For -2.5 the floor is -3,
// fmod(-3, 2) is -1, so the result is -3 + 1 = -2.
double RoundHalfToEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff < 0.5) return floor;
  if (diff > 0.5) return floor + 1.0;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

std::optional<RequestFields> RequestFields::Parse(std::string_view body) {
  // A body of only whitespace is "no object" and never reaches the depth check or the parser.
  if (Trim(body).empty()) return std::nullopt;
  // The parser builds the document without recursion, but copying, comparing
  // and writing it recurse; refuse absurd nesting before anything is built.
  if (JsonNestingDepth(body, kMaxJsonDepth) > kMaxJsonDepth) {
    throw BodyParseError("JSON parse error: nesting deeper than " + std::to_string(kMaxJsonDepth) +
                         " levels");
  }
  Json value;
  try {
    value = Json::parse(body.begin(), body.end());
  } catch (const Json::exception& e) {  // a syntax error, or a number out of range
    throw BodyParseError(e.what());
  }
  // Valid JSON that is not an object gives nothing rather than throwing, so routes answer it as
  // they answer an empty body.
  if (!value.is_object()) return std::nullopt;
  return RequestFields(std::move(value));
}

const Json* RequestFields::Member(std::string_view name) const {
  const auto it = object_.find(name);
  return it == object_.end() ? nullptr : &*it;
}

const std::string* RequestFields::TextRef(std::string_view name) const {
  const Json* m = Member(name);
  if (m == nullptr || !m->is_string()) return nullptr;
  return &m->get_ref<const std::string&>();
}

std::optional<std::string> RequestFields::FindText(std::string_view name) const {
  const Json* m = Member(name);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::optional<double> RequestFields::FindNumber(std::string_view name) const {
  const Json* m = Member(name);
  if (m == nullptr || !m->is_number()) return std::nullopt;
  return m->get<double>();
}

// The unsigned case is tested first and compared as unsigned, so 3000000000 counts as absent
// instead of being cut down to an int. A fraction is rounded first, so 2.5 gives 2 and 1e10 counts
// as absent.
std::optional<int> RequestFields::FindInteger(std::string_view name) const {
  const Json* m = Member(name);
  if (m == nullptr || !m->is_number()) return std::nullopt;
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (m->is_number_unsigned()) {
    const uint64_t v = m->get<uint64_t>();
    if (v > static_cast<uint64_t>(kMax)) return std::nullopt;
    return static_cast<int>(v);
  }
  if (m->is_number_integer()) {
    const int64_t v = m->get<int64_t>();
    if (v < kMin || v > kMax) return std::nullopt;
    return static_cast<int>(v);
  }
  const double rounded = RoundHalfToEven(m->get<double>());
  // Written as a negated test so that a NaN, which fails both comparisons, also counts as absent.
  if (!(rounded >= static_cast<double>(kMin) && rounded <= static_cast<double>(kMax))) {
    return std::nullopt;
  }
  return static_cast<int>(rounded);
}

namespace {

struct TextLimit {
  std::string_view member;
  const char* label;
  size_t max_chars;
};

constexpr size_t kNameChars = 500;
constexpr size_t kNoteChars = 5000;
constexpr size_t kLogoChars = 2u * 1024u * 1024u;

// Members with a longer limit or a label that their name does not spell.
constexpr TextLimit kTextLimits[] = {
    {"notes", "Notes", kNoteChars},
    {"narration", "Narration", kNoteChars},
    {"reason", "Reason", kNoteChars},
    {"receiptFooter", "Receipt footer", kNoteChars},
    {"logoDataURI", "Logo", kLogoChars},
    {"customerKraPin", "Customer KRA PIN", kNameChars},
    {"customerPin", "Customer KRA PIN", kNameChars},
    {"payeeKraPin", "Payee KRA PIN", kNameChars},
    {"kraPinInfo", "KRA PIN details", kNameChars},
    {"refCode", "Reference", kNameChars},
    {"paymentRef", "Payment reference", kNameChars},
};

// "customerName" -> "Customer name".
std::string LabelOf(std::string_view member) {
  // Each capital after the first character becomes a space and its lower-case letter, and a
  // leading lower-case letter is capitalised: "paymentRef" becomes "Payment ref".
  std::string label;
  for (const char c : member) {
    if (c >= 'A' && c <= 'Z' && !label.empty()) {
      label += ' ';
      label += static_cast<char>(c - 'A' + 'a');
    } else {
      label += label.empty() && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return label;
}

// Characters, not bytes; a byte outside a UTF-8 sequence counts as one.
size_t CharCountUpTo(std::string_view s, size_t limit) {
  // Stops once the count passes the limit, so the result is at most limit + 1. With limit 2,
  // "héllo" gives 3: h, é (two bytes), l.
  size_t count = 0;
  for (size_t i = 0; i < s.size() && count <= limit; ++count) {
    const size_t len = Utf8SequenceLength(s, i);
    i += len == 0 ? 1 : len;
  }
  return count;
}

}  // namespace

// Members are checked in the object's own order, and the first one over its limit is reported. A
// member found in the table takes the table's label and limit.
std::optional<std::string> RequestFields::TooLongText(std::string_view exempt) const {
  for (const auto& [name, value] : object_.items()) {
    if (!value.is_string() || name == exempt) continue;
    std::string label = LabelOf(name);
    size_t limit = kNameChars;
    for (const TextLimit& known : kTextLimits) {
      if (known.member == name) {
        label = known.label;
        limit = known.max_chars;
      }
    }
    const auto& text = value.get_ref<const std::string&>();
    // A character takes at least one byte, so text no longer in bytes than the limit cannot be too
    // long, and the character count is skipped for it.
    if (text.size() > limit && CharCountUpTo(text, limit) > limit) return label + " is too long.";
  }
  return std::nullopt;
}

std::string RequestFields::Text(std::string_view name, const std::string& fallback) const {
  return FindText(name).value_or(fallback);
}

// The first name present as a string wins, even an empty one; a later name is read only when an
// earlier one is missing or not a string.
std::string RequestFields::Text(std::initializer_list<std::string_view> names,
                                const std::string& fallback) const {
  for (const std::string_view name : names)
    if (auto v = FindText(name)) return *v;
  return fallback;
}

double RequestFields::Number(std::string_view name, double fallback) const {
  return FindNumber(name).value_or(fallback);
}

double RequestFields::Number(std::initializer_list<std::string_view> names, double fallback) const {
  for (const std::string_view name : names)
    if (auto v = FindNumber(name)) return *v;
  return fallback;
}

int RequestFields::Integer(std::string_view name, int fallback) const {
  return FindInteger(name).value_or(fallback);
}

int RequestFields::Integer(std::initializer_list<std::string_view> names, int fallback) const {
  for (const std::string_view name : names)
    if (auto v = FindInteger(name)) return *v;
  return fallback;
}

}  // namespace orvanta
