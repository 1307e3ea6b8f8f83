// The hardware feature: printers and GSM modems found on this computer (the
// last scan kept in memory for the info answer), printing a text page and
// opening the cash drawer (hardware_routes.cpp).
#pragma once

#include <string>
#include <vector>

#include "suite/suite_context.h"

namespace orvanta {

class THardware {
 public:
  explicit THardware(TSuiteContext& suite) : suite_(suite) {}
  std::vector<TSuiteRoute> Routes();
  // The last scan's answer ({"printers":[],"modems":[]} before the first),
  // with the suite lock held.
  SuiteJson LastScan(const SuiteLock& held) const;

 private:
  TSuiteAnswer RouteScan(TSuiteRequest& request);
  TSuiteAnswer RoutePrint(TSuiteRequest& request);
  TSuiteAnswer RouteCashDrawer(TSuiteRequest& request);
  // Prints `content` (a text page, the test page when blank; or, with `raw`,
  // bytes for the device) to the body's "printerName", else the default
  // printer of the integration settings. Takes the lock itself.
  TSuiteAnswer PrintJob(const SuiteJson& body, std::string content, bool raw);

  TSuiteContext& suite_;
  std::string last_scan_ = "{\"printers\":[],\"modems\":[]}";  // guarded by the suite lock
};

}  // namespace orvanta
