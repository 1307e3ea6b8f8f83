// What the Windows implementation files share about the shutdown signal;
// never included outside src/platform/*_windows.cpp.
#pragma once

#include <windows.h>

namespace orvanta::platform {

// A manual-reset event, set once the signal has been raised, for waits beside
// other handles or a message loop; null before Install().
HANDLE ShutdownSignalEvent();

}  // namespace orvanta::platform
