// One message to one recipient over a chosen channel and provider (SMS,
// e-mail, WhatsApp), built from the provider's saved configuration, and the
// request to add a provider, filed as a support ticket.
//
// Each provider call is one POST; its outcome is judged by the HTTP status
// alone (200 to 399), the provider's answer is not read further. Hosts are
// the built-in ones of service_hosts.h (each redirectable for a private
// deployment or a test). No lock is held while a provider is called.
#include <string>
#include <vector>

#include "base/byte_encoding.h"
#include "base/text_util.h"
#include "services/outbound_http.h"
#include "services/service_hosts.h"
#include "suite/integration_settings.h"
#include "suite/messaging.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

constexpr const char* kFormType = "application/x-www-form-urlencoded";
constexpr const char* kJsonType = "application/json";
// Where a provider request goes when the user left no e-mail address.
constexpr const char* kProviderRequestMailbox = "providers@tavuni.app";

TSuiteAnswer Refusal(int status, const std::string& error) {
  return {status, DumpJson(SuiteJson{{"ok", false}, {"error", error}})};
}

TSuiteAnswer Success(const std::string& message) {
  return {200, DumpJson(SuiteJson{{"ok", true}, {"message", message}})};
}

// Stripping any CR or LF that the encoder inserts keeps the credential on one header line.
std::string BasicAuthorization(const std::string& user, const std::string& secret) {
  std::string encoded = Base64EncodeBytes(user + ":" + secret);
  std::erase_if(encoded, [](char c) { return c == '\r' || c == '\n'; });
  return "Authorization: Basic " + encoded;
}

// One provider call: a POST accepting JSON. True when the exchange came
// back with a status from 200 to 399; `status` is 0 when none came.
bool ProviderPost(const std::string& url, const std::string& content_type, const std::string& body,
                  const std::vector<std::string>& headers, int& status) {
  std::string reply;
  // Reset first, so an exchange that fails reports 0 whatever value the caller passed in.
  status = 0;
  const bool exchanged =
      HttpRequest("POST", url, body, content_type, kJsonType, headers, reply, status);
  // Redirect statuses count as success too, and the reply body is never read.
  return exchanged && status >= 200 && status <= 399;
}

TSuiteAnswer Outcome(bool sent, int status, const std::string& success,
                     const std::string& failure_format) {
  if (sent) return Success(success);
  // Every send failure becomes a 502 whose message carries the provider's status through the
  // format's %d, or 0 when nothing came back.
  return Refusal(502, StrFormat(failure_format.c_str(), status));
}

// The provider named by the request, else by the saved setting.
std::string ChosenProvider(const SuiteJson& request, const SuiteJson& settings,
                           std::string_view setting) {
  // A provider named in the request wins over the saved one. Either way the name is lowercased, so
  // "Resend" selects the "resend" branch.
  std::string provider = TrimmedText(request, "provider");
  if (provider.empty()) provider = Trim(IntegrationText(settings, setting));
  return LowerAscii(provider);
}

// A saved provider configuration, when it is an object.
const SuiteJson* ProviderConfig(const SuiteJson& settings, const char* key) {
  const auto found = settings.find(key);
  // The pointer refers into `settings` and is valid only while that object lives.
  return found != settings.end() && found->is_object() ? &*found : nullptr;
}

