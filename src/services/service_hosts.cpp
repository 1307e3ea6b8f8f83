/*
 * Maps each ProviderHost to its variable name and built-in origin through one fixed table, and
 * builds every outside address from an environment override read anew on each call, else the
 * built-in value. Overrides are trimmed and lose trailing "/" or "\\" before use, so a value that
 * is blank after trimming counts as unset. The SMS endpoint also consults the integration settings
 * between the variable and the built-in.
 */
#include "services/service_hosts.h"

#include <array>
#include <cstdlib>

#include "base/text_util.h"
#include "platform/environment.h"

namespace orvanta {

namespace {

struct HostEntry {
  ProviderHost host;
  std::string_view name;
  std::string_view origin;
};

// Linear lookup by EntryOf; the array size must match the enumerators so that each host is found.
constexpr std::array<HostEntry, 15> kHosts = {{
    {ProviderHost::kPaystack, "PAYSTACK", "https://api.paystack.co"},
    {ProviderHost::kPaypalLive, "PAYPAL_LIVE", "https://api-m.paypal.com"},
    {ProviderHost::kPaypalSandbox, "PAYPAL_SANDBOX", "https://api-m.sandbox.paypal.com"},
    {ProviderHost::kAfricasTalkingLive, "AFRICASTALKING_LIVE", "https://api.africastalking.com"},
    {ProviderHost::kAfricasTalkingSandbox, "AFRICASTALKING_SANDBOX",
     "https://api.sandbox.africastalking.com"},
    {ProviderHost::kTwilio, "TWILIO", "https://api.twilio.com"},
    {ProviderHost::kVonage, "VONAGE", "https://rest.nexmo.com"},
    {ProviderHost::kClickSend, "CLICKSEND", "https://rest.clicksend.com"},
    {ProviderHost::kResend, "RESEND", "https://api.resend.com"},
    {ProviderHost::kSendGrid, "SENDGRID", "https://api.sendgrid.com"},
    {ProviderHost::kBrevo, "BREVO", "https://api.brevo.com"},
    {ProviderHost::kMailgun, "MAILGUN", "https://api.mailgun.net"},
    {ProviderHost::kPostmark, "POSTMARK", "https://api.postmarkapp.com"},
    {ProviderHost::kMetaGraph, "META_GRAPH", "https://graph.facebook.com"},
    {ProviderHost::kCloudBackup, "CLOUD_BACKUP", "https://cloud.tavuni.app"},
}};

constexpr std::string_view kBuiltInServiceBase = "https://tavuni.app";
constexpr std::string_view kBuiltInMspaceEndpoint = "https://api.mspace.co.ke/smsapi/v2/sendtext";

// Returns a reference into the static table, so the name and origin views stay valid for the whole
// run.
const HostEntry& EntryOf(ProviderHost host) {
  for (const HostEntry& entry : kHosts)
    if (entry.host == host) return entry;
  return kHosts.back();  // unreachable: every host has its entry
}

// The address trimmed, without trailing "/" or "\\".
std::string AddressSetting(std::string_view text) {
  std::string address = Trim(text);
  while (!address.empty() && (address.back() == '/' || address.back() == '\\')) address.pop_back();
  return address;
}

// The variable's value as an address; empty when it is unset.
std::string SettingFromEnvironment(const std::string& name) {
  // A blank value gives empty too, since AddressSetting trims it away, so callers fall back to the
  // built-in.
  const std::string value = platform::EnvironmentValue(name);
  return value.empty() ? std::string() : AddressSetting(value);
}

}  // namespace

std::string_view ProviderHostName(ProviderHost host) {
  return EntryOf(host).name;
}

std::string ProviderOrigin(ProviderHost host) {
  const HostEntry& entry = EntryOf(host);
  // For kTwilio this reads ORVANTA_HOST_TWILIO.
  const std::string configured = SettingFromEnvironment("ORVANTA_HOST_" + std::string(entry.name));
  return configured.empty() ? std::string(entry.origin) : configured;
}

std::string ProviderUrl(ProviderHost host, std::string_view path) {
  // Plain concatenation with no separator added; the origin never ends in "/", so `path` supplies
  // the slash.
  return ProviderOrigin(host) + std::string(path);
}

std::string ServiceBaseUrl() {
  const std::string configured = SettingFromEnvironment("TAVUNI_API_BASE");
  return configured.empty() ? std::string(kBuiltInServiceBase) : configured;
}

std::string SmsEndpointUrl(const nlohmann::ordered_json* integrations) {
  std::string url = SettingFromEnvironment("TAVUNI_MSPACE_URL");
  // The stored setting is read only when the variable gave nothing; a non-object or a non-text
  // member is ignored.
  if (url.empty() && integrations != nullptr && integrations->is_object()) {
    const auto member = integrations->find("mspaceEndpoint");
    if (member != integrations->end() && member->is_string())
      url = AddressSetting(member->get<std::string>());
  }
  return url.empty() ? std::string(kBuiltInMspaceEndpoint) : url;
}

std::string_view DefaultMspaceEndpoint() {
  return kBuiltInMspaceEndpoint;
}

}  // namespace orvanta
