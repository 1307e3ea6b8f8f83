// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include "services/support/raw_http_listener.h"

namespace orvanta::testing {

namespace {

// Ready means a connection is waiting on the listening socket, or data or a close is waiting on
// the accepted one. WSAPoll returning 0 on timeout or a negative value on error counts as not
// ready.
bool WaitReadable(SOCKET s, int timeout_ms) {
  WSAPOLLFD p{s, POLLRDNORM, 0};
  return WSAPoll(&p, 1, timeout_ms) > 0;
}

}  // namespace

void ServeOneRawRequest(int64_t listener, const std::string& reply, int timeout_ms,
                        std::string& bytes) {
  const auto server = static_cast<SOCKET>(listener);
  if (!WaitReadable(server, timeout_ms)) return;
  const SOCKET s = accept(server, nullptr, nullptr);
  if (s == INVALID_SOCKET) return;
  char buffer[4096];
  // Each wait may last up to timeout_ms, so a client that stalls mid-request ends the read with
  // whatever has arrived. A recv of 0 means the client closed.
  while (!RawRequestComplete(bytes) && WaitReadable(s, timeout_ms)) {
    const int got = recv(s, buffer, static_cast<int>(sizeof buffer), 0);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  size_t sent = 0;
  while (sent < reply.size()) {
    // send may write only part of the reply, so the loop resumes at `sent` until all is out or
    // send fails.
    const int n = send(s, reply.data() + sent, static_cast<int>(reply.size() - sent), 0);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  closesocket(s);
}

}  // namespace orvanta::testing
