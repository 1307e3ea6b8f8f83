// A suite manager whose outside services (the maker's service, MSpace and
// every messaging provider's host) are one stand-in server, with the
// integration record written as a test needs it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "suite/suite_fixture.h"
#include "support/stand_in_service.h"
#include "support/test_system.h"

namespace orvanta {

inline constexpr const char* kMspacePath = "/smsapi/v2/sendtext";

class MessagingTest : public SuiteManagerTest {
 protected:
  MessagingTest() {
    environment_.push_back(std::make_unique<testing::ScopedEnvironment>(
        "TAVUNI_MSPACE_URL", service_.BaseUrl() + kMspacePath));
    for (const char* host :
         {"AFRICASTALKING_LIVE", "AFRICASTALKING_SANDBOX", "TWILIO", "VONAGE", "CLICKSEND",
          "RESEND", "SENDGRID", "BREVO", "MAILGUN", "POSTMARK", "META_GRAPH"})
      environment_.push_back(std::make_unique<testing::ScopedEnvironment>(
          std::string("ORVANTA_HOST_") + host, service_.BaseUrl()));
  }

  fs::path DataFile(const std::string& name) const { return app_dir() / "data" / name; }
  void SaveSettings(const SuiteJson& record) {
    WriteFile(DataFile("tavuni_integrations.json"), record.dump(2));
  }
  SuiteJson SmsLog() const {
    const std::string text = ReadFile(DataFile("tavuni_sms_log.json"));
    return text.empty() ? SuiteJson::array() : SuiteJson::parse(text);
  }
  SuiteJson Tickets() const {
    const std::string text = ReadFile(DataFile("tavuni_tickets.json"));
    return text.empty() ? SuiteJson::array() : SuiteJson::parse(text);
  }
  Reply Post(const std::string& path, const SuiteJson& body) {
    return Call("POST", path, "", body.dump());
  }
  // The one request the stand-in saw, whatever its path.
  testing::RecordedRequest OnlyRequest() const {
    const auto seen = service_.Requests();
    EXPECT_EQ(seen.size(), 1u);
    return seen.empty() ? testing::RecordedRequest{} : seen.front();
  }

  testing::StandInService service_;
  testing::UseStandInService use_{service_};
  std::vector<std::unique_ptr<testing::ScopedEnvironment>> environment_;
};

// The member names of a JSON object, in order.
inline std::vector<std::string> Keys(const SuiteJson& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

}  // namespace orvanta
