// "Another machine" for tests: a network namespace of its own, joined to
// this one by a veth pair, made at construction and removed at destruction
// (also when the test fails), with unique names and addresses per test
// process so that test runs side by side never meet. Traffic goes only
// between this machine's end of the pair and the other machine's.
//
// Making one takes root and the `ip` command (CI runs as root); where it
// cannot be made (not root, another system) ok() is false and reason() says
// why, for the test to skip.
#pragma once

#include <functional>
#include <string>

namespace orvanta::testing {

class TestNetwork {
 public:
  TestNetwork();
  ~TestNetwork();
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  bool ok() const { return ok_; }
  const std::string& reason() const { return reason_; }

  // The address of this machine's end of the pair, as the other machine
  // reaches it, and the other machine's own address (the peer address this
  // machine's server sees).
  const std::string& host_address() const { return host_address_; }
  const std::string& peer_address() const { return peer_address_; }
  // The namespace's name, for `ip netns exec`.
  const std::string& name() const { return name_; }

  // Runs `work` on a thread inside the other machine: every socket it
  // opens (an HTTP client's, a raw connection) belongs to that machine.
  // Returns when `work` has; false when it could not run there.
  [[nodiscard]] bool RunThere(const std::function<void()>& work) const;

 private:
  bool ok_ = false;
  std::string reason_;
  std::string name_;
  std::string host_link_;
  std::string host_address_;
  std::string peer_address_;
};

}  // namespace orvanta::testing
