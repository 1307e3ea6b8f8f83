/*
 * Sends the suite's HTTP requests through the platform transport and shapes their results.
 * HttpRequest assembles the headers: Accept, the suite's User-Agent, the caller's lines (the whole
 * request is refused if one holds a line break), then Content-Type for a non-GET body. It rewrites
 * the body into CR LF lines and reports the trimmed answer and the status. HttpJson narrows
 * success to a non-empty answer. DownloadFile writes to a temporary file beside the target and
 * moves it into place only after the transfer succeeds.
 */
#include "services/outbound_http.h"

#include <system_error>

#include "base/text_file.h"
#include "base/text_util.h"
#include "platform/http_client.h"
#include "platform/system_info.h"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJsonType = "application/json";

// The body as text lines, each one (the last included) ended CR LF, the way
// the suite has always uploaded its request bodies.
std::string CrLfLines(const std::string& body) {
  std::string out;
  // The reserve guesses one added byte per 16 bytes of body, plus two for the final CR LF. It only
  // saves regrowth and does not limit the output.
  out.reserve(body.size() + body.size() / 16 + 2);
  for (const std::string& line : SplitLines(body)) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace

std::string SuiteUserAgent() {
  return std::string("TavuniSuite/1.2.0 (") + platform::PlatformToken() + ")";
}

bool HttpRequest(const std::string& method, const std::string& url, const std::string& body,
                 const std::string& content_type, const std::string& accept_type,
                 const std::vector<std::string>& extra_header_lines, std::string& response_body,
                 int& status_code, std::chrono::milliseconds time_limit) {
  // Cleared first, so that no answer or status from an earlier use of these outputs survives an
  // early return.
  response_body.clear();
  status_code = 0;

  platform::HttpTransportRequest request;
  request.method = UpperAscii(method);
  request.url = url;
  request.time_limit = time_limit;
  if (!accept_type.empty()) request.header_lines.push_back("Accept: " + accept_type);
  request.header_lines.push_back("User-Agent: " + SuiteUserAgent());
  for (const std::string& line : extra_header_lines) {
    if (Trim(line).empty()) continue;
    // A line break inside a line would smuggle further headers (or a body)
    // into the request: such a request is not sent at all.
    if (line.find_first_of("\r\n") != std::string::npos) {
      response_body = "A request header line holds a line break.";
      return false;
    }
    request.header_lines.push_back(line);
  }
  // A GET never carries a body, even when one is given. An empty body sends neither a body nor a
  // Content-Type line.
  if (request.method != "GET" && !body.empty()) {
    if (!content_type.empty()) request.header_lines.push_back("Content-Type: " + content_type);
    request.send_body = true;
    request.body = CrLfLines(body);
  }

  const platform::HttpTransportResult result = platform::SendHttpRequest(request);
  if (!result.transport_ok) {
    response_body = result.error;
    return false;
  }
  response_body = Trim(result.body);
  status_code = result.status;
  // Success only needs some status to have arrived, even 404 or 500, or some text in the body. The
  // caller is left to judge the status.
  return !response_body.empty() || status_code >= 1;
}

bool HttpJson(const std::string& method, const std::string& url, const std::string& body,
              std::string& response_body, std::chrono::milliseconds time_limit) {
  int status = 0;
  return HttpRequest(method, url, body, kJsonType, kJsonType, {}, response_body, status,
                     time_limit) &&
         !response_body.empty();
}

bool DownloadFile(const std::string& url, const fs::path& target,
                  std::chrono::milliseconds time_limit) {
  platform::HttpTransportRequest request;
  request.method = "GET";
  request.url = url;
  request.time_limit = time_limit;
  request.header_lines.push_back("User-Agent: " + SuiteUserAgent());

  const fs::path temp = TemporaryBeside(target);
  const bool fetched = platform::DownloadToFile(request, temp).transport_ok;
  std::error_code ec;
  if (fetched) {
    ec = ReplaceFileWith(temp, target);
    if (!ec) return fs::is_regular_file(target, ec);
  }
  fs::remove(temp, ec);
  return false;
}

}  // namespace orvanta
