/*
 * Holds the integration record's save rules, how its secrets are sealed at rest, and the masked
 * view the info answer sends. A save first runs IntegrationsRequestProblem on the request. Then,
 * under one suite lock, it runs LoadIntegrations, ApplyIntegrationsRequest and SaveIntegrations,
 * so no other writer can act between the read and the write. LoadIntegrations notes, under a
 * private member, the sealed texts it could not open. ApplyIntegrationsRequest frees a place from
 * that note when its secret is typed anew or cleared, and SaveIntegrations writes each noted text
 * back unchanged and drops the note. IntegrationsInfo shows secrets only as masks, plus the list
 * of noted places.
 */
#include "suite/integration_settings.h"

#include <array>

#include "base/text_util.h"
#include "platform/secret_store.h"
#include "services/service_hosts.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"

namespace orvanta {
namespace {

// Secrets at the top of the record, and those inside each provider
// configuration.
constexpr std::array<std::string_view, 4> kTopSecrets = {"paystackSecretKey", "paypalClientSecret",
                                                         "mspaceApiKey", "syncPasskey"};
// Only configurations under these three keys have their secret members opened, sealed, merged and
// masked; a configuration under any other key is not visited.
constexpr std::array<std::string_view, 3> kProviderConfigs = {
    "smsProviderConfig", "emailProviderConfig", "waProviderConfig"};
// A member counts as a secret only when its name matches one of these exactly, case included. Any
// other member, such as a sender name or a domain, is stored and shown just as it was sent.
constexpr std::array<std::string_view, 4> kConfigSecrets = {"apiKey", "apiSecret", "authToken",
                                                            "accessToken"};
// Members of a provider configuration that say where its requests go.
constexpr std::array<std::string_view, 4> kConfigAddresses = {"instanceUrl", "endpoint", "baseUrl",
                                                              "url"};
// Where the record keeps, while it is in memory, the sealed texts of the
// secrets that could not be opened here, by their place ("key" or
// "configKey.member").
constexpr const char* kLockedMember = "__lockedSecrets";

// Drops the note that `place` holds a sealed text this computer could not open. The next save then
// seals whatever value sits there now, instead of restoring the old sealed text. If the note or
// the place is absent, nothing happens.
void Unlock(SuiteJson& record, const std::string& place) {
  const auto locked = record.find(kLockedMember);
  if (locked != record.end() && locked->is_object()) locked->erase(place);
}

// Whether a provider may be reached at `url` without a secret crossing the
// network in the clear: https, or plain http to this computer.
bool SafeProviderAddress(const std::string& url) {
  const std::string lower = LowerAscii(Trim(url));
  if (lower.empty() || lower.starts_with("https://")) return true;
  if (!lower.starts_with("http://")) return false;
  std::string host = lower.substr(7);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  if (host.starts_with("[")) {
    // A bracketed host loses its brackets, so "[::1]:8080" gives "::1". An opening bracket with no
    // closing one leaves an empty host, and no rule below accepts an empty host.
    host = host.substr(1, host.find(']') == std::string::npos ? 0 : host.find(']') - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  // 127.x.y.z written as an address, not a name that begins with it.
  int dots = 0;
  // Starts false for an empty host, so the loop cannot prove an empty host numeric.
  bool digits_and_dots = !host.empty();
  for (const char c : host) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      digits_and_dots = false;
  }
  return host == "localhost" || host == "::1" ||
         (host.starts_with("127.") && digits_and_dots && dots == 3);
}

bool IsConfigSecret(std::string_view member) {
  for (const std::string_view secret : kConfigSecrets)
    if (member == secret) return true;
  return false;
}

// Applies `change` to every secret text of the record with its place: "key"
// at the top, "configKey.member" inside a provider configuration.
template <typename Change>
void ForEachSecretAt(SuiteJson& record, Change change) {
  // A record that is not an object has nothing to visit, so `change` never runs.
  if (!record.is_object()) return;
  for (const std::string_view key : kTopSecrets) {
    const auto found = record.find(key);
    // Values that are not strings, such as null or a number, are skipped and left as they are.
    if (found != record.end() && found->is_string())
      *found = change(std::string(key), found->template get_ref<const std::string&>());
  }
  for (const std::string_view config_key : kProviderConfigs) {
    const auto config = record.find(config_key);
    if (config == record.end() || !config->is_object()) continue;
    // The place joins the configuration key and the member with a dot, as in
    // "waProviderConfig.accessToken". Unlock and the info answer's lockedSecrets list use the same
    // form.
    for (auto& [member, value] : config->items())
      if (IsConfigSecret(member) && value.is_string())
        value = change(std::string(config_key) + "." + member,
                       value.template get_ref<const std::string&>());
  }
}

// These defaults are shared by the fresh record, IntegrationText and the request rules. Every
// other key defaults to "".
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
  // A member that is present but not a string, such as a clear flag's boolean, reads as the key's
  // default. A text rule therefore stores the default for it.
  const auto found = request.find(key);
  return Trim(found != request.end() && found->is_string() ? found->get_ref<const std::string&>()
                                                           : TextDefault(key));
}

bool RequestTrue(const SuiteJson& request, std::string_view key) {
  const auto found = request.find(key);
  // Only a real JSON true counts; the string "true" or the number 1 does not.
  return found != request.end() && found->is_boolean() && found->get<bool>();
}

// A provider configuration from the request replaces the stored one whole,
// but a secret member sent empty or as the mask the info answer showed
// keeps the stored secret: the screen never holds the secret itself.
// A configuration sent to another address than the stored one keeps none
// of the stored secrets: they were given for the old address.
SuiteJson MergedConfig(const SuiteJson& sent, const SuiteJson& stored, bool& moved) {
  // Gives the trimmed text of a member, or "" when the object, the member or its string is
  // missing.
  const auto text = [](const SuiteJson& object, const std::string& member) {
    return object.is_object() && object.contains(member) && object[member].is_string()
               ? Trim(object[member].get<std::string>())
               : std::string();
  };
  moved = false;
  // Only address members that the request actually carries can mark a move. An address left out of
  // the request is not a move.
  for (const std::string_view address : kConfigAddresses) {
    const std::string member(address);
    if (sent.contains(member) && text(sent, member) != text(stored, member)) moved = true;
  }
  // Starts from the request's configuration as a whole; members that only the stored configuration
  // had are not carried over.
  SuiteJson merged = sent;
  for (auto& [member, value] : merged.items()) {
    if (!IsConfigSecret(member) || !value.is_string()) continue;
    const std::string stored_value =
        stored.is_object() && stored.contains(member) && stored[member].is_string()
            ? stored[member].get<std::string>()
            : std::string();
    const std::string sent_value = Trim(value.get_ref<const std::string&>());
    // Say the stored value is "abcd1234". A blank value, or one equal to MaskSecret("abcd1234"),
    // restores "abcd1234", but becomes "" when the address moved. Any other text is kept exactly
    // as sent, untrimmed.
    if (sent_value.empty() || sent_value == MaskSecret(stored_value))
      value = moved ? std::string() : stored_value;
  }
  return merged;
}

// A configuration as the info answer shows it: {} unless an object, each
// secret member replaced by its mask.
SuiteJson MaskedConfig(const SuiteJson& record, std::string_view key) {
  const auto found = record.find(key);
  // A missing or non-object configuration shows as {}, so the info answer holds an object for
  // every configuration key.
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
  // The two flags get real booleans. lastCloudSyncAt has no TextDefault entry, so it starts as "".
  record["cloudSyncEnabled"] = false;
  record["lastCloudSyncAt"] = "";
  record["notificationsEnabled"] = true;
  return record;
}

std::string IntegrationText(const SuiteJson& record, std::string_view key) {
  const auto found = record.find(key);
  // A stored "" comes back as "", not as the default; only a missing or non-string value falls
  // back to the default.
  return found != record.end() && found->is_string() ? found->get<std::string>() : TextDefault(key);
}

bool IntegrationFlag(const SuiteJson& record, std::string_view key) {
  const auto found = record.find(key);
  if (found != record.end() && found->is_boolean()) return found->get<bool>();
  // When no boolean is stored, notifications default to on and every other flag defaults to off.
  return key == "notificationsEnabled";
}

SuiteJson LoadIntegrations(const TSuiteContext& suite, const SuiteLock& held) {
  SuiteJson record = suite.ReadDataFile(held, kIntegrationsFile, DefaultIntegrations());
  // A note read from the file is discarded, so only what fails to open right now can be held back
  // at save time.
  record.erase(kLockedMember);
  SuiteJson locked = SuiteJson::object();
  ForEachSecretAt(record, [&](const std::string& place, const std::string& stored) {
    // The sealed text is remembered before OpenSecret's result replaces it, because the record
    // keeps only the opened value.
    if (platform::IsUnopenableSecret(stored)) locked[place] = stored;
    return platform::OpenSecret(stored);
  });
  // The note is added only when something failed to open, so a record that opened fully has no
  // such member.
  if (!locked.empty()) record[kLockedMember] = std::move(locked);
  return record;
}

void SaveIntegrations(const TSuiteContext& suite, const SuiteLock& held, const SuiteJson& record) {
  // Works on a copy, so the caller's record keeps its clear values and its note.
  SuiteJson sealed = record;
  const auto locked_member = sealed.find(kLockedMember);
  const SuiteJson locked = locked_member != sealed.end() && locked_member->is_object()
                               ? *locked_member
                               : SuiteJson::object();
  // The note is taken out before sealing, so it never reaches the file.
  sealed.erase(kLockedMember);
  ForEachSecretAt(sealed, [&](const std::string& place, const std::string& clear) {
    // A secret this computer cannot open stays as it was, unless it was
    // replaced or cleared on purpose (which unlocks its place).
    if (clear.empty() && locked.contains(place) && locked[place].is_string())
      return locked[place].get<std::string>();
    // Everything else is sealed anew, including an empty value at a place with no note.
    return platform::ProtectSecret(clear);
  });
  suite.WriteDataFile(held, kIntegrationsFile, sealed);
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
  // A record that is not an object is replaced by the defaults before any rule runs.
  if (!record.is_object()) record = DefaultIntegrations();
  // Rules run in table order, not request order, and keys outside the table, such as
  // lastCloudSyncAt, are ignored. mspaceEndpoint comes before mspaceApiKey, so a request with a
  // new endpoint and a new key first empties the old key, then stores the typed one. Each clear
  // flag follows its secret, so a request that sends both a secret and its clear flag leaves the
  // secret empty.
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
        // A blank secret keeps the stored one, since the screen never holds the stored value.
        if (!text.empty()) {
          record[key] = text;
          Unlock(record, key);
        }
        break;
      case Rule::kClear:
        // A clear flag sent as false, or as anything but a boolean, changes nothing.
        if (RequestTrue(request, item.key)) {
          record[std::string(item.target)] = "";
          Unlock(record, std::string(item.target));
        }
        break;
      case Rule::kUpper:
        record[key] = UpperAscii(text);
        break;
      case Rule::kLower:
        record[key] = LowerAscii(text);
        break;
      case Rule::kEndpoint: {
        // An empty endpoint restores the built-in one.
        const std::string endpoint = text.empty() ? std::string(DefaultMspaceEndpoint()) : text;
        // The key was given for the old endpoint: it does not follow the
        // messages elsewhere unless typed again with the new one.
        if (endpoint != Trim(IntegrationText(record, key))) {
          record["mspaceApiKey"] = "";
          Unlock(record, "mspaceApiKey");
        }
        record[key] = endpoint;
        break;
      }
      case Rule::kConfig:
        if (sent->is_object()) {
          bool moved = false;
          // A configuration that was never saved merges against null, so no stored secret can be
          // restored into it.
          const SuiteJson stored = record.contains(key) ? record[key] : SuiteJson();
          record[key] = MergedConfig(*sent, stored, moved);
          // A secret typed anew, or dropped with the old address, no longer
          // waits to be opened.
          for (const std::string_view secret : kConfigSecrets) {
            const std::string member(secret);
            const auto given = sent->find(member);
            // A secret counts as typed when it was sent non-blank and the merge kept it unchanged.
            // A sent mask that the merge replaced with the stored value does not match, so its
            // note stays.
            const bool typed = given != sent->end() && given->is_string() &&
                               !Trim(given->get<std::string>()).empty() &&
                               record[key].contains(member) &&
                               record[key][member] == given->get<std::string>();
            // When the address moved, every secret place of this configuration is freed. The save
            // then writes the emptied values rather than the old sealed texts.
            if (moved || typed) Unlock(record, key + "." + member);
          }
        }
        break;
      case Rule::kDigits:
        record[key] = DigitsOnly(text);
        break;
      case Rule::kFlag:
        // A value that is not a boolean resets the flag to its default instead of leaving it as it
        // was.
        record[key] = sent->is_boolean() ? sent->get<bool>() : key == "notificationsEnabled";
        break;
    }
  }
}

