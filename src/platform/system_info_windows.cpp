/*
 * Reports the Windows platform token, a fixed string chosen when this file is built.
 */
#include "platform/system_info.h"

namespace orvanta::platform {

const char* PlatformToken() {
  return "win64";
}

}  // namespace orvanta::platform
