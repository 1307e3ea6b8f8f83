// Reading a request body the way every accounting route does.
//
// A body that is empty or holds only bytes 0 to 32 is "no object"; so is
// valid JSON that is not an object (an array, a number, a string, true,
// false, null). Text that is not valid JSON raises, and the router answers
// 500 with the parser's message.
//
// Fields are looked up by exact member name with a default. A member of the
// wrong JSON type counts as absent, so an amount sent as the string "100"
// reads as the default. Chained lookups ("a, else b") take the first listed
// member that is present with the right type:
//
//   auto body = RequestFields::Parse(request.body);
//   if (!body) return ErrorAnswer(400, kCheckDetailsMessage);
//   std::string pin = body->Text({"customerPin", "customerKraPin"}, "");
//   double amount = body->Number("amountKES", 0);
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "api/json_answer.h"

namespace orvanta {

// A body nested deeper than this is refused as unparsable before the parser
// sees it; real requests are two or three levels deep.
inline constexpr size_t kMaxJsonDepth = 256;

// A body that is not acceptable JSON. Its message is the parser's own.
class BodyParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RequestFields {
 public:
  // The body as an object, std::nullopt for no object; throws BodyParseError
  // with the parser's message for text that is not valid JSON.
  static std::optional<RequestFields> Parse(std::string_view body);

  explicit RequestFields(Json object) : object_(std::move(object)) {}

  // text: a JSON string member
  std::string Text(std::string_view name, const std::string& fallback) const;
  std::string Text(std::initializer_list<std::string_view> names,
                   const std::string& fallback) const;
  // number: a JSON number member, integer or fractional
  double Number(std::string_view name, double fallback) const;
  double Number(std::initializer_list<std::string_view> names, double fallback) const;
  // integer (32-bit): a JSON number member, fractions rounded to the nearest
  // integer with halves to even. A number outside the 32-bit range counts as
  // absent, like a member of the wrong type.
  int Integer(std::string_view name, int fallback) const;
  int Integer(std::initializer_list<std::string_view> names, int fallback) const;

  // The single lookups, empty when absent or of the wrong type.
  std::optional<std::string> FindText(std::string_view name) const;
  std::optional<double> FindNumber(std::string_view name) const;
  std::optional<int> FindInteger(std::string_view name) const;
  // A text member in place, without a copy (a large upload); null when absent
  // or of the wrong type. Valid while this object lives.
  const std::string* TextRef(std::string_view name) const;

  const Json& object() const { return object_; }

  // "<Field> is too long." for the first text member beyond its limit, in
  // characters: 500 for names, references and item summaries, 5,000 for
  // notes, narrations, reasons and the receipt footer, 2 MB for the logo's
  // data URL. `exempt` names a member the route bounds itself (the statement
  // upload, which only the body limit bounds).
  std::optional<std::string> TooLongText(std::string_view exempt = {}) const;

 private:
  const Json* Member(std::string_view name) const;

  Json object_;
};

// The deepest nesting of arrays and objects in `text`, counted outside
// strings; stops counting once `limit` is exceeded. Cheap enough to run on
// every body before parsing it.
size_t JsonNestingDepth(std::string_view text, size_t limit);

// Rounds to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4).
double RoundHalfToEven(double value);

}  // namespace orvanta
