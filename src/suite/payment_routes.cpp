// Merchant payments with the business's own credentials: Paystack (an M-Pesa
// STK push to the customer's phone, else a hosted checkout link) and PayPal
// (a checkout order in US dollars, captured once the customer approved it).
// Nothing is stored: the reference or order id goes to the UI, which polls
// the verify routes with it. Only the settings read holds the suite lock;
// the gateways are called without it.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/byte_encoding.h"
#include "base/clock.h"
#include "base/money.h"
#include "base/text_util.h"
#include "services/browser_url.h"
#include "services/outbound_http.h"
#include "services/service_hosts.h"
#include "suite/integration_settings.h"
#include "suite/payments.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

// Used as both the content type and the accepted type on every JSON call to Paystack and PayPal.
constexpr const char* kJson = "application/json";
// Paystack wants an address for every payer; a customer who gave none is
// charged under this one.
constexpr const char* kPlaceholderPayer = "customer-payments@tavuni.app";
// Beyond this many subunits an amount is no longer an exact integer.
constexpr int64_t kLargestSubunits = 9007199254740992;

// A text as a JSON string literal.
std::string Quoted(const std::string& text) {
  return DumpJson(SuiteJson(text));
}

// True only when the member exists and is the JSON boolean true. A string "true" or the number 1
// counts as false.
bool FlagOf(const SuiteJson& object, const char* name) {
  const auto member = object.find(name);
  return member != object.end() && member->is_boolean() && member->get<bool>();
}

// Parses with exceptions turned off. A failed parse or a non-object both come back as a null
// SuiteJson, so callers test is_object before they look inside.
SuiteJson ParsedObject(const std::string& text) {
  SuiteJson parsed = SuiteJson::parse(text, nullptr, false);
  return !parsed.is_discarded() && parsed.is_object() ? parsed : SuiteJson();
}

// Reads Paystack's success flag from the reply envelope. A non-object answer, a missing status or
// a non-boolean status all count as failure.
bool StatusTrue(const SuiteJson& answer) {
  const auto status = answer.find("status");
  return answer.is_object() && status != answer.end() && status->is_boolean() &&
         status->get<bool>();
}

// "MERCH_" + local time to the second + "_" + 100 to 998.
std::string PaystackReference() {
  // Each thread has one generator, seeded once, so concurrent requests share no generator state.
  // Two references made in the same second differ only when their three-digit suffixes differ.
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> pick(100, 998);
  const LocalDateTime t = SystemLocalNow();
  return StrFormat("MERCH_%04d%02d%02d%02d%02d%02d_%d", t.year, t.month, t.day, t.hour, t.minute,
                   t.second, pick(generator));
}

// Holds the merchant's secret key. Post returns false only when the HTTP exchange itself fails. A
// gateway error status with a body still returns true, with answer parsed or null, so callers
// judge the result by StatusTrue and not by Post's return.
struct PaystackCall {
  std::string secret;
  bool Post(const std::string& path, const SuiteJson& body, SuiteJson& answer) const {
    std::string text;
    int status = 0;
    if (!HttpRequest("POST", ProviderUrl(ProviderHost::kPaystack, path), DumpJson(body), kJson,
                     kJson, {"Authorization: Bearer " + secret}, text, status))
      return false;
    answer = ParsedObject(text);
    return true;
  }
};

// Filled by PayPalToken. base is always set first; token is set only on success and error only on
// failure.
struct PayPalAccess {
  std::string base;
  std::string token;
  std::string error;
};

// `PayPalToken`: the API base of the mode and an access token for the
// merchant's client id and secret.
bool PayPalToken(const std::string& client_id, const std::string& secret, const std::string& mode,
                 PayPalAccess& access) {
  // The mode is trimmed and lowercased, so " Sandbox " selects the sandbox. Any other value,
  // including empty, selects the live host.
  access.base = ProviderOrigin(LowerAscii(Trim(mode)) == "sandbox" ? ProviderHost::kPaypalSandbox
                                                                   : ProviderHost::kPaypalLive);
  // Basic credentials are the base64 of "id:secret". Any CR or LF in the encoded text is removed
  // so the header value stays on one line.
  std::string basic = Base64EncodeBytes(client_id + ":" + secret);
  std::erase_if(basic, [](char c) { return c == '\r' || c == '\n'; });
  std::string text;
  int status = 0;
  if (!HttpRequest("POST", access.base + "/v1/oauth2/token", "grant_type=client_credentials",
                   "application/x-www-form-urlencoded", kJson, {"Authorization: Basic " + basic},
                   text, status)) {
    access.error = "Could not connect to PayPal OAuth2 server.";
    return false;
  }
  // Only text that does not parse is reported as an invalid response. A parsed error reply without
  // access_token falls through to the rejected-credentials message.
  const SuiteJson answer = SuiteJson::parse(text, nullptr, false);
  if (answer.is_discarded()) {
    access.error = "Invalid PayPal token response.";
    return false;
  }
  // An empty token is read as rejected credentials, whatever HTTP status came back.
  access.token = TextMember(answer, "access_token");
  if (access.token.empty()) {
    access.error = "PayPal rejected Merchant Client ID / Secret.";
    return false;
  }
  return true;
}

