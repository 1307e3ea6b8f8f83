// Team sync: the desktop's state for the team's other devices, and the work
// they send back as recorded API calls ("actions"), replayed against this
// program's own local API exactly as the UI would make them: through the
// router, the cross-site guard (no Origin header: a local request) and the
// staff gate. Over the network, a phone exports or imports directly; through
// the maker's cloud sync service, the desktop pushes its state under the
// team's room code and password and receives the actions queued there.
#include <string>

#include "base/clock.h"
#include "base/text_util.h"
#include "services/maker_service.h"
#include "services/outbound_http.h"
#include "suite/integration_settings.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"
#include "suite/tavuni_manager.h"

namespace orvanta {
namespace {

// A path that stays one request line: no blanks or control characters.
bool PlainRequestPath(const std::string& path) {
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F) return false;
  }
  return true;
}

std::string LocalUrl(uint16_t port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace

bool TTavuniManager::ReadLocalState(SuiteJson& state) const {
  std::string body;
  int status = 0;
  if (!HttpRequest("GET", LocalUrl(port_, "/api/state"), "", "", "application/json", {}, body,
                   status))
    return false;
  state = SuiteJson::parse(body, nullptr, false);
  return !state.is_discarded();
}

int TTavuniManager::ApplyActions(const SuiteJson& actions) {
  if (!actions.is_array()) return 0;
  int applied = 0;
  for (const SuiteJson& action : actions) {
    if (!action.is_object()) continue;
    std::string method = TrimUpper(TextMember(action, "method"));
    if (method.empty()) method = "POST";
    const std::string path = Trim(TextMember(action, "path"));
    // Only the local API, and never a sync: an action cannot start another.
    if (!path.starts_with("/api/") || path.starts_with("/api/tavuni/sync/")) continue;
    if (!PlainRequestPath(path)) continue;
    const auto body_member = action.find("body");
    std::string body = "{}";
    if (body_member != action.end() && !body_member->is_null())
      body = body_member->is_string() ? body_member->get<std::string>() : DumpJson(*body_member);
    std::string answer;
    int status = 0;
    // Applied once exchanged, whatever the local API answered.
    if (HttpRequest(method, LocalUrl(port_, path), body, "application/json", "application/json", {},
                    answer, status))
      ++applied;
  }
  return applied;
}

TSuiteAnswer TTavuniManager::RouteSyncExport(TSuiteRequest& /*request*/) {
  SuiteJson out = SuiteJson::object();
  out["ok"] = true;
  out["appSlug"] = slug_;
  out["appName"] = app_name_;
  out["version"] = kVersion;
  out["machineId"] = machine_id_;
  out["exportedAt"] = FormatTimestamp(SystemLocalNow());
  SuiteJson state;
  if (ReadLocalState(state)) out["state"] = std::move(state);
  return {200, DumpJson(out)};
}

TSuiteAnswer TTavuniManager::RouteSyncImport(TSuiteRequest& request) {
  int applied = 0;
  const auto actions = request.body_object.find("actions");
  if (actions != request.body_object.end() && actions->is_array()) applied = ApplyActions(*actions);
  SuiteJson out = SuiteJson::object();
  out["ok"] = true;
  out["appliedCount"] = applied;
  SuiteJson state;
  if (ReadLocalState(state) && !state.empty()) out["state"] = std::move(state);
  return {200, DumpJson(out)};
}

TSuiteAnswer TTavuniManager::RouteSyncCloudNow(TSuiteRequest& request) {
  return CloudSyncPush(TextMember(request.body_object, "syncRoomCode"),
                       TextMember(request.body_object, "syncPasskey"));
}

TSuiteAnswer TTavuniManager::CloudSyncPush(const std::string& room_code_given,
                                           const std::string& passkey_given) {
  std::string room_code;
  std::string passkey;
  {
    const ManagerLock held = Lock();
    const SuiteJson settings = LoadIntegrations(*this, held);
    room_code = TrimUpper(room_code_given.empty() ? IntegrationText(settings, "syncRoomCode")
                                                  : room_code_given);
    passkey =
        Trim(passkey_given.empty() ? IntegrationText(settings, "syncPasskey") : passkey_given);
  }
  if (CharacterCount(room_code) < 4 || CharacterCount(passkey) < 4)
    return {
        422,
        R"({"ok":false,"error":"Enter your Team Sync Code and Team Sync Password (at least 4 characters each) first."})"};

  SuiteJson state;
  if (!ReadLocalState(state))
    return {500,
            R"({"ok":false,"error":"Could not read local application state for cloud sync."})"};
  const auto push_request = [&](bool consume_queue, SuiteJson snapshot) {
    SuiteJson push = SuiteJson::object();
    push["room_code"] = room_code;
    push["passkey"] = passkey;
    push["machine_id"] = machine_id_;
    push["consume_queue"] = consume_queue;
    push["state"] = std::move(snapshot);
    return push;
  };
  const MakerServiceReply reply = PushCloudSync(slug_, push_request(true, std::move(state)));
  if (!reply.exchanged)
    return {
        502,
        R"({"ok":false,"error":"Could not connect to Tavuni Cloud Sync. Please check your internet connection."})"};
  if (!reply.object.is_object())
    return {502,
            R"({"ok":false,"error":"Could not complete Cloud Sync right now. Please try again."})"};
  const auto ok = reply.object.find("ok");
  if (ok == reply.object.end() || !ok->is_boolean() || !ok->get<bool>())
    return {reply.status >= 400 ? reply.status : 422, DumpJson(reply.object)};

  int applied = 0;
  const auto queued = reply.object.find("queued_actions");
  if (queued != reply.object.end() && queued->is_array() && !queued->empty())
    applied = ApplyActions(*queued);
  // The team's work is in the books now: the room sees it at once, and the
  // queue is not handed out again. This second push is not judged.
  if (applied > 0) {
    SuiteJson refreshed;
    if (ReadLocalState(refreshed)) PushCloudSync(slug_, push_request(false, std::move(refreshed)));
  }

  const LocalDateTime now = SystemLocalNow();
  {
    const ManagerLock held = Lock();
    SuiteJson settings = LoadIntegrations(*this, held);
    settings["syncRoomCode"] = room_code;
    if (!passkey_given.empty()) settings["syncPasskey"] = passkey_given;
    settings["lastCloudSyncAt"] = FormatTimestamp(now);
    SaveIntegrations(*this, held, settings);
  }
  const std::string synced_at = FormatTimestamp(now).substr(11);
  SuiteJson out = SuiteJson::object();
  out["ok"] = true;
  out["roomCode"] = room_code;
  out["appliedMobileActions"] = applied;
  out["syncedAt"] = synced_at;
  out["message"] =
      "Cloud Sync completed (" + std::to_string(applied) + " mobile action(s) merged).";
  return {200, DumpJson(out)};
}

}  // namespace orvanta
