/*
 * Starts the program with posix_spawn. Standard output and error share one pipe that ReadSome
 * polls; standard input is /dev/null or the follower side of a pseudo-terminal. Parts holds the
 * pid, set to -1 once Wait reaps it, and a copy of the starting pid for Pid(). It also holds the
 * pipe's read end and the terminal's leader side. Stop sends a signal, then Wait polls waitpid
 * without blocking; the destructor kills and reaps a child that is still there.
 */
#include "app/support/child_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// The process environment, copied and filtered for the child.
extern char** environ;

namespace orvanta::testing {

std::string ProgramPath() {
  const char* build = std::getenv("ORVANTA_BUILD_DIR");
  // With ORVANTA_BUILD_DIR unset, the program is looked for in the current folder.
  return std::string(build != nullptr ? build : ".") + "/orvanta";
}

std::string ConsoleControllerUnavailableReason() {
  return {};
}

void SetEnvironment(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

struct ChildProgram::Parts {
  pid_t pid = -1;
  pid_t started = -1;
  int fd = -1;
  int pty = -1;
};

ChildProgram::ChildProgram(const std::vector<std::string>& args,
                           const std::vector<std::string>& env_extra, bool terminal,
                           const std::string& program)
    : parts_(std::make_unique<Parts>()) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard output and error both go to the pipe's write end, so output_ holds them interleaved
  // as written.
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  // The child closes the read end, so only the test holds it.
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::string input = "/dev/null";
  if (terminal) {
    // O_NOCTTY keeps the test process from taking this terminal as its controlling terminal.
    parts_->pty = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(parts_->pty, 0);
    EXPECT_EQ(grantpt(parts_->pty), 0);
    EXPECT_EQ(unlockpt(parts_->pty), 0);
    input = ptsname(parts_->pty);
  }
  posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDWR | O_NOCTTY, 0);
  std::vector<std::string> all = {program.empty() ? ProgramPath() : program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage;
  // An extra variable replaces this process's of the same name.
  const auto replaced = [&env_extra](const std::string& entry) {
    for (const std::string& extra : env_extra)
      if (entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0) return true;
    // TAVUNI_HEADLESS is always dropped from the inherited environment, so only env_extra can set
    // it.
    return entry.rfind("TAVUNI_HEADLESS=", 0) == 0;
  };
  for (char** e = environ; *e != nullptr; ++e)
    if (!replaced(*e)) env_storage.emplace_back(*e);
  env_storage.insert(env_storage.end(), env_extra.begin(), env_extra.end());
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);
  EXPECT_EQ(posix_spawn(&parts_->pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  parts_->started = parts_->pid;
  // Closing the parent's write end lets read return 0 once the child and its descendants have
  // closed theirs.
  close(out[1]);
  parts_->fd = out[0];
}

ChildProgram::~ChildProgram() {
  if (parts_->pid > 0) {
    kill(parts_->pid, SIGKILL);
    // Reaping after the kill leaves no zombie behind.
    waitpid(parts_->pid, nullptr, 0);
  }
  close(parts_->fd);
  if (parts_->pty >= 0) close(parts_->pty);
}

long ChildProgram::Pid() const {
  return static_cast<long>(parts_->started);
}

void ChildProgram::Type(const std::string& keys) {
  EXPECT_EQ(write(parts_->pty, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool ChildProgram::ReadSome(int timeout_ms) {
  pollfd p{parts_->fd, POLLIN, 0};
  // A timeout or a poll error counts as "nothing yet", not as the end of output.
  if (poll(&p, 1, timeout_ms) <= 0) return true;
  char buf[512];
  const ssize_t n = read(parts_->fd, buf, sizeof buf);
  // A read of 0 means every write end is closed; errors are treated the same way.
  if (n <= 0) return false;
  output_.append(buf, static_cast<size_t>(n));
  return true;
}

int ChildProgram::Stop(bool interrupt) {
  kill(parts_->pid, interrupt ? SIGINT : SIGTERM);
  return Wait();
}

int ChildProgram::Wait(int timeout_ms) {
  int status = 0;
  // Polls in 10 ms steps: the default 30000 ms allows about 3000 checks.
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    if (waitpid(parts_->pid, &status, WNOHANG) == parts_->pid) {
      parts_->pid = -1;
      // A child ended by a signal gives -1, the same as a timeout.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

}  // namespace orvanta::testing
