/*
 * Copies getenv's value into a string, so later changes to the environment cannot alter it.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace orvanta::platform {

std::string EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace orvanta::platform