TSuiteAnswer SendSms(const std::string& provider, const SuiteJson& config,
                     const std::string& app_name, const std::string& recipient,
                     const std::string& message) {
  int status = 0;
  // Each branch checks its required credentials first and refuses with 422 before any request goes
  // out.
  if (provider == "africastalking") {
    const std::string username = TrimmedText(config, "username");
    const std::string api_key = TrimmedText(config, "apiKey");
    const std::string sender_id = TrimmedText(config, "senderId");
    if (username.empty() || api_key.empty())
      return Refusal(422, "Save your Africa's Talking Username & Secret Key first.");
    // Each value is URL-encoded, so an '&' in the message cannot start a new field.
    std::string body = "username=" + UrlEncode(username) + "&to=" + UrlEncode(recipient) +
                       "&message=" + UrlEncode(message);
    // The sender field is added only when a sender id is saved.
    if (!sender_id.empty()) body += "&from=" + UrlEncode(sender_id);
    // A username of "sandbox", in any letter case, sends to the sandbox host instead of the live
    // one.
    const ProviderHost host = EqualsIgnoreCase(username, "sandbox")
                                  ? ProviderHost::kAfricasTalkingSandbox
                                  : ProviderHost::kAfricasTalkingLive;
    const bool sent = ProviderPost(ProviderUrl(host, "/version1/messaging"), kFormType, body,
                                   {"apiKey: " + api_key}, status);
    return Outcome(sent, status, "SMS sent via Africa's Talking!",
                   "Could not send via Africa's Talking (code %d). Please check your settings.");
  }
  if (provider == "twilio") {
    const std::string sid = TrimmedText(config, "accountSid");
    const std::string token = TrimmedText(config, "authToken");
    const std::string from = TrimmedText(config, "fromNumber");
    if (sid.empty() || token.empty() || from.empty())
      return Refusal(422, "Save your Twilio Account ID, Secret Key & From Number first.");
    const std::string body =
        "To=" + UrlEncode(recipient) + "&From=" + UrlEncode(from) + "&Body=" + UrlEncode(message);
    // The account id is URL-encoded into a single path segment, so its characters cannot change
    // the rest of the path.
    const bool sent =
        ProviderPost(ProviderUrl(ProviderHost::kTwilio,
                                 "/2010-04-01/Accounts/" + UrlEncode(sid) + "/Messages.json"),
                     kFormType, body, {BasicAuthorization(sid, token)}, status);
    return Outcome(sent, status, "SMS sent via Twilio!",
                   "Could not send via Twilio (code %d). Please check your settings.");
  }
  if (provider == "vonage") {
    const std::string api_key = TrimmedText(config, "apiKey");
    const std::string api_secret = TrimmedText(config, "apiSecret");
    std::string from = TrimmedText(config, "senderId");
    if (api_key.empty() || api_secret.empty())
      return Refusal(422, "Save your Vonage Key & Secret first.");
    // Without a saved sender id, the app's name is used as the sender.
    if (from.empty()) from = app_name;
    SuiteJson body = SuiteJson::object();
    body["api_key"] = api_key;
    body["api_secret"] = api_secret;
    body["from"] = from;
    // Only the recipient's digits are sent, so "+254 700-111" becomes "254700111".
    body["to"] = DigitsOnly(recipient);
    body["text"] = message;
    const bool sent = ProviderPost(ProviderUrl(ProviderHost::kVonage, "/sms/json"), kJsonType,
                                   DumpJson(body), {}, status);
    return Outcome(sent, status, "SMS sent via Vonage!",
                   "Could not send via Vonage (code %d). Please check your settings.");
  }
  if (provider == "clicksend") {
    const std::string username = TrimmedText(config, "username");
    const std::string api_key = TrimmedText(config, "apiKey");
    if (username.empty() || api_key.empty())
      return Refusal(422, "Save your ClickSend Username & Secret Key first.");
    SuiteJson item = SuiteJson::object();
    item["source"] = "tavuni";
    item["body"] = message;
    item["to"] = recipient;
    // The one message goes inside a one-element "messages" array.
    const SuiteJson body = {{"messages", SuiteJson::array({item})}};
    const bool sent = ProviderPost(ProviderUrl(ProviderHost::kClickSend, "/v3/sms/send"), kJsonType,
                                   DumpJson(body), {BasicAuthorization(username, api_key)}, status);
    return Outcome(sent, status, "SMS sent via ClickSend!",
                   "Could not send via ClickSend (code %d). Please check your settings.");
  }
  // Reached for any name not matched above. "mspace" never arrives here, because the route hands
  // it to SendViaMspace first.
  return Refusal(422, "Unsupported SMS provider.");
}

