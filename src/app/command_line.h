// The program's command line:
//   orvanta [--headless | --headless-server | --server-only] [--app-dir DIR] [--port N]
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvanta {

struct CommandLine {
  std::vector<std::string> args;  // every argument after the program name, as given
  std::string app_dir;            // empty: the executable's folder
  uint16_t port = 19017;          // first port tried
  std::string error;              // set when an argument could not be used
};

// `args`: the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// A folder as the program reports it: UTF-8, the system's separators, and
// one at the end.
std::string FolderText(const std::filesystem::path& folder);

// The arguments a program started in this one's place (after an update)
// gets: this one's own, with the application folder given as the absolute
// `app_dir` (the new program may start in another current folder).
std::vector<std::string> RestartArguments(const CommandLine& cl, const std::string& app_dir);

// Headless when any argument, trimmed and lower-cased, is one of the three
// headless switches, or else when TAVUNI_HEADLESS is exactly "1".
bool IsHeadlessMode(const std::vector<std::string>& args, const char* env_value);

}  // namespace orvanta
