// The customer book feature: the customers the UI recalls at the counter
// (data/tavuni_customers.json) and their routes.
#pragma once

#include <vector>

#include "suite/suite_context.h"

namespace orvanta {

class TCustomerBook {
 public:
  explicit TCustomerBook(TSuiteContext& suite) : suite_(suite) {}
  std::vector<TSuiteRoute> Routes();

 private:
  TSuiteAnswer RouteGet(TSuiteRequest& request);
  TSuiteAnswer RouteSave(TSuiteRequest& request);
  TSuiteAnswer RouteDelete(TSuiteRequest& request);

  TSuiteContext& suite_;
};

}  // namespace orvanta
