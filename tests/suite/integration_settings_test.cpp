// The integration settings: the save route's rules, the masked info member
// and secrets that never rest or travel in clear.
#include "suite/integration_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/secret_store.h"
#include "suite/suite_fixture.h"
#include "support/test_system.h"

namespace orvanta {
namespace {

// A non-string is never sealed. The is_string test comes first because get<std::string> would
// throw on any other type.
bool IsSealed(const SuiteJson& value) {
  return value.is_string() && platform::IsProtectedSecret(value.get<std::string>());
}

// Secrets of the lengths the masks treat differently.
const std::string kSecret8 = "pk8chars";
const std::string kSecret12 = "twelve-chars";
// Masks depend on length: the 8- and 12-character secrets both show "********", while the
// 32-character one shows its first five and last four characters around "...", giving
// "sk_li...9f3a".
const std::string kSecret32 = "sk_live_0123456789abcdefXYZ_9f3a";

class IntegrationSettingsTest : public SuiteManagerTest {
 protected:
  fs::path SettingsFile() const { return app_dir() / "data" / "tavuni_integrations.json"; }

  Reply Save(const SuiteJson& request) {
    return Call("POST", "/api/tavuni/integrations", "", request.dump());
  }
  SuiteJson Stored() {
    // Holds the manager's lock while loading. The settings come back as LoadIntegrations gives
    // them, with secrets opened, not as the file holds them.
    const auto held = Manager().Lock();
    return LoadIntegrations(Manager().Context(), held);
  }
  SuiteJson Info() {
    // The status is checked with EXPECT, not ASSERT, so a failed info call still returns and the
    // test carries on.
    const Reply info = Call("GET", "/api/tavuni/info");
    EXPECT_EQ(info.status, 200);
    return info.Json()["integrations"];
  }

