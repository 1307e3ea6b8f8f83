// A one-shot HTTP listener that keeps the request exactly as it arrived on
// the wire, for checks that a parsing server cannot make (the order of the
// header lines). It accepts one connection on 127.0.0.1, reads one request
// (its head and a Content-Length body), answers 200 "ok" and closes.
#pragma once

#include <string>
#include <thread>

#include "support/test_system.h"

namespace orvanta::testing {

class RawHttpListener {
 public:
  RawHttpListener();  // listening when constructed
  ~RawHttpListener();
  RawHttpListener(const RawHttpListener&) = delete;
  RawHttpListener& operator=(const RawHttpListener&) = delete;

  int port() const { return port_; }
  // The bytes of the request; waits for the exchange to end (at most a few
  // seconds), "" when none came.
  std::string Request();

 private:
  TcpSocket listener_;
  int port_ = 0;
  std::string bytes_;
  std::thread thread_;
};

// True when `bytes` hold a whole request: the head and as many body bytes as
// its Content-Length names.
bool RawRequestComplete(const std::string& bytes);

// Waits up to `timeout_ms` for one connection on `listener`, reads one
// request from it into `bytes`, answers `reply` and closes it (one
// implementation per system).
void ServeOneRawRequest(int64_t listener, const std::string& reply, int timeout_ms,
                        std::string& bytes);

}  // namespace orvanta::testing
