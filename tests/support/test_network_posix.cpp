#include "support/test_network.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace orvanta::testing {
namespace {

constexpr const char* kPrefix = "orvt";
constexpr const char* kNamespaces = "/run/netns";

// Runs a command of fixed text (no outside input reaches it), quietly.
bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Namespaces an earlier test process left behind when it died: removed, so
// that they never pile up.
void RemoveStale() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(kNamespaces, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    const std::string pid_text = name.substr(4, name.find('n', 4) - 4);
    const long pid = std::strtol(pid_text.c_str(), nullptr, 10);
    if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    Run("ip link del " + std::string("ov") + pid_text + "h" + name.substr(name.find('n', 4) + 1));
    Run("ip netns del " + name);
  }
}

}  // namespace

TestNetwork::TestNetwork() {
  if (geteuid() != 0) {
    reason_ = "making another machine (a network namespace) takes root";
    return;
  }
  if (!Run("ip -V")) {
    reason_ = "the ip command is missing (iproute2; scripts/setup.sh --tests installs it)";
    return;
  }
  RemoveStale();
  static std::atomic<int> counter{0};
  const int pid = static_cast<int>(getpid());
  const int serial = counter++ % 4;
  name_ = std::string(kPrefix) + std::to_string(pid) + "n" + std::to_string(serial);
  host_link_ = "ov" + std::to_string(pid) + "h" + std::to_string(serial);
  const std::string peer_link = "ov" + std::to_string(pid) + "p" + std::to_string(serial);
  // One /30 of the lower half of 198.18.0.0/15, the range set aside for
  // testing networks, chosen by process and serial (the browser tests take
  // the upper half).
  const unsigned block =
      ((static_cast<unsigned>(pid) & 0xFFFu) << 2) | static_cast<unsigned>(serial);
  const unsigned base = (198u << 24) | (18u << 16) | (block << 2);
  const auto dotted = [](unsigned address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
  };
  host_address_ = dotted(base + 1);
  peer_address_ = dotted(base + 2);
  const std::string there = "ip netns exec " + name_ + " ";
  ok_ = Run("ip netns add " + name_) &&
        Run("ip link add " + host_link_ + " type veth peer name " + peer_link) &&
        Run("ip link set " + peer_link + " netns " + name_) &&
        Run("ip addr add " + host_address_ + "/30 dev " + host_link_) &&
        Run("ip link set " + host_link_ + " up") &&
        Run(there + "ip addr add " + peer_address_ + "/30 dev " + peer_link) &&
        Run(there + "ip link set " + peer_link + " up") && Run(there + "ip link set lo up");
  if (!ok_) reason_ = "the network namespace " + name_ + " could not be made";
}

TestNetwork::~TestNetwork() {
  if (name_.empty()) return;
  // Deleting one end of the pair deletes both.
  Run("ip link del " + host_link_);
  Run("ip netns del " + name_);
}

bool TestNetwork::RunThere(const std::function<void()>& work) const {
  if (!ok_) return false;
  bool ran = false;
  std::thread there([&] {
    // The network namespace is the thread's own: joining it here leaves the
    // rest of the test process where it was.
    const int fd = open((std::string(kNamespaces) + "/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
      if (fd >= 0) close(fd);
      return;
    }
    close(fd);
    work();
    ran = true;
  });
  there.join();
  return ran;
}

}  // namespace orvanta::testing
