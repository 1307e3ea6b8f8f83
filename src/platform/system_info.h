// What the program tells others about the system it runs on.
#pragma once

namespace orvanta::platform {

// The platform token of the info answer and of outbound requests: "win64" on
// Windows, "linux-x64" on Linux.
const char* PlatformToken();

}  // namespace orvanta::platform
