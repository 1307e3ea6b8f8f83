// Where the outside services live. Every built-in address can be redirected
// by an environment variable, read on every use, so that a private
// deployment or a test points the program at hosts of its own without a
// restart:
//   TAVUNI_API_BASE        the maker's online service (base URL)
//   TAVUNI_MSPACE_URL      the MSpace send-text endpoint (whole URL)
//   ORVANTA_HOST_<NAME>    scheme, host and port of one provider's built-in
//                          address; the request's own path is kept
// All functions are safe to call from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvanta {

// The outside hosts with a built-in address; each name is the <NAME> of its
// ORVANTA_HOST_<NAME> variable.
enum class ProviderHost {
  kPaystack,
  kPaypalLive,
  kPaypalSandbox,
  kAfricasTalkingLive,
  kAfricasTalkingSandbox,
  kTwilio,
  kVonage,
  kClickSend,
  kResend,
  kSendGrid,
  kBrevo,
  kMailgun,
  kPostmark,
  kMetaGraph,
  kCloudBackup,  // the remote cloud backup origin
};

// "PAYSTACK", "PAYPAL_LIVE", ...: the <NAME> of the host's variable.
std::string_view ProviderHostName(ProviderHost host);

// The host's origin (scheme, host and port, no trailing "/"):
// ORVANTA_HOST_<NAME> when set and not blank, else the built-in origin.
std::string ProviderOrigin(ProviderHost host);

// ProviderOrigin(host) + path; `path` starts with "/".
std::string ProviderUrl(ProviderHost host, std::string_view path);

// TAVUNI_API_BASE when set and not blank, else the built-in base; no
// trailing separator.
std::string ServiceBaseUrl();

// TAVUNI_MSPACE_URL when set and not blank, else the integration settings'
// `mspaceEndpoint` when it is a non-blank text, else the built-in endpoint.
std::string SmsEndpointUrl(const nlohmann::ordered_json* integrations);

// The built-in MSpace endpoint, which the integration settings store when
// their endpoint is saved blank.
std::string_view DefaultMspaceEndpoint();

}  // namespace orvanta
