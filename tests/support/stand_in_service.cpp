/*
 * Serves a loopback HTTP service with httplib on a port chosen at construction. Every method and
 * path goes to one handler, which records the request under mutex_, waits out delay_ unless the
 * service is stopping, and asks Dispatch for a CannedAnswer. Dispatch prefers an answer set with
 * SetAnswer for the exact path. Otherwise it serves downloads_ under /downloads/ and, under
 * /api/suite/, support tickets, error reports, the update manifest, a queue of sync actions and
 * per-identity backup vaults. Tests read back what was sent through Requests and RequestsTo.
 */
#include "support/stand_in_service.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace orvanta::testing {

namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kSuitePrefix = "/api/suite/";
constexpr std::string_view kDownloadsPrefix = "/downloads/";

// substr clamps at the end, so text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Compares character by character ignoring ASCII case, as header names need; unequal lengths fail
// before any character is looked at.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Sets the status and the dumped JSON as the body, and leaves content_type as CannedAnswer's
// default.
CannedAnswer Json(int status, const json& value) {
  CannedAnswer answer;
  answer.status = status;
  answer.body = value.dump();
  return answer;
}

CannedAnswer Refusal(int status, const std::string& error) {
  return Json(status, json{{"ok", false}, {"error", error}});
}

// A missing member and a member that is not a string both give an empty string, so callers treat
// them alike.
std::string TextMember(const json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Returns the first header whose name matches ignoring case. An empty result cannot tell a missing
// header from an empty one; HasHeader can.
std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return {};
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&name](const auto& header) { return SameName(header.first, name); });
}

StandInService::StandInService()
    : server_(std::make_unique<httplib::Server>()),
      manifest_(json{{"ok", true},
                     {"latest_version", "1.2.0"},
                     {"release_notes", ""},
                     {"binary_update_url", ""},
                     {"binary_sha256", ""}}) {
  // The request is recorded before any delay, so a test can see a request whose answer is still
  // being held back.
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded;
    recorded.method = req.method;
    recorded.path = req.path;
    recorded.query.insert(req.params.begin(), req.params.end());
    for (const auto& [name, value] : req.headers) {
      // The server's own notes about the connection are not request headers.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT") {
        continue;
      }
      recorded.headers.emplace(name, value);
    }
    recorded.body = req.body;
    {
      std::unique_lock lock(mutex_);
      requests_.push_back(recorded);
      // The predicate lets the destructor end the wait at once by setting stopped_, so a held
      // request cannot hold up the stop; with no delay set it returns at once.
      stopping_.wait_for(lock, delay_, [this] { return stopped_; });
    }
    // Dispatch takes mutex_ itself, so it has to run after the lock above is released; std::mutex
    // cannot be locked twice by one thread.
    const CannedAnswer answer = Dispatch(recorded);
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);
    // An empty body sets no content, so answers such as a bare status go out without a body.
    if (!answer.body.empty()) res.set_content(answer.body, answer.content_type);
  };
  // The same handler is registered for all five methods with the pattern ".*", so no request falls
  // through to httplib's own 404.
  for (const auto method : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put,
                            &httplib::Server::Patch, &httplib::Server::Delete}) {
    (server_.get()->*method)(".*", handler);
  }
  // One request per connection: a client that pools idle connections (as
  // WinHTTP does) would otherwise hold a worker, and the stop, for seconds.
  server_->set_keep_alive_max_count(1);
  // Binding to any port lets several services run at once; a result of zero or less means no port
  // was bound.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the stand-in service could not bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the server runs would be lost and the thread never end.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopped_ is set under the lock before the notify, so a handler about to wait cannot miss it.
StandInService::~StandInService() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  server_->stop();
  thread_.join();
}

std::string StandInService::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> StandInService::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Matches the path exactly, without the query string.
std::vector<RecordedRequest> StandInService::RequestsTo(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> out;
  std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(out),
               [&path](const RecordedRequest& r) { return r.path == path; });
  return out;
}

