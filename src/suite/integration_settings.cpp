#include "suite/integration_settings.h"

#include <array>

#include "base/text_util.h"
#include "platform/secret_store.h"
#include "services/service_hosts.h"
#include "suite/suite_text.h"

namespace orvanta {
namespace {

// Secrets at the top of the record, and those inside each provider
// configuration.
constexpr std::array<std::string_view, 4> kTopSecrets = {"paystackSecretKey", "paypalClientSecret",
                                                         "mspaceApiKey", "syncPasskey"};
constexpr std::array<std::string_view, 3> kProviderConfigs = {
    "smsProviderConfig", "emailProviderConfig", "waProviderConfig"};
constexpr std::array<std::string_view, 4> kConfigSecrets = {"apiKey", "apiSecret", "authToken",
                                                            "accessToken"};

bool IsConfigSecret(std::string_view member) {
  for (const std::string_view secret : kConfigSecrets)
    if (member == secret) return true;
  return false;
}

// Applies `change` to every secret text of the record (top level and inside
// the provider configurations).
template <typename Change>
void ForEachSecret(SuiteJson& record, Change change) {
  if (!record.is_object()) return;
  for (const std::string_view key : kTopSecrets) {
    const auto found = record.find(key);
    if (found != record.end() && found->is_string())
      *found = change(found->template get_ref<const std::string&>());
  }
  for (const std::string_view config_key : kProviderConfigs) {
    const auto config = record.find(config_key);
    if (config == record.end() || !config->is_object()) continue;
    for (auto& [member, value] : config->items())
      if (IsConfigSecret(member) && value.is_string())
        value = change(value.template get_ref<const std::string&>());
  }
}

std::string TextDefault(std::string_view key) {
  if (key == "paystackCurrency") return "KES";
  if (key == "paypalMode") return "live";
  if (key == "mspaceEndpoint") return std::string(DefaultMspaceEndpoint());
  if (key == "mspaceMethod") return "POST_JSON";
  if (key == "defaultSmsChannel" || key == "smsProvider") return "mspace";
  if (key == "emailProvider") return "resend";
  if (key == "waProvider") return "direct_wa";
  return {};
}

// The request's value of `key` as the save rules read text: the JSON text,
// else the key's default, trimmed.
std::string RequestText(const SuiteJson& request, std::string_view key) {
  const auto found = request.find(key);
  return Trim(found != request.end() && found->is_string() ? found->get_ref<const std::string&>()
                                                           : TextDefault(key));
}

bool RequestTrue(const SuiteJson& request, std::string_view key) {
  const auto found = request.find(key);
  return found != request.end() && found->is_boolean() && found->get<bool>();
}

// A provider configuration from the request replaces the stored one whole,
// but a secret member sent empty or as the mask the info answer showed
// keeps the stored secret: the screen never holds the secret itself.
SuiteJson MergedConfig(const SuiteJson& sent, const SuiteJson& stored) {
  SuiteJson merged = sent;
  for (auto& [member, value] : merged.items()) {
    if (!IsConfigSecret(member) || !value.is_string()) continue;
    const std::string stored_value =
        stored.is_object() && stored.contains(member) && stored[member].is_string()
            ? stored[member].get<std::string>()
            : std::string();
    const std::string sent_value = Trim(value.get_ref<const std::string&>());
    if (sent_value.empty() || sent_value == MaskSecret(stored_value)) value = stored_value;
  }
  return merged;
}

// A configuration as the info answer shows it: {} unless an object, each
// secret member replaced by its mask.
SuiteJson MaskedConfig(const SuiteJson& record, std::string_view key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_object()) return SuiteJson::object();
  SuiteJson masked = *found;
  for (auto& [member, value] : masked.items())
    if (IsConfigSecret(member))
      value = MaskSecret(value.is_string() ? value.get_ref<const std::string&>() : value.dump());
  return masked;
}

}  // namespace

SuiteJson DefaultIntegrations() {
  SuiteJson record = SuiteJson::object();
  for (const char* key :
       {"paystackPublicKey", "paystackSecretKey", "paystackCurrency", "paypalClientId",
        "paypalClientSecret", "paypalMode", "mspaceEndpoint", "mspaceApiKey", "mspaceUsername",
        "mspaceSenderId", "mspaceMethod", "defaultSmsChannel", "defaultPrinter", "modemPort",
        "modemImei", "modemModel", "simNetwork", "syncRoomCode", "syncPasskey"})
    record[key] = TextDefault(key);
  record["cloudSyncEnabled"] = false;
  record["lastCloudSyncAt"] = "";
  record["notificationsEnabled"] = true;
  return record;
}

std::string IntegrationText(const SuiteJson& record, std::string_view key) {
  const auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : TextDefault(key);
}

bool IntegrationFlag(const SuiteJson& record, std::string_view key) {
  const auto found = record.find(key);
  if (found != record.end() && found->is_boolean()) return found->get<bool>();
  return key == "notificationsEnabled";
}

SuiteJson LoadIntegrations(const TTavuniManager& manager, const TTavuniManager::ManagerLock& held) {
  SuiteJson record = manager.ReadDataFile(held, kIntegrationsFile, DefaultIntegrations());
  ForEachSecret(record, [](const std::string& stored) { return platform::OpenSecret(stored); });
  return record;
}

void SaveIntegrations(const TTavuniManager& manager, const TTavuniManager::ManagerLock& held,
                      const SuiteJson& record) {
  SuiteJson sealed = record;
  ForEachSecret(sealed, [](const std::string& clear) { return platform::ProtectSecret(clear); });
  manager.WriteDataFile(held, kIntegrationsFile, sealed);
}

