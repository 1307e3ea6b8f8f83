// The team sync feature (team_sync.cpp): the desktop's state for the team's
// other devices, and the work they send back as recorded API calls
// ("actions"), replayed against this program's own local API as the
// team-sync identity of staff access, which may create and nothing else.
#pragma once

#include <string>
#include <vector>

#include "suite/staff_access.h"
#include "suite/suite_context.h"

namespace orvanta {

// What replaying a list of team-sync actions did: how many the local API
// took, and those it did not, each with its reason, kept to be sent again.
struct TSyncOutcome {
  int applied = 0;
  SuiteJson refused = SuiteJson::array();  // {"index","method","path","reason"}
  SuiteJson kept = SuiteJson::array();     // the refused actions themselves, with "refusal"
};

class TTeamSync {
 public:
  TTeamSync(TSuiteContext& suite, TStaffAccess& staff_access)
      : suite_(suite), staff_access_(staff_access) {}
  std::vector<TSuiteRoute> Routes();

  // `ApplyActions`: replays each recorded API call that enters a document
  // or a customer against the local server, as the team-sync identity; an
  // action counts as applied when the local API took it.
  TSyncOutcome ApplyActions(const SuiteJson& actions);
  // `CloudSyncPush`: empty texts take the stored room code and password.
  TSuiteAnswer CloudSyncPush(const std::string& room_code, const std::string& passkey);
  // The background cycle's step: the push, when it is switched on and has
  // its code and password.
  void PushIfSwitchedOn();

 private:
  TSuiteAnswer RouteSyncPing(TSuiteRequest& request);
  TSuiteAnswer RouteSyncExport(TSuiteRequest& request);
  TSuiteAnswer RouteSyncImport(TSuiteRequest& request);
  TSuiteAnswer RouteSyncCloudNow(TSuiteRequest& request);
  // The local /api/state answer; false when it cannot be read as JSON.
  bool ReadLocalState(SuiteJson& state) const;

  TSuiteContext& suite_;
  TStaffAccess& staff_access_;
};

}  // namespace orvanta