struct PayPalSettings {
  std::string client_id;
  std::string secret;
  std::string mode;
};

// The merchant's PayPal client, read under the suite lock.
PayPalSettings LoadPayPalSettings(TSuiteContext& suite) {
  // The lock lives only for this read and is released on return, before any gateway call.
  const SuiteLock held = suite.Lock();
  const SuiteJson record = LoadIntegrations(suite, held);
  return {Trim(IntegrationText(record, "paypalClientId")),
          Trim(IntegrationText(record, "paypalClientSecret")),
          IntegrationText(record, "paypalMode")};
}

// Answer for any verify that cannot reach the gateway or read its reply. It keeps ok true and
// status pending, so the polling UI carries on.
constexpr const char* kPending = R"({"ok":true,"paid":false,"status":"pending"})";

}  // namespace

// Each row binds a member handler to this object, so TPayments must outlive the returned routes.
// The verify routes are GET with the read right; charge and create are POST with the create right.
// The fourth field is true only for the two POST routes.
std::vector<TSuiteRoute> TPayments::Routes() {
  const auto row = [this](TSuiteAnswer (TPayments::*handler)(TSuiteRequest&)) {
    return [this, handler](TSuiteRequest& request) { return (this->*handler)(request); };
  };
  return {
      {"GET", "", "/api/tavuni/customer-paystack/verify", false,
       row(&TPayments::RoutePaystackVerify), TRouteRight::kRead},
      {"GET", "", "/api/tavuni/customer-paypal/verify", false, row(&TPayments::RoutePaypalVerify),
       TRouteRight::kRead},
      {"POST", "", "/api/tavuni/customer-paystack/charge", true,
       row(&TPayments::RoutePaystackCharge), TRouteRight::kCreate},
      {"POST", "", "/api/tavuni/customer-paypal/create", true, row(&TPayments::RoutePaypalCreate),
       TRouteRight::kCreate},
  };
}

TSuiteAnswer TPayments::RoutePaystackCharge(TSuiteRequest& request) {
  PaystackCall paystack;
  std::string currency;
  {
    // Secret and currency are copied out under the lock, and the lock is dropped at the closing
    // brace before any HTTP call.
    const SuiteLock held = suite_.Lock();
    const SuiteJson settings = LoadIntegrations(suite_, held);
    paystack.secret = Trim(IntegrationText(settings, "paystackSecretKey"));
    currency = UpperAscii(Trim(IntegrationText(settings, "paystackCurrency")));
  }
  // A blank currency setting charges in KES.
  if (currency.empty()) currency = "KES";
  if (paystack.secret.empty())
    return {
        422,
        R"({"ok":false,"error":"Configure your Merchant Paystack Secret Key (live or test) in the Paystack & Bulk SMS settings first."})"};
  const SuiteJson& body = request.body_object;
  const double amount = NumberMember(body, "amount");
  const std::string phone = NormalizeSuitePhone(TextMember(body, "phone"));
  std::string email = Trim(TextMember(body, "email"));
  // Any email without '@', including an empty one, is replaced by the placeholder payer.
  if (email.find('@') == std::string::npos) email = kPlaceholderPayer;
  const std::string description =
      Trim(TextMember(body, "description", suite_.AppName() + " Customer Payment"));
  const std::string reference = PaystackReference();
  // !(amount > 0) also rejects NaN, since every comparison with NaN is false. Zero and negative
  // amounts are rejected too.
  if (!(amount > 0))
    return {422, R"({"ok":false,"error":"Enter a payment amount greater than zero."})"};
  // Subunits by the books' cent rounding, ties to even: 0.125 is 12.
  const int64_t subunit_count = Money::FromKes(amount).Cents();
  // Infinite amounts are refused here. For example, 1500.50 becomes 150050 subunits, far below the
  // limit.
  if (!std::isfinite(amount) || subunit_count > kLargestSubunits)
    return {422, R"({"ok":false,"error":"Enter a payment amount the gateway can charge."})"};

  // The STK push is tried first when a phone is given and hostedOnly is not true. If it fails,
  // control falls through to the hosted checkout with the same reference.
  if (!FlagOf(body, "hostedOnly") && !phone.empty()) {
    SuiteJson charge = SuiteJson::object();
    charge["email"] = email;
    // Paystack takes the amount as an integer count of subunits.
    charge["amount"] = subunit_count;
    charge["currency"] = currency;
    charge["reference"] = reference;
    charge["mobile_money"] = SuiteJson{{"phone", phone}, {"provider", "mpesa"}};
    charge["metadata"] = SuiteJson{{"description", description}, {"app_slug", suite_.Slug()}};
    SuiteJson answer;
    // Success needs both a completed exchange and a true status. The reply echoes the request's
    // amount to two decimals, not an amount from Paystack.
    if (paystack.Post("/charge", charge, answer) && StatusTrue(answer))
      return {200, "{\"ok\":true,\"reference\":" + Quoted(reference) +
                       ",\"phone\":" + Quoted(phone) + ",\"amount\":" + StrFormat("%.2f", amount) +
                       ",\"message\":" +
                       Quoted("M-Pesa STK prompt sent to customer (" + phone +
                              "). Watching for confirmation...") +
                       "}"};
  }
  SuiteJson initialize = SuiteJson::object();
  initialize["email"] = email;
  initialize["amount"] = subunit_count;
  initialize["currency"] = currency;
  initialize["reference"] = reference;
  SuiteJson answer;
  // Initializes a hosted checkout with the same email, amount, currency and reference as the push.
  if (paystack.Post("/transaction/initialize", initialize, answer) && StatusTrue(answer)) {
    const std::string link =
        TextMember(answer.value("data", SuiteJson::object()), "authorization_url");
    // A true status without an authorization_url still ends in the 502 below.
    if (!link.empty())
      return {200, "{\"ok\":true,\"fallback_checkout\":true,\"reference\":" + Quoted(reference) +
                       ",\"authorization_url\":" + Quoted(link) +
                       ",\"message\":\"Paystack checkout link ready. Watching live for customer "
                       "payment confirmation...\"}"};
  }
  // One 502 covers a transport failure, a false status and a missing checkout link alike.
  return {
      502,
      R"({"ok":false,"error":"Paystack rejected customer charge initiation. Check your Merchant Paystack Secret Key and currency."})"};
}

