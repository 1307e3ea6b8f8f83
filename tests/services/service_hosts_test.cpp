/*
 * Checks how service addresses are resolved: the API base from TAVUNI_API_BASE, the SMS endpoint
 * from TAVUNI_MSPACE_URL or the integrations' mspaceEndpoint, and each provider's origin from its
 * ORVANTA_HOST_ variable, each falling back to a built-in https address. Each variable is set or
 * cleared by a ScopedEnvironment held only for the block that needs it, so one case's setting is
 * not seen by the next.
 */
#include "services/service_hosts.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/test_system.h"

namespace orvanta {
namespace {

TEST(ServiceHosts, MakerServiceAndSmsEndpointFromTheEnvironmentOrBuiltIn) {
  std::string built_in;
  {
    // With the variable cleared, the built-in base is read inside the block and only checked after
    // it.
    testing::ScopedEnvironment no_base("TAVUNI_API_BASE", std::nullopt);
    built_in = ServiceBaseUrl();
  }
  EXPECT_TRUE(built_in.starts_with("https://"));
  {
    testing::ScopedEnvironment base("TAVUNI_API_BASE", "  http://localhost:9000/ ");
    EXPECT_EQ(ServiceBaseUrl(), "http://localhost:9000");
  }

  // The value has a leading space and a trailing backslash, and both are trimmed, so a trailing
  // backslash is treated like a slash.
  const nlohmann::ordered_json integrations = {{"mspaceEndpoint", " http://sms.example/send\\"}};
  {
    testing::ScopedEnvironment no_sms("TAVUNI_MSPACE_URL", std::nullopt);
    EXPECT_EQ(SmsEndpointUrl(&integrations), "http://sms.example/send");
    // No integrations and a blank mspaceEndpoint both fall back to the built-in endpoint.
    EXPECT_EQ(SmsEndpointUrl(nullptr), DefaultMspaceEndpoint());
    EXPECT_TRUE(DefaultMspaceEndpoint().ends_with("/smsapi/v2/sendtext"));
    const nlohmann::ordered_json blank = {{"mspaceEndpoint", "   "}};
    EXPECT_EQ(SmsEndpointUrl(&blank), DefaultMspaceEndpoint());
  }
  // Once set, the environment variable wins over the integrations' value, and its trailing slash
  // is trimmed as well.
  testing::ScopedEnvironment sms("TAVUNI_MSPACE_URL", "http://env.example/x/");
  EXPECT_EQ(SmsEndpointUrl(&integrations), "http://env.example/x");
}

// Each provider's variable replaces scheme, host and port and keeps the
// request's path; it is read on every use, so a change needs no restart.
TEST(ServiceHosts, ProviderOverrideReplacesTheOriginAndKeepsThePath) {
  const struct {
    ProviderHost host;
    const char* variable;
  } cases[] = {
      {ProviderHost::kPaystack, "ORVANTA_HOST_PAYSTACK"},
      {ProviderHost::kPaypalLive, "ORVANTA_HOST_PAYPAL_LIVE"},
      {ProviderHost::kPaypalSandbox, "ORVANTA_HOST_PAYPAL_SANDBOX"},
      {ProviderHost::kAfricasTalkingLive, "ORVANTA_HOST_AFRICASTALKING_LIVE"},
      {ProviderHost::kAfricasTalkingSandbox, "ORVANTA_HOST_AFRICASTALKING_SANDBOX"},
      {ProviderHost::kTwilio, "ORVANTA_HOST_TWILIO"},
      {ProviderHost::kVonage, "ORVANTA_HOST_VONAGE"},
      {ProviderHost::kClickSend, "ORVANTA_HOST_CLICKSEND"},
      {ProviderHost::kResend, "ORVANTA_HOST_RESEND"},
      {ProviderHost::kSendGrid, "ORVANTA_HOST_SENDGRID"},
      {ProviderHost::kBrevo, "ORVANTA_HOST_BREVO"},
      {ProviderHost::kMailgun, "ORVANTA_HOST_MAILGUN"},
      {ProviderHost::kPostmark, "ORVANTA_HOST_POSTMARK"},
      {ProviderHost::kMetaGraph, "ORVANTA_HOST_META_GRAPH"},
      {ProviderHost::kCloudBackup, "ORVANTA_HOST_CLOUD_BACKUP"},
  };
  // The name check ties each enum value to its variable, so a provider whose variable name drifts
  // fails here and not in the override checks below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    EXPECT_EQ("ORVANTA_HOST_" + std::string(ProviderHostName(c.host)), c.variable);
    std::string built_in;
    {
      testing::ScopedEnvironment unset(c.variable, std::nullopt);
      // Unset, the built-in origin must be https and the request's path and query must come
      // through untouched.
      built_in = ProviderUrl(c.host, "/v1/x?y=1");
    }
    EXPECT_TRUE(built_in.starts_with("https://")) << built_in;
    EXPECT_TRUE(built_in.ends_with("/v1/x?y=1")) << built_in;
    {
      testing::ScopedEnvironment set(c.variable, " http://127.0.0.1:8123/ ");
      EXPECT_EQ(ProviderUrl(c.host, "/v1/x?y=1"), "http://127.0.0.1:8123/v1/x?y=1");
    }
    // A variable holding only spaces counts as unset and gives the built-in URL.
    testing::ScopedEnvironment blank(c.variable, "  ");
    EXPECT_EQ(ProviderUrl(c.host, "/v1/x?y=1"), built_in);
  }
}

}  // namespace
}  // namespace orvanta
