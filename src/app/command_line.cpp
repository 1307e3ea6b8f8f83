/*
 * Turns the argument list into a CommandLine, formats folders for messages, rebuilds the arguments
 * for a restarted program and decides whether to run headless.
 */
#include "app/command_line.h"

#include <charconv>

#include "base/file_path.h"
#include "base/text_util.h"

namespace orvanta {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  cl.args = args;
  // Only --app-dir and --port are read here; any other argument, such as a headless switch, is
  // passed over but kept in args. A repeated option takes its last value, and the first error
  // stops parsing.
  for (size_t i = 0; i < cl.args.size(); ++i) {
    const std::string& a = cl.args[i];
    const bool has_value = i + 1 < cl.args.size();
    if (a == "--app-dir") {
      if (!has_value) {
        cl.error = "--app-dir needs a folder";
        break;
      }
      cl.app_dir = cl.args[++i];
    } else if (a == "--port") {
      if (!has_value) {
        cl.error = "--port needs a number";
        break;
      }
      const std::string& v = cl.args[++i];
      int port = 0;
      // from_chars must consume the whole text: "19017x" stops before the end and is refused, as
      // are " 19017", "0" and "65521".
      const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      // The program may move up to 15 ports higher, and no port lies past 65535.
      if (ec != std::errc() || ptr != v.data() + v.size() || port < 1 || port > 65535 - 15) {
        cl.error = "--port needs a number from 1 to 65520";
        break;
      }
      cl.port = static_cast<uint16_t>(port);
    }
  }
  return cl;
}

std::string FolderText(const std::filesystem::path& folder) {
  std::string text = Utf8FromPath(folder);
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  // An empty path stays empty. "C:\App" becomes "C:\App\" on Windows, and a text already ending in
  // the separator is unchanged.
  if (!text.empty() && text.back() != separator) text += separator;
  return text;
}

std::vector<std::string> RestartArguments(const CommandLine& cl, const std::string& app_dir) {
  std::vector<std::string> args;
  for (size_t i = 0; i < cl.args.size(); ++i) {
    args.push_back(cl.args[i]);
    // The value of every --app-dir is replaced. A trailing --app-dir with no value is copied as it
    // is.
    if (cl.args[i] == "--app-dir" && i + 1 < cl.args.size()) {
      args.push_back(app_dir);
      ++i;
    }
  }
  return args;
}

bool IsHeadlessMode(const std::vector<std::string>& args, const char* env_value) {
  for (const std::string& a : args) {
    const std::string s = LowerAscii(Trim(a));
    if (s == "--headless" || s == "--headless-server" || s == "--server-only") return true;
  }
  return env_value != nullptr && std::string(env_value) == "1";
}

}  // namespace orvanta
