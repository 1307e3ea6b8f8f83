// What the POSIX implementation files share about the shutdown signal; never
// included outside src/platform/*_posix.cpp.
#pragma once

namespace orvanta::platform {

// The read end of the self-pipe: readable once the signal has been raised, for
// poll() beside other descriptors; -1 before Install().
int ShutdownSignalPollFd();

}  // namespace orvanta::platform