TSuiteAnswer TPayments::RoutePaystackVerify(TSuiteRequest& request) {
  // The reference comes from the query string and is rejected with 422 when it trims to empty.
  const std::string reference = Trim(QueryValue(request.raw_query, "reference"));
  if (reference.empty()) return {422, R"({"ok":false,"paid":false,"error":"Missing reference."})"};
  std::string secret;
  {
    const SuiteLock held = suite_.Lock();
    secret = Trim(IntegrationText(LoadIntegrations(suite_, held), "paystackSecretKey"));
  }
  if (secret.empty())
    return {422,
            R"({"ok":false,"paid":false,"error":"Merchant Paystack Secret Key not configured."})"};
  std::string text;
  int status_code = 0;
  // A failed exchange answers pending with 200 instead of an error.
  if (!HttpRequest(
          "GET",
          ProviderUrl(ProviderHost::kPaystack, "/transaction/verify/" + UrlEncode(reference)), "",
          "", kJson, {"Authorization: Bearer " + secret}, text, status_code))
    return {200, kPending};
  const SuiteJson answer = ParsedObject(text);
  const auto data = answer.is_object() ? answer.find("data") : answer.end();
  // A reply without a data object is also treated as still pending.
  if (!answer.is_object() || data == answer.end() || !data->is_object()) return {200, kPending};
  // The status is lowercased and defaults to pending. paid is true only for exactly "success".
  const std::string status = LowerAscii(TextMember(*data, "status", "pending"));
  // Paystack reports subunits, so 150050 is shown as 1500.50.
  const double amount = NumberMember(*data, "amount") / 100.0;
  return {200, std::string("{\"ok\":true,\"paid\":") + (status == "success" ? "true" : "false") +
                   ",\"status\":" + Quoted(status) + ",\"reference\":" + Quoted(reference) +
                   ",\"amount\":" + StrFormat("%.2f", amount) +
                   ",\"gateway_response\":" + Quoted(TextMember(*data, "gateway_response")) + "}"};
}

