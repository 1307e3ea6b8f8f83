// The merchant payments feature: Paystack and PayPal with the business's own
// credentials (payment_routes.cpp). It keeps no state of its own; the
// credentials come from the integration settings.
#pragma once

#include <vector>

#include "suite/suite_context.h"

namespace orvanta {

class TPayments {
 public:
  explicit TPayments(TSuiteContext& suite) : suite_(suite) {}
  std::vector<TSuiteRoute> Routes();

 private:
  TSuiteAnswer RoutePaystackCharge(TSuiteRequest& request);
  TSuiteAnswer RoutePaystackVerify(TSuiteRequest& request);
  TSuiteAnswer RoutePaypalCreate(TSuiteRequest& request);
  TSuiteAnswer RoutePaypalVerify(TSuiteRequest& request);

  TSuiteContext& suite_;
};

}  // namespace orvanta
