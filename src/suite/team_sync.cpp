// Team sync: the desktop's state for the team's other devices, and the work
// they send back as recorded API calls ("actions"), replayed against this
// program's own local API exactly as the UI would make them: through the
// router, the cross-site guard (no Origin header: a local request) and the
// staff gate. Over the network, a phone exports or imports directly; through
// the maker's cloud sync service, the desktop pushes its state under the
// team's room code and password and receives the actions queued there.
//
// A replayed action only ever enters work: an invoice, a receipt, a
// voucher, a quotation, a credit note or a customer, and it runs as the
// team-sync identity, which the staff gate lets create and nothing else. An
// action that is refused is reported with its reason and handed back to the
// cloud queue, never counted as applied.
#include "suite/team_sync.h"

#include <string>

#include "base/clock.h"
#include "base/text_util.h"
#include "services/maker_service.h"
#include "services/outbound_http.h"
#include "suite/integration_settings.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"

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

// The routes a team device may send work to.
constexpr const char* kReplayablePaths[] = {"/api/invoice",     "/api/receipt",
                                            "/api/expense",     "/api/quotation",
                                            "/api/credit-note", "/api/tavuni/customers"};

constexpr const char* kNotDocumentEntry =
    "Team sync only enters invoices, receipts, vouchers, quotations, credit notes and customers.";

bool Replayable(const std::string& method, const std::string& path) {
  if (method != "POST") return false;
  for (const char* allowed : kReplayablePaths)
    if (path == allowed) return true;
  return false;
}

// The local API's own words for a refusal, else its status.
std::string RefusalReason(const std::string& answer, int status) {
  const SuiteJson parsed = SuiteJson::parse(answer, nullptr, false);
  const std::string error = Trim(TextMember(parsed, "error"));
  if (!error.empty()) return error;
  return "Refused by this computer (HTTP status " + std::to_string(status) + ").";
}

}  // namespace

std::vector<TSuiteRoute> TTeamSync::Routes() {
  const auto row = [this](TSuiteAnswer (TTeamSync::*handler)(TSuiteRequest&)) {
    return [this, handler](TSuiteRequest& request) { return (this->*handler)(request); };
  };
  return {
      {"GET", "", "/api/tavuni/sync/ping", false, row(&TTeamSync::RouteSyncPing),
       TRouteRight::kThisPcFree},
      {"GET", "", "/api/tavuni/sync/export", false, row(&TTeamSync::RouteSyncExport),
       TRouteRight::kExport},
      {"POST", "", "/api/tavuni/sync/import", true, row(&TTeamSync::RouteSyncImport),
       TRouteRight::kCreate},
      {"POST", "", "/api/tavuni/sync/cloud-now", true, row(&TTeamSync::RouteSyncCloudNow),
       TRouteRight::kCreate},
  };
}

void TTeamSync::PushIfSwitchedOn() {
  // The team-sync push, when it is switched on and has its code and password.
  bool push = false;
  {
    const SuiteLock held = suite_.Lock();
    const SuiteJson settings = LoadIntegrations(suite_, held);
    push = IntegrationFlag(settings, "cloudSyncEnabled") &&
           CharacterCount(Trim(IntegrationText(settings, "syncRoomCode"))) >= 4 &&
           CharacterCount(Trim(IntegrationText(settings, "syncPasskey"))) >= 4;
  }
  if (push) CloudSyncPush("", "");
}

TSuiteAnswer TTeamSync::RouteSyncPing(TSuiteRequest& /*request*/) {
  SuiteJson ping = SuiteJson::object();
  ping["ok"] = true;
  ping["appSlug"] = suite_.Slug();
  ping["appName"] = suite_.AppName();
  ping["version"] = TSuiteContext::kVersion;
  ping["machineId"] = suite_.MachineId();
  ping["port"] = suite_.ServingPort();
  ping["lanPhoneURL"] = suite_.PhoneUrl();
  return {200, DumpJson(ping)};
}

bool TTeamSync::ReadLocalState(SuiteJson& state) const {
  std::string body;
  int status = 0;
  if (!HttpRequest("GET", LocalUrl(suite_.ServingPort(), "/api/state"), "", "", "application/json",
                   {}, body, status))
    return false;
  state = SuiteJson::parse(body, nullptr, false);
  return !state.is_discarded();
}

TSyncOutcome TTeamSync::ApplyActions(const SuiteJson& actions) {
  TSyncOutcome outcome;
  if (!actions.is_array()) return outcome;
  std::string token;
  {
    const SuiteLock held = suite_.Lock();
    token = staff_access_.SyncToken(held);
  }
  for (size_t index = 0; index < actions.size(); ++index) {
    const SuiteJson& action = actions[index];
    if (!action.is_object()) continue;
    std::string method = TrimUpper(TextMember(action, "method"));
    if (method.empty()) method = "POST";
    const std::string path = Trim(TextMember(action, "path"));
    const auto refuse = [&](const std::string& reason) {
      outcome.refused.push_back(
          SuiteJson{{"index", index}, {"method", method}, {"path", path}, {"reason", reason}});
      SuiteJson kept = action;
      kept["refusal"] = reason;
      outcome.kept.push_back(std::move(kept));
    };
    // Only the local API, never a sync (an action cannot start another),
    // and only the routes that enter work; no query, so that nothing but
    // the sync identity's own session reaches the gate.
    if (!PlainRequestPath(path) || !Replayable(method, path)) {
      refuse(kNotDocumentEntry);
      continue;
    }
    const auto body_member = action.find("body");
    std::string body = "{}";
    if (body_member != action.end() && !body_member->is_null())
      body = body_member->is_string() ? body_member->get<std::string>() : DumpJson(*body_member);
    if (path == "/api/tavuni/customers") {
      const SuiteJson fields = SuiteJson::parse(body, nullptr, false);
      if (LowerAscii(Trim(TextMember(fields, "action"))) == "delete") {
        refuse(kNotDocumentEntry);
        continue;
      }
    }
    std::string answer;
    int status = 0;
    if (!HttpRequest(method, LocalUrl(suite_.ServingPort(), path), body, "application/json",
                     "application/json", {std::string(kSessionHeader) + ": " + token}, answer,
                     status)) {
      refuse("This computer's books could not be reached; the action waits for the next sync.");
      continue;
    }
    if (status >= 200 && status <= 299)
      ++outcome.applied;
    else
      refuse(RefusalReason(answer, status));
  }
  return outcome;
}

