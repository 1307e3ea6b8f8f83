// SMS to customers: the MSpace bulk SMS service (also the "mspace" provider
// of the messaging route) and a GSM modem on a serial port, with the SMS log.
//
// data/tavuni_sms_log.json is a JSON array, newest first, of at most 50
// entries {"createdAt", "channel", "recipients", "status", "summary"}; it is
// read, changed and written under the suite lock. Settings are read from
// the integration record on every call; no lock is held while MSpace or the
// modem is busy.
#include <algorithm>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text_util.h"
#include "platform/gsm_modem.h"
#include "services/outbound_http.h"
#include "services/service_hosts.h"
#include "suite/integration_settings.h"
#include "suite/messaging.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

// Passed to ReadDataFile and WriteDataFile as the data file name.
constexpr std::string_view kSmsLogFile = "tavuni_sms_log.json";
constexpr size_t kSmsLogKept = 50;
// Used as the channel of every MSpace entry in the SMS log.
constexpr const char* kMspaceLabel = "MSpace Bulk SMS v2";

// Builds {"ok":false,"error":...} through DumpJson, so quotes in the error text are escaped.
TSuiteAnswer Refusal(int status, const std::string& error) {
  return {status, DumpJson(SuiteJson{{"ok", false}, {"error", error}})};
}

// Only string members count, so a numeric recipient field is treated as absent.
bool HasText(const SuiteJson& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string();
}

// The request's text when it gives one, else the saved setting's.
std::string OverrideOrSetting(const SuiteJson& overrides, const SuiteJson& settings,
                              const char* key) {
  // A request string replaces the saved setting even when it trims to empty, which blanks that
  // setting for this call.
  if (HasText(overrides, key)) return TrimmedText(overrides, key);
  return Trim(IntegrationText(settings, key));
}

// The recipients text for a URL path: each comma-separated number encoded
// on its own, so the commas MSpace reads stay while nothing in a number can
// step out of its path segment.
std::string EncodedRecipients(const std::string& recipients) {
  // Example: "111,222" becomes UrlEncode("111") + "," + UrlEncode("222"). On the last part, substr
  // with an npos end takes the rest of the text.
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t comma = recipients.find(',', start);
    out += UrlEncode(recipients.substr(start, comma - start));
    if (comma == std::string::npos) break;
    out += ',';
    start = comma + 1;
  }
  return out;
}

// Uses the same walk as EncodedRecipients. "a,,b" gives three parts including an empty one, and
// empty text gives one empty part.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

}  // namespace

std::vector<TSuiteRoute> TMessaging::Routes() {
  const auto row = [this](TSuiteAnswer (TMessaging::*handler)(TSuiteRequest&)) {
    return [this, handler](TSuiteRequest& request) { return (this->*handler)(request); };
  };
  return {
      {"POST", "", "/api/tavuni/sms/send", true, row(&TMessaging::RouteSmsSend),
       TRouteRight::kCreate},
      {"POST", "", "/api/tavuni/messaging/send", true, row(&TMessaging::RouteMessagingSend),
       TRouteRight::kCreate},
      {"POST", "", "/api/tavuni/provider-request", true, row(&TMessaging::RouteProviderRequest),
       TRouteRight::kCreate},
  };
}

// The caller must already hold the suite lock and pass it as held.
SuiteJson TMessaging::SmsLog(const SuiteLock& held) const {
  return suite_.ReadDataFile(held, kSmsLogFile, SuiteJson::array());
}

// The entry is built before the lock is taken. Read, insert, trim and write then all happen under
// one hold, newest first, with the oldest dropped past 50.
void TMessaging::AppendSmsLog(const std::string& channel, const std::string& status,
                              const std::string& summary, int recipients) {
  SuiteJson entry = SuiteJson::object();
  entry["createdAt"] = FormatTimestamp(SystemLocalNow());
  entry["channel"] = channel;
  entry["recipients"] = recipients;
  entry["status"] = status;
  entry["summary"] = summary;
  const SuiteLock held = suite_.Lock();
  SuiteJson log = suite_.ReadDataFile(held, kSmsLogFile, SuiteJson::array());
  log.insert(log.begin(), std::move(entry));
  while (log.size() > kSmsLogKept) log.erase(log.end() - 1);
  suite_.WriteDataFile(held, kSmsLogFile, log);
}

