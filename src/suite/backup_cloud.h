// The client side of the remote cloud backup service that backup runs use:
// the proof of ownership sent in place of the passphrase, and the upload of
// a sealed archive. Blocking calls on the caller's thread; safe from any
// thread, and never under the suite lock (they wait for the network).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvanta {

// Part of the stored proofs at the service: never changes.
inline constexpr std::string_view kCloudProofLabel = "TVN-CLOUD-PROOF-V1|";

// `CloudProof`: SHA-256 (64 lower-case hex digits) of the label, the slug,
// "|", the identity trimmed and lower-cased, "|", the passphrase trimmed.
// The identity is the cloud e-mail, else the machine identifier.
std::string CloudProof(std::string_view slug, std::string_view identity,
                       std::string_view passphrase);

// The members every request to the vault starts with, in this order:
// `email` (trimmed, lower-cased), `machine_id`, and `vault_proof` when
// `with_proof` is set.
nlohmann::ordered_json CloudVaultRequest(std::string_view slug, std::string_view machine_id,
                                         std::string_view cloud_email, std::string_view passphrase,
                                         bool with_proof);

struct CloudUploadOutcome {
  bool saved = false;
  std::string error;  // "" when saved
};

// `CloudUpload`: sends the sealed archive `sealed` under `file_name` to the
// vault of `cloud_email` (else of `machine_id`). Saved only for a 2xx answer
// that is a JSON object whose `ok` is true; otherwise the service's own
// `error`, or words saying what went wrong.
CloudUploadOutcome CloudUpload(std::string_view slug, std::string_view machine_id,
                               std::string_view file_name, std::string_view cloud_email,
                               std::string_view passphrase, std::string_view sealed);

}  // namespace orvanta