TSuiteAnswer TPayments::RoutePaypalCreate(TSuiteRequest& request) {
  const SuiteJson& body = request.body_object;
  // The amount is read in US dollars, not subunits.
  const double amount = NumberMember(body, "amountUsd");
  const std::string description =
      Trim(TextMember(body, "description", suite_.AppName() + " Customer Payment"));
  // NaN, zero, negative and infinite amounts are all refused before the settings are read.
  if (!(amount > 0) || !std::isfinite(amount))
    return {422, R"({"ok":false,"error":"Enter a valid USD amount greater than 0."})"};
  const PayPalSettings settings = LoadPayPalSettings(suite_);
  if (settings.client_id.empty() || settings.secret.empty())
    return {
        422,
        R"({"ok":false,"error":"Save your Merchant PayPal Client ID and Secret Key above first."})"};
  PayPalAccess access;
  // A token is fetched fresh on every call. Its error text reaches the client with status 502.
  if (!PayPalToken(settings.client_id, settings.secret, settings.mode, access))
    return {502, "{\"ok\":false,\"error\":" + Quoted(access.error) + "}"};
  // The same two-decimal string goes into the order and into the reply, so both always agree; 12.5
  // becomes "12.50".
  const std::string value = StrFormat("%.2f", amount);
  SuiteJson order = SuiteJson::object();
  order["intent"] = "CAPTURE";
  order["purchase_units"] = SuiteJson::array(
      {SuiteJson{{"description", description},
                 {"amount", SuiteJson{{"currency_code", "USD"}, {"value", value}}}}});
  // Asks PayPal not to collect a shipping address and to show a pay-now approval.
  order["application_context"] =
      SuiteJson{{"shipping_preference", "NO_SHIPPING"}, {"user_action", "PAY_NOW"}};
  std::string text;
  int status_code = 0;
  if (!HttpRequest("POST", access.base + "/v2/checkout/orders", DumpJson(order), kJson, kJson,
                   {"Authorization: Bearer " + access.token}, text, status_code))
    return {502, R"({"ok":false,"error":"Could not create PayPal order."})"};
  const SuiteJson answer = ParsedObject(text);
  const std::string order_id = TextMember(answer, "id");
  std::string approve_url;
  // Takes the href of the first link whose rel is "approve".
  if (answer.is_object() && answer.contains("links") && answer["links"].is_array())
    for (const SuiteJson& link : answer["links"])
      if (link.is_object() && TextMember(link, "rel") == "approve") {
        approve_url = TextMember(link, "href");
        break;
      }
  // Both an order id and an approval link are needed; either one missing gives 502.
  if (order_id.empty() || approve_url.empty())
    return {
        502,
        R"({"ok":false,"error":"PayPal did not return an approval link. Verify your Merchant PayPal credentials."})"};
  // The browser opens only when openBrowser is the boolean true. The link is returned either way.
  if (FlagOf(body, "openBrowser")) OpenUrl(approve_url);
  return {
      200,
      "{\"ok\":true,\"orderId\":" + Quoted(order_id) + ",\"approve_url\":" + Quoted(approve_url) +
          ",\"amountUsd\":" + value + ",\"message\":" +
          Quoted("PayPal checkout opened ($" + value + " USD). Watching live for confirmation...") +
          "}"};
}

TSuiteAnswer TPayments::RoutePaypalVerify(TSuiteRequest& request) {
  const std::string order_id = Trim(QueryValue(request.raw_query, "orderId"));
  if (order_id.empty()) return {422, R"({"ok":false,"paid":false,"error":"Missing orderId."})"};
  const PayPalSettings settings = LoadPayPalSettings(suite_);
  // Missing credentials answer with status 200 and ok false here, whereas create answers 422.
  if (settings.client_id.empty() || settings.secret.empty())
    return {200,
            R"({"ok":false,"paid":false,"error":"Merchant PayPal credentials not configured."})"};
  PayPalAccess access;
  // A failed token request is reported as pending, not as an error.
  if (!PayPalToken(settings.client_id, settings.secret, settings.mode, access))
    return {200, kPending};
  const std::string order_url = access.base + "/v2/checkout/orders/" + UrlEncode(order_id);
  const std::vector<std::string> bearer = {"Authorization: Bearer " + access.token};
  std::string text;
  int status_code = 0;
  if (!HttpRequest("GET", order_url, "", "", kJson, bearer, text, status_code))
    return {200, kPending};
  SuiteJson answer = ParsedObject(text);
  // A non-object reply or a missing status reads as PENDING. The status is uppercased before it is
  // compared.
  std::string status =
      answer.is_object() ? UpperAscii(TextMember(answer, "status", "PENDING")) : "PENDING";
  // An APPROVED order is captured during the verify poll itself. If the capture exchange fails,
  // the status stays APPROVED and paid is false.
  if (status == "APPROVED" &&
      HttpRequest("POST", order_url + "/capture", "{}", kJson, kJson, bearer, text, status_code)) {
    answer = ParsedObject(text);
    // A capture reply without a status keeps the status read before it.
    if (answer.is_object()) status = UpperAscii(TextMember(answer, "status", status));
  }
  // paid is true only for COMPLETED. The order id is returned under "reference", the same key
  // Paystack verify uses.
  return {200, std::string("{\"ok\":true,\"paid\":") + (status == "COMPLETED" ? "true" : "false") +
                   ",\"status\":" + Quoted(LowerAscii(status)) +
                   ",\"reference\":" + Quoted(order_id) + "}"};
}

}  // namespace orvanta
