// Every outbound HTTP exchange of the suite services: `HttpRequest`, its JSON
// shorthand `HttpJson`, and `DownloadFile`. They shape the request the same
// way for every caller (method upper-cased; Accept, User-Agent, the caller's
// lines, Content-Type; a body only when there is one and the method is not
// GET, every line of it ended CR LF) and read the result the same way (body
// trimmed, status of the last response after redirects). Blocking calls on
// the caller's thread; any number of threads may call at once. No process is
// started and no request body touches the disk.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace orvanta {

// The limits of one exchange. Callers keep the defaults; tests shorten them.
inline constexpr std::chrono::milliseconds kHttpRequestTimeLimit{16000};
inline constexpr std::chrono::milliseconds kDownloadTimeLimit{120000};

// What this program sends as its User-Agent header value.
std::string SuiteUserAgent();

// One exchange. `response_body` is the answer trimmed of surrounding white
// space (bytes otherwise unchanged) and `status_code` the HTTP status of the
// last response, 0 when none came. True when the exchange completed and
// either the body is non-empty or a status came: an HTTP error status is the
// caller's to judge. A failed exchange gives false, status 0 and the
// transport's words for the failure as the body.
bool HttpRequest(const std::string& method, const std::string& url, const std::string& body,
                 const std::string& content_type, const std::string& accept_type,
                 const std::vector<std::string>& extra_header_lines, std::string& response_body,
                 int& status_code, std::chrono::milliseconds time_limit = kHttpRequestTimeLimit);

// `HttpRequest` with content and accept type "application/json" and no extra
// headers; also false when the answer is empty.
bool HttpJson(const std::string& method, const std::string& url, const std::string& body,
              std::string& response_body,
              std::chrono::milliseconds time_limit = kHttpRequestTimeLimit);

// Fetches `url` into `target`. The bytes go to a temporary file beside the
// target, which replaces the target only when the whole answer arrived with
// a status below 400: a failed download leaves an existing target as it was
// and no partial file behind. True when the new file is in place.
bool DownloadFile(const std::string& url, const std::filesystem::path& target,
                  std::chrono::milliseconds time_limit = kDownloadTimeLimit);

}  // namespace orvanta