TSuiteAnswer TMessaging::RouteSmsSend(TSuiteRequest& request) {
  const SuiteJson& fields = request.body_object;
  // A string "recipient" wins; otherwise "recipients" is used.
  const std::string recipients = HasText(fields, "recipient") ? TrimmedText(fields, "recipient")
                                                              : TrimmedText(fields, "recipients");
  const std::string message = TrimmedText(fields, "message");
  if (recipients.empty() || message.empty())
    return Refusal(422, "Recipient phone number(s) and SMS message text are required.");

  SuiteJson settings;
  {
    // Settings are copied out, and the lock is released before any send.
    const SuiteLock held = suite_.Lock();
    settings = LoadIntegrations(suite_, held);
  }
  // The channel comes from the request, then from defaultSmsChannel, then defaults to "mspace".
  std::string channel = TrimmedText(fields, "channel");
  if (channel.empty()) channel = Trim(IntegrationText(settings, "defaultSmsChannel"));
  if (channel.empty()) channel = "mspace";
  // Only "modem", in any case, picks the modem. Every other name, known or not, goes to MSpace.
  if (LowerAscii(channel) == "modem") return SendViaModem(fields, settings, recipients, message);
  return SendViaMspace(fields, settings, recipients, message);
}

TSuiteAnswer TMessaging::SendViaMspace(const SuiteJson& overrides, const SuiteJson& settings,
                                       const std::string& recipients, const std::string& message) {
  // Credentials in the request body override the saved ones, key by key.
  const std::string api_key = OverrideOrSetting(overrides, settings, "mspaceApiKey");
  const std::string username = OverrideOrSetting(overrides, settings, "mspaceUsername");
  const std::string sender_id = OverrideOrSetting(overrides, settings, "mspaceSenderId");
  // The method is uppercased and defaults to POST_JSON when empty. Any value other than GET or
  // POST_XML also sends JSON.
  std::string method = UpperAscii(OverrideOrSetting(overrides, settings, "mspaceMethod"));
  if (method.empty()) method = "POST_JSON";
  // The endpoint comes only from the saved settings, never from the request.
  const std::string endpoint = SmsEndpointUrl(&settings);
  if (api_key.empty() || username.empty() || sender_id.empty())
    return Refusal(422, "Enter your MSpace Username, Secret Key, and Sender ID first.");

  std::string reply;
  int status = 0;
  bool exchanged = false;
  // GET puts every field, including the API key, into its own URL-encoded path segment.
  if (method == "GET") {
    const std::string url =
        endpoint + "/apikey=" + UrlEncode(api_key) + "/username=" + UrlEncode(username) +
        "/senderId=" + UrlEncode(sender_id) + "/recipient=" + EncodedRecipients(recipients) +
        "/message=" + UrlEncode(message);
    exchanged = HttpRequest("GET", url, "", "", "application/json", {}, reply, status);
  } else if (method == "POST_XML") {
    // Each XML value is escaped. The API key travels in a header, not in the body.
    const std::string body = "<sms><username>" + HtmlEscapeText(username) + "</username>" +
                             "<senderId>" + HtmlEscapeText(sender_id) + "</senderId>" +
                             "<recipient>" + HtmlEscapeText(recipients) + "</recipient>" +
                             "<message>" + HtmlEscapeText(message) + "</message>" + "</sms>";
    exchanged = HttpRequest("POST", endpoint, body, "application/xml", "application/xml",
                            {"apikey: " + api_key}, reply, status);
  } else {
    SuiteJson body = SuiteJson::object();
    body["username"] = username;
    body["senderId"] = sender_id;
    body["recipient"] = recipients;
    body["message"] = message;
    exchanged = HttpRequest("POST", endpoint, DumpJson(body), "application/json",
                            "application/json", {"apikey: " + api_key}, reply, status);
  }

  // A failed exchange or a status of 400 or more logs one failure entry with a recipient count of
  // 1. It then answers 502 with that status.
  if (!exchanged || status >= 400) {
    AppendSmsLog(kMspaceLabel, "Failed (HTTP " + std::to_string(status) + ")",
                 "Check endpoint URL, lowercase apikey header, username & senderId.", 1);
    SuiteJson answer = SuiteJson::object();
    answer["ok"] = false;
    answer["httpStatus"] = status;
    answer["error"] = "Could not send via MSpace (error " + std::to_string(status) +
                      "). Check your Username, Secret Key, and Sender ID.";
    return {502, DumpJson(answer)};
  }

  const SuiteJson parsed = SuiteJson::parse(reply, nullptr, false);
  // When the reply holds a message array, each result with integer status 111 counts as sent. The
  // total includes non-object entries, so two 111s out of three results log "Sent (111)" with 2/3
  // and ok true.
  if (parsed.is_object() && parsed.contains("message") && parsed["message"].is_array()) {
    const SuiteJson& results = parsed["message"];
    const int total = static_cast<int>(results.size());
    int sent = 0;
    for (const SuiteJson& result : results) {
      if (!result.is_object()) continue;
      const auto code = result.find("status");
      if (code != result.end() && code->is_number_integer() && code->get<long long>() == 111)
        ++sent;
    }
    AppendSmsLog(kMspaceLabel, sent >= 1 ? "Sent (111)" : "Rejected",
                 StrFormat("%d/%d message(s) accepted by MSpace v2", sent, total), total);
    SuiteJson answer = SuiteJson::object();
    answer["ok"] = sent >= 1;
    answer["channel"] = "mspace";
    answer["sentCount"] = sent;
    answer["totalCount"] = total;
    answer["mspaceResponse"] = parsed;
    answer["message"] = StrFormat(
        "MSpace Bulk SMS v2 dispatched: %d/%d recipient(s) confirmed (status 111).", sent, total);
    return {200, DumpJson(answer)};
  }

  // Any other reply after a good exchange, non-JSON included, is logged as dispatched with one
  // recipient.
  AppendSmsLog(kMspaceLabel, "Dispatched", "MSpace response received", 1);
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["channel"] = "mspace";
  answer["message"] = "Message sent via MSpace.";
  // The first 240 characters, never cutting a character of several bytes.
  std::string raw;
  size_t characters = 0;
  // The loop counts characters, not bytes. The max with 1 makes it advance even when a sequence
  // length of zero comes back, so a 300-byte ASCII reply keeps 240 bytes.
  for (size_t i = 0; i < reply.size() && characters < 240; ++characters) {
    const size_t length = std::max<size_t>(1, Utf8SequenceLength(reply, i));
    raw.append(reply, i, length);
    i += length;
  }
  answer["raw"] = raw;
  return {200, DumpJson(answer)};
}

