/*
 * Runs the one-shot listener. The constructor binds a port and starts a thread that serves one
 * request into bytes_. Request joins that thread before returning bytes_, so the string is never
 * read while it is being written. RawRequestComplete tells the serving loop when to stop reading.
 */
#include "services/support/raw_http_listener.h"

#include <cstdlib>

#include "base/text_util.h"

namespace orvanta::testing {

namespace {

constexpr int kWaitMs = 10000;

}  // namespace

RawHttpListener::RawHttpListener() {
  // On failure port_ stays 0 and no thread starts, so Request returns "".
  if (!listener_.Bind(0, true, false) || !listener_.Listen()) return;
  port_ = listener_.LocalPort();
  thread_ = std::thread([this] {
    ServeOneRawRequest(listener_.handle(),
                       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok",
                       kWaitMs, bytes_);
  });
}

RawHttpListener::~RawHttpListener() {
  if (thread_.joinable()) thread_.join();
}

std::string RawHttpListener::Request() {
  if (thread_.joinable()) thread_.join();
  return bytes_;
}

bool RawRequestComplete(const std::string& bytes) {
  const size_t head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  const std::string head = LowerAscii(bytes.substr(0, head_end));
  size_t length = 0;
  if (const size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
    // 17 is the length of "\r\ncontent-length:", so strtoul starts right after the colon, skipping
    // any spaces. The head was lowered, so any case of the header name matches.
    length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
  }
  // For example, a head ending at offset 40 with Content-Length 2 needs 40 + 4 + 2 = 46 bytes.
  // With no Content-Length, the head alone is enough.
  return bytes.size() >= head_end + 4 + length;
}

}  // namespace orvanta::testing