TSuiteAnswer SendEmail(const std::string& provider, const SuiteJson& config,
                       const std::string& app_name, const std::string& recipient,
                       const std::string& subject, const std::string& message) {
  // The key and the sender address are checked before the provider is. An unknown provider with no
  // key saved therefore gets this refusal, not the list of supported providers.
  const std::string api_key = TrimmedText(config, "apiKey");
  const std::string from_email = TrimmedText(config, "fromEmail");
  std::string from_name = TrimmedText(config, "fromName");
  // The app's name stands in when no sender name is saved.
  if (from_name.empty()) from_name = app_name;
  if (api_key.empty() || from_email.empty())
    return Refusal(422, "Save your Email Service Key and From Email first.");

  std::string url;
  std::string content_type = kJsonType;
  std::string body;
  std::vector<std::string> headers;
  if (provider == "resend") {
    url = ProviderUrl(ProviderHost::kResend, "/emails");
    headers = {"Authorization: Bearer " + api_key};
    SuiteJson json = SuiteJson::object();
    json["from"] = from_name + " <" + from_email + ">";
    json["to"] = SuiteJson::array({recipient});
    json["subject"] = subject;
    json["text"] = message;
    body = DumpJson(json);
  } else if (provider == "sendgrid") {
    url = ProviderUrl(ProviderHost::kSendGrid, "/v3/mail/send");
    headers = {"Authorization: Bearer " + api_key};
    SuiteJson json = SuiteJson::object();
    json["personalizations"] =
        SuiteJson::array({SuiteJson{{"to", SuiteJson::array({SuiteJson{{"email", recipient}}})}}});
    json["from"] = SuiteJson{{"email", from_email}, {"name", from_name}};
    json["subject"] = subject;
    json["content"] = SuiteJson::array({SuiteJson{{"type", "text/plain"}, {"value", message}}});
    body = DumpJson(json);
  } else if (provider == "brevo") {
    url = ProviderUrl(ProviderHost::kBrevo, "/v3/smtp/email");
    headers = {"api-key: " + api_key};
    SuiteJson json = SuiteJson::object();
    json["sender"] = SuiteJson{{"email", from_email}, {"name", from_name}};
    json["to"] = SuiteJson::array({SuiteJson{{"email", recipient}}});
    json["subject"] = subject;
    json["textContent"] = message;
    body = DumpJson(json);
  } else if (provider == "mailgun") {
    const std::string domain = TrimmedText(config, "domain");
    if (domain.empty()) return Refusal(422, "Enter your Mailgun domain.");
    // The domain is one path segment: nothing in it can lead the request
    // elsewhere on the host.
    url = ProviderUrl(ProviderHost::kMailgun, "/v3/" + UrlEncode(domain) + "/messages");
    headers = {BasicAuthorization("api", api_key)};
    // Only this branch posts a form; the others keep the JSON type set above.
    content_type = kFormType;
    body = "from=" + UrlEncode(from_name + " <" + from_email + ">") +
           "&to=" + UrlEncode(recipient) + "&subject=" + UrlEncode(subject) +
           "&text=" + UrlEncode(message);
  } else if (provider == "postmark") {
    url = ProviderUrl(ProviderHost::kPostmark, "/email");
    headers = {"X-Postmark-Server-Token: " + api_key};
    SuiteJson json = SuiteJson::object();
    json["From"] = from_email;
    json["To"] = recipient;
    json["Subject"] = subject;
    json["TextBody"] = message;
    body = DumpJson(json);
  } else {
    return Refusal(422, "Choose Resend, SendGrid, Brevo, Mailgun, or Postmark.");
  }
  // A single POST for whichever branch filled in url, headers and body.
  int status = 0;
  const bool sent = ProviderPost(url, content_type, body, headers, status);
  return Outcome(sent, status, "Email sent cleanly!",
                 "Could not send email (code %d). Please check your email settings.");
}

TSuiteAnswer SendWhatsApp(const std::string& provider, const SuiteJson& config,
                          const std::string& recipient, const std::string& message) {
  int status = 0;
  bool sent = false;
  if (provider == "meta_cloud") {
    const std::string phone_number_id = TrimmedText(config, "phoneNumberId");
    const std::string token = TrimmedText(config, "accessToken");
    if (phone_number_id.empty() || token.empty())
      return Refusal(422, "Save your Meta WhatsApp Phone Number ID & Access Key first.");
    SuiteJson body = SuiteJson::object();
    body["messaging_product"] = "whatsapp";
    body["to"] = DigitsOnly(recipient);
    body["type"] = "text";
    body["text"] = SuiteJson{{"body", message}};
    sent = ProviderPost(
        ProviderUrl(ProviderHost::kMetaGraph, "/v21.0/" + UrlEncode(phone_number_id) + "/messages"),
        kJsonType, DumpJson(body), {"Authorization: Bearer " + token}, status);
  } else if (provider == "twilio_wa") {
    const std::string sid = TrimmedText(config, "accountSid");
    const std::string token = TrimmedText(config, "authToken");
    std::string from = TrimmedText(config, "fromNumber");
    if (sid.empty() || token.empty() || from.empty())
      return Refusal(422, "Save Twilio WhatsApp credentials first.");
    const std::string to =
        recipient.starts_with("whatsapp:") ? recipient : "whatsapp:+" + DigitsOnly(recipient);
    // The sender gets the same prefix when it lacks one.
    if (!from.starts_with("whatsapp:")) from = "whatsapp:" + from;
    const std::string body =
        "To=" + UrlEncode(to) + "&From=" + UrlEncode(from) + "&Body=" + UrlEncode(message);
    sent = ProviderPost(ProviderUrl(ProviderHost::kTwilio,
                                    "/2010-04-01/Accounts/" + UrlEncode(sid) + "/Messages.json"),
                        kFormType, body, {BasicAuthorization(sid, token)}, status);
  } else if (provider == "ultramsg") {
    const std::string instance_url = TrimmedText(config, "instanceUrl");
    const std::string token = TrimmedText(config, "accessToken");
    if (instance_url.empty() || token.empty())
      return Refusal(422, "Save your WhatsApp Service Link & Access Key first.");
    SuiteJson body = SuiteJson::object();
    body["token"] = token;
    body["to"] = recipient;
    body["body"] = message;
    // The request goes to the instance address saved in the configuration, which the save route
    // accepts only as https or as plain http to this computer. The access token travels both in
    // the body and in the header.
    sent = ProviderPost(instance_url, kJsonType, DumpJson(body), {"Authorization: Bearer " + token},
                        status);
  } else {
    return Refusal(422, "Unsupported WhatsApp provider.");
  }
  return Outcome(sent, status, "WhatsApp message sent!",
                 "Could not send WhatsApp message (code %d). Please check your settings.");
}

}  // namespace