TSuiteAnswer TMessaging::SendViaModem(const SuiteJson& request, const SuiteJson& settings,
                                      const std::string& recipients,
                                      const std::string& typed_message) {
  // In the modem's text mode Ctrl-Z ends the message and ESC abandons it:
  // a control character in the text would cut the message short or slip
  // commands to the modem. Line breaks are text.
  std::string message = typed_message;
  // Drops every byte below 0x20 except LF and CR, tabs included, so "a\tb" becomes "ab".
  std::erase_if(message, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && c != '\n' && c != '\r';
  });
  // The port comes from the request first, then from the saved setting.
  std::string port = TrimmedText(request, "modemPort");
  if (port.empty()) port = Trim(IntegrationText(settings, "modemPort"));
  if (port.empty())
    return Refusal(422,
                   "No GSM modem port is selected. Scan the connected hardware and choose the "
                   "modem's port first.");

  // The total counts every comma part, including those that normalize to empty and are skipped, so
  // "a,,b" has a total of 3.
  const std::vector<std::string> parts = SplitAtCommas(recipients);
  const int total = static_cast<int>(parts.size());
  int sent = 0;
  // One number after another: the modem takes one message at a time.
  for (const std::string& part : parts) {
    const std::string number = NormalizeSuitePhone(part);
    if (number.empty()) continue;
    // Each send finishes before the next one starts. A failed number is simply not counted.
    if (platform::SendModemSms(port, number, message)) ++sent;
  }
  // When nothing was sent, no log entry is written and the answer is 422.
  if (sent == 0)
    return Refusal(422, "The GSM modem on " + port +
                            " did not respond to AT+CMGS. Check the SIM card, its credit and the "
                            "signal, then try again.");

  // Logged as "Sent" whenever at least one message went out, even if others failed.
  AppendSmsLog("GSM Modem (" + port + ")", "Sent",
               StrFormat("%d/%d message(s) sent through the GSM modem", sent, total), total);
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["channel"] = "modem";
  answer["sentCount"] = sent;
  answer["totalCount"] = total;
  answer["message"] = StrFormat("GSM modem sent %d/%d SMS through %s.", sent, total, port.c_str());
  return {200, DumpJson(answer)};
}

}  // namespace orvanta
