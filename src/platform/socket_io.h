// Waiting on, reading, writing and closing one connected TCP socket, for the
// HTTP server's own connection handling (deadlines the server library does
// not offer). A socket is passed as its OS handle widened to 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvanta::platform {

// Options for a listening socket before it binds: the port is this program's
// alone (no second listener may share it), while connections of an earlier
// run still closing on it do not keep it from binding.
void MakeListeningSocketExclusive(int64_t socket);

// Lets up to `backlog` connections wait for accept on a listening socket.
void SetListenBacklog(int64_t socket, int backlog);

enum class SocketReady { kReady, kTimeout, kFailed };

// Waits up to `timeout_ms` (0: just looks) until the socket can be read (or
// written, with `for_write`). A closed peer counts as readable.
SocketReady WaitSocket(int64_t socket, bool for_write, int timeout_ms);

// One receive / send; the count moved, 0 for a closed peer (receive only),
// negative on failure. Sending never raises a broken-pipe signal.
int64_t ReceiveSome(int64_t socket, char* buffer, size_t size);
int64_t SendSome(int64_t socket, const char* data, size_t size);

// Ends both directions and releases the handle.
void ShutdownAndClose(int64_t socket);

// The address and port of the peer (or, with `local`, of this end); empty
// and 0 when unknown.
void SocketAddress(int64_t socket, bool local, std::string& ip, int& port);

}  // namespace orvanta::platform
