// The program's one reader of environment variables: the value as UTF-8
// text (on Windows read as UTF-16 and converted, so a user folder with
// letters outside the code page comes back whole), empty when unset.
#pragma once

#include <string>
#include <string_view>

namespace orvanta::platform {

std::string EnvironmentValue(std::string_view name);

}  // namespace orvanta::platform