  // Sealing uses a key of this test's own, never the user's.
  testing::ScopedEnvironment config_{"XDG_CONFIG_HOME", (root_.path() / "config").string()};
};

TEST_F(IntegrationSettingsTest, EachKeyIsSavedByItsRule) {
  struct Case {
    const char* request;
    const char* key;
    SuiteJson stored;
  };
  // The built-in MSpace endpoint, as the default record holds it.
  const std::string endpoint = DefaultIntegrations()["mspaceEndpoint"];
  EXPECT_TRUE(endpoint.ends_with("/smsapi/v2/sendtext")) << endpoint;
  // The cases run in order against one file, which makes the fallbacks visible. " usd " stores
  // USD, so 5 storing KES shows that a value of the wrong type takes the default, not the previous
  // value. The same holds for smsProvider false after "Twilio", the blank and null endpoints after
  // a custom one, "yes" after true and "no" after false. The IMEI keeps only its digits, 15 here,
  // and a number given instead of text stores "".
  const std::vector<Case> cases = {
      {R"({"paystackPublicKey":"  pk_test_1  "})", "paystackPublicKey", "pk_test_1"},
      {R"({"paystackCurrency":" usd "})", "paystackCurrency", "USD"},
      {R"({"paystackCurrency":5})", "paystackCurrency", "KES"},
      {R"({"paypalClientId":" AbC "})", "paypalClientId", "AbC"},
      {R"({"paypalMode":"SandBox"})", "paypalMode", "sandbox"},
      {R"({"mspaceEndpoint":"https://sms.example.test/send"})", "mspaceEndpoint",
       "https://sms.example.test/send"},
      {R"({"mspaceEndpoint":"   "})", "mspaceEndpoint", endpoint},
      {R"({"mspaceEndpoint":null})", "mspaceEndpoint", endpoint},
      {R"({"mspaceUsername":" duka "})", "mspaceUsername", "duka"},
      {R"({"mspaceSenderId":"DUKA"})", "mspaceSenderId", "DUKA"},
      {R"({"mspaceMethod":"post_xml"})", "mspaceMethod", "POST_XML"},
      {R"({"smsProvider":"Twilio"})", "smsProvider", "twilio"},
      {R"({"smsProvider":false})", "smsProvider", "mspace"},
      {R"({"emailProvider":"SendGrid"})", "emailProvider", "sendgrid"},
      {R"({"waProvider":"META_CLOUD"})", "waProvider", "meta_cloud"},
      {R"({"defaultSmsChannel":"MODEM"})", "defaultSmsChannel", "modem"},
      {R"({"defaultPrinter":" Front Desk "})", "defaultPrinter", "Front Desk"},
      {R"({"modemPort":" COM3 "})", "modemPort", "COM3"},
      {R"({"modemImei":"35-209900 /176148-1"})", "modemImei", "352099001761481"},
      {R"({"modemImei":352099})", "modemImei", ""},
      {R"({"modemModel":"E173"})", "modemModel", "E173"},
      {R"({"simNetwork":"Safaricom"})", "simNetwork", "Safaricom"},
      {R"({"syncRoomCode":"room-7a"})", "syncRoomCode", "ROOM-7A"},
      {R"({"cloudSyncEnabled":true})", "cloudSyncEnabled", true},
      {R"({"cloudSyncEnabled":"yes"})", "cloudSyncEnabled", false},
      {R"({"notificationsEnabled":false})", "notificationsEnabled", false},
      {R"({"notificationsEnabled":"no"})", "notificationsEnabled", true},
  };
  for (const Case& item : cases) {
    const Reply saved = Save(SuiteJson::parse(item.request));
    // Every save answers with the same message, whatever key it carries.
    EXPECT_EQ(saved.status, 200) << item.request;
    EXPECT_EQ(saved.body,
              R"({"ok":true,"message":"Saved Paystack, MSpace Bulk SMS & Hardware preferences."})");
    EXPECT_EQ(Stored()[item.key], item.stored) << item.request;
  }
  // A key the request leaves out keeps its value.
  const SuiteJson stored = Stored();
  // Keys from the first case and from a middle case survive all the single-key saves that follow
  // them.
  EXPECT_EQ(stored["paystackPublicKey"], "pk_test_1");
  EXPECT_EQ(stored["syncRoomCode"], "ROOM-7A");
}

TEST_F(IntegrationSettingsTest, AnEmptySecretKeepsTheStoredOneAndOnlyAClearFlagEmptiesIt) {
  struct Secret {
    const char* key;
    const char* clear_flag;  // nullptr: the key has none
  };
  for (const Secret& secret :
       {Secret{"paystackSecretKey", "clearPaystackSecret"},
        Secret{"paypalClientSecret", "clearPaypalSecret"},
        Secret{"mspaceApiKey", "clearMspaceApiKey"}, Secret{"syncPasskey", nullptr}}) {
    // Secrets are trimmed when saved, and "", blanks or null keep the stored one. Only a clear
    // flag that is the boolean true empties it: false and the string "true" change nothing.
    // syncPasskey has no clear flag, so its loop stops after the keep checks.
    Save({{secret.key, " " + kSecret32 + " "}});
    EXPECT_EQ(Stored()[secret.key], kSecret32) << secret.key;
    for (const SuiteJson& keep : {SuiteJson(""), SuiteJson("   "), SuiteJson(nullptr)}) {
      Save({{secret.key, keep}});
      EXPECT_EQ(Stored()[secret.key], kSecret32) << secret.key << " " << keep.dump();
    }
    if (secret.clear_flag == nullptr) continue;
    Save({{secret.clear_flag, false}});
    Save({{secret.clear_flag, "true"}});
    EXPECT_EQ(Stored()[secret.key], kSecret32) << secret.clear_flag;
    Save({{secret.clear_flag, true}});
    EXPECT_EQ(Stored()[secret.key], "") << secret.clear_flag;
  }
}

TEST_F(IntegrationSettingsTest, AProviderConfigIsReplacedWholeButKeepsSecretsSentMaskedOrEmpty) {
  // After this save, the 32-character keys show as "sk_li...9f3a" and the 12-character apiSecret
  // as eight stars.
  Save({{"smsProviderConfig",
         {{"username", "duka"},
          {"apiKey", kSecret32},
          {"apiSecret", kSecret12},
          {"fromNumber", "+254700000001"}}},
        {"waProviderConfig", {{"phoneNumberId", "1001"}, {"accessToken", kSecret32}}}});
  const SuiteJson shown = Info();
  EXPECT_EQ(shown["smsProviderConfig"]["apiKey"], "sk_li...9f3a");
  EXPECT_EQ(shown["smsProviderConfig"]["apiSecret"], "********");
  EXPECT_EQ(shown["waProviderConfig"]["accessToken"], "sk_li...9f3a");

  // The screen sends back what it showed: masks and empty fields.
  Save({{"smsProviderConfig",
         {{"username", "duka2"},
          {"apiKey", shown["smsProviderConfig"]["apiKey"]},
          {"apiSecret", ""},
          {"senderId", "DUKA"}}},
        {"waProviderConfig", {{"phoneNumberId", "1002"}, {"accessToken", "new-token"}}},
        {"emailProviderConfig", "not an object"}});
  // The second save replaced each config object whole, so fromNumber, which was not sent, is gone
  // and username has its new value. apiKey sent back as its own mask and apiSecret sent empty both
  // kept the stored secrets, while a new accessToken replaced the old one. A config that is not an
  // object is left out of the stored record, though info still shows it as an empty object.
  const SuiteJson stored = Stored();
  EXPECT_EQ(stored["smsProviderConfig"],
            SuiteJson::parse(R"({"username":"duka2","apiKey":")" + kSecret32 +
                             R"(","apiSecret":")" + kSecret12 + R"(","senderId":"DUKA"})"));
  EXPECT_EQ(stored["waProviderConfig"]["accessToken"], "new-token");
  EXPECT_FALSE(stored.contains("emailProviderConfig"));
  EXPECT_EQ(Info()["emailProviderConfig"], SuiteJson::object());
}

TEST_F(IntegrationSettingsTest, InfoShowsEveryKeyInOrderWithSecretsMasked) {
  // On a fresh install no secret is shown itself. Each appears as a Configured flag and, except
  // syncPasskey, a Mask. The provider configs appear whole with their secrets masked, and
  // lockedSecrets ends the list.
  const SuiteJson fresh = Info();
  std::vector<std::string> members;
  for (const auto& item : fresh.items()) members.push_back(item.key());
  const std::vector<std::string> expected = {"paystackPublicKey",
                                             "paystackSecretConfigured",
                                             "paystackSecretMask",
                                             "paystackCurrency",
                                             "paypalClientId",
                                             "paypalSecretConfigured",
                                             "paypalSecretMask",
                                             "paypalMode",
                                             "mspaceEndpoint",
                                             "mspaceApiKeyConfigured",
                                             "mspaceApiKeyMask",
                                             "mspaceUsername",
                                             "mspaceSenderId",
                                             "mspaceMethod",
                                             "smsProvider",
                                             "smsProviderConfig",
                                             "emailProvider",
                                             "emailProviderConfig",
                                             "waProvider",
                                             "waProviderConfig",
                                             "defaultSmsChannel",
                                             "defaultPrinter",
                                             "modemPort",
                                             "modemImei",
                                             "modemModel",
                                             "simNetwork",
                                             "syncRoomCode",
                                             "syncPasskeyConfigured",
                                             "cloudSyncEnabled",
                                             "lastCloudSyncAt",
                                             "notificationsEnabled",
                                             "lockedSecrets"};
  EXPECT_EQ(members, expected);
  EXPECT_EQ(fresh["paystackCurrency"], "KES");
  EXPECT_EQ(fresh["paypalMode"], "live");
  EXPECT_EQ(fresh["mspaceEndpoint"], DefaultIntegrations()["mspaceEndpoint"]);
  EXPECT_EQ(fresh["mspaceMethod"], "POST_JSON");
  EXPECT_EQ(fresh["smsProvider"], "mspace");
  EXPECT_EQ(fresh["emailProvider"], "resend");
  EXPECT_EQ(fresh["waProvider"], "direct_wa");
  EXPECT_EQ(fresh["defaultSmsChannel"], "mspace");
  EXPECT_EQ(fresh["paystackSecretConfigured"], false);
  EXPECT_EQ(fresh["paystackSecretMask"], "");
  EXPECT_EQ(fresh["cloudSyncEnabled"], false);
  EXPECT_EQ(fresh["notificationsEnabled"], true);
  EXPECT_EQ(fresh["lockedSecrets"], SuiteJson::array());

  // The 8-, 12- and 32-character secrets give the two kinds of mask; syncPasskey only sets its
  // flag.
  Save({{"paystackSecretKey", kSecret8},
        {"paypalClientSecret", kSecret12},
        {"mspaceApiKey", kSecret32},
        {"syncPasskey", kSecret8}});
  const SuiteJson info = Info();
  EXPECT_EQ(info["paystackSecretConfigured"], true);
  EXPECT_EQ(info["paystackSecretMask"], "********");
  EXPECT_EQ(info["paypalSecretMask"], "********");
  EXPECT_EQ(info["mspaceApiKeyMask"], "sk_li...9f3a");
  EXPECT_EQ(info["syncPasskeyConfigured"], true);
  // Saving secrets adds no member: the count stays that of the fresh list.
  EXPECT_EQ(info.size(), expected.size());
}

TEST_F(IntegrationSettingsTest, NoSecretIsEverClearInTheFileOrAnAnswer) {
  // Nine distinct secrets, four at the top level and five inside provider configs, so a search for
  // any one of them cannot match another.
  const std::vector<std::string> secrets = {
      "paystack-secret-value-0001", "paypal-secret-value-0002", "mspace-api-key-value-0003",
      "sync-passkey-value-0004",    "sms-api-key-value-0005",   "sms-api-secret-value-0006",
      "email-api-key-value-0007",   "wa-access-token-value-08", "wa-auth-token-value-0009"};
  const Reply saved = Save(SuiteJson::parse(
      R"({
      "paystackSecretKey":")" +
      secrets[0] + R"(","paypalClientSecret":")" + secrets[1] + R"(","mspaceApiKey":")" +
      secrets[2] + R"(","syncPasskey":")" + secrets[3] + R"(","smsProviderConfig":{"apiKey":")" +
      secrets[4] + R"(","apiSecret":")" + secrets[5] + R"("},"emailProviderConfig":{"apiKey":")" +
      secrets[6] + R"(","fromEmail":"a@b.test"},
      "waProviderConfig":{"accessToken":")" +
      secrets[7] + R"(","authToken":")" + secrets[8] + R"("}})"));
  ASSERT_EQ(saved.status, 200);
  const std::string file = ReadFile(SettingsFile());
  const std::string info = Call("GET", "/api/tavuni/info").body;
  for (const std::string& secret : secrets) {
    // None of them appears in the settings file, in the info answer or in the save's own answer.
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    EXPECT_EQ(info.find(secret), std::string::npos) << secret;
    EXPECT_EQ(saved.body.find(secret), std::string::npos) << secret;
  }
  // The file is indented JSON whose secrets carry a seal; every reader gets
  // them clear.
  EXPECT_NE(file.find("\n  \"paystackSecretKey\": \""), std::string::npos);
  // In the file, top-level and nested secrets are strings that IsSealed accepts, and other fields
  // such as fromEmail stay as typed. Stored() opens the secrets back to their clear values.
  const SuiteJson raw = SuiteJson::parse(file);
  EXPECT_TRUE(IsSealed(raw["paystackSecretKey"]));
  EXPECT_TRUE(IsSealed(raw["waProviderConfig"]["authToken"]));
  EXPECT_EQ(raw["emailProviderConfig"]["fromEmail"], "a@b.test");
  const SuiteJson stored = Stored();
  EXPECT_EQ(stored["syncPasskey"], secrets[3]);
  EXPECT_EQ(stored["emailProviderConfig"]["apiKey"], secrets[6]);
  EXPECT_EQ(stored["waProviderConfig"]["authToken"], secrets[8]);
}

TEST_F(IntegrationSettingsTest, ALegacyClearFileIsReadAsItIsAndSealedAtTheNextSave) {
  // A file written with clear secrets, one at the top level and one inside waProviderConfig.
  const std::string legacy = R"({"paystackPublicKey":"pk_old","paystackSecretKey":")" + kSecret32 +
                             R"(","waProviderConfig":{"accessToken":"legacy-token-77"}})";
  WriteFile(SettingsFile(), legacy);
  // Clear values are read as they are, and the mask is built from them.
  EXPECT_EQ(Stored()["paystackSecretKey"], kSecret32);
  EXPECT_EQ(Info()["paystackSecretMask"], "sk_li...9f3a");
  // Reading never writes.
  EXPECT_EQ(ReadFile(SettingsFile()), legacy);

  // Saving one unrelated key rewrites the file with every secret sealed, the nested one too, while
  // the values read back unchanged.
  Save({{"paystackCurrency", "kes"}});
  const std::string file = ReadFile(SettingsFile());
  EXPECT_EQ(file.find(kSecret32), std::string::npos);
  EXPECT_EQ(file.find("legacy-token-77"), std::string::npos);
  const SuiteJson stored = Stored();
  EXPECT_EQ(stored["paystackPublicKey"], "pk_old");
  EXPECT_EQ(stored["paystackSecretKey"], kSecret32);
  EXPECT_EQ(stored["waProviderConfig"]["accessToken"], "legacy-token-77");
}

