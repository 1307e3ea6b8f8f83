// The staff gate over the real server: the session header reaches it, and
// the peer's address decides how much a request without a session sees.
#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "platform/lan_address.h"
#include "suite/tavuni_manager.h"

namespace orvanta::testing {
namespace {

class StaffGateServerTest : public ApiServerTest {
 protected:
  void SetUp() override {
    StopServer();
    port_ = FreePort();
    api_ = std::make_unique<TAccountingApiThread>(*db_, dir_.str(), static_cast<uint16_t>(port_));
    api_->SetSuiteHandler(std::make_unique<TTavuniManager>("orvanta", "Orvanta", dir_.str(),
                                                           static_cast<uint16_t>(port_)));
    api_->SetProgramLog(&log_);
    api_->Start();
    ASSERT_TRUE(api_->WaitUntilListening(std::chrono::seconds(5)));
    const Reply saved = Post("/api/tavuni/rbac/save",
                             "{\"enabled\":true,\"users\":[{\"id\":\"usr-admin\",\"name\":"
                             "\"Owner\",\"roleId\":\"admin\",\"pin\":\"2468\"}]}");
    ASSERT_EQ(saved.status, 200) << saved.body;
    token_ = saved.json["token"];
  }

  std::string token_;
};

TEST_F(StaffGateServerTest, TheSessionHeaderSignsARequestIn) {
  EXPECT_EQ(Post("/api/invoice", "{}").status, 401);
  // Past the gate: the accounting side refuses the empty invoice itself.
  const Reply signed_in = Post("/api/invoice", "{}", {{kSessionHeader, token_}});
  EXPECT_EQ(signed_in.status, 400) << signed_in.body;
  EXPECT_EQ(
      Post("/api/invoice", "{}", {{kSessionHeader, "TVNSESS-000000000000000000000000"}}).status,
      401);
}

TEST_F(StaffGateServerTest, AnotherMachineReadsNothingWithoutASession) {
  std::string address;
  for (const std::string& candidate : platform::InterfaceIpv4Addresses())
    if (!candidate.starts_with("127.")) address = candidate;
  if (address.empty()) GTEST_SKIP() << "no network interface besides loopback";

  httplib::Client phone(address, port_);
  phone.set_connection_timeout(5);
  const auto state = phone.Get("/api/state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 401);
  EXPECT_NE(state->body.find("\"rbacRequired\":true"), std::string::npos);
  EXPECT_EQ(phone.Get("/api/tavuni/rbac/config")->status, 200);
  const auto with_session = phone.Get("/api/state", {{kSessionHeader, token_}});
  ASSERT_TRUE(with_session);
  EXPECT_EQ(with_session->status, 200);
  // This machine's own browser keeps reading without one.
  EXPECT_EQ(Get("/api/state").status, 200);
}

}  // namespace
}  // namespace orvanta::testing
