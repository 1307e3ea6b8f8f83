/*
 * Builds the two public HTTP calls on PerformHttpExchange. SendHttpRequest collects the body of
 * the last response in memory. DownloadToFile streams the body into a truncated file and asks the
 * exchange to stop at an error status. A file write failure is reported as a transport failure.
 */
#include "platform/http_client.h"

#include <fstream>

namespace orvanta::platform {

HttpTransportResult SendHttpRequest(const HttpTransportRequest& request) {
  std::string body;
  HttpTransportResult result = PerformHttpExchange(
      request,
      [&body](std::string_view bytes) {
        body.append(bytes);
        return true;
      },
      false);
  result.body = std::move(body);
  return result;
}

HttpTransportResult DownloadToFile(const HttpTransportRequest& request,
                                   const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) {
    HttpTransportResult result;
    result.error = "Could not create the file for the download.";
    return result;
  }
  HttpTransportResult result = PerformHttpExchange(
      request,
      [&out](std::string_view bytes) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
      },
      true);
  out.close();
  // A write failure during the exchange already made the sink answer false. This check also
  // catches a failure when close flushes the last buffered bytes.
  if (result.transport_ok && !out) {
    result.transport_ok = false;
    result.error = "Could not write the downloaded file.";
  }
  return result;
}

}  // namespace orvanta::platform