TEST_F(IntegrationSettingsTest, AnUnopenableSecretReadsAsEmptyAndABrokenFileAsDefaults) {
  // A known prefix followed by text this machine cannot open. Reading it must neither fail nor
  // echo it.
  const std::string sealed_elsewhere = "enc:v1:" + std::string(60, 'A');
  WriteFile(SettingsFile(), R"({"mspaceApiKey":")" + sealed_elsewhere +
                                R"(","smsProviderConfig":{"apiKey":"dpapi:v1:QUJD"}})");
  const Reply info = Call("GET", "/api/tavuni/info");
  ASSERT_EQ(info.status, 200);
  // No sealed text reaches the answer, so "v1:" appears nowhere in the body.
  EXPECT_EQ(info.body.find("v1:"), std::string::npos);
  const SuiteJson shown = info.Json()["integrations"];
  EXPECT_EQ(shown["mspaceApiKeyConfigured"], false);
  EXPECT_EQ(shown["mspaceApiKeyMask"], "");
  EXPECT_EQ(shown["smsProviderConfig"]["apiKey"], "");
  // lockedSecrets names each value that could not be opened, a nested one by its dotted path.
  EXPECT_EQ(shown["lockedSecrets"],
            SuiteJson::parse(R"(["mspaceApiKey","smsProviderConfig.apiKey"])"));

  // Unparsable JSON reads as the defaults. The next save writes the defaults with only the saved
  // key changed, so the whole file equals that record.
  WriteFile(SettingsFile(), "[1, 2");
  EXPECT_EQ(Stored(), DefaultIntegrations());
  ASSERT_EQ(Save({{"modemPort", "COM9"}}).status, 200);
  SuiteJson expected = DefaultIntegrations();
  expected["modemPort"] = "COM9";
  EXPECT_EQ(SuiteJson::parse(ReadFile(SettingsFile())), expected);
}