TSuiteAnswer TMessaging::RouteMessagingSend(TSuiteRequest& request) {
  const SuiteJson& fields = request.body_object;
  // Case is folded, and a request without a channel is treated as SMS.
  std::string channel = LowerAscii(TrimmedText(fields, "channel"));
  if (channel.empty()) channel = "sms";
  const std::string recipient = TrimmedText(fields, "recipient");
  std::string subject = TrimmedText(fields, "subject");
  if (subject.empty()) subject = suite_.AppName() + " Notification";
  const std::string message = TrimmedText(fields, "message");
  // Recipient and message are checked before any settings are read.
  if (recipient.empty() || message.empty())
    return Refusal(422, "Enter recipient and message first.");

  SuiteJson settings;
  {
    const SuiteLock held = suite_.Lock();
    settings = LoadIntegrations(suite_, held);
  }
  if (channel == "sms") {
    const std::string provider = ChosenProvider(fields, settings, "smsProvider");
    // The "mspace" provider takes the request's fields as overrides for its saved credentials and
    // needs no provider configuration.
    if (provider == "mspace") return SendViaMspace(fields, settings, recipient, message);
    const SuiteJson* config = ProviderConfig(settings, "smsProviderConfig");
    // Any other SMS provider needs a saved configuration object. Without one, the answer is 422
    // before the provider name is even checked.
    if (config == nullptr) return Refusal(422, "Save your SMS provider credentials first.");
    return SendSms(provider, *config, suite_.AppName(), recipient, message);
  }
  if (channel == "email") {
    const std::string provider = ChosenProvider(fields, settings, "emailProvider");
    const SuiteJson* config = ProviderConfig(settings, "emailProviderConfig");
    if (config == nullptr) return Refusal(422, "Save your Email provider settings first.");
    return SendEmail(provider, *config, suite_.AppName(), recipient, subject, message);
  }
  if (channel == "whatsapp") {
    const std::string provider = ChosenProvider(fields, settings, "waProvider");
    // Choosing "direct_wa" sends nothing: the answer tells the screen to open WhatsApp itself, and
    // no configuration is needed.
    if (provider == "direct_wa")
      return {200,
              DumpJson(SuiteJson{
                  {"ok", true}, {"directWa", true}, {"message", "Opening WhatsApp directly."}})};
    const SuiteJson* config = ProviderConfig(settings, "waProviderConfig");
    if (config == nullptr) return Refusal(422, "Save your WhatsApp Business settings first.");
    return SendWhatsApp(provider, *config, recipient, message);
  }
  return Refusal(422, "Unknown messaging channel.");
}

TSuiteAnswer TMessaging::RouteProviderRequest(TSuiteRequest& request) {
  const SuiteJson& fields = request.body_object;
  std::string channel = TrimmedText(fields, "channel");
  // The default channel is "SMS" as written; unlike in the send route, the channel is not
  // lowercased here.
  if (channel.empty()) channel = "SMS";
  const std::string provider_name = TrimmedText(fields, "providerName");
  const std::string country = TrimmedText(fields, "country");
  const std::string contact = TrimmedText(fields, "contact");
  const std::string notes = TrimmedText(fields, "notes");
  if (provider_name.empty())
    return Refusal(422, "Enter the provider name you would like us to add.");

  std::string business = TrimmedText(fields, "businessName");
  if (business.empty()) business = suite_.AppName() + " User";
  // For example, channel "SMS", provider "Example" and country "Kenya" give "[PROVIDER REQUEST]
  // SMS: Example (Kenya)".
  std::string subject = "[PROVIDER REQUEST] " + channel + ": " + provider_name;
  if (!country.empty()) subject += " (" + country + ")";
  SuiteJson ticket = SuiteJson::object();
  ticket["name"] = business;
  ticket["phone"] = contact;
  // A contact containing '@' becomes the reply address. Otherwise the built-in mailbox is used,
  // and the contact appears only in the phone field and the message.
  ticket["email"] = contact.find('@') != std::string::npos ? contact : kProviderRequestMailbox;
  ticket["subject"] = subject;
  // Empty fields still appear with their labels, so the message always holds all five labelled
  // parts.
  ticket["message"] = "Channel: " + channel + " | Provider: " + provider_name +
                      " | Region: " + country + " | Contact: " + contact + " | Notes: " + notes;
  // Whatever the support desk answers is returned as this route's answer.
  return support_.SubmitTicket(ticket);
}

}  // namespace orvanta
