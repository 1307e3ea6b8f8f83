// A stand-in for the maker's online service, for tests: an HTTP server on a
// free loopback port, served from a thread of its own for the life of the
// object. It answers what the program sends there:
//   POST /api/suite/support-ticket            {"ok":true,"ticket_ref":"SRV-0001"} (counting up)
//   POST /api/suite/error-report              {"ok":true}
//   GET  /api/suite/<slug>/update-manifest    the manifest set by SetUpdateManifest
//   GET  /downloads/<name>                    the bytes set by SetDownload
//   POST /api/suite/<slug>/cloud-sync/push    {"ok":true,"queued_actions":[...]}: the queued
//                                             actions, handed out once to a request whose
//                                             "consume_queue" is true; a request's
//                                             "requeue_actions" go back to the queue's front
//   POST /api/suite/<slug>/cloud-backup/upload | status | download/<id> | delete/<id>
//                                             backups kept in memory per identity (the e-mail,
//                                             else the machine identifier), guarded by the
//                                             vault proof of the identity's first upload
// Every request is recorded (method, decoded path, query values, headers,
// body). A test can make any path answer a chosen status, headers and body,
// and make every answer wait. Any thread may call the setters.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_system.h"

namespace httplib {
class Server;
}

namespace orvanta::testing {

struct RecordedRequest {
  std::string method;
  std::string path;                                 // percent-decoded, without the query
  std::multimap<std::string, std::string> query;    // percent-decoded
  std::multimap<std::string, std::string> headers;  // names as sent
  std::string body;

  // The first value of a header, compared without regard to case; "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct CannedAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Location", "/next"}
};

// An answer with this status and body, of the default JSON type.
inline CannedAnswer AnswerWith(int status, std::string body) {
  CannedAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

class StandInService {
 public:
  StandInService();  // serving when the constructor returns
  ~StandInService();
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>", no trailing "/".
  std::string BaseUrl() const;

  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
  void ClearRequests();

  // Every request to `path` (any method) gets this answer instead of the
  // built-in one, until ClearAnswers().
  void SetAnswer(const std::string& path, CannedAnswer answer);
  void ClearAnswers();
  // Every answer waits this long first (a stop ends the wait).
  void SetDelay(std::chrono::milliseconds delay);

  void SetUpdateManifest(nlohmann::ordered_json manifest);
  // Serves `bytes` at /downloads/<name>; answers the address.
  std::string SetDownload(const std::string& name, std::string bytes);
  void SetQueuedSyncActions(nlohmann::ordered_json actions);
  // The cloud backups kept for an identity: [{"id", "filename", ...}].
  nlohmann::ordered_json CloudBackupsOf(const std::string& identity) const;

 private:
  struct Backup {
    std::string id;
    nlohmann::ordered_json meta;  // id, filename, device_name, app_version, size
    std::string backup_base64;
  };
  struct Vault {
    std::string proof;
    std::vector<Backup> backups;
  };
  CannedAnswer Dispatch(const RecordedRequest& request);
  CannedAnswer CloudBackup(const std::string& action, const nlohmann::ordered_json& body);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::vector<RecordedRequest> requests_;
  std::map<std::string, CannedAnswer> answers_;
  std::chrono::milliseconds delay_{0};
  nlohmann::ordered_json manifest_;
  std::map<std::string, std::string> downloads_;
  nlohmann::ordered_json queued_actions_ = nlohmann::ordered_json::array();
  std::map<std::string, Vault> vaults_;
  int ticket_count_ = 0;
  int backup_count_ = 0;
};

// Points the maker's service (TAVUNI_API_BASE) and the remote cloud backup
// origin (ORVANTA_HOST_CLOUD_BACKUP) at a stand-in for the life of the object.
class UseStandInService {
 public:
  explicit UseStandInService(const StandInService& service)
      : base_("TAVUNI_API_BASE", service.BaseUrl()),
        cloud_("ORVANTA_HOST_CLOUD_BACKUP", service.BaseUrl()) {}

 private:
  ScopedEnvironment base_;
  ScopedEnvironment cloud_;
};

}  // namespace orvanta::testing