TEST_F(IntegrationSettingsTest, ASecretWhoseKeyIsLostIsKeptAsItWasThroughOtherSaves) {
  ASSERT_EQ(Save({{"paystackSecretKey", kSecret32},
                  {"waProviderConfig",
                   {{"instanceUrl", "https://wa.example.test/i1"}, {"accessToken", kSecret12}}}})
                .status,
            200);
  // The key goes missing: the user's key file is gone (where the system
  // keeps none of its own, the sealed values are ones it cannot open), and
  // one value was sealed under a key of long ago.
  SuiteJson raw = SuiteJson::parse(ReadFile(SettingsFile()));
  // When the platform keeps a key file, deleting it leaves the stored seals unopenable. When the
  // path is empty, the two values are replaced by prefixed text that cannot be opened. In both
  // cases mspaceApiKey is made unopenable as well.
  const fs::path key = platform::SecretKeyFile();
  if (!key.empty()) {
    ASSERT_TRUE(fs::remove(key));
  } else {
    raw["paystackSecretKey"] = "dpapi:v1:QUJDREVGR0g=";
    raw["waProviderConfig"]["accessToken"] = "dpapi:v1:SUpLTE1OT1A=";
  }
  raw["mspaceApiKey"] = "enc:v1:" + std::string(60, 'A');
  WriteFile(SettingsFile(), raw.dump(2));
  // Read back after writing, so later comparisons use exactly the text on disk.
  const SuiteJson before_raw = SuiteJson::parse(ReadFile(SettingsFile()));

  const SuiteJson info = Info();
  EXPECT_EQ(info["paystackSecretConfigured"], false);
  // Locked top-level keys come in the order of the info list, followed by the nested path.
  EXPECT_EQ(
      info["lockedSecrets"],
      SuiteJson::parse(R"(["paystackSecretKey","mspaceApiKey","waProviderConfig.accessToken"])"));

  // Saving other settings, and the screen sending the empty mask back,
  // leaves every sealed value as it was.
  ASSERT_EQ(Save({{"modemPort", "COM7"},
                  {"paystackSecretKey", ""},
                  {"waProviderConfig",
                   {{"instanceUrl", "https://wa.example.test/i1"}, {"accessToken", ""}}}})
                .status,
            200);
  // The empty secrets sent back with the same instanceUrl leave each sealed text exactly as it
  // was, byte for byte, while modemPort is still saved.
  const SuiteJson after = SuiteJson::parse(ReadFile(SettingsFile()));
  EXPECT_EQ(after["modemPort"], "COM7");
  for (const char* secret : {"paystackSecretKey", "mspaceApiKey"})
    EXPECT_EQ(after[secret], before_raw[secret]) << secret;
  EXPECT_EQ(after["waProviderConfig"]["accessToken"],
            before_raw["waProviderConfig"]["accessToken"]);

  // Typing it again replaces it; clearing it on purpose empties it.
  ASSERT_EQ(
      Save({{"paystackSecretKey", "sk_new_value_typed_again"}, {"clearMspaceApiKey", true}}).status,
      200);
  // A newly typed value replaces the locked one. clearMspaceApiKey true stores a plain "" in the
  // file, so neither of these stays locked.
  EXPECT_EQ(Stored()["paystackSecretKey"], "sk_new_value_typed_again");
  EXPECT_EQ(SuiteJson::parse(ReadFile(SettingsFile()))["mspaceApiKey"], "");
  EXPECT_EQ(Info()["lockedSecrets"], SuiteJson::array({"waProviderConfig.accessToken"}));
}