void ApplyIntegrationsRequest(const SuiteJson& request, SuiteJson& record) {
  enum class Rule { kText, kSecret, kClear, kUpper, kLower, kEndpoint, kConfig, kDigits, kFlag };
  struct KeyRule {
    std::string_view key;
    Rule rule;
    std::string_view target = {};  // the secret a clear flag empties
  };
  static constexpr std::array<KeyRule, 30> kRules = {{
      {"paystackPublicKey", Rule::kText},
      {"paystackSecretKey", Rule::kSecret},
      {"clearPaystackSecret", Rule::kClear, "paystackSecretKey"},
      {"paystackCurrency", Rule::kUpper},
      {"paypalClientId", Rule::kText},
      {"paypalClientSecret", Rule::kSecret},
      {"clearPaypalSecret", Rule::kClear, "paypalClientSecret"},
      {"paypalMode", Rule::kLower},
      {"mspaceEndpoint", Rule::kEndpoint},
      {"mspaceApiKey", Rule::kSecret},
      {"clearMspaceApiKey", Rule::kClear, "mspaceApiKey"},
      {"mspaceUsername", Rule::kText},
      {"mspaceSenderId", Rule::kText},
      {"mspaceMethod", Rule::kUpper},
      {"smsProvider", Rule::kLower},
      {"smsProviderConfig", Rule::kConfig},
      {"emailProvider", Rule::kLower},
      {"emailProviderConfig", Rule::kConfig},
      {"waProvider", Rule::kLower},
      {"waProviderConfig", Rule::kConfig},
      {"defaultSmsChannel", Rule::kLower},
      {"defaultPrinter", Rule::kText},
      {"modemPort", Rule::kText},
      {"modemImei", Rule::kDigits},
      {"modemModel", Rule::kText},
      {"simNetwork", Rule::kText},
      {"syncRoomCode", Rule::kUpper},
      {"syncPasskey", Rule::kSecret},
      {"cloudSyncEnabled", Rule::kFlag},
      {"notificationsEnabled", Rule::kFlag},
  }};
  if (!record.is_object()) record = DefaultIntegrations();
  for (const KeyRule& item : kRules) {
    const auto sent = request.find(item.key);
    if (sent == request.end()) continue;
    const std::string key(item.key);
    const std::string text = RequestText(request, item.key);
    switch (item.rule) {
      case Rule::kText:
        record[key] = text;
        break;
      case Rule::kSecret:
        if (!text.empty()) record[key] = text;
        break;
      case Rule::kClear:
        if (RequestTrue(request, item.key)) record[std::string(item.target)] = "";
        break;
      case Rule::kUpper:
        record[key] = UpperAscii(text);
        break;
      case Rule::kLower:
        record[key] = LowerAscii(text);
        break;
      case Rule::kEndpoint:
        record[key] = text.empty() ? std::string(DefaultMspaceEndpoint()) : text;
        break;
      case Rule::kConfig:
        if (sent->is_object())
          record[key] = MergedConfig(*sent, record.contains(key) ? record[key] : SuiteJson());
        break;
      case Rule::kDigits:
        record[key] = DigitsOnly(text);
        break;
      case Rule::kFlag:
        record[key] = sent->is_boolean() ? sent->get<bool>() : key == "notificationsEnabled";
        break;
    }
  }
}

SuiteJson IntegrationsInfo(const SuiteJson& record) {
  SuiteJson info = SuiteJson::object();
  const auto text = [&](const char* key) { info[key] = IntegrationText(record, key); };
  const auto secret = [&](const char* key, const char* configured, const char* mask) {
    const std::string value = IntegrationText(record, key);
    info[configured] = !Trim(value).empty();
    if (mask != nullptr) info[mask] = MaskSecret(value);
  };
  text("paystackPublicKey");
  secret("paystackSecretKey", "paystackSecretConfigured", "paystackSecretMask");
  text("paystackCurrency");
  text("paypalClientId");
  secret("paypalClientSecret", "paypalSecretConfigured", "paypalSecretMask");
  text("paypalMode");
  text("mspaceEndpoint");
  secret("mspaceApiKey", "mspaceApiKeyConfigured", "mspaceApiKeyMask");
  text("mspaceUsername");
  text("mspaceSenderId");
  text("mspaceMethod");
  text("smsProvider");
  info["smsProviderConfig"] = MaskedConfig(record, "smsProviderConfig");
  text("emailProvider");
  info["emailProviderConfig"] = MaskedConfig(record, "emailProviderConfig");
  text("waProvider");
  info["waProviderConfig"] = MaskedConfig(record, "waProviderConfig");
  for (const char* key : {"defaultSmsChannel", "defaultPrinter", "modemPort", "modemImei",
                          "modemModel", "simNetwork", "syncRoomCode"})
    text(key);
  secret("syncPasskey", "syncPasskeyConfigured", nullptr);
  info["cloudSyncEnabled"] = IntegrationFlag(record, "cloudSyncEnabled");
  text("lastCloudSyncAt");
  info["notificationsEnabled"] = IntegrationFlag(record, "notificationsEnabled");
  return info;
}

TSuiteAnswer TTavuniManager::RouteIntegrationsSave(TSuiteRequest& request) {
  const ManagerLock held = Lock();
  SuiteJson record = LoadIntegrations(*this, held);
  ApplyIntegrationsRequest(request.body_object, record);
  SaveIntegrations(*this, held, record);
  return {200,
          "{\"ok\":true,\"message\":\"Saved Paystack, MSpace Bulk SMS & Hardware preferences.\"}"};
}

}  // namespace orvanta
