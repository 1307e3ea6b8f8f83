#include "support/test_system.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace orvanta::testing {
namespace {

sockaddr_in Ipv4(int port, bool loopback_only) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(loopback_only ? INADDR_LOOPBACK : INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

}  // namespace

TcpSocket::TcpSocket() : handle_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}

bool TcpSocket::Bind(int port, bool loopback_only, bool exclusive) {
  if (!valid()) return false;
  // SO_REUSEADDR takes a port that closing connections still keep in
  // TIME_WAIT, yet never one another socket listens on: exclusive as it is.
  if (exclusive) {
    int one = 1;
    setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  const sockaddr_in a = Ipv4(port, loopback_only);
  return bind(static_cast<int>(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool TcpSocket::BindSource(const std::string& source) {
  if (!valid()) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // inet_pton returns 1 only for a valid dotted address; the port stays 0, so the system picks the
  // source port.
  if (inet_pton(AF_INET, source.c_str(), &a.sin_addr) != 1) return false;
  return bind(static_cast<int>(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool TcpSocket::Connect(const std::string& address, int port) {
  if (!valid()) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return false;
  return connect(static_cast<int>(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool TcpSocket::Listen() {
  return valid() && listen(static_cast<int>(handle_), 1) == 0;
}

bool TcpSocket::ConnectLoopback(int port) {
  if (!valid()) return false;
  const sockaddr_in a = Ipv4(port, true);
  return connect(static_cast<int>(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool BreakListeningSocket(int port) {
  // Walks descriptor numbers from 3, past standard input, output and error, looking for a
  // listening IPv4 socket on the port; numbers that are not sockets fail getsockopt and are
  // skipped.
  for (int fd = 3; fd < 4096; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    sockaddr_in a{};
    socklen_t a_size = sizeof a;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0)
      continue;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &a_size) != 0 || a.sin_family != AF_INET ||
        ntohs(a.sin_port) != port)
      continue;
    // shutdown stops the socket but leaves the descriptor open for its owner to close.
    return shutdown(fd, SHUT_RDWR) == 0;
  }
  return false;
}

std::optional<std::string> GetEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  rlimit old{};
  if (getrlimit(RLIMIT_FSIZE, &old) != 0) return;
  old_limit_ = old.rlim_cur;
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);  // fail the write instead of ending the process
  rlimit small = old;
  // Only the soft limit shrinks; the hard limit stays, so the destructor may raise it back.
  small.rlim_cur = bytes;
  active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  // On failure the old SIGXFSZ handler goes back, leaving the process as it was.
  if (!active_) std::signal(SIGXFSZ, old_handler_);
}

FileSizeLimit::~FileSizeLimit() {
  if (!active_) return;
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  old.rlim_cur = old_limit_;
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler_);
}

UnreadableFile::UnreadableFile(std::filesystem::path path) : path_(std::move(path)) {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::none, ec);
  // Active only when the mode change worked and the file still will not open; root opens it
  // anyway, so there active stays false.
  active_ = !ec && !std::ifstream(path_, std::ios::binary).is_open();
}

UnreadableFile::~UnreadableFile() {
  std::error_code ec;
  // Restores owner read and write only, not whatever mode the file had before.
  std::filesystem::permissions(
      path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
}

// An open file never stands in the way of rename(2).
HeldOpenFile::HeldOpenFile(const std::filesystem::path&) {}

HeldOpenFile::~HeldOpenFile() = default;

void HeldOpenFile::Release() {}

std::string FakeUrlOpenerUnavailableReason() {
  return {};
}

const char* UserHomeVariable() {
  return "HOME";
}

std::string FakeProgramUnavailableReason() {
  return {};
}

InterpreterScript WriteInterpreterScript(const std::filesystem::path& folder,
                                         const std::string& stem, const std::string& posix,
                                         const std::string& /*windows*/) {
  // The windows text is unused here; the script runs under /bin/sh with the file as its one
  // argument, so it need not be executable.
  const std::filesystem::path file = folder / (stem + ".sh");
  std::ofstream(file, std::ios::binary) << posix;
  return {file, "/bin/sh", {file.string()}};
}

}  // namespace orvanta::testing
