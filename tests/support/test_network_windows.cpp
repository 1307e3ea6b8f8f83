/*
 * Stands in for the other machine on systems without Linux network namespaces: construction
 * records why, and RunThere never runs the work.
 */
#include "support/test_network.h"

namespace orvanta::testing {

TestNetwork::TestNetwork() {
  reason_ = "another machine is a Linux network namespace; this system has none";
}

TestNetwork::~TestNetwork() = default;

bool TestNetwork::RunThere(const std::function<void()>& /*work*/) const {
  return false;
}

}  // namespace orvanta::testing
