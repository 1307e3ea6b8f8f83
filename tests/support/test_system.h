// What the tests need of the operating system beyond the product's own
// platform layer: loopback TCP connections that send raw bytes, bare
// sockets to hold or probe ports, environment variables set for the length
// of a test, and the ways a test makes a write or a read fail. One
// implementation per system (test_system_posix.cpp, test_system_windows.cpp);
// a facility a system lacks answers false, and its test skips with a reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::testing {

// A bare IPv4 TCP socket, closed on destruction; -1 when it could not be made.
class TcpSocket {
 public:
  TcpSocket();
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  bool valid() const { return handle_ != -1; }
  int64_t handle() const { return handle_; }

  // Binds to 127.0.0.1 (`loopback_only`) or to every interface; port 0 lets
  // the system choose. With `exclusive`, nobody else may take the port while
  // this socket holds it (the strongest claim the system offers), while a
  // port that closing connections of the past still keep is taken where the
  // system allows it.
  bool Bind(int port, bool loopback_only, bool exclusive);
  // Binds to the IPv4 address `source` (any free port), so that connections
  // come from it: 127.0.0.2 is this machine all the same, under another
  // loopback address.
  bool BindSource(const std::string& source);
  bool Listen();
  bool ConnectLoopback(int port);
  // Connects to an IPv4 address given in dotted form.
  bool Connect(const std::string& address, int port);
  int LocalPort() const;
  void Close();

 private:
  int64_t handle_ = -1;
};

// A TCP connection to 127.0.0.1:port that sends bytes exactly as given,
// from 127.0.0.1 or another loopback address.
class LoopbackConnection {
 public:
  explicit LoopbackConnection(int port);
  LoopbackConnection(int port, const std::string& source);
  // The same to another address (a test's other machine, test_network.h).
  static LoopbackConnection To(const std::string& address, int port);
  bool connected() const { return connected_; }

  // Sends all of `bytes`, waiting up to `timeout_ms` each time for room;
  // false when the connection failed or stalled first.
  bool Send(std::string_view bytes, int timeout_ms = 2000);
  // Sends one byte if there is room right now, never waiting.
  void SendByteIfRoom(char byte);

  enum class Received { kData, kClosed, kTimeout, kFailed };
  // Waits up to `timeout_ms` for the peer, appending what arrives to `into`.
  Received Receive(std::string& into, int timeout_ms);

  void Close() { socket_.Close(); }

 private:
  LoopbackConnection() = default;
  TcpSocket socket_;
  bool connected_ = false;
};

// Ends the listening socket on `port` that this process holds, under the
// server that accepts on it, as a failing network stack would: its accept
// calls fail and its serve call returns. False when no such socket was found.
bool BreakListeningSocket(int port);

// Sets (or, with nullopt, removes) an environment variable until the end of
// the scope, then restores what was there before.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The process may write files of at most `bytes` while the object lives, so
// that a write fails half-way as on a full disk. active() is false where the
// system has no such limit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
  uint64_t old_limit_ = 0;
  void (*old_handler_)(int) = nullptr;  // what a write past the limit did before
};

// Keeps this process from opening `path` for reading while the object lives
// (on POSIX through its mode bits, on Windows through a handle that shares
// nothing). active() is false when the file stays readable (root reads every
// file whatever its mode).
class UnreadableFile {
 public:
  explicit UnreadableFile(std::filesystem::path path);
  ~UnreadableFile();
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;
  bool active() const { return active_; }

 private:
  std::filesystem::path path_;
  bool active_ = false;
  int64_t held_ = -1;  // the Windows handle that shares nothing
};

// Holds `path` open as a virus scanner or sync client does, so that no one
// may rename, replace or delete it while the object lives (Windows: a handle
// that shares reading only), until Release(). active() is false where an
// open file never stands in a rename's way (POSIX).
class HeldOpenFile {
 public:
  explicit HeldOpenFile(const std::filesystem::path& path);
  ~HeldOpenFile();
  HeldOpenFile(const HeldOpenFile&) = delete;
  HeldOpenFile& operator=(const HeldOpenFile&) = delete;
  bool active() const { return held_ != -1; }
  void Release();

 private:
  int64_t held_ = -1;
};

// Why a stand-in for the desktop's URL opener cannot be put in the program's
// way on this system; empty where a fake opener found on PATH is used.
std::string FakeUrlOpenerUnavailableReason();

// The environment variable that names the user's home folder.
const char* UserHomeVariable();

// Why stand-ins for desktop helper programs (FakeProgram) cannot be used
// here; empty where they can.
std::string FakeProgramUnavailableReason();

// A script of the system's command interpreter: the file and the command
// that runs it.
struct InterpreterScript {
  std::filesystem::path file;
  std::string program;
  std::vector<std::string> arguments;
};
// Writes `stem` + ".sh" holding `posix` (run by /bin/sh) or `stem` + ".cmd"
// holding "@echo off" and `windows` (run by cmd.exe /c), whichever this
// system runs, into `folder`.
InterpreterScript WriteInterpreterScript(const std::filesystem::path& folder,
                                         const std::string& stem, const std::string& posix,
                                         const std::string& windows);

// Environment variables as the product reads them: UTF-8 text, nullopt when unset.
std::optional<std::string> GetEnvironment(const std::string& name);
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

}  // namespace orvanta::testing