TSuiteAnswer TTeamSync::RouteSyncExport(TSuiteRequest& /*request*/) {
  SuiteJson out = SuiteJson::object();
  out["ok"] = true;
  out["appSlug"] = suite_.Slug();
  out["appName"] = suite_.AppName();
  out["version"] = TSuiteContext::kVersion;
  out["machineId"] = suite_.MachineId();
  out["exportedAt"] = FormatTimestamp(SystemLocalNow());
  SuiteJson state;
  if (ReadLocalState(state)) out["state"] = std::move(state);
  return {200, DumpJson(out)};
}

TSuiteAnswer TTeamSync::RouteSyncImport(TSuiteRequest& request) {
  TSyncOutcome outcome;
  const auto actions = request.body_object.find("actions");
  if (actions != request.body_object.end() && actions->is_array()) outcome = ApplyActions(*actions);
  SuiteJson out = SuiteJson::object();
  out["ok"] = true;
  out["appliedCount"] = outcome.applied;
  // The device keeps what was refused and learns why.
  out["refused"] = std::move(outcome.refused);
  SuiteJson state;
  if (ReadLocalState(state) && !state.empty()) out["state"] = std::move(state);
  return {200, DumpJson(out)};
}

TSuiteAnswer TTeamSync::RouteSyncCloudNow(TSuiteRequest& request) {
  const std::string room = TextMember(request.body_object, "syncRoomCode");
  const std::string passkey = TextMember(request.body_object, "syncPasskey");
  // Another room is the owner's choice, made at this computer.
  bool changes = false;
  {
    const SuiteLock held = suite_.Lock();
    const SuiteJson settings = LoadIntegrations(suite_, held);
    changes =
        (!Trim(room).empty() &&
         TrimUpper(room) != TrimUpper(IntegrationText(settings, "syncRoomCode"))) ||
        (!Trim(passkey).empty() && Trim(passkey) != Trim(IntegrationText(settings, "syncPasskey")));
  }
  if (changes && (!request.grants.from_this_pc || !request.grants.may_manage_settings))
    return {403,
            "{\"ok\":false,\"rbacDenied\":true,\"ownerOnly\":true,\"error\":\"Only the owner can "
            "change the team's sync room, at the computer that keeps the books.\"}"};
  return CloudSyncPush(room, passkey);
}

TSuiteAnswer TTeamSync::CloudSyncPush(const std::string& room_code_given,
                                      const std::string& passkey_given) {
  std::string room_code;
  std::string passkey;
  {
    const SuiteLock held = suite_.Lock();
    const SuiteJson settings = LoadIntegrations(suite_, held);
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
    push["machine_id"] = suite_.MachineId();
    push["consume_queue"] = consume_queue;
    push["state"] = std::move(snapshot);
    return push;
  };
  const MakerServiceReply reply =
      PushCloudSync(suite_.Slug(), push_request(true, std::move(state)));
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

  TSyncOutcome outcome;
  const auto queued = reply.object.find("queued_actions");
  if (queued != reply.object.end() && queued->is_array() && !queued->empty())
    outcome = ApplyActions(*queued);
  const int applied = outcome.applied;
  // The team's work is in the books now: the room sees it at once. The
  // queue was handed out; what was refused goes back to it with its reason,
  // so that it is kept, not lost. This second push is not judged.
  if (applied > 0 || !outcome.kept.empty()) {
    SuiteJson refreshed;
    if (!ReadLocalState(refreshed)) refreshed = SuiteJson::object();
    SuiteJson push = push_request(false, std::move(refreshed));
    if (!outcome.kept.empty()) push["requeue_actions"] = outcome.kept;
    PushCloudSync(suite_.Slug(), push);
  }

  const LocalDateTime now = SystemLocalNow();
  {
    const SuiteLock held = suite_.Lock();
    SuiteJson settings = LoadIntegrations(suite_, held);
    settings["syncRoomCode"] = room_code;
    if (!passkey_given.empty()) settings["syncPasskey"] = passkey_given;
    settings["lastCloudSyncAt"] = FormatTimestamp(now);
    SaveIntegrations(suite_, held, settings);
  }
  const std::string synced_at = FormatTimestamp(now).substr(11);
  SuiteJson out = SuiteJson::object();
  out["ok"] = true;
  out["roomCode"] = room_code;
  out["appliedMobileActions"] = applied;
  out["syncedAt"] = synced_at;
  std::string message =
      "Cloud Sync completed (" + std::to_string(applied) + " mobile action(s) merged).";
  if (!outcome.refused.empty())
    message +=
        " " + std::to_string(outcome.refused.size()) + " refused and kept in the team's queue.";
  out["message"] = message;
  out["refusedMobileActions"] = std::move(outcome.refused);
  return {200, DumpJson(out)};
}

}  // namespace orvanta