TEST_F(IntegrationSettingsTest, ANewEndpointDropsTheSecretOfTheOldOneUnlessOneIsTyped) {
  // Stores a secret for one SMS endpoint and one for one instanceUrl, so later saves can move
  // those addresses.
  ASSERT_EQ(Save({{"mspaceEndpoint", "https://sms.example.test/send"},
                  {"mspaceApiKey", kSecret32},
                  {"waProviderConfig",
                   {{"instanceUrl", "https://wa.example.test/i1"}, {"accessToken", kSecret12}}}})
                .status,
            200);
  // The same addresses again: the secrets stay.
  ASSERT_EQ(Save({{"mspaceEndpoint", " https://sms.example.test/send "},
                  {"waProviderConfig",
                   {{"instanceUrl", "https://wa.example.test/i1"}, {"accessToken", "********"}}}})
                .status,
            200);
  // The same endpoint after trimming, and "********" sent back as the token, count as unchanged,
  // so both secrets stay.
  EXPECT_EQ(Stored()["mspaceApiKey"], kSecret32);
  EXPECT_EQ(Stored()["waProviderConfig"]["accessToken"], kSecret12);
  // Elsewhere: the old secrets do not follow.
  ASSERT_EQ(
      Save({{"mspaceEndpoint", "https://other.example.test/send"},
            {"waProviderConfig",
             {{"instanceUrl", "https://other.example.test/i9"}, {"accessToken", "********"}}}})
          .status,
      200);
  // A different endpoint or instanceUrl empties the stored secret, even when its mask is sent
  // back.
  EXPECT_EQ(Stored()["mspaceApiKey"], "");
  EXPECT_EQ(Stored()["waProviderConfig"]["accessToken"], "");
  // Elsewhere with a new secret typed: it is kept.
  ASSERT_EQ(
      Save({{"mspaceEndpoint", "https://third.example.test/send"},
            {"mspaceApiKey", "third-key-0001"},
            {"waProviderConfig",
             {{"instanceUrl", "https://third.example.test/i3"}, {"accessToken", "third-token"}}}})
          .status,
      200);
  // A secret typed together with the new address is kept.
  EXPECT_EQ(Stored()["mspaceApiKey"], "third-key-0001");
  EXPECT_EQ(Stored()["waProviderConfig"]["accessToken"], "third-token");
}

