// The shapes every accounting answer takes: a JSON object whose first member
// is `ok`; success is {"ok":true,...} with the route's members in its listed
// order, failure is exactly {"ok":false,"error":"..."}. Answers are always
// valid UTF-8 JSON: text that is not valid UTF-8 (an old book, an exception
// message quoting hostile input) has its invalid bytes replaced by U+FFFD
// rather than failing the whole answer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvanta {

// Member order matters in every answer, so all JSON here keeps insertion order.
using Json = nlohmann::ordered_json;

// Messages shared by several routes.
inline constexpr const char* kCheckDetailsMessage =
    "Please check the entered details and try again.";
inline constexpr const char* kNotAvailableMessage = "Requested action is not available.";

// What a route hands back to the router, which sends it with SendJson.
struct ApiAnswer {
  int status = 200;
  std::string body;
  // A file download instead of JSON: its content type and the name the
  // browser saves it under (a fixed name of ours, never the request's).
  std::string content_type = {};
  std::string download_name = {};
};

// Compact JSON text of `value`; invalid UTF-8 in its strings is replaced.
std::string JsonText(const Json& value);

// {"ok":true}: start of every success answer; routes append their members.
Json OkObject();

// {"ok":false,"error":"<message>"} with the message escaped.
std::string ErrorJson(std::string_view message);

// 200 {"ok":true}
ApiAnswer OkAnswer();
// 200 with the text of `object`, which the route built from OkObject().
ApiAnswer OkAnswer(const Json& object);
ApiAnswer ErrorAnswer(int status, std::string_view message);

}  // namespace orvanta
