// The multi-channel route: every provider's request as it reaches the
// provider's host (path, authentication, content type, body member by
// member), the answers to success and failure, and the refusals in the
// order they are checked.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "base/byte_encoding.h"
#include "suite/messaging_fixture.h"

namespace orvanta {
namespace {

using testing::CannedAnswer;
using testing::RecordedRequest;

// A form body's fields, percent-decoded, in order.
std::vector<std::pair<std::string, std::string>> FormFields(std::string body) {
  // Request bodies travel as CR LF ended lines.
  EXPECT_TRUE(body.ends_with("\r\n"));
  // Trimmed before splitting, so the last field's value does not carry the line ending; a body
  // without it is still split, after the expectation above has failed.
  if (body.ends_with("\r\n")) body.resize(body.size() - 2);
  // Turns each %XY into the byte with hex value XY; for example "%41" becomes "A". A '%' with
  // fewer than two characters after it is kept as it is. '+' is left alone, and the separator
  // check below ensures it never appears.
  const auto decode = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      // The bound keeps substr within the text, so a trailing "%4" is copied literally rather than
      // read past the end.
      if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        // Skips the two hex digits just consumed; the loop's own increment then moves past the
        // third character of the escape.
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  // Names are split at the first '=' and values are decoded, and the pairs keep their order, so a
  // comparison against Fields also checks field order.
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  // Uses '<=' so the text after the last '&' is read: for "a=1&b=2" the passes take "a=1", then
  // "b=2", after which start passes the size and the loop ends.
  while (start <= body.size()) {
    size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    const std::string pair = body.substr(start, amp - start);
    const size_t eq = pair.find('=');
    // Every value is encoded: nothing in it reads as a separator.
    EXPECT_EQ(pair.find_first_of(" +<>@:"), std::string::npos) << pair;
    // Only the value is decoded. Names are compared as they appear in the body.
    fields.emplace_back(pair.substr(0, eq), decode(pair.substr(eq + 1)));
    start = amp + 1;
  }
  return fields;
}

// Builds the HTTP Basic authorization value the route is expected to send: the base64 of
// "user:secret" after "Basic ". For example Basic("AC123", "tw_token") encodes "AC123:tw_token".
std::string Basic(const std::string& user, const std::string& secret) {
  return "Basic " + Base64EncodeBytes(user + ":" + secret);
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// Each entry pairs one provider's saved settings and request input with everything the route must
// produce: the upstream path, a check of the outgoing request, and both replies.
struct ProviderCase {
  std::string name;
  std::string channel;
  std::string provider;
  // Written whole as the integration record before the case runs, so nothing from an earlier
  // case's record remains.
  SuiteJson settings;  // the integration record
  std::string recipient;
  std::string path;
  std::function<void(const RecordedRequest&)> check;
  std::string success;
  // Formatted with the refused status. The test answers 401, so every case expects its text with
  // "code 401".
  std::string failure;  // with %d for the status
};

// Holds '&', quotes, an apostrophe, a colon and commas, so form cases exercise percent-encoding
// and JSON cases exercise escaping. Send pads it with spaces, yet every check expects it unpadded,
// which shows the route trims the message.
const std::string kMessage =
    "Invoice INV-2026-0007: KES 1,500 due 31 Dec. Asante & karibu \"O'Neil\"";

// Five of the twelve cases are e-mail providers. They share one email record, so each reads its
// key from apiKey; Mailgun is the only one whose path also uses domain.
std::vector<ProviderCase> ProviderCases() {
  const SuiteJson email = {{"apiKey", "re_key"},
                           {"fromEmail", "books@duka.ke"},
                           {"fromName", "Duka Books"},
                           {"domain", "mg.duka.ke"}};
  // One failure text serves every e-mail provider, with no provider name.
  const std::string sent_email =
      "Could not send email (code %d). Please check your email settings.";
  const std::string sent_wa =
      "Could not send WhatsApp message (code %d). Please check your settings.";
  // Each case gives its channel and provider explicitly, so these cases never use the provider
  // saved in settings.
  return {
      {"africastalking live",
       "sms",
       "africastalking",
       {{"smsProviderConfig", {{"username", "duka"}, {"apiKey", "at_key"}, {"senderId", "DUKA"}}}},
       "+254712000001",
       "/version1/messaging",
       [](const RecordedRequest& r) {
         // Africa's Talking takes its key in a header named apiKey, not in Authorization.
         EXPECT_EQ(r.Header("apiKey"), "at_key");
         EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
         // senderId is sent as the last field, "from". The sandbox case below has no senderId and
         // expects no "from" field at all.
         EXPECT_EQ(FormFields(r.body), (Fields{{"username", "duka"},
                                               {"to", "+254712000001"},
                                               {"message", kMessage},
                                               {"from", "DUKA"}}));
       },
       "SMS sent via Africa's Talking!",
       "Could not send via Africa's Talking (code %d). Please check your settings."},
      {"africastalking sandbox",
       "sms",
       "AfricasTalking",
       {{"smsProviderConfig", {{"username", "SandBox"}, {"apiKey", "at_key"}}}},
       "+254712000001",
       "/version1/messaging",
       [](const RecordedRequest& r) {
         EXPECT_EQ(
             FormFields(r.body),
             (Fields{{"username", "SandBox"}, {"to", "+254712000001"}, {"message", kMessage}}));
       },
       "SMS sent via Africa's Talking!",
       "Could not send via Africa's Talking (code %d). Please check your settings."},
      {"twilio",
       "sms",
       "twilio",
       {{"smsProviderConfig",
         {{"accountSid", "AC123"}, {"authToken", "tw_token"}, {"fromNumber", "+15005550006"}}}},
       "+254712000001",
       "/2010-04-01/Accounts/AC123/Messages.json",
       [](const RecordedRequest& r) {
         // The account SID serves twice, in the path and as the Basic user, with the auth token as
         // the secret.
         EXPECT_EQ(r.Header("Authorization"), Basic("AC123", "tw_token"));
         EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
         EXPECT_EQ(FormFields(r.body),
                   (Fields{{"To", "+254712000001"}, {"From", "+15005550006"}, {"Body", kMessage}}));
       },
       "SMS sent via Twilio!",
       "Could not send via Twilio (code %d). Please check your settings."},
      {"vonage",
       "sms",
       "vonage",
       {{"smsProviderConfig", {{"apiKey", "vn_key"}, {"apiSecret", "vn_secret"}}}},
       "+254 712 000001",
       "/sms/json",
       [](const RecordedRequest& r) {
         // Vonage's key and secret travel inside the JSON body, so no Authorization header may
         // appear.
         EXPECT_FALSE(r.HasHeader("Authorization"));
         EXPECT_EQ(r.Header("Content-Type"), "application/json");
         const SuiteJson body = SuiteJson::parse(r.body);
         // Keys compares member order too, so the body must be built in exactly this order.
         EXPECT_EQ(Keys(body),
                   (std::vector<std::string>{"api_key", "api_secret", "from", "to", "text"}));
         EXPECT_EQ(body["api_key"], "vn_key");
         EXPECT_EQ(body["api_secret"], "vn_secret");
         // No sender is saved, so the application name fills "from".
         EXPECT_EQ(body["from"], "Orvanta");
         // The recipient "+254 712 000001" loses its plus sign and spaces and is sent as digits
         // only.
         EXPECT_EQ(body["to"], "254712000001");
         EXPECT_EQ(body["text"], kMessage);
       },
       "SMS sent via Vonage!",
       "Could not send via Vonage (code %d). Please check your settings."},
      {"clicksend",
       "sms",
       "clicksend",
       {{"smsProviderConfig", {{"username", "duka"}, {"apiKey", "cs_key"}}}},
       "+254712000001",
       "/v3/sms/send",
       [](const RecordedRequest& r) {
         // Basic authorization with the saved username as user and apiKey as secret. Both sides
         // are parsed, so member order is not checked here.
         EXPECT_EQ(r.Header("Authorization"), Basic("duka", "cs_key"));
         EXPECT_EQ(r.Header("Content-Type"), "application/json");
         EXPECT_EQ(SuiteJson::parse(r.body),
                   SuiteJson::parse(R"({"messages":[{"source":"tavuni","body":)" +
                                    SuiteJson(kMessage).dump() + R"(,"to":"+254712000001"}]})"));
       },
       "SMS sent via ClickSend!",
       "Could not send via ClickSend (code %d). Please check your settings."},
      {"resend",
       "email",
       "resend",
       {{"emailProviderConfig", email}},
       "ann@client.ke",
       "/emails",
       [](const RecordedRequest& r) {
         // Resend takes the saved apiKey as a Bearer token.
         EXPECT_EQ(r.Header("Authorization"), "Bearer re_key");
         EXPECT_EQ(r.Header("Content-Type"), "application/json");
         const SuiteJson body = SuiteJson::parse(r.body);
         EXPECT_EQ(Keys(body), (std::vector<std::string>{"from", "to", "subject", "text"}));
         // fromName and fromEmail are joined as "Name <email>".
         EXPECT_EQ(body["from"], "Duka Books <books@duka.ke>");
         // The single recipient is sent as a one-element array.
         EXPECT_EQ(body["to"], SuiteJson::array({"ann@client.ke"}));
         EXPECT_EQ(body["subject"], "Invoice INV-2026-0007");
         EXPECT_EQ(body["text"], kMessage);
       },
       "Email sent cleanly!",
       sent_email},
      {"sendgrid",
       "email",
       "sendgrid",
       {{"emailProviderConfig", email}},
       "ann@client.ke",
       "/v3/mail/send",
       [](const RecordedRequest& r) {
         // Same Bearer key as Resend. Content-Type is not checked for this provider, and the
         // parsed comparison ignores member order.
         EXPECT_EQ(r.Header("Authorization"), "Bearer re_key");
         EXPECT_EQ(SuiteJson::parse(r.body),
                   SuiteJson::parse(R"({"personalizations":[{"to":[{"email":"ann@client.ke"}]}],)"
                                    R"("from":{"email":"books@duka.ke","name":"Duka Books"},)"
                                    R"("subject":"Invoice INV-2026-0007","content":[{"type":)"
                                    R"("text/plain","value":)" +
                                    SuiteJson(kMessage).dump() + "}]}"));
       },
       "Email sent cleanly!",
       sent_email},
      {"brevo",
       "email",
       "brevo",
       {{"emailProviderConfig", email}},
       "ann@client.ke",
       "/v3/smtp/email",
       [](const RecordedRequest& r) {
         // Brevo's key goes in an api-key header, and Authorization must be absent.
         EXPECT_EQ(r.Header("api-key"), "re_key");
         EXPECT_FALSE(r.HasHeader("Authorization"));
         EXPECT_EQ(SuiteJson::parse(r.body),
                   SuiteJson::parse(R"({"sender":{"email":"books@duka.ke","name":"Duka Books"},)"
                                    R"("to":[{"email":"ann@client.ke"}],"subject":)"
                                    R"("Invoice INV-2026-0007","textContent":)" +
                                    SuiteJson(kMessage).dump() + "}"));
       },
       "Email sent cleanly!",
       sent_email},
      {"mailgun",
       "email",
       "mailgun",
       {{"emailProviderConfig", email}},
       "ann@client.ke",
       "/v3/mg.duka.ke/messages",
       [](const RecordedRequest& r) {
         // Mailgun's user is the fixed word "api", with the saved apiKey as the secret. The path
         // takes its domain from the saved config.
         EXPECT_EQ(r.Header("Authorization"), Basic("api", "re_key"));
         EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
         // The from value holds '<', '>', '@' and spaces, so FormFields' separator check confirms
         // each of them was percent-encoded.
         EXPECT_EQ(FormFields(r.body), (Fields{{"from", "Duka Books <books@duka.ke>"},
                                               {"to", "ann@client.ke"},
                                               {"subject", "Invoice INV-2026-0007"},
                                               {"text", kMessage}}));
       },
       "Email sent cleanly!",
       sent_email},
      {"postmark",
       "email",
       "postmark",
       {{"emailProviderConfig", email}},
       "ann@client.ke",
       "/email",
       [](const RecordedRequest& r) {
         // Postmark takes the key in its own server-token header.
         EXPECT_EQ(r.Header("X-Postmark-Server-Token"), "re_key");
         const SuiteJson body = SuiteJson::parse(r.body);
         EXPECT_EQ(Keys(body), (std::vector<std::string>{"From", "To", "Subject", "TextBody"}));
         // Unlike Resend and Mailgun, the sender here is the bare address, without fromName.
         EXPECT_EQ(body["From"], "books@duka.ke");
         EXPECT_EQ(body["To"], "ann@client.ke");
         EXPECT_EQ(body["TextBody"], kMessage);
       },
       "Email sent cleanly!",
       sent_email},
      {"meta cloud",
       "whatsapp",
       "meta_cloud",
       {{"waProviderConfig", {{"phoneNumberId", "10987"}, {"accessToken", "meta_token"}}}},
       "+254 712-000001",
       "/v21.0/10987/messages",
       [](const RecordedRequest& r) {
         // The path carries the saved phoneNumberId, and the access token is sent as Bearer.
         EXPECT_EQ(r.Header("Authorization"), "Bearer meta_token");
         // The recipient "+254 712-000001" loses its plus sign, spaces and dash.
         EXPECT_EQ(SuiteJson::parse(r.body),
                   SuiteJson::parse(R"({"messaging_product":"whatsapp","to":"254712000001",)"
                                    R"("type":"text","text":{"body":)" +
                                    SuiteJson(kMessage).dump() + "}}"));
       },
       "WhatsApp message sent!",
       sent_wa},
      {"twilio whatsapp",
       "whatsapp",
       "twilio_wa",
       {{"waProviderConfig",
         {{"accountSid", "AC9"}, {"authToken", "tw"}, {"fromNumber", "+14155238886"}}}},
       "+254 712 000 001",
       "/2010-04-01/Accounts/AC9/Messages.json",
       [](const RecordedRequest& r) {
         // The saved authToken is the Basic secret, as for Twilio SMS.
         EXPECT_EQ(r.Header("Authorization"), Basic("AC9", "tw"));
         // Spaces are dropped but the plus sign stays, and both numbers gain the "whatsapp:"
         // prefix.
         EXPECT_EQ(FormFields(r.body), (Fields{{"To", "whatsapp:+254712000001"},
                                               {"From", "whatsapp:+14155238886"},
                                               {"Body", kMessage}}));
       },
       "WhatsApp message sent!",
       sent_wa},
  };
}

class MessagingRoutesTest : public MessagingTest {
 protected:
  // Pads the message with spaces on both sides, so every case also checks that the route trims
  // before sending.
  Reply Send(const std::string& channel, const std::string& recipient, const std::string& provider,
             const std::string& subject = "Invoice INV-2026-0007") {
    return Post("/api/tavuni/messaging/send", {{"channel", channel},
                                               {"recipient", recipient},
                                               {"subject", subject},
                                               {"message", " " + kMessage + " "},
                                               {"provider", provider}});
  }
};

TEST_F(MessagingRoutesTest, EveryProviderSendsItsDesignedRequest) {
  // The fixture points every provider host at service_, so each case's request lands there and is
  // told apart by its path.
  for (const ProviderCase& c : ProviderCases()) {
    SCOPED_TRACE(c.name);
    // Clearing requests and answers first lets OnlyRequest see just this case's request and keeps
    // an earlier case's answer from leaking into this one.
    service_.ClearRequests();
    service_.ClearAnswers();
    SaveSettings(c.settings);
    // A 201 answer counts as success, so success here is not limited to status 200.
    service_.SetAnswer(c.path, CannedAnswer{201, R"({"id":"x"})", "application/json", {}});
    const Reply reply = Send(c.channel, c.recipient, c.provider);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.Json(), (SuiteJson{{"ok", true}, {"message", c.success}}));
    const RecordedRequest sent = OnlyRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, c.path);
    // Every provider's request must ask for JSON, whatever format its body uses.
    EXPECT_EQ(sent.Header("Accept"), "application/json");
    c.check(sent);

    // A refusal by the provider is a failure with its status.
    service_.SetAnswer(c.path, CannedAnswer{401, R"({"error":"denied"})", "application/json", {}});
    const Reply failed = Send(c.channel, c.recipient, c.provider);
    // An upstream refusal becomes 502, not the provider's 401. The provider's status appears only
    // inside the message text.
    EXPECT_EQ(failed.status, 502);
    char expected[200];
    // Formats the case's failure text with 401, for example "Could not send via Twilio (code 401).
    // Please check your settings." The 200-byte buffer is longer than any of these texts.
    std::snprintf(expected, sizeof expected, c.failure.c_str(), 401);
    EXPECT_EQ(failed.Json(), (SuiteJson{{"ok", false}, {"error", expected}}));
  }
  // None of the twelve direct providers may create the SMS log file.
  EXPECT_FALSE(fs::exists(DataFile("tavuni_sms_log.json"))) << "only MSpace writes the SMS log";
}

// The host is picked from the saved username, and "sANDbox" still counts as the sandbox, so that
// match ignores case. The provider name is the same on both sends.
TEST_F(MessagingRoutesTest, SandboxUsesTheSandboxHostAndLiveTheLive) {
  testing::StandInService sandbox;
  testing::ScopedEnvironment use_sandbox("ORVANTA_HOST_AFRICASTALKING_SANDBOX", sandbox.BaseUrl());
  SaveSettings({{"smsProviderConfig", {{"username", "sANDbox"}, {"apiKey", "k"}}}});
  Send("sms", "+254712000001", "africastalking");
  EXPECT_EQ(sandbox.Requests().size(), 1u);
  EXPECT_TRUE(service_.Requests().empty());
  SaveSettings({{"smsProviderConfig", {{"username", "duka"}, {"apiKey", "k"}}}});
  Send("sms", "+254712000001", "africastalking");
  // The live send adds nothing to the sandbox's log, which stays at one request.
  EXPECT_EQ(sandbox.Requests().size(), 1u);
  EXPECT_EQ(service_.Requests().size(), 1u);
}

// With no provider in the request, the saved emailProvider and smsProvider are used. "Postmark" is
// capitalised in settings and still matched.
TEST_F(MessagingRoutesTest, ProvidersComeFromTheSettingsWhenTheRequestNamesNone) {
  SaveSettings({{"emailProvider", "Postmark"},
                {"emailProviderConfig", {{"apiKey", "pm"}, {"fromEmail", "a@duka.ke"}}},
                {"smsProvider", "mspace"},
                {"mspaceApiKey", "k"},
                {"mspaceUsername", "u"},
                {"mspaceSenderId", "S"}});
  // One answer for each of the two paths this test reaches.
  for (const char* path : {"/email", kMspacePath})
    service_.SetAnswer(path, CannedAnswer{200, "{}", "application/json", {}});
  // Without a subject, the e-mail goes out with the application's.
  Reply reply = Post("/api/tavuni/messaging/send",
                     {{"channel", " EMAIL "}, {"recipient", "ann@client.ke"}, {"message", "Hi"}});
  // The channel " EMAIL " works, so the channel is trimmed and matched without regard to case.
  EXPECT_EQ(reply.status, 200) << reply.body;
  // OnlyRequest runs twice, and each call expects exactly one recorded request.
  EXPECT_EQ(SuiteJson::parse(OnlyRequest().body)["Subject"], "Orvanta Notification");
  EXPECT_EQ(OnlyRequest().path, "/email");

  // SMS through MSpace, with the request's overrides, logged like /sms/send.
  service_.ClearRequests();
  // The body has no channel, so the channel defaults to SMS. The provider then comes from
  // settings, and the request's mspaceSenderId overrides the saved "S".
  reply = Post("/api/tavuni/messaging/send",
               {{"recipient", "0712000001"}, {"message", "Hi"}, {"mspaceSenderId", "OTHER"}});
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(OnlyRequest().path, kMspacePath);
  EXPECT_EQ(SuiteJson::parse(OnlyRequest().body)["senderId"], "OTHER");
  // The MSpace path writes one SMS log entry, unlike the direct providers in the first test.
  EXPECT_EQ(SmsLog().size(), 1u);

  // WhatsApp defaults to handing over to the user's own WhatsApp.
  service_.ClearRequests();
  // With neither a request provider nor a saved one, WhatsApp answers at once and makes no
  // upstream call.
  reply = Post("/api/tavuni/messaging/send",
               {{"channel", "whatsapp"}, {"recipient", "0712000001"}, {"message", "Hi"}});
  // Compared as raw text, so member order and the absence of spaces both matter.
  EXPECT_EQ(reply.body, R"({"ok":true,"directWa":true,"message":"Opening WhatsApp directly."})");
  EXPECT_TRUE(service_.Requests().empty());
}

// The cases run in check order. A recipient of only a space counts as empty and is refused before
// the unknown channel "fax" is checked, and a missing smsProviderConfig is refused before the
// unknown provider "pigeon" is looked at.
TEST_F(MessagingRoutesTest, RefusalsInTheirDesignedOrder) {
  // Has a key and a sender but no domain, so it gets past the generic e-mail checks and only
  // Mailgun refuses it.
  const SuiteJson email_config = {{"apiKey", "k"}, {"fromEmail", "a@duka.ke"}};
  struct Case {
    SuiteJson settings;
    SuiteJson body;
    std::string error;
  } cases[] = {
      // Recipient and message first, whatever the channel.
      {{},
       {{"channel", "fax"}, {"recipient", " "}, {"message", "Hi"}},
       "Enter recipient and message first."},
      {{},
       {{"channel", "fax"}, {"recipient", "x"}, {"message", "Hi"}},
       "Unknown messaging channel."},
      // The configuration is tested before the provider.
      {{},
       {{"recipient", "x"}, {"message", "Hi"}, {"provider", "pigeon"}},
       "Save your SMS provider credentials first."},
      {{{"smsProviderConfig", SuiteJson::object()}},
       {{"recipient", "x"}, {"message", "Hi"}, {"provider", "pigeon"}},
       "Unsupported SMS provider."},
      {{{"smsProviderConfig", SuiteJson::object()}},
       {{"recipient", "x"}, {"message", "Hi"}, {"provider", "africastalking"}},
       "Save your Africa's Talking Username & Secret Key first."},
      {{{"smsProviderConfig", {{"accountSid", "AC"}, {"authToken", "t"}}}},
       {{"recipient", "x"}, {"message", "Hi"}, {"provider", "twilio"}},
       "Save your Twilio Account ID, Secret Key & From Number first."},
      {{{"smsProviderConfig", {{"apiKey", "k"}}}},
       {{"recipient", "x"}, {"message", "Hi"}, {"provider", "vonage"}},
       "Save your Vonage Key & Secret first."},
      {{{"smsProviderConfig", {{"apiKey", "k"}}}},
       {{"recipient", "x"}, {"message", "Hi"}, {"provider", "clicksend"}},
       "Save your ClickSend Username & Secret Key first."},
      {{},
       {{"recipient", "x"}, {"message", "Hi"}, {"provider", "mspace"}},
       "Enter your MSpace Username, Secret Key, and Sender ID first."},
      {{{"emailProviderConfig", "not an object"}},
       {{"channel", "email"}, {"recipient", "x"}, {"message", "Hi"}},
       "Save your Email provider settings first."},
      // Key and sender before the provider.
      {{{"emailProviderConfig", {{"apiKey", "k"}}}},
       {{"channel", "email"}, {"recipient", "x"}, {"message", "Hi"}, {"provider", "pigeon"}},
       "Save your Email Service Key and From Email first."},
      {{{"emailProviderConfig", email_config}},
       {{"channel", "email"}, {"recipient", "x"}, {"message", "Hi"}, {"provider", "pigeon"}},
       "Choose Resend, SendGrid, Brevo, Mailgun, or Postmark."},
      {{{"emailProviderConfig", email_config}},
       {{"channel", "email"}, {"recipient", "x"}, {"message", "Hi"}, {"provider", "mailgun"}},
       "Enter your Mailgun domain."},
      {{},
       {{"channel", "whatsapp"}, {"recipient", "x"}, {"message", "Hi"}, {"provider", "meta_cloud"}},
       "Save your WhatsApp Business settings first."},
      {{{"waProviderConfig", SuiteJson::object()}},
       {{"channel", "whatsapp"}, {"recipient", "x"}, {"message", "Hi"}, {"provider", "pigeon"}},
       "Unsupported WhatsApp provider."},
      {{{"waProviderConfig", {{"phoneNumberId", "1"}}}},
       {{"channel", "whatsapp"}, {"recipient", "x"}, {"message", "Hi"}, {"provider", "meta_cloud"}},
       "Save your Meta WhatsApp Phone Number ID & Access Key first."},
      {{{"waProviderConfig", {{"accountSid", "AC"}, {"authToken", "t"}}}},
       {{"channel", "whatsapp"}, {"recipient", "x"}, {"message", "Hi"}, {"provider", "twilio_wa"}},
       "Save Twilio WhatsApp credentials first."},
      {{{"waProviderConfig", {{"instanceUrl", "https://x"}}}},
       {{"channel", "whatsapp"}, {"recipient", "x"}, {"message", "Hi"}, {"provider", "ultramsg"}},
       "Save your WhatsApp Service Link & Access Key first."},
  };
  for (const Case& c : cases) {
    // Cases with empty settings hold null and are saved as an empty object, so the route reads a
    // record with no members.
    SaveSettings(c.settings.is_null() ? SuiteJson::object() : c.settings);
    const Reply reply = Post("/api/tavuni/messaging/send", c.body);
    // Every refusal here is 422, unlike the 502 for an upstream failure.
    EXPECT_EQ(reply.status, 422) << c.body;
    EXPECT_EQ(reply.Json(), (SuiteJson{{"ok", false}, {"error", c.error}})) << c.body;
  }
  // No case may reach a provider, so every refusal happens before any outbound request.
  EXPECT_TRUE(service_.Requests().empty());
}

// UltraMsg uses the full saved instanceUrl, and the token goes both in a Bearer header and in the
// body.
TEST_F(MessagingRoutesTest, UltraMsgPostsToTheSavedInstanceAndUnreachableIsAFailure) {
  SaveSettings({{"waProviderConfig",
                 {{"instanceUrl", service_.BaseUrl() + "/instance42/messages/chat"},
                  {"accessToken", "um_token"}}}});
  service_.SetAnswer("/instance42/messages/chat", CannedAnswer{200, "{}", "application/json", {}});
  Reply reply = Send("whatsapp", "+254712000001", "ultramsg");
  EXPECT_EQ(reply.status, 200) << reply.body;
  const RecordedRequest sent = OnlyRequest();
  EXPECT_EQ(sent.path, "/instance42/messages/chat");
  EXPECT_EQ(sent.Header("Authorization"), "Bearer um_token");
  // The plus sign stays in this recipient, unlike Meta and Vonage, which send digits only.
  EXPECT_EQ(SuiteJson::parse(sent.body),
            (SuiteJson{{"token", "um_token"}, {"to", "+254712000001"}, {"body", kMessage}}));

  // Nothing answers at this saved link, so no HTTP status exists and the route reports code 0 with
  // a 502.
  SaveSettings({{"waProviderConfig",
                 {{"instanceUrl", "http://127.0.0.1:1/chat"}, {"accessToken", "um_token"}}}});
  reply = Send("whatsapp", "+254712000001", "ultramsg");
  EXPECT_EQ(reply.status, 502);
  EXPECT_EQ(reply.Json()["error"],
            "Could not send WhatsApp message (code 0). Please check your settings.");
}

}  // namespace
}  // namespace orvanta
