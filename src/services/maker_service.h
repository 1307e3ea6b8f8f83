// The requests to the maker's online service, in one place: where each one
// goes (the base address of ServiceBaseUrl, or the remote cloud backup
// origin), its method, and its JSON content and accept types. The callers
// build the JSON bodies and judge the answers; this module only carries
// them. Blocking calls on the caller's thread, safe from any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "services/outbound_http.h"

namespace orvanta {

// What came back from one request.
struct MakerServiceReply {
  bool exchanged = false;         // `HttpRequest`'s success flag
  int status = 0;                 // HTTP status of the last response, 0 when none
  std::string body;               // the answer, trimmed (the failure's words when not exchanged)
  nlohmann::ordered_json object;  // the answer when it is a JSON object, else null

  // What `HttpJson` calls success: exchanged with a non-empty answer.
  bool Answered() const { return exchanged && !body.empty(); }
};

// POST base + "/api/suite/support-ticket".
MakerServiceReply PostSupportTicket(const nlohmann::ordered_json& request,
                                    std::chrono::milliseconds time_limit = kHttpRequestTimeLimit);

// POST base + "/api/suite/error-report".
MakerServiceReply PostErrorReport(const nlohmann::ordered_json& request,
                                  std::chrono::milliseconds time_limit = kHttpRequestTimeLimit);

// GET base + "/api/suite/" + slug + "/update-manifest?os=...&current=...",
// both values URL-encoded.
MakerServiceReply FetchUpdateManifest(std::string_view slug, std::string_view os,
                                      std::string_view current_version,
                                      std::chrono::milliseconds time_limit = kHttpRequestTimeLimit);

// The new program file named by the manifest, fetched with `DownloadFile`.
bool DownloadUpdate(const std::string& url, const std::filesystem::path& target,
                    std::chrono::milliseconds time_limit = kDownloadTimeLimit);

// POST base + "/api/suite/" + slug + "/cloud-sync/push".
MakerServiceReply PushCloudSync(std::string_view slug, const nlohmann::ordered_json& request,
                                std::chrono::milliseconds time_limit = kHttpRequestTimeLimit);

// POST origin + "/api/suite/" + slug + "/cloud-backup/" + action, with the
// origin of ProviderHost::kCloudBackup. A backup id travels as one
// URL-encoded path segment.
MakerServiceReply CloudBackupUpload(std::string_view slug, const nlohmann::ordered_json& request,
                                    std::chrono::milliseconds time_limit = kHttpRequestTimeLimit);
MakerServiceReply CloudBackupStatus(std::string_view slug, const nlohmann::ordered_json& request,
                                    std::chrono::milliseconds time_limit = kHttpRequestTimeLimit);
MakerServiceReply CloudBackupDownload(std::string_view slug, std::string_view backup_id,
                                      const nlohmann::ordered_json& request,
                                      std::chrono::milliseconds time_limit = kHttpRequestTimeLimit);
MakerServiceReply CloudBackupDelete(std::string_view slug, std::string_view backup_id,
                                    const nlohmann::ordered_json& request,
                                    std::chrono::milliseconds time_limit = kHttpRequestTimeLimit);

}  // namespace orvanta
