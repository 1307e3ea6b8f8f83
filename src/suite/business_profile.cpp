// The business profile: data/tavuni_business.json, an object of texts the UI
// keeps beside the books. Every request reads the file and, when it changes
// something, writes it back, all under the suite lock, so concurrent saves
// never lose each other's changes.
#include "suite/business_profile.h"

#include <string>

#include "base/text_util.h"
#include "suite/suite_json.h"

namespace orvanta {

namespace {

constexpr const char* kBusinessFile = "tavuni_business.json";

}  // namespace

std::vector<TSuiteRoute> TBusinessProfile::Routes() {
  return {
      {"GET", "", "/api/tavuni/business-profile", false,
       [this](TSuiteRequest& request) { return RouteGet(request); }, TRouteRight::kRead},
      {"POST", "", "/api/tavuni/business-profile", true,
       [this](TSuiteRequest& request) { return RouteSave(request); }, TRouteRight::kManageSettings,
       kSmallBodyLimit, false, "Business details changed"},
  };
}

SuiteJson TBusinessProfile::Profile(const SuiteLock& held) const {
  return suite_.ReadDataFile(held, kBusinessFile, SuiteJson::object());
}

TSuiteAnswer TBusinessProfile::RouteGet(TSuiteRequest& /*request*/) {
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  const SuiteLock held = suite_.Lock();
  answer["profile"] = Profile(held);
  return {200, DumpJson(answer)};
}

TSuiteAnswer TBusinessProfile::RouteSave(TSuiteRequest& request) {
  const SuiteLock held = suite_.Lock();
  SuiteJson profile = suite_.ReadDataFile(held, kBusinessFile, SuiteJson::object());
  for (const auto& [key, value] : request.body_object.items())
    profile[key] = value.is_string() ? Trim(value.get_ref<const std::string&>()) : "";
  suite_.WriteDataFile(held, kBusinessFile, profile);
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["profile"] = profile;
  answer["message"] = "Business details & Tax PIN saved.";
  return {200, DumpJson(answer)};
}

}  // namespace orvanta