void StandInService::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// The answer takes the place of the built-in routes for that path, for every method, until
// ClearAnswers.
void StandInService::SetAnswer(const std::string& path, CannedAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

void StandInService::ClearAnswers() {
  std::lock_guard lock(mutex_);
  answers_.clear();
}

void StandInService::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void StandInService::SetUpdateManifest(json manifest) {
  std::lock_guard lock(mutex_);
  manifest_ = std::move(manifest);
}

// Returns the URL to put in a manifest. Setting the same name again replaces the bytes.
std::string StandInService::SetDownload(const std::string& name, std::string bytes) {
  std::lock_guard lock(mutex_);
  downloads_[name] = std::move(bytes);
  return BaseUrl() + std::string(kDownloadsPrefix) + name;
}

void StandInService::SetQueuedSyncActions(json actions) {
  std::lock_guard lock(mutex_);
  queued_actions_ = std::move(actions);
}

json StandInService::CloudBackupsOf(const std::string& identity) const {
  std::lock_guard lock(mutex_);
  json list = json::array();
  if (const auto it = vaults_.find(identity); it != vaults_.end()) {
    for (const Backup& backup : it->second.backups) list.push_back(backup.meta);
  }
  return list;
}

// Order matters: a canned answer for the path wins over everything below, even the downloads.
CannedAnswer StandInService::Dispatch(const RecordedRequest& request) {
  std::lock_guard lock(mutex_);
  if (const auto it = answers_.find(request.path); it != answers_.end()) return it->second;

  const std::string& path = request.path;
  if (request.method == "GET" && StartsWith(path, kDownloadsPrefix)) {
    const auto it = downloads_.find(path.substr(kDownloadsPrefix.size()));
    if (it == downloads_.end()) return Refusal(404, "No such file.");
    CannedAnswer answer;
    answer.body = it->second;
    answer.content_type = "application/octet-stream";
    return answer;
  }
  if (!StartsWith(path, kSuitePrefix)) return Refusal(404, "Not found.");
  const std::string rest = path.substr(kSuitePrefix.size());

  json body = json::object();
  // A body that is not valid JSON parses to a discarded value, which is not an object. So an empty
  // body on POST also gets a 400.
  if (request.method != "GET") {
    body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Refusal(400, "The request body is not a JSON object.");
  }
  if (request.method == "POST" && rest == "support-ticket") {
    char ref[16];
    // ticket_count_ goes up with each ticket, giving SRV-0001, then SRV-0002.
    std::snprintf(ref, sizeof ref, "SRV-%04d", ++ticket_count_);
    return Json(200, json{{"ok", true}, {"ticket_ref", ref}});
  }
  if (request.method == "POST" && rest == "error-report") return Json(200, json{{"ok", true}});

  // For "orvanta/update-manifest" the tail is "update-manifest"; the part before the slash is not
  // checked against anything.
  const size_t slash = rest.find('/');
  const std::string tail = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  if (request.method == "GET" && tail == "update-manifest") return Json(200, manifest_);
  if (request.method == "POST" && tail == "cloud-sync/push") {
    json actions = json::array();
    // With consume_queue the queue is swapped out, sent back and left empty. Without it the reply
    // lists no actions and the queue stays as it was.
    if (body.value("consume_queue", false)) std::swap(actions, queued_actions_);
    // Actions the desktop could not apply come back to the front of the queue.
    if (const auto back = body.find("requeue_actions"); back != body.end() && back->is_array())
      queued_actions_.insert(queued_actions_.begin(), back->begin(), back->end());
    return Json(200, json{{"ok", true}, {"queued_actions", actions}});
  }
  constexpr std::string_view kBackup = "cloud-backup/";
  if (request.method == "POST" && StartsWith(tail, kBackup)) {
    return CloudBackup(tail.substr(kBackup.size()), body);
  }
  return Refusal(404, "Not found.");
}

// Called with mutex_ held.
CannedAnswer StandInService::CloudBackup(const std::string& action, const json& body) {
  // The e-mail wins over the machine identifier, and the two name separate vaults.
  std::string identity = TextMember(body, "email");
  if (identity.empty()) identity = TextMember(body, "machine_id");
  if (identity.empty()) return Refusal(400, "An e-mail or a machine identifier is required.");
  const std::string proof = TextMember(body, "vault_proof");

  // operator[] creates an empty vault on first use, so an identity gets a vault even when its
  // request is then refused.
  Vault& vault = vaults_[identity];
  const bool proof_given = body.contains("vault_proof");
  // A mismatch is refused only when the vault has a proof and the body has a vault_proof member.
  // Status and delete requests without the member pass here.
  if (!vault.proof.empty() && proof_given && proof != vault.proof) {
    return Refusal(403, "The vault proof does not match.");
  }
  const auto find = [&vault](const std::string& id) {
    return std::find_if(vault.backups.begin(), vault.backups.end(),
                        [&id](const Backup& b) { return b.id == id; });
  };

  if (action == "upload") {
    const std::string archive = TextMember(body, "backup_base64");
    if (proof.empty() || archive.empty()) {
      return Refusal(400, "A vault proof and the backup are required.");
    }
    // The first upload with a proof sets the vault's proof; later requests carrying a different
    // proof are refused above.
    if (vault.proof.empty()) vault.proof = proof;
    Backup backup;
    // backup_count_ is shared by all vaults, so ids run bk-1, bk-2 across identities.
    backup.id = "bk-" + std::to_string(++backup_count_);
    backup.meta = json{{"id", backup.id},
                       {"filename", TextMember(body, "filename")},
                       {"device_name", TextMember(body, "device_name")},
                       {"app_version", TextMember(body, "app_version")},
                       {"size", archive.size()}};
    backup.backup_base64 = archive;
    vault.backups.push_back(std::move(backup));
    return Json(200, json{{"ok", true}, {"id", vault.backups.back().id}});
  }
  if (action == "status") {
    json list = json::array();
    for (const Backup& backup : vault.backups) list.push_back(backup.meta);
    return Json(200, json{{"ok", true}, {"backups", list}});
  }
  constexpr std::string_view kDownload = "download/";
  constexpr std::string_view kDelete = "delete/";
  if (StartsWith(action, kDownload)) {
    // A download needs a proof in the body and a vault that already has one; a matching proof has
    // already been checked above.
    if (!proof_given || vault.proof.empty()) return Refusal(403, "The vault proof does not match.");
    const auto it = find(action.substr(kDownload.size()));
    if (it == vault.backups.end()) return Refusal(404, "No such backup.");
    return Json(200, json{{"ok", true},
                          {"filename", it->meta["filename"]},
                          {"backup_base64", it->backup_base64}});
  }
  if (StartsWith(action, kDelete)) {
    const auto it = find(action.substr(kDelete.size()));
    if (it == vault.backups.end()) return Refusal(404, "No such backup.");
    // Removes only the first backup with that id.
    vault.backups.erase(it);
    return Json(200, json{{"ok", true}, {"deleted", true}});
  }
  return Refusal(404, "Not found.");
}

}  // namespace orvanta::testing
