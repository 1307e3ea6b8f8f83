// Support tickets and error reports for the maker's support desk.
//
// data/tavuni_tickets.json keeps every ticket, newest first, with no limit:
// the payload sent to the service, then "ticketRef" (the service's
// reference, or "TCK-LOCAL-hhnnss" until the service has given one),
// "synced" and "createdAt" ("yyyy-mm-dd hh:nn"). A ticket the service has
// not accepted stays "synced" false and is resent by every background cycle
// until it is. Error reports are sent once and kept nowhere.
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text_util.h"
#include "platform/system_info.h"
#include "services/maker_service.h"
#include "suite/suite_json.h"
#include "suite/support.h"

namespace orvanta {

namespace {

constexpr std::string_view kTicketsFile = "tavuni_tickets.json";
constexpr std::string_view kLocalRefPrefix = "TCK-LOCAL-";

std::string TwoDigits(int value) {
  return StrFormat("%02d", value);
}

// How the service's answer to a ticket is judged, for the first send and
// for every resend alike: delivered when the exchange brought an answer,
// unless that answer is not JSON, or is an object that does not say "ok"
// true. An accepted object answer may carry the service's reference.
struct TicketVerdict {
  bool delivered = false;
  std::string service_ref;  // "" when the service gave none
};

TicketVerdict JudgeTicketReply(const MakerServiceReply& reply) {
  TicketVerdict verdict;
  if (!reply.Answered()) return verdict;
  const SuiteJson parsed = SuiteJson::parse(reply.body, nullptr, false);
  if (parsed.is_discarded()) return verdict;
  if (parsed.is_object()) {
    const auto ok = parsed.find("ok");
    if (ok == parsed.end() || !ok->is_boolean() || !ok->get<bool>()) return verdict;
    const auto ref = parsed.find("ticket_ref");
    if (ref != parsed.end() && ref->is_string() && !ref->get_ref<const std::string&>().empty())
      verdict.service_ref = ref->get<std::string>();
  }
  verdict.delivered = true;
  return verdict;
}

bool IsUnsyncedTicket(const SuiteJson& entry) {
  if (!entry.is_object()) return false;
  const auto synced = entry.find("synced");
  return synced == entry.end() || !synced->is_boolean() || !synced->get<bool>();
}

// Who is writing: the product, its version and system, and this machine.
SuiteJson ProductIdentity(const TSuiteContext& suite) {
  SuiteJson payload = SuiteJson::object();
  payload["app_slug"] = suite.Slug();
  payload["app_name"] = suite.AppName();
  payload["app_version"] = TSuiteContext::kVersion;
  payload["os"] = platform::PlatformToken();
  payload["machine_id"] = suite.MachineId();
  return payload;
}

}  // namespace

std::vector<TSuiteRoute> TSupport::Routes() {
  return {
      {"POST", "", "/api/tavuni/support-ticket", true,
       [this](TSuiteRequest& request) { return RouteSupportTicket(request); },
       TRouteRight::kCreate},
      {"POST", "", "/api/tavuni/error-report", true,
       [this](TSuiteRequest& request) { return RouteErrorReport(request); },
       TRouteRight::kThisPcFree},
  };
}

SuiteJson TSupport::Tickets(const SuiteLock& held) const {
  return suite_.ReadDataFile(held, kTicketsFile, SuiteJson::array());
}

TSuiteAnswer TSupport::SubmitTicket(const SuiteJson& request) {
  const std::string name = TrimmedText(request, "name");
  const std::string email = TrimmedText(request, "email");
  const std::string phone = TrimmedText(request, "phone");
  std::string subject = TrimmedText(request, "subject");
  const std::string message = TrimmedText(request, "message");
  if (name.empty() || message.empty())
    return {200,
            DumpJson(SuiteJson{{"ok", false},
                               {"error", "Please enter your name and describe how we can help."}})};
  if (email.empty() && phone.empty())
    return {200, DumpJson(SuiteJson{
                     {"ok", false},
                     {"error", "Please include your email or WhatsApp phone so we can reply."}})};
  if (subject.empty()) subject = suite_.AppName() + " In-App Support Request";

  SuiteJson payload = ProductIdentity(suite_);
  payload["name"] = name;
  payload["email"] = email;
  payload["phone"] = phone;
  payload["subject"] = subject;
  payload["message"] = message;

  const LocalDateTime now = SystemLocalNow();
  const std::string local_ref = std::string(kLocalRefPrefix) + TwoDigits(now.hour) +
                                TwoDigits(now.minute) + TwoDigits(now.second);
  // The network call runs before the lock is taken.
  const TicketVerdict verdict = JudgeTicketReply(PostSupportTicket(payload));
  const std::string ref = verdict.service_ref.empty() ? local_ref : verdict.service_ref;

  SuiteJson entry = payload;
  entry["ticketRef"] = ref;
  entry["synced"] = verdict.delivered;
  entry["createdAt"] = FormatTimestamp(now).substr(0, 16);
  {
    const SuiteLock held = suite_.Lock();
    SuiteJson tickets = suite_.ReadDataFile(held, kTicketsFile, SuiteJson::array());
    tickets.insert(tickets.begin(), std::move(entry));
    suite_.WriteDataFile(held, kTicketsFile, tickets);
  }
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["synced"] = verdict.delivered;
  answer["ticketRef"] = ref;
  return {200, DumpJson(answer)};
}

TSuiteAnswer TSupport::RouteSupportTicket(TSuiteRequest& request) {
  return SubmitTicket(request.body_object);
}

void TSupport::SyncTickets() {
  std::vector<SuiteJson> pending;
  {
    const SuiteLock held = suite_.Lock();
    const SuiteJson tickets = suite_.ReadDataFile(held, kTicketsFile, SuiteJson::array());
    for (const SuiteJson& entry : tickets)
      if (IsUnsyncedTicket(entry)) pending.push_back(entry);
  }
  if (pending.empty()) return;

  // Sent outside the lock, in file order; each entry travels as stored.
  struct Delivered {
    const SuiteJson* sent;
    std::string service_ref;
  };
  std::vector<Delivered> delivered;
  for (const SuiteJson& entry : pending) {
    // At shutdown the rest waits for the next start.
    if (suite_.Terminating()) break;
    const TicketVerdict verdict = JudgeTicketReply(PostSupportTicket(entry));
    if (verdict.delivered) delivered.push_back({&entry, verdict.service_ref});
  }
  if (delivered.empty()) return;

  // The file is read again: tickets submitted while the resends ran stay in
  // it. Each delivered entry is found by its whole stored content, so two
  // tickets that share a local reference are still told apart.
  const SuiteLock held = suite_.Lock();
  SuiteJson tickets = suite_.ReadDataFile(held, kTicketsFile, SuiteJson::array());
  bool changed = false;
  for (const Delivered& done : delivered) {
    for (SuiteJson& entry : tickets) {
      if (entry != *done.sent) continue;
      entry["synced"] = true;
      const auto ref = entry.find("ticketRef");
      const bool local = ref == entry.end() || !ref->is_string() ||
                         ref->get_ref<const std::string&>().starts_with(kLocalRefPrefix);
      if (local && !done.service_ref.empty()) entry["ticketRef"] = done.service_ref;
      changed = true;
      break;
    }
  }
  if (changed) suite_.WriteDataFile(held, kTicketsFile, tickets);
}

TSuiteAnswer TSupport::RouteErrorReport(TSuiteRequest& request) {
  const SuiteJson& fields = request.body_object;
  const auto text_or = [&](const char* key, const char* fallback) {
    const std::string value = TrimmedText(fields, key);
    return value.empty() ? std::string(fallback) : value;
  };
  SuiteJson payload = ProductIdentity(suite_);
  payload["section"] = text_or("section", "workspace");
  payload["error_message"] = text_or("error_message", "Unexpected display issue");
  payload["error_stack"] = TrimmedText(fields, "error_stack");
  payload["url"] = TrimmedText(fields, "url");
  payload["user_agent"] = TrimmedText(fields, "user_agent");
  const bool sent = PostErrorReport(payload).Answered();

  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["sent"] = sent;
  answer["message"] =
      sent ? "Thank you. The Tavuni support team (support@tavuni.app) has been notified."
           : "This report could not be sent while the computer is offline. If the problem "
             "continues, please tell the Tavuni support team at support@tavuni.app.";
  return {200, DumpJson(answer)};
}

}  // namespace orvanta