std::string IntegrationsRequestProblem(const SuiteJson& request) {
  // A missing or non-string member has nothing to check, so it passes.
  const auto check = [](const SuiteJson& holder, std::string_view member) -> bool {
    const auto found = holder.find(member);
    return found == holder.end() || !found->is_string() ||
           SafeProviderAddress(found->get<std::string>());
  };
  // Only the request is checked; addresses already stored are not judged here.
  bool safe = check(request, "mspaceEndpoint");
  for (const std::string_view config_key : kProviderConfigs) {
    const auto config = request.find(config_key);
    if (config == request.end() || !config->is_object()) continue;
    // Every address member of every configuration must pass; a single failure refuses the whole
    // request.
    for (const std::string_view address : kConfigAddresses) safe = safe && check(*config, address);
  }
  if (safe) return "";
  return "A provider's address must begin with https:// so that its key is never sent in the "
         "clear (plain http:// only for this computer).";
}

SuiteJson IntegrationsInfo(const SuiteJson& record) {
  SuiteJson info = SuiteJson::object();
  const auto text = [&](const char* key) { info[key] = IntegrationText(record, key); };
  const auto secret = [&](const char* key, const char* configured, const char* mask) {
    const std::string value = IntegrationText(record, key);
    // A locked secret reads as "", so it shows as not configured and appears in lockedSecrets
    // instead.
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
  // The sync passkey gets no mask; only whether one is set is shown.
  secret("syncPasskey", "syncPasskeyConfigured", nullptr);
  info["cloudSyncEnabled"] = IntegrationFlag(record, "cloudSyncEnabled");
  text("lastCloudSyncAt");
  info["notificationsEnabled"] = IntegrationFlag(record, "notificationsEnabled");
  // Secrets saved on another account or computer: the screen asks for them
  // again.
  SuiteJson locked = SuiteJson::array();
  // Only the places are listed, never the sealed texts.
  if (const auto found = record.find(kLockedMember); found != record.end() && found->is_object())
    for (const auto& [place, value] : found->items()) locked.push_back(place);
  info["lockedSecrets"] = std::move(locked);
  return info;
}

std::vector<TSuiteRoute> TIntegrations::Routes() {
  return {{"POST", "", "/api/tavuni/integrations", true,
           [this](TSuiteRequest& request) { return RouteSave(request); },
           TRouteRight::kManageSettings, kSmallBodyLimit, false, "Integration settings changed"}};
}

TSuiteAnswer TIntegrations::RouteSave(TSuiteRequest& request) {
  // The address check runs before the lock is taken, so a refused request never reads the file.
  if (const std::string problem = IntegrationsRequestProblem(request.body_object); !problem.empty())
    return {422, DumpJson(SuiteJson{{"ok", false}, {"error", problem}})};
  // The lock is held through load, apply and save, so no other save can slip in between them.
  const SuiteLock held = suite_.Lock();
  SuiteJson record = LoadIntegrations(suite_, held);
  // The team's sync room is the owner's to change, at this computer.
  const auto changes = [&](const char* key, bool upper) {
    const auto sent = request.body_object.find(key);
    if (sent == request.body_object.end() || !sent->is_string()) return false;
    const std::string given =
        upper ? TrimUpper(sent->get<std::string>()) : Trim(sent->get<std::string>());
    const std::string stored =
        upper ? TrimUpper(IntegrationText(record, key)) : Trim(IntegrationText(record, key));
    // For the room code, any difference counts, clearing included; it is compared upper-cased, so
    // stored "abc" against sent " ABC " is no change. For the passkey, a blank value does not
    // count, matching the rule that a blank secret keeps the stored one.
    return given != stored && (upper || !given.empty());
  };
  // Only these two keys require the request to come from this computer; every other change needs
  // only the route's own right.
  if ((changes("syncRoomCode", true) || changes("syncPasskey", false)) &&
      !request.grants.from_this_pc)
    return {403,
            "{\"ok\":false,\"rbacDenied\":true,\"ownerOnly\":true,\"error\":\"Only the owner can "
            "change the team's sync room, at the computer that keeps the books.\"}"};
  ApplyIntegrationsRequest(request.body_object, record);
  SaveIntegrations(suite_, held, record);
  return {200,
          "{\"ok\":true,\"message\":\"Saved Paystack, MSpace Bulk SMS & Hardware preferences.\"}"};
}

}  // namespace orvanta
