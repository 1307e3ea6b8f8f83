/*
 * Performs one HTTP exchange on WinHTTP. The URL is split into host, port and path, and a session,
 * a connection and a request handle are opened in turn. The caller's header lines are added one by
 * one, the request is sent and the numeric status is read, and then the body is pulled in chunks
 * into the sink. A Deadline made from the request's time limit is reapplied to the request handle
 * before each blocking step, so the whole exchange stays within that limit. Each handle is held by
 * an InternetHandle, so every early return closes what was opened, in reverse order of opening.
 */
#include "platform/http_client.h"

// clang-format off
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include "base/text_util.h"
#include "platform/wide_text_windows.h"

namespace orvanta::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one WinHTTP handle. Null means the open call failed and GetLastError holds the reason. It
// cannot be copied, so no handle is closed twice.
struct InternetHandle {
  HINTERNET handle = nullptr;
  explicit InternetHandle(HINTERNET h) : handle(h) {}
  ~InternetHandle() {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  explicit operator bool() const { return handle != nullptr; }
};

// The words for a WinHTTP failure: the system's message where it has one,
// else a plain description of the common cases, always with the code.
std::string ErrorText(DWORD code) {
  std::string text;
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // FormatMessageW allocated the buffer itself (freed below with LocalFree), and length counts
  // wide characters. Trim drops surrounding whitespace such as a trailing line break.
  if (length > 0 && buffer != nullptr) text = Trim(Utf8FromWide(std::wstring_view(buffer, length)));
  if (buffer != nullptr) LocalFree(buffer);
  // Fixed words are used when neither winhttp.dll nor the system has a message for the code.
  if (text.empty()) {
    switch (code) {
      case ERROR_WINHTTP_TIMEOUT:
        text = "The operation timed out";
        break;
      case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        text = "The server name could not be resolved";
        break;
      case ERROR_WINHTTP_CANNOT_CONNECT:
        text = "Could not connect to the server";
        break;
      case ERROR_WINHTTP_CONNECTION_ERROR:
        text = "The connection to the server was reset or ended";
        break;
      case ERROR_WINHTTP_SECURE_FAILURE:
        text = "The server's certificate could not be trusted";
        break;
      default:
        text = "The HTTP exchange failed";
    }
  }
  // For example, a timeout gives its message followed by " (WinHTTP error 12002)".
  return text + " (WinHTTP error " + std::to_string(code) + ")";
}

// WinHTTP bounds each step (resolve, connect, send, each receive) on its
// own; setting every step's limit to the time left before each step keeps
// the whole exchange within the one limit.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : end_(Clock::now() + limit) {}
  bool Passed() const { return Clock::now() >= end_; }
  // The remaining time is clamped to at least 1 ms, because WinHTTP reads 0 as no limit at all,
  // and to at most INT_MAX, the largest value the call takes. For example, with a 16000 ms limit
  // and 15200 ms gone, each of resolve, connect, send and receive gets 800 ms.
  bool Apply(HINTERNET request) const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    const int ms =
        static_cast<int>(std::clamp<long long>(left, 1, std::numeric_limits<int>::max()));
    return WinHttpSetTimeouts(request, ms, ms, ms, ms) != FALSE;
  }

 private:
  Clock::time_point end_;
};

}  // namespace

