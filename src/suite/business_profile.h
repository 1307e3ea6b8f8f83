// The business profile feature: the business's own details the UI keeps
// beside the books (data/tavuni_business.json) and its two routes.
#pragma once

#include <vector>

#include "suite/suite_context.h"

namespace orvanta {

class TBusinessProfile {
 public:
  explicit TBusinessProfile(TSuiteContext& suite) : suite_(suite) {}
  std::vector<TSuiteRoute> Routes();
  // The stored profile, or an empty object.
  SuiteJson Profile(const SuiteLock& held) const;

 private:
  TSuiteAnswer RouteGet(TSuiteRequest& request);
  TSuiteAnswer RouteSave(TSuiteRequest& request);

  TSuiteContext& suite_;
};

}  // namespace orvanta