TEST_F(IntegrationSettingsTest, ProviderAddressesAreHttpsUnlessTheyAreThisComputer) {
  const struct {
    SuiteJson request;
    bool accepted;
  } cases[] = {
      {{{"mspaceEndpoint", "https://sms.example.test/send"}}, true},
      {{{"mspaceEndpoint", "HTTPS://SMS.EXAMPLE.TEST/send"}}, true},
      {{{"mspaceEndpoint", "http://127.0.0.1:9/send"}}, true},
      {{{"mspaceEndpoint", "http://localhost/send"}}, true},
      {{{"mspaceEndpoint", "http://[::1]:8080/send"}}, true},
      {{{"mspaceEndpoint", ""}}, true},
      {{{"mspaceEndpoint", "http://sms.example.test/send"}}, false},
      {{{"mspaceEndpoint", "http://127.0.0.1.evil.test/send"}}, false},
      {{{"mspaceEndpoint", "http://127.0.0.1@sms.example.test/"}}, false},
      {{{"mspaceEndpoint", "ftp://sms.example.test/"}}, false},
      {{{"waProviderConfig", {{"instanceUrl", "http://wa.example.test/i1"}}}}, false},
      {{{"smsProviderConfig", {{"endpoint", "http://192.168.1.5/sms"}}}}, false},
      {{{"waProviderConfig", {{"instanceUrl", "http://127.0.0.1:8081/i1"}}}}, true},
  };
  for (const auto& c : cases) {
    const Reply reply = Save(c.request);
    EXPECT_EQ(reply.status, c.accepted ? 200 : 422) << c.request.dump();
    if (!c.accepted) {
      // Every refusal carries the same error text.
      EXPECT_EQ(reply.Json()["error"],
                "A provider's address must begin with https:// so that its key is never sent in "
                "the clear (plain http:// only for this computer).");
    }
  }
  // The last accepted mspaceEndpoint is "", which stores the default. The refused saves after it
  // wrote nothing, and the final accepted case leaves the endpoint out.
  EXPECT_EQ(Stored()["mspaceEndpoint"], DefaultIntegrations()["mspaceEndpoint"]);
}

}  // namespace
}  // namespace orvanta
