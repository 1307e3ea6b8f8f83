// The real program as a child process, started as a user (or a service
// manager) would start it, with its standard output and error captured.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvanta::testing {

// The program in the build folder (ORVANTA_BUILD_DIR).
std::string ProgramPath();

// Why this system's program has no console controller to type to (it shows
// a window instead), or empty.
std::string ConsoleControllerUnavailableReason();

// Sets an environment variable of this process; a null value removes it.
void SetEnvironment(const char* name, const char* value);

class ChildProgram {
 public:
  // `env_extra` ("NAME=value") is added to this process's environment, less
  // TAVUNI_HEADLESS. With `terminal`, standard input is a pseudo-terminal
  // that Type() writes to (only where a console controller exists).
  // `program` replaces ProgramPath() (a copy of the program elsewhere).
  // On Windows the program is started on a console of its own, as from a
  // command prompt (the console_parent fixture holds it).
  ChildProgram(const std::vector<std::string>& args, const std::vector<std::string>& env_extra = {},
               bool terminal = false, const std::string& program = "");
  ~ChildProgram();  // kills the program if it still runs
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  void Type(const std::string& keys);
  // Reads output until it contains `text` or the time runs out.
  bool WaitForOutput(const std::string& text, int timeout_ms = 30000);
  // Asks the program to stop as the system asks a program to stop (SIGTERM,
  // or with `interrupt` SIGINT; Ctrl+C on the program's console on Windows)
  // and returns its exit code, or -1 when it did not exit in time.
  int Stop(bool interrupt = false);
  int Wait(int timeout_ms = 30000);
  const std::string& output() const { return output_; }
  // The program's process id.
  long Pid() const;

 private:
  struct Parts;
  // Appends what the program has written so far, waiting up to timeout_ms
  // for the first bytes; false at the end of its output.
  bool ReadSome(int timeout_ms);

  std::unique_ptr<Parts> parts_;
  std::string output_;
};

}  // namespace orvanta::testing
