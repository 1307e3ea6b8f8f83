#include "platform/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "base/text_util.h"

namespace orvanta::platform {

namespace {

// curl_global_init is not thread-safe on every build of the library: one
// call for the life of the process, before the first handle.
bool GlobalInit() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t WriteToSink(char* data, size_t size, size_t count, void* user) {
  const size_t bytes = size * count;
  const auto* sink = static_cast<const HttpBodySink*>(user);
  return (*sink)(std::string_view(data, bytes)) ? bytes : 0;
}

bool NamesHeader(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && EqualsIgnoreCase(Trim(line.substr(0, colon)), name)) {
      return true;
    }
  }
  return false;
}

// The header list curl sends: the caller's lines in order, then empty
// entries that keep curl from adding headers of its own the caller did not
// ask for (a default Accept, a form Content-Type for a body, Expect).
std::unique_ptr<curl_slist, ListDeleter> HeaderList(const HttpTransportRequest& request) {
  std::unique_ptr<curl_slist, ListDeleter> list;
  const auto append = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    list.reset(grown);
    return true;
  };
  for (const std::string& line : request.header_lines) {
    if (!append(line)) return nullptr;
  }
  for (const char* name : {"Accept", "Content-Type", "Expect"}) {
    if (!NamesHeader(request.header_lines, name) && !append(std::string(name) + ":")) {
      return nullptr;
    }
  }
  return list;
}

// Methods whose request carries content: without a body they still say
// "Content-Length: 0", or a server waits for a body that never comes.
bool ExpectsContent(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

HttpTransportResult PerformHttpExchange(const HttpTransportRequest& request,
                                        const HttpBodySink& sink, bool fail_on_error_status) {
  HttpTransportResult result;
  if (!GlobalInit()) {
    result.error = "The HTTP library could not be started.";
    return result;
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  auto headers = HeaderList(request);
  if (!easy || !headers) {
    result.error = "Out of memory for the HTTP request.";
    return result;
  }
  CURL* h = easy.get();
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  // Worker threads must not get signals from name resolution time-outs.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 50L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (request.send_body || ExpectsContent(request.method)) {
    const std::string_view body = request.send_body ? std::string_view(request.body) : "";
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (fail_on_error_status) curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteToSink);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, const_cast<HttpBodySink*>(&sink));

  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  result.status = static_cast<int>(status);
  result.transport_ok = code == CURLE_OK;
  if (!result.transport_ok) {
    result.error = error_text[0] != '\0' ? Trim(error_text) : curl_easy_strerror(code);
  }
  return result;
}

}  // namespace orvanta::platform
