// A stand-in for a desktop helper program (notify-send, xdg-open) put first
// on PATH for the life of the object: it records the arguments it was given
// prints the chosen output and exits with the chosen code. The stand-in is a shell script: tests
// that use it first skip with FakeProgramUnavailableReason() (support/test_system.h) where the
// system cannot run it.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta::testing {

class FakeProgram {
 public:
  // `output` must hold no single quote.
  explicit FakeProgram(const std::string& name, int exit_code = 0, const std::string& output = "")
      : path_("PATH", dir_.str() + ":/usr/bin:/bin") {
    const std::filesystem::path program = dir_.path() / name;
    const std::string record = (dir_.path() / "arguments.txt").string();
    // Written whole, then moved into place, so that a reader never sees half.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                           << record << ".tmp'\nmv '" << record << ".tmp' '" << record
                           << "'\nprintf '%s' '" << output << "'\nexit " << exit_code << "\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }

  bool Ran() const { return std::filesystem::exists(Record()); }

  // The arguments of the run, one a line; waits a while for a program that
  // was started without waiting for it. Empty when it never ran.
  std::string Arguments() const {
    for (int i = 0; i < 500 && !Ran(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ostringstream text;
    text << std::ifstream(Record()).rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path Record() const { return dir_.path() / "arguments.txt"; }

  TempDir dir_;
  ScopedEnvironment path_;
};

}  // namespace orvanta::testing
