// Merchant payments against stand-in gateways: the STK push and the hosted
// checkout that follows a refused push in the same call, amounts in
// subunits, verify answers that keep the UI polling, PayPal's token, order,
// sandbox choice and the capture of an approved order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/byte_encoding.h"
#include "suite/suite_fixture.h"
#include "support/stand_in_service.h"
#include "support/test_system.h"

namespace orvanta {
namespace {

using testing::CannedAnswer;
using testing::RecordedRequest;

// Status defaults to 200, the content type is always application/json, and the last field is left
// empty.
CannedAnswer JsonAnswer(const std::string& body, int status = 200) {
  return CannedAnswer{status, body, "application/json", {}};
}

// gateway_ serves both the payments host and the live PayPal host, while sandbox_ serves only the
// PayPal sandbox host. The environment members are declared after both services, so BaseUrl()
// already exists when they are built.
class PaymentRoutesTest : public SuiteManagerTest {
 protected:
  // Replaces the whole integrations file, so each call starts from exactly the settings given.
  void Settings(const SuiteJson& record) {
    WriteFile(app_dir() / "data" / "tavuni_integrations.json", record.dump());
  }
  Reply Charge(const SuiteJson& body) {
    return Call("POST", "/api/tavuni/customer-paystack/charge", "", body.dump());
  }
  Reply CreateOrder(const SuiteJson& body) {
    return Call("POST", "/api/tavuni/customer-paypal/create", "", body.dump());
  }
  static SuiteJson BodyOf(const RecordedRequest& request) { return SuiteJson::parse(request.body); }

  testing::StandInService gateway_;
  testing::StandInService sandbox_;
  testing::ScopedEnvironment paystack_{"ORVANTA_HOST_PAYSTACK", gateway_.BaseUrl()};
  testing::ScopedEnvironment paypal_{"ORVANTA_HOST_PAYPAL_LIVE", gateway_.BaseUrl()};
  testing::ScopedEnvironment paypal_sandbox_{"ORVANTA_HOST_PAYPAL_SANDBOX", sandbox_.BaseUrl()};
  testing::ScopedEnvironment config_{"XDG_CONFIG_HOME", (root_.path() / "config").string()};
};

TEST_F(PaymentRoutesTest, StkPushSendsSubunitsTiesToEvenWithTheMerchantsKey) {
  // The key and currency are saved padded and lowercase. The sent request below shows the key
  // trimmed and the currency trimmed and upper-cased.
  Settings({{"paystackSecretKey", " sk_test_abc "}, {"paystackCurrency", " kes "}});
  // An answer with status true is taken as a started push, so no hosted checkout is requested
  // (checked at the end).
  gateway_.SetAnswer("/charge", JsonAnswer(R"({"status":true,"data":{"status":"send_otp"}})"));
  // Worked example: 0.125 × 100 = 12.5 subunits, a tie that rounds to the even 12, and the reply
  // echoes 0.12. The email "none" does not reach the gateway; the default address is sent instead.
  const Reply reply = Charge({{"amount", 0.125}, {"phone", "0712 345 678"}, {"email", "none"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const SuiteJson answer = reply.Json();
  const std::string reference = answer["reference"];
  EXPECT_TRUE(reference.starts_with("MERCH_")) << reference;
  // 24 characters: 6 for "MERCH_", then 14, then 1, then a 3-character tail. substr(21) reads that
  // tail, which must lie between 100 and 998.
  ASSERT_EQ(reference.size(), 6u + 14 + 1 + 3) << reference;
  const int tail = std::stoi(reference.substr(21));
  EXPECT_GE(tail, 100);
  EXPECT_LE(tail, 998);
  EXPECT_EQ(
      reply.body,
      R"({"ok":true,"reference":")" + reference +
          R"(","phone":"+254712345678","amount":0.12,"message":"M-Pesa STK prompt sent to customer (+254712345678). Watching for confirmation..."})");

  const std::vector<RecordedRequest> sent = gateway_.RequestsTo("/charge");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].Header("Authorization"), "Bearer sk_test_abc");
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].Header("Accept"), "application/json");
  const SuiteJson body = BodyOf(sent[0]);
  // The whole dumped body is compared as a string, so member order matters as well as the values.
  EXPECT_EQ(
      body.dump(),
      R"({"email":"customer-payments@tavuni.app","amount":12,"currency":"KES","reference":")" +
          reference +
          R"(","mobile_money":{"phone":"+254712345678","provider":"mpesa"},"metadata":{"description":"Orvanta Customer Payment","app_slug":"orvanta"}})");
  EXPECT_TRUE(gateway_.RequestsTo("/transaction/initialize").empty());
}

