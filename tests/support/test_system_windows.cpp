#include "support/test_system.h"

#include "base/file_path.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
// clang-format on

#include <cstdlib>
#include <fstream>

namespace orvanta::testing {
namespace {

// Winsock wants one start-up per process before the first socket.
void StartSockets() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

SOCKET Handle(int64_t handle) {
  return static_cast<SOCKET>(handle);
}

sockaddr_in Ipv4(int port, bool loopback_only) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(loopback_only ? INADDR_LOOPBACK : INADDR_ANY);
  a.sin_port = htons(static_cast<u_short>(port));
  return a;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();  // the terminating NUL
  return utf8;
}

}  // namespace

TcpSocket::TcpSocket() {
  StartSockets();
  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  handle_ = s == INVALID_SOCKET ? -1 : static_cast<int64_t>(s);
}

bool TcpSocket::Bind(int port, bool loopback_only, bool exclusive) {
  if (!valid()) return false;
  // SO_REUSEADDR would let this socket bind over one that holds the port;
  // SO_EXCLUSIVEADDRUSE keeps every other socket off it while this one lives.
  if (exclusive) {
    BOOL yes = TRUE;
    setsockopt(Handle(handle_), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&yes), sizeof yes);
  }
  const sockaddr_in a = Ipv4(port, loopback_only);
  return bind(Handle(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool TcpSocket::BindSource(const std::string& source) {
  if (!valid()) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (inet_pton(AF_INET, source.c_str(), &a.sin_addr) != 1) return false;
  return bind(Handle(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool TcpSocket::Connect(const std::string& address, int port) {
  if (!valid()) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return false;
  return connect(Handle(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool TcpSocket::Listen() {
  return valid() && listen(Handle(handle_), 1) == 0;
}

bool TcpSocket::ConnectLoopback(int port) {
  if (!valid()) return false;
  const sockaddr_in a = Ipv4(port, true);
  return connect(Handle(handle_), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

// A listening socket cannot be shut down on Windows (shutdown() refuses an
// unconnected socket): closing its handle under the server is what a failing
// network stack looks like here. Socket handles are kernel handles, multiples
// of four, found by asking each one whether it listens on `port`.
bool BreakListeningSocket(int port) {
  StartSockets();
  for (uintptr_t value = 4; value < (uintptr_t{1} << 16); value += 4) {
    const SOCKET s = static_cast<SOCKET>(value);
    BOOL listening = FALSE;
    int size = sizeof listening;
    if (getsockopt(s, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&listening), &size) != 0 ||
        !listening)
      continue;
    sockaddr_in a{};
    int a_size = sizeof a;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &a_size) != 0 || a.sin_family != AF_INET ||
        ntohs(a.sin_port) != port)
      continue;
    return closesocket(s) == 0;
  }
  return false;
}

std::optional<std::string> GetEnvironment(const std::string& name) {
  const wchar_t* value = _wgetenv(Wide(name).c_str());
  return value ? std::optional<std::string>(Utf8(value)) : std::nullopt;
}

// Through the C run time, which the program reads with getenv(): "NAME=" removes.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring entry = Wide(name) + L"=" + (value ? Wide(*value) : std::wstring());
  _wputenv(entry.c_str());
}

// Windows has no per-process limit on the size of files written.
FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  (void)bytes;
}

FileSizeLimit::~FileSizeLimit() = default;

UnreadableFile::UnreadableFile(std::filesystem::path path) : path_(std::move(path)) {
  const HANDLE held = CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  active_ = held != INVALID_HANDLE_VALUE;
  if (active_) held_ = reinterpret_cast<int64_t>(held);
}

UnreadableFile::~UnreadableFile() {
  if (active_) CloseHandle(reinterpret_cast<HANDLE>(held_));
}

HeldOpenFile::HeldOpenFile(const std::filesystem::path& path) {
  const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held != INVALID_HANDLE_VALUE) held_ = reinterpret_cast<int64_t>(held);
}

HeldOpenFile::~HeldOpenFile() {
  Release();
}

void HeldOpenFile::Release() {
  if (held_ != -1) CloseHandle(reinterpret_cast<HANDLE>(held_));
  held_ = -1;
}

std::string FakeUrlOpenerUnavailableReason() {
  return "the Windows opener is the shell's open verb, which takes no stand-in from PATH and "
         "would start a real browser";
}

const char* UserHomeVariable() {
  return "USERPROFILE";
}

std::string FakeProgramUnavailableReason() {
  return "the Windows helpers are PowerShell and the shell, which take no stand-in from PATH";
}

InterpreterScript WriteInterpreterScript(const std::filesystem::path& folder,
                                         const std::string& stem, const std::string& /*posix*/,
                                         const std::string& windows) {
  const std::filesystem::path file = folder / PathFromUtf8(stem + ".cmd");
  std::ofstream(file, std::ios::binary) << "@echo off\r\n" + windows;
  return {file, "cmd.exe", {"/c", Utf8FromPath(file)}};
}

}  // namespace orvanta::testing
