/*
 * Builds the address of each request to the maker's service and sends it through one helper,
 * Exchange, which calls HttpRequest with JSON content and accept types and no extra header lines.
 * Post turns the caller's JSON into the body, and GET requests carry none. After an exchange, the
 * trimmed answer is parsed without exceptions and kept as `object` only when it is a JSON object.
 * Most addresses start at ServiceBaseUrl, while the cloud backup ones go to the
 * ProviderHost::kCloudBackup origin. Slugs, query values and backup ids are URL-encoded.
 */
#include "services/maker_service.h"

#include "base/text_util.h"
#include "services/service_hosts.h"

namespace orvanta {

namespace {

constexpr const char* kJsonType = "application/json";

MakerServiceReply Exchange(const char* method, const std::string& url, const std::string& body,
                           std::chrono::milliseconds time_limit) {
  MakerServiceReply reply;
  // Body and status are written straight into the reply. When the transport fails, the body holds
  // the failure's words and the status stays 0.
  reply.exchanged = HttpRequest(method, url, body, kJsonType, kJsonType, {}, reply.body,
                                reply.status, time_limit);
  if (reply.exchanged) {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object. An answer that is an array, string or number is not an object either, so in all
    // these cases `object` stays null.
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(reply.body, nullptr, false);
    if (parsed.is_object()) reply.object = std::move(parsed);
  }
  return reply;
}

MakerServiceReply Post(const std::string& url, const nlohmann::ordered_json& request,
                       std::chrono::milliseconds time_limit) {
  // Replacement characters for invalid UTF-8 rather than an exception: a
  // request is never refused for a stray byte in a user's text.
  return Exchange("POST", url,
                  request.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                  time_limit);
}

// Shared prefix for the per-product routes: the update manifest and cloud sync.
std::string SuiteBase(std::string_view slug) {
  return ServiceBaseUrl() + "/api/suite/" + UrlEncode(slug);
}

std::string CloudBackupUrl(std::string_view slug, const std::string& action) {
  return ProviderUrl(ProviderHost::kCloudBackup,
                     "/api/suite/" + UrlEncode(slug) + "/cloud-backup/" + action);
}

}  // namespace

MakerServiceReply PostSupportTicket(const nlohmann::ordered_json& request,
                                    std::chrono::milliseconds time_limit) {
  return Post(ServiceBaseUrl() + "/api/suite/support-ticket", request, time_limit);
}

MakerServiceReply PostErrorReport(const nlohmann::ordered_json& request,
                                  std::chrono::milliseconds time_limit) {
  return Post(ServiceBaseUrl() + "/api/suite/error-report", request, time_limit);
}

MakerServiceReply FetchUpdateManifest(std::string_view slug, std::string_view os,
                                      std::string_view current_version,
                                      std::chrono::milliseconds time_limit) {
  // The body is empty, and HttpRequest never sends a body with a GET in any case.
  return Exchange("GET",
                  SuiteBase(slug) + "/update-manifest?os=" + UrlEncode(os) +
                      "&current=" + UrlEncode(current_version),
                  "", time_limit);
}

bool DownloadUpdate(const std::string& url, const std::filesystem::path& target,
                    std::chrono::milliseconds time_limit) {
  return DownloadFile(url, target, time_limit);
}

MakerServiceReply PushCloudSync(std::string_view slug, const nlohmann::ordered_json& request,
                                std::chrono::milliseconds time_limit) {
  return Post(SuiteBase(slug) + "/cloud-sync/push", request, time_limit);
}

MakerServiceReply CloudBackupUpload(std::string_view slug, const nlohmann::ordered_json& request,
                                    std::chrono::milliseconds time_limit) {
  return Post(CloudBackupUrl(slug, "upload"), request, time_limit);
}

MakerServiceReply CloudBackupStatus(std::string_view slug, const nlohmann::ordered_json& request,
                                    std::chrono::milliseconds time_limit) {
  return Post(CloudBackupUrl(slug, "status"), request, time_limit);
}

MakerServiceReply CloudBackupDownload(std::string_view slug, std::string_view backup_id,
                                      const nlohmann::ordered_json& request,
                                      std::chrono::milliseconds time_limit) {
  // The id is encoded on its own and added after the action word, so only the id is escaped and
  // the slash in "download/" stays a path separator.
  return Post(CloudBackupUrl(slug, "download/" + UrlEncode(backup_id)), request, time_limit);
}

MakerServiceReply CloudBackupDelete(std::string_view slug, std::string_view backup_id,
                                    const nlohmann::ordered_json& request,
                                    std::chrono::milliseconds time_limit) {
  return Post(CloudBackupUrl(slug, "delete/" + UrlEncode(backup_id)), request, time_limit);
}

}  // namespace orvanta
