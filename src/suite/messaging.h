// The messaging feature: SMS through MSpace or a GSM modem with the SMS log
// (sms_routes.cpp), the SMS, e-mail and WhatsApp providers of the messaging
// route and requests for new providers, which go to the support desk
// (messaging_routes.cpp).
//
// data/tavuni_sms_log.json is a JSON array, newest first, of at most 50
// entries, read, changed and written under the suite lock. Settings are
// read from the integration record on every call; no lock is held while a
// provider, MSpace or the modem is busy.
#pragma once

#include <string>
#include <vector>

#include "suite/suite_context.h"
#include "suite/support.h"

namespace orvanta {

class TMessaging {
 public:
  TMessaging(TSuiteContext& suite, TSupport& support) : suite_(suite), support_(support) {}
  std::vector<TSuiteRoute> Routes();
  // The SMS log, with the suite lock held.
  SuiteJson SmsLog(const SuiteLock& held) const;

 private:
  TSuiteAnswer RouteSmsSend(TSuiteRequest& request);
  TSuiteAnswer RouteMessagingSend(TSuiteRequest& request);
  TSuiteAnswer RouteProviderRequest(TSuiteRequest& request);
  // `SendViaMspace` reads its credentials from `overrides` first, then from
  // `settings`; it appends to the SMS log.
  TSuiteAnswer SendViaMspace(const SuiteJson& overrides, const SuiteJson& settings,
                             const std::string& recipients, const std::string& message);
  TSuiteAnswer SendViaModem(const SuiteJson& request, const SuiteJson& settings,
                            const std::string& recipients, const std::string& message);
  // `AppendSmsLog`: newest first, at most 50 entries. Takes the lock itself.
  void AppendSmsLog(const std::string& channel, const std::string& status,
                    const std::string& summary, int recipients);

  TSuiteContext& suite_;
  TSupport& support_;
};

}  // namespace orvanta