TEST_F(PaymentRoutesTest, ARefusedPushFallsBackToTheHostedCheckoutInTheSameCall) {
  Settings({{"paystackSecretKey", "sk_live_1"}});
  // A 400 with status false refuses the push. The same charge call then asks
  // /transaction/initialize and returns its URL with fallback_checkout true.
  gateway_.SetAnswer("/charge",
                     JsonAnswer(R"({"status":false,"message":"Charge attempted"})", 400));
  gateway_.SetAnswer(
      "/transaction/initialize",
      JsonAnswer(R"({"status":true,"data":{"authorization_url":"https://checkout.example/abc"}})"));
  // 250.5 × 100 = 25050 subunits. The email and description are sent trimmed.
  const Reply reply = Charge({{"amount", 250.5},
                              {"phone", "0712345678"},
                              {"email", " a@b.co "},
                              {"description", " Invoice INV-2026-0001 "}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const std::string reference = reply.Json()["reference"];
  EXPECT_EQ(
      reply.body,
      R"({"ok":true,"fallback_checkout":true,"reference":")" + reference +
          R"(","authorization_url":"https://checkout.example/abc","message":"Paystack checkout link ready. Watching live for customer payment confirmation..."})");
  ASSERT_EQ(gateway_.RequestsTo("/charge").size(), 1u);
  EXPECT_EQ(BodyOf(gateway_.RequestsTo("/charge")[0])["metadata"]["description"],
            "Invoice INV-2026-0001");
  const std::vector<RecordedRequest> hosted = gateway_.RequestsTo("/transaction/initialize");
  ASSERT_EQ(hosted.size(), 1u);
  EXPECT_EQ(
      BodyOf(hosted[0]).dump(),
      R"({"email":"a@b.co","amount":25050,"currency":"KES","reference":")" + reference + "\"}");
}

TEST_F(PaymentRoutesTest, HostedOnlyOrNoPhoneGoesStraightToTheCheckout) {
  Settings({{"paystackSecretKey", "sk_live_1"}});
  gateway_.SetAnswer(
      "/transaction/initialize",
      JsonAnswer(R"({"status":true,"data":{"authorization_url":"https://c.example/x"}})"));
  // There are two ways straight to the checkout: hostedOnly true with a valid phone, or a phone of
  // only spaces. Neither one calls /charge.
  for (const SuiteJson& body :
       {SuiteJson{{"amount", 10}, {"phone", "0712345678"}, {"hostedOnly", true}},
        SuiteJson{{"amount", 10}, {"phone", "  "}}}) {
    const Reply reply = Charge(body);
    EXPECT_EQ(reply.status, 200) << body.dump();
    EXPECT_EQ(reply.Json()["fallback_checkout"], true);
  }
  EXPECT_TRUE(gateway_.RequestsTo("/charge").empty());
  EXPECT_EQ(gateway_.RequestsTo("/transaction/initialize").size(), 2u);
}

TEST_F(PaymentRoutesTest, ChargeRefusals) {
  // No settings file exists yet, so the secret key is missing and the route answers 422 with an
  // error naming it.
  const Reply no_key = Charge({{"amount", 10}});
  EXPECT_EQ(no_key.status, 422);
  EXPECT_NE(no_key.Json()["error"].get<std::string>().find("Paystack Secret Key"),
            std::string::npos);
  Settings({{"paystackSecretKey", "sk_live_1"}});
  for (const SuiteJson& body :
       {SuiteJson{{"amount", 0}}, SuiteJson{{"amount", -5}}, SuiteJson{{"amount", "100"}}}) {
    const Reply reply = Charge(body);
    EXPECT_EQ(reply.status, 422) << body.dump();
    EXPECT_EQ(reply.body, R"({"ok":false,"error":"Enter a payment amount greater than zero."})");
  }
  EXPECT_TRUE(gateway_.Requests().empty());
  // Both the push and the checkout refused.
  gateway_.SetAnswer("/charge", JsonAnswer(R"({"status":false})", 401));
  gateway_.SetAnswer("/transaction/initialize", JsonAnswer(R"({"status":false})", 401));
  const Reply refused = Charge({{"amount", 10}, {"phone", "0712345678"}});
  EXPECT_EQ(refused.status, 502);
  EXPECT_EQ(
      refused.body,
      R"({"ok":false,"error":"Paystack rejected customer charge initiation. Check your Merchant Paystack Secret Key and currency."})");
}

TEST_F(PaymentRoutesTest, PaystackVerifyAnswersThatKeepTheUiPolling) {
  // A reference of only a space counts as missing. This is checked before the key, since no key is
  // saved yet.
  EXPECT_EQ(Call("GET", "/api/tavuni/customer-paystack/verify", "reference= ").body,
            R"({"ok":false,"paid":false,"error":"Missing reference."})");
  const Reply unset = Call("GET", "/api/tavuni/customer-paystack/verify", "reference=R1");
  EXPECT_EQ(unset.status, 422);
  EXPECT_EQ(unset.body,
            R"({"ok":false,"paid":false,"error":"Merchant Paystack Secret Key not configured."})");
  Settings({{"paystackSecretKey", "sk_live_1"}});
  struct Case {
    const char* what;
    CannedAnswer gateway;
    std::string expected;
  };
  // A non-JSON answer or one without a data object is reported as pending with status 200, so the
  // UI keeps polling. Once data is present, the status is lowercased, the amount is given in units
  // with two decimals, and gateway_response is "" when absent.
  const std::vector<Case> cases = {
      {"not JSON",
       {502, "<html>bad gateway</html>", "text/html", {}},
       R"({"ok":true,"paid":false,"status":"pending"})"},
      {"no data object",
       JsonAnswer(R"({"status":false,"message":"Transaction reference not found"})", 400),
       R"({"ok":true,"paid":false,"status":"pending"})"},
      {"still waiting", JsonAnswer(R"({"status":true,"data":{"status":"ongoing","amount":25050}})"),
       R"({"ok":true,"paid":false,"status":"ongoing","reference":"MERCH_1","amount":250.50,"gateway_response":""})"},
      {"paid",
       JsonAnswer(
           R"({"status":true,"data":{"status":"SUCCESS","amount":12,"gateway_response":"Approved"}})"),
       R"({"ok":true,"paid":true,"status":"success","reference":"MERCH_1","amount":0.12,"gateway_response":"Approved"})"},
  };
  for (const Case& c : cases) {
    // Setting an answer on the same path replaces the previous case's answer, so each loop pass
    // sees only its own.
    gateway_.SetAnswer("/transaction/verify/MERCH_1", c.gateway);
    const Reply reply = Call("GET", "/api/tavuni/customer-paystack/verify", "reference=MERCH_1");
    EXPECT_EQ(reply.status, 200) << c.what;
    EXPECT_EQ(reply.body, c.expected) << c.what;
  }
  const std::vector<RecordedRequest> sent = gateway_.RequestsTo("/transaction/verify/MERCH_1");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].Header("Authorization"), "Bearer sk_live_1");
  // The gateway out of reach also keeps the UI polling.
  testing::ScopedEnvironment gone("ORVANTA_HOST_PAYSTACK", "http://127.0.0.1:1");
  EXPECT_EQ(Call("GET", "/api/tavuni/customer-paystack/verify", "reference=MERCH_1").body,
            R"({"ok":true,"paid":false,"status":"pending"})");
}

TEST_F(PaymentRoutesTest, PaypalOrderWithTokenInTheSandboxChosenByAPaddedCapitalMode) {
  // The padded, upper-case mode still picks the sandbox host. The client id is trimmed before the
  // Basic credentials are built.
  Settings({{"paypalClientId", " client-1 "},
            {"paypalClientSecret", "secret-1"},
            {"paypalMode", " SANDBOX "}});
  sandbox_.SetAnswer("/v1/oauth2/token", JsonAnswer(R"({"access_token":"TOKEN-9"})"));
  sandbox_.SetAnswer(
      "/v2/checkout/orders",
      JsonAnswer(
          R"({"id":"ORD-1","links":[{"rel":"self","href":"https://p.example/self"},{"rel":"approve","href":"https://p.example/approve?t=ORD-1"}]})",
          201));
  // 12.5 is sent as the string "12.50". The quotes in the description come back escaped in the
  // dumped body.
  const Reply reply = CreateOrder({{"amountUsd", 12.5}, {"description", "Invoice \"7\""}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(
      reply.body,
      R"({"ok":true,"orderId":"ORD-1","approve_url":"https://p.example/approve?t=ORD-1","amountUsd":12.50,"message":"PayPal checkout opened ($12.50 USD). Watching live for confirmation..."})");
  EXPECT_TRUE(gateway_.Requests().empty()) << "the live host is not used in sandbox mode";
  const std::vector<RecordedRequest> token = sandbox_.RequestsTo("/v1/oauth2/token");
  ASSERT_EQ(token.size(), 1u);
  // The token request is form-encoded, carries Basic auth of id:secret in Base64, and its body
  // ends in CRLF.
  EXPECT_EQ(token[0].body, "grant_type=client_credentials\r\n");
  EXPECT_EQ(token[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(token[0].Header("Authorization"), "Basic " + Base64EncodeBytes("client-1:secret-1"));
  const std::vector<RecordedRequest> order = sandbox_.RequestsTo("/v2/checkout/orders");
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0].Header("Authorization"), "Bearer TOKEN-9");
  EXPECT_EQ(
      BodyOf(order[0]).dump(),
      R"({"intent":"CAPTURE","purchase_units":[{"description":"Invoice \"7\"","amount":{"currency_code":"USD","value":"12.50"}}],"application_context":{"shipping_preference":"NO_SHIPPING","user_action":"PAY_NOW"}})");
}

TEST_F(PaymentRoutesTest, PaypalCreateRefusals) {
  // A zero amount is refused even before the missing credentials are noticed.
  EXPECT_EQ(CreateOrder({{"amountUsd", 0}}).body,
            R"({"ok":false,"error":"Enter a valid USD amount greater than 0."})");
  const Reply unset = CreateOrder({{"amountUsd", 5}});
  EXPECT_EQ(unset.status, 422);
  EXPECT_EQ(
      unset.body,
      R"({"ok":false,"error":"Save your Merchant PayPal Client ID and Secret Key above first."})");
  // No mode is saved, so the live host is used, which here is gateway_.
  Settings({{"paypalClientId", "c"}, {"paypalClientSecret", "s"}});
  gateway_.SetAnswer("/v1/oauth2/token", JsonAnswer(R"({"error":"invalid_client"})", 401));
  Reply reply = CreateOrder({{"amountUsd", 5}});
  EXPECT_EQ(reply.status, 502);
  EXPECT_EQ(reply.body, R"({"ok":false,"error":"PayPal rejected Merchant Client ID / Secret."})");
  // A 200 answer that is not JSON gets its own error, separate from a refusal.
  gateway_.SetAnswer("/v1/oauth2/token", {200, "<html>", "text/html", {}});
  EXPECT_EQ(CreateOrder({{"amountUsd", 5}}).body,
            R"({"ok":false,"error":"Invalid PayPal token response."})");
  gateway_.SetAnswer("/v1/oauth2/token", JsonAnswer(R"({"access_token":"T"})"));
  // An order whose links list has no approve entry is treated as a failure, giving 502.
  gateway_.SetAnswer("/v2/checkout/orders", JsonAnswer(R"({"id":"ORD-2","links":[]})"));
  reply = CreateOrder({{"amountUsd", 5}});
  EXPECT_EQ(reply.status, 502);
  EXPECT_EQ(
      reply.body,
      R"({"ok":false,"error":"PayPal did not return an approval link. Verify your Merchant PayPal credentials."})");
  // When the live host cannot be reached, the connect error names the OAuth2 step, since that is
  // the first request made.
  testing::ScopedEnvironment gone("ORVANTA_HOST_PAYPAL_LIVE", "http://127.0.0.1:1");
  EXPECT_EQ(CreateOrder({{"amountUsd", 5}}).body,
            R"({"ok":false,"error":"Could not connect to PayPal OAuth2 server."})");
}

TEST_F(PaymentRoutesTest, PaypalVerifyCapturesAnApprovedOrder) {
  Settings({{"paypalClientId", "c"}, {"paypalClientSecret", "s"}});
  gateway_.SetAnswer("/v1/oauth2/token", JsonAnswer(R"({"access_token":"T"})"));
  // Verify reads the order first. Because it is APPROVED, verify then posts a capture, and
  // COMPLETED is reported lowercased with paid true.
  gateway_.SetAnswer("/v2/checkout/orders/ORD-1",
                     JsonAnswer(R"({"id":"ORD-1","status":"APPROVED"})"));
  gateway_.SetAnswer("/v2/checkout/orders/ORD-1/capture",
                     JsonAnswer(R"({"id":"ORD-1","status":"COMPLETED"})", 201));
  const Reply reply = Call("GET", "/api/tavuni/customer-paypal/verify", "orderId=ORD-1");
  EXPECT_EQ(reply.body, R"({"ok":true,"paid":true,"status":"completed","reference":"ORD-1"})");
  const std::vector<RecordedRequest> capture =
      gateway_.RequestsTo("/v2/checkout/orders/ORD-1/capture");
  ASSERT_EQ(capture.size(), 1u);
  EXPECT_EQ(capture[0].method, "POST");
  EXPECT_EQ(capture[0].body, "{}\r\n");
  EXPECT_EQ(capture[0].Header("Authorization"), "Bearer T");

  // Not yet approved: no capture; a refused capture keeps the order's state.
  gateway_.ClearRequests();
  gateway_.SetAnswer("/v2/checkout/orders/ORD-1",
                     JsonAnswer(R"({"id":"ORD-1","status":"created"})"));
  EXPECT_EQ(Call("GET", "/api/tavuni/customer-paypal/verify", "orderId=ORD-1").body,
            R"({"ok":true,"paid":false,"status":"created","reference":"ORD-1"})");
  EXPECT_TRUE(gateway_.RequestsTo("/v2/checkout/orders/ORD-1/capture").empty());
  gateway_.SetAnswer("/v2/checkout/orders/ORD-1",
                     JsonAnswer(R"({"id":"ORD-1","status":"APPROVED"})"));
  // When the capture fails with 500, paid stays false and the status is the order's own,
  // lowercased.
  gateway_.SetAnswer("/v2/checkout/orders/ORD-1/capture", {500, "oops", "text/plain", {}});
  EXPECT_EQ(Call("GET", "/api/tavuni/customer-paypal/verify", "orderId=ORD-1").body,
            R"({"ok":true,"paid":false,"status":"approved","reference":"ORD-1"})");
}

TEST_F(PaymentRoutesTest, PaypalVerifyRefusalsAndPending) {
  // With no orderId the answer is 422. Missing credentials, by contrast, get 200 with ok false,
  // unlike the Paystack verify.
  EXPECT_EQ(Call("GET", "/api/tavuni/customer-paypal/verify", "").status, 422);
  const Reply unset = Call("GET", "/api/tavuni/customer-paypal/verify", "orderId=ORD-1");
  EXPECT_EQ(unset.status, 200);
  EXPECT_EQ(unset.body,
            R"({"ok":false,"paid":false,"error":"Merchant PayPal credentials not configured."})");
  Settings({{"paypalClientId", "c"}, {"paypalClientSecret", "s"}});
  // A refused token gives pending with no reference. An order lookup that answers 404 and non-JSON
  // gives pending with the reference.
  gateway_.SetAnswer("/v1/oauth2/token", JsonAnswer(R"({})", 401));
  EXPECT_EQ(Call("GET", "/api/tavuni/customer-paypal/verify", "orderId=ORD-1").body,
            R"({"ok":true,"paid":false,"status":"pending"})");
  gateway_.SetAnswer("/v1/oauth2/token", JsonAnswer(R"({"access_token":"T"})"));
  gateway_.SetAnswer("/v2/checkout/orders/ORD-1", {404, "not json", "text/plain", {}});
  EXPECT_EQ(Call("GET", "/api/tavuni/customer-paypal/verify", "orderId=ORD-1").body,
            R"({"ok":true,"paid":false,"status":"pending","reference":"ORD-1"})");
}

}  // namespace
}  // namespace orvanta
