// HandleRequest: every request passes through here. The two static UI files
// are served without the lock; everything else is an API route.
#include <httplib.h>

#include "api/api_thread.h"

namespace orvanta {

namespace {

constexpr const char* kNotAvailable =
    "{\"ok\":false,\"error\":\"Requested action is not available.\"}";

}  // namespace

void TAccountingApiThread::HandleRequest(const httplib::Request& req, httplib::Response& res) {
  std::string path = req.path;
  if (path.empty()) path = "/";

  // Paths are compared exactly: no part of the request path reaches a file name.
  if (req.method == "GET" && (path == "/" || path == "/index.html")) {
    ServeFile(app_dir_ + "ui/index.html", "text/html; charset=utf-8", res);
    return;
  }
  if (req.method == "GET" && path == "/fonts/fontawesome.ttf") {
    ServeFile(app_dir_ + "ui/fontawesome.ttf", "font/ttf", res);
    return;
  }

  std::lock_guard<std::mutex> lock(api_lock_);
  (void)store_;
  SendJson(kNotAvailable, 404, res);
}

}  // namespace orvanta
