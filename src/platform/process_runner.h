// Child processes started from an argument vector, never through a command
// interpreter: a run that captures what the child writes (standard output
// and standard error through one pipe, in order of arrival) under a time
// limit, and a detached start that neither captures nor waits; and waiting
// for another process to end.
//
// A child inherits nothing of this process but what it is given: on Windows
// an explicit list of inheritable handles (its standard handles), elsewhere
// every descriptor above the standard three closed in the child. A captured run's child and
// everything it starts end together at the time limit: a job object that kills its processes when
// closed on Windows, a process group elsewhere.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace orvanta::platform {

struct ChildRun {
  bool started = false;    // false: the program could not be started at all
  bool timed_out = false;  // ended by the time limit
  // The child's exit code; 1 when it was ended by the time limit, -1 when
  // it did not start or no code could be read back.
  int exit_code = -1;
  std::string output;  // the raw bytes, untrimmed
};

// Runs `program` (a name looked up on the search path, or a path) with
// `arguments`, each reaching the child as one argument exactly as given. The
// child's standard input is empty. A `time_limit_ms` of 0 or less means no
// limit; past the limit the child is killed and reported as exit code 1.
ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  int time_limit_ms);

// `RunProcess`: RunChild with the captured output trimmed; true only for
// exit code 0.
bool RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                int time_limit_ms, std::string& output);

// Starts `program` with no console window, no pipes and no wait; the child
// outlives this process. False when it could not be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments);

// This process's id, as the system numbers processes.
long CurrentProcessId();

// Waits until the process `pid` has ended (a process that no longer exists
// has), up to `time_limit`; true once it has ended, false when it still runs.
bool WaitForProcessEnd(long pid, std::chrono::milliseconds time_limit);

// One argument quoted for a Windows command line so that the C run-time's
// parser (and CommandLineToArgvW) hands it back unchanged: left bare when it
// is non-empty and holds no blank, tab, line break or double quote;
// otherwise in double quotes, with each double quote preceded by a
// backslash and every run of backslashes doubled where it precedes a double
// quote or the closing quote.
std::string QuoteWindowsArgument(const std::string& argument);
// The program and its arguments joined into one Windows command line.
std::string WindowsCommandLine(const std::string& program,
                               const std::vector<std::string>& arguments);

}  // namespace orvanta::platform
