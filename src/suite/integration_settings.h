// Integration settings: the one record the connected services share
// (payment gateways, SMS, e-mail and WhatsApp providers, hardware, team
// sync, desktop notifications), kept in data/tavuni_integrations.json as
// indented JSON and read from the file on every use.
//
// Secrets (the four top-level secret keys and the secret members of the
// three provider configurations) rest in the file sealed for the user
// (platform/secret_store.h). LoadIntegrations opens them, so every reader
// works with clear values; SaveIntegrations seals them again. A clear value
// from an older file is read as it is and sealed by the next save. A sealed
// value this computer cannot open (saved on another account or computer, or
// its key is gone) reads as "" and is written back exactly as it was, until
// a new value is typed or it is cleared on purpose; the info answer lists
// it in "lockedSecrets".
//
// Both take the suite lock's proof: the record is read and written under
// the suite lock only. TIntegrations answers the save route.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "suite/suite_context.h"

namespace orvanta {

inline constexpr std::string_view kIntegrationsFile = "tavuni_integrations.json";

// The record of an installation that never saved its settings, members in
// their designed order.
SuiteJson DefaultIntegrations();

// The key's value when it is a JSON text, else the key's default ("" for a
// key without one).
std::string IntegrationText(const SuiteJson& record, std::string_view key);
// The key's value when it is a boolean, else its default.
bool IntegrationFlag(const SuiteJson& record, std::string_view key);

// The record with its secrets opened: the file when it holds a JSON object,
// else the default record. Never fails and never writes.
SuiteJson LoadIntegrations(const TSuiteContext& suite, const SuiteLock& held);
// Writes `record` whole, its secrets sealed. Throws std::runtime_error when
// a secret cannot be sealed or the file cannot be written.
void SaveIntegrations(const TSuiteContext& suite, const SuiteLock& held, const SuiteJson& record);

// The save route's rules: each key of `request` applied to `record`, in the
// designed order. A new endpoint or instance address drops the secret kept
// for the old one unless the request types a new one with it.
void ApplyIntegrationsRequest(const SuiteJson& request, SuiteJson& record);

// Why the save route refuses `request`, or "" when it does not: a
// provider's address that is neither https nor on this computer.
std::string IntegrationsRequestProblem(const SuiteJson& request);

// The "integrations" member of the info answer: every secret shown only as
// its mask.
SuiteJson IntegrationsInfo(const SuiteJson& record);

// The integration settings feature: the save route.
class TIntegrations {
 public:
  explicit TIntegrations(TSuiteContext& suite) : suite_(suite) {}
  std::vector<TSuiteRoute> Routes();

 private:
  TSuiteAnswer RouteSave(TSuiteRequest& request);

  TSuiteContext& suite_;
};

}  // namespace orvanta
