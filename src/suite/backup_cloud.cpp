/*
 * Builds and sends the requests for the cloud backup vault. CloudVaultRequest starts each body
 * with the lower-cased e-mail, the machine identifier and, when asked, a SHA-256 proof made from
 * the passphrase. The passphrase itself is never placed in a body. CloudUpload adds the file name,
 * this computer's name, the app version and the Base64 archive, sends the body through
 * CloudBackupUpload, and turns the reply into a saved flag or a message.
 */
#include "suite/backup_cloud.h"

#include <cstdlib>

#include "base/byte_encoding.h"
#include "base/text_util.h"
#include "platform/process_paths.h"
#include "services/maker_service.h"
#include "suite/suite_context.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

// The computer's name as the service lists it beside each backup: the
// system's own host name (a shell's HOSTNAME is not exported to programs on
// Linux), else what the environment says.
std::string DeviceName() {
  // Tries the system host name first, then COMPUTERNAME, then HOSTNAME. A blank value counts as
  // missing and values are trimmed. The fixed label is used only when all three are blank.
  const std::string host = Trim(platform::HostName());
  if (!host.empty()) return host;
  for (const char* name : {"COMPUTERNAME", "HOSTNAME"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && !Trim(value).empty()) return Trim(value);
  }
  return "Windows PC";
}

}  // namespace

std::string CloudProof(std::string_view slug, std::string_view identity,
                       std::string_view passphrase) {
  return Sha256HexLower(std::string(kCloudProofLabel) + std::string(slug) + "|" +
                        LowerAscii(Trim(identity)) + "|" + Trim(passphrase));
}

nlohmann::ordered_json CloudVaultRequest(std::string_view slug, std::string_view machine_id,
                                         std::string_view cloud_email, std::string_view passphrase,
                                         bool with_proof) {
  const std::string email = LowerAscii(Trim(cloud_email));
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["email"] = email;
  body["machine_id"] = machine_id;
  if (with_proof)
    body["vault_proof"] = CloudProof(slug, email.empty() ? machine_id : email, passphrase);
  return body;
}

CloudUploadOutcome CloudUpload(std::string_view slug, std::string_view machine_id,
                               std::string_view file_name, std::string_view cloud_email,
                               std::string_view passphrase, std::string_view sealed) {
  nlohmann::ordered_json body = CloudVaultRequest(slug, machine_id, cloud_email, passphrase, true);
  body["filename"] = file_name;
  body["device_name"] = DeviceName();
  body["app_version"] = TSuiteContext::kVersion;
  body["backup_base64"] = Base64EncodeBytes(sealed);
  const MakerServiceReply reply = CloudBackupUpload(slug, body);
  // exchanged false means no HTTP answer came back at all, so there is no status or body to
  // inspect.
  if (!reply.exchanged)
    return {false,
            "Could not connect to Remote Cloud right now. Your backup is still saved safely on "
            "this device."};
  const nlohmann::ordered_json& answer = reply.object;
  // Only a JSON true counts: "ok": "true" or "ok": 1 reads as a failure.
  const bool ok = answer.is_object() && answer.contains("ok") && answer["ok"].is_boolean() &&
                  answer["ok"].get<bool>();
  // Both checks are needed. A 200 whose ok is false fails, and so does a 500 whose ok is true.
  if (reply.status >= 200 && reply.status <= 299 && ok) return {true, {}};
  std::string error;
  if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
    error = Trim(answer["error"].get<std::string>());
  // A missing, non-text or blank error from the service falls back to a message with the status,
  // e.g. "(code 502)".
  if (error.empty())
    error = "Remote Cloud upload did not complete (code " + std::to_string(reply.status) + ").";
  return {false, error};
}

}  // namespace orvanta
