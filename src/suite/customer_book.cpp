// The customer book: data/tavuni_customers.json, an array of customers the
// UI keeps beside the books, the last saved first. Every request reads the
// file and, when it changes something, writes it back, all under the suite
// lock, so concurrent saves never lose each other's changes.
#include "suite/customer_book.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/text_util.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

constexpr const char* kCustomersFile = "tavuni_customers.json";

// "CUST-" and the local time to the millisecond, 17 digits.
std::string NewCustomerId() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  const LocalDateTime t = LocalTimeAt(ms / 1000);
  return StrFormat("CUST-%04d%02d%02d%02d%02d%02d%03d", t.year, t.month, t.day, t.hour, t.minute,
                   t.second, static_cast<int>(ms % 1000));
}

// The customer record of a save request, members in their stored order.
SuiteJson CustomerRecord(const SuiteJson& body, const std::string& name) {
  std::string id = Trim(TextMember(body, "id"));
  if (id.empty()) id = NewCustomerId();
  SuiteJson record = SuiteJson::object();
  record["id"] = id;
  record["name"] = name;
  record["phone"] = Trim(TextMember(body, "phone"));
  record["email"] = Trim(TextMember(body, "email"));
  record["kraPin"] = UpperAscii(Trim(TextMember(body, "kraPin")));
  record["address"] = Trim(TextMember(body, "address"));
  record["nfcTag"] = UpperAscii(Trim(TextMember(body, "nfcTag")));
  record["notes"] = Trim(TextMember(body, "notes"));
  record["updatedAt"] = FormatTimestamp(SystemLocalNow());
  return record;
}

// An entry the new record takes the place of: the same id, or the same
// name (ignoring case) with exactly the same phone.
bool Replaces(const SuiteJson& record, const SuiteJson& old) {
  if (TextMember(old, "id") == TextMember(record, "id")) return true;
  return EqualsIgnoreCase(TextMember(old, "name"), TextMember(record, "name")) &&
         TextMember(old, "phone") == TextMember(record, "phone");
}

}  // namespace

std::vector<TSuiteRoute> TCustomerBook::Routes() {
  return {
      {"GET", "", "/api/tavuni/customers", false,
       [this](TSuiteRequest& request) { return RouteGet(request); }, TRouteRight::kRead},
      {"DELETE", "", "/api/tavuni/customers", false,
       [this](TSuiteRequest& request) { return RouteDelete(request); }, TRouteRight::kDelete},
      {"POST", "", "/api/tavuni/customers", true,
       [this](TSuiteRequest& request) { return RouteSave(request); }, TRouteRight::kCreate},
  };
}

TSuiteAnswer TCustomerBook::RouteGet(TSuiteRequest& /*request*/) {
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  const SuiteLock held = suite_.Lock();
  answer["customers"] = suite_.ReadDataFile(held, kCustomersFile, SuiteJson::array());
  return {200, DumpJson(answer)};
}

TSuiteAnswer TCustomerBook::RouteDelete(TSuiteRequest& request) {
  // The DELETE route runs before the body is parsed; it reads the body's
  // "id" only when the query names none.
  std::string id = Trim(QueryValue(request.raw_query, "id"));
  if (id.empty()) {
    SuiteJson body = request.body_object;
    if (body.empty()) {
      const std::string trimmed = Trim(request.body);
      if (!trimmed.empty()) {
        SuiteJson parsed = SuiteJson::parse(trimmed, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) body = std::move(parsed);
      }
    }
    id = Trim(TextMember(body, "id"));
  }
  const SuiteLock held = suite_.Lock();
  const SuiteJson book = suite_.ReadDataFile(held, kCustomersFile, SuiteJson::array());
  SuiteJson kept = SuiteJson::array();
  for (const SuiteJson& entry : book)
    if (entry.is_object() && TextMember(entry, "id") != id) kept.push_back(entry);
  suite_.WriteDataFile(held, kCustomersFile, kept);
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["customers"] = kept;
  return {200, DumpJson(answer)};
}

TSuiteAnswer TCustomerBook::RouteSave(TSuiteRequest& request) {
  if (LowerAscii(TextMember(request.body_object, "action")) == "delete") {
    // Deleting through the save is deleting all the same.
    if (!request.grants.may_delete)
      return {403,
              "{\"ok\":false,\"rbacDenied\":true,\"error\":\"This action is restricted by your "
              "administrator.\"}"};
    return RouteDelete(request);
  }
  const std::string name = Trim(TextMember(request.body_object, "name"));
  if (name.empty()) return {422, R"({"ok":false,"error":"Enter customer name."})"};
  const SuiteJson record = CustomerRecord(request.body_object, name);
  const SuiteLock held = suite_.Lock();
  const SuiteJson book = suite_.ReadDataFile(held, kCustomersFile, SuiteJson::array());
  SuiteJson updated = SuiteJson::array({record});
  for (const SuiteJson& entry : book)
    if (entry.is_object() && !Replaces(record, entry)) updated.push_back(entry);
  suite_.WriteDataFile(held, kCustomersFile, updated);
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["customer"] = record;
  answer["customers"] = updated;
  answer["message"] = "Customer saved for instant recall!";
  return {200, DumpJson(answer)};
}

}  // namespace orvanta
