// Modems on serial ports asked for their model and IMEI: pseudo-terminal
// modems named in ORVANTA_SERIAL_PORTS, one that answers nothing, and paths
// that are not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/serial_modem.h"
#include "support/fake_modem.h"
#include "support/test_system.h"

namespace orvanta::platform {
namespace {

using testing::FakeModem;
using testing::FakeModemAnswers;

// The entry for `port` among the probed ones; a real modem plugged into
// this machine may be listed beside the test's own.
const FoundModem* EntryFor(const std::vector<FoundModem>& modems, const std::string& port) {
  for (const FoundModem& modem : modems)
    if (modem.port == port) return &modem;
  return nullptr;
}

TEST(SerialModemTest, EachListedPortIsAskedForItsModelAndImei) {
  FakeModem e173;
  FakeModem silent({.silent = true});
  if (!e173.Available()) GTEST_SKIP() << e173.UnavailableReason();
  FakeModem mf190({.model = "MF190", .imei = "861234567890123"});
  testing::ScopedEnvironment ports(
      "ORVANTA_SERIAL_PORTS", " " + e173.path() + " ,," + silent.path() +
                                  ",/dev/orvanta-no-such-port," + mf190.path() + "," + e173.path());
  const std::vector<std::string> candidates = SerialPortCandidates();
  EXPECT_EQ(std::count(candidates.begin(), candidates.end(), e173.path()), 1)
      << "a port listed twice is asked once";

  const std::vector<FoundModem> modems = ProbeSerialModems();
  const FoundModem* first = EntryFor(modems, e173.path());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->model, "E173");
  EXPECT_EQ(first->imei, "356789012345678");
  EXPECT_EQ(first->status, "Ready");
  const FoundModem* zte = EntryFor(modems, mf190.path());
  ASSERT_NE(zte, nullptr);
  EXPECT_EQ(zte->model, "MF190");
  EXPECT_EQ(zte->imei, "861234567890123");
  const FoundModem* quiet = EntryFor(modems, silent.path());
  ASSERT_NE(quiet, nullptr) << "a port whose modem says nothing is still listed";
  EXPECT_EQ(quiet->model, "Serial / USB GSM Modem (" + silent.path() + ")");
  EXPECT_EQ(quiet->imei, "");
  EXPECT_EQ(EntryFor(modems, "/dev/orvanta-no-such-port"), nullptr);
  // The designed dialogue, in order.
  EXPECT_EQ(e173.Commands(), (std::vector<std::string>{"AT+GMM", "AT+CGSN"}));
}

}  // namespace
}  // namespace orvanta::platform
