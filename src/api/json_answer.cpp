#include "api/json_answer.h"

namespace orvanta {

std::string JsonText(const Json& value) {
  // No indentation, UTF-8 passed through as is (not \u-escaped); only '"',
  // '\\' and control characters are escaped, '/' is not.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json OkObject() {
  Json object = Json::object();
  object["ok"] = true;
  return object;
}

std::string ErrorJson(std::string_view message) {
  Json object = Json::object();
  object["ok"] = false;
  object["error"] = std::string(message);
  return JsonText(object);
}

ApiAnswer OkAnswer() {
  return {200, "{\"ok\":true}"};
}

ApiAnswer OkAnswer(const Json& object) {
  return {200, JsonText(object)};
}

ApiAnswer ErrorAnswer(int status, std::string_view message) {
  return {status, ErrorJson(message)};
}

}  // namespace orvanta
