// The support feature: tickets for the maker's support desk (kept in
// data/tavuni_tickets.json and resent by the background cycle until the
// service accepts them) and error reports (support_tickets.cpp).
#pragma once

#include <vector>

#include "suite/suite_context.h"

namespace orvanta {

class TSupport {
 public:
  explicit TSupport(TSuiteContext& suite) : suite_(suite) {}
  std::vector<TSuiteRoute> Routes();

  // `SubmitTicket`: validates, sends, stores; the network call runs before
  // the lock is taken.
  TSuiteAnswer SubmitTicket(const SuiteJson& request);
  // `SyncTickets`: the first step of every background cycle. Resends each
  // stored ticket the service has not yet accepted, judging each answer as
  // a first send is judged, and records the accepted ones without losing a
  // ticket submitted meanwhile. Takes the lock itself, never across a
  // network call.
  void SyncTickets();
  // The stored tickets, with the suite lock held.
  SuiteJson Tickets(const SuiteLock& held) const;

 private:
  TSuiteAnswer RouteSupportTicket(TSuiteRequest& request);
  TSuiteAnswer RouteErrorReport(TSuiteRequest& request);

  TSuiteContext& suite_;
};

}  // namespace orvanta
