// The HTTP transport: one blocking exchange with an outside web server, on
// libcurl (POSIX) or WinHTTP (Windows). It sends exactly what it is given:
// the method, the header lines in their order (the library adds only what the
// protocol needs: Host, Content-Length, the connection), and the body bytes.
// Redirects are followed; the status is that of the last response. Only http
// and https addresses are fetched. Any number of threads may call at once;
// the calls share no state but the library's one-time start-up.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::platform {

struct HttpTransportRequest {
  std::string method;  // sent as given
  std::string url;
  std::vector<std::string> header_lines;  // "Name: value", in order
  // Without a body a POST, PUT or PATCH says "Content-Length: 0", as HTTP
  // asks of a client; other methods send no length at all.
  bool send_body = false;
  std::string body;
  std::chrono::milliseconds time_limit{16000};  // bounds the whole exchange
};

struct HttpTransportResult {
  bool transport_ok = false;  // an answer was read to its end
  int status = 0;             // of the last response; 0 when none came
  std::string body;           // the raw bytes of the last response
  std::string error;          // the library's words when transport_ok is false
};

HttpTransportResult SendHttpRequest(const HttpTransportRequest& request);

// Fetches `request` (its body is ignored: a GET) into `file`, created or
// truncated. A final status of 400 or more is a failure (transport_ok false,
// status set, the error names the status); the file then holds whatever was
// written and is the caller's to remove.
HttpTransportResult DownloadToFile(const HttpTransportRequest& request,
                                   const std::filesystem::path& file);

// The exchange both calls above are made of (one implementation per system):
// the body of the last response goes to `sink` piece by piece; a sink that
// answers false ends the exchange as a failure. With `fail_on_error_status`
// a status of 400 or more ends it before any body is taken.
using HttpBodySink = std::function<bool(std::string_view)>;
HttpTransportResult PerformHttpExchange(const HttpTransportRequest& request,
                                        const HttpBodySink& sink, bool fail_on_error_status);

}  // namespace orvanta::platform
