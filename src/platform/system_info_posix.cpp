/*
 * Reports the Linux platform token, a fixed string chosen when this file is built.
 */
#include "platform/system_info.h"

namespace orvanta::platform {

const char* PlatformToken() {
  return "linux-x64";
}

}  // namespace orvanta::platform