HttpTransportResult PerformHttpExchange(const HttpTransportRequest& request,
                                        const HttpBodySink& sink, bool fail_on_error_status) {
  HttpTransportResult result;
  const auto fail = [&result](DWORD code) {
    result.transport_ok = false;
    result.error = ErrorText(code);
    return result;
  };
  // The clock starts before the URL is parsed, so all later steps share one budget.
  const Deadline deadline(request.time_limit);

  std::wstring url = WideFromUtf8(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  // A length of -1 with a null pointer asks WinHttpCrackUrl to point into `url` instead of
  // copying. The wide `url` must therefore stay alive while host and path are built from it.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  // Only http and https addresses with a host are accepted. This is not a WinHTTP failure, so the
  // error is set directly and status stays 0.
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
      parts.dwHostNameLength == 0) {
    result.error = "The address is not an http or https URL.";
    return result;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  // No agent name: the caller's own User-Agent line is the only one sent.
  // The proxy the user's system uses (its settings, an auto-configuration
  // script or discovery), as the browser does; a system older than Windows
  // 8.1 has no such mode and gets the machine-wide setting.
  InternetHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  // Assigning the handle directly leaks nothing, because the first open left it null.
  if (!session)
    session.handle = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return fail(GetLastError());
  InternetHandle connection(WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0));
  if (!connection) return fail(GetLastError());
  const std::wstring method = WideFromUtf8(request.method);
  // The port comes from the cracked URL. The secure flag is set only for https.
  InternetHandle exchange(
      WinHttpOpenRequest(connection.handle, method.c_str(), path.c_str(), nullptr,
                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                         parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!exchange) return fail(GetLastError());

  // One call per line keeps the caller's order.
  for (const std::string& line : request.header_lines) {
    const std::wstring wide = WideFromUtf8(line);
    // Each line is added whole. A line WinHTTP rejects ends the exchange with its error.
    if (!WinHttpAddRequestHeaders(exchange.handle, wide.c_str(), static_cast<DWORD>(wide.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD)) {
      return fail(GetLastError());
    }
  }

  const bool with_body = request.send_body && !request.body.empty();
  // WinHttpSendRequest takes the length as a DWORD, so a body longer than 4 GiB minus one byte
  // cannot be sent.
  if (request.body.size() > std::numeric_limits<DWORD>::max()) {
    result.error = "The request body is too large.";
    return result;
  }
  const auto body_size = static_cast<DWORD>(with_body ? request.body.size() : 0);
  // The same size is passed as both the data length and the total length, so the whole body goes
  // out in this one call. The deadline is applied again before receiving, so the receive gets only
  // the time left after sending.
  if (!deadline.Apply(exchange.handle) ||
      !WinHttpSendRequest(
          exchange.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
          with_body ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA, body_size,
          body_size, 0) ||
      !deadline.Apply(exchange.handle) || !WinHttpReceiveResponse(exchange.handle, nullptr)) {
    return fail(GetLastError());
  }

  DWORD status = 0;
  DWORD status_size = sizeof(status);
  // The status is asked for as a number, so WinHTTP fills `status` directly and no text needs
  // parsing.
  if (!WinHttpQueryHeaders(exchange.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return fail(GetLastError());
  }
  result.status = static_cast<int>(status);
  // An error status stops the exchange here, before any body is read: transport_ok stays false and
  // status is kept. For example, a 404 gives "The requested URL returned error: 404", and
  // DownloadToFile's file stays empty.
  if (fail_on_error_status && status >= 400) {
    result.error = "The requested URL returned error: " + std::to_string(status);
    return result;
  }

  // One 64 KiB buffer is reused for every chunk.
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    // This check is needed because Apply alone would give an expired deadline 1 ms per step
    // instead of stopping the loop.
    if (deadline.Passed()) return fail(ERROR_WINHTTP_TIMEOUT);
    DWORD available = 0;
    if (!deadline.Apply(exchange.handle) ||
        !WinHttpQueryDataAvailable(exchange.handle, &available)) {
      return fail(GetLastError());
    }
    // Zero bytes available marks the end of the body.
    if (available == 0) break;
    DWORD read = 0;
    // A read takes at most what is available and what the buffer holds. For example, 100000
    // available bytes arrive as 65536 bytes, and the remaining 34464 come on the next round.
    const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
    if (!WinHttpReadData(exchange.handle, buffer.data(), wanted, &read))
      return fail(GetLastError());
    if (read == 0) break;
    // A refusing sink is not a WinHTTP failure. transport_ok stays false and status keeps the
    // response's value.
    if (!sink(std::string_view(buffer.data(), read))) {
      result.error = "The answer could not be stored.";
      return result;
    }
  }
  // This is reached only after the body has been read to its end.
  result.transport_ok = true;
  return result;
}

}  // namespace orvanta::platform
