/*
 * Serves one raw request on POSIX sockets: it waits for a connection, then reads until
 * RawRequestComplete holds, the peer closes or a wait times out. It then sends the whole reply and
 * closes the connection.
 */
#include "services/support/raw_http_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvanta::testing {

namespace {

bool WaitReadable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  // poll returns 0 on timeout and -1 on error, and both count as not readable.
  return poll(&p, 1, timeout_ms) > 0;
}

}  // namespace

void ServeOneRawRequest(int64_t listener, const std::string& reply, int timeout_ms,
                        std::string& bytes) {
  const int server = static_cast<int>(listener);
  if (!WaitReadable(server, timeout_ms)) return;
  const int fd = accept(server, nullptr, nullptr);
  if (fd < 0) return;
  char buffer[4096];
  while (!RawRequestComplete(bytes) && WaitReadable(fd, timeout_ms)) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  size_t sent = 0;
  while (sent < reply.size()) {
    // MSG_NOSIGNAL stops a peer that has already closed from raising SIGPIPE in the test process.
    // send fails instead and the loop stops.
    const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace orvanta::testing
