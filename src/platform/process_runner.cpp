#include "platform/process_runner.h"

#include "base/text_util.h"

namespace orvanta::platform {

bool RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                int time_limit_ms, std::string& output) {
  ChildRun run = RunChild(program, arguments, time_limit_ms);
  output = Trim(run.output);
  return run.started && !run.timed_out && run.exit_code == 0;
}

std::string QuoteWindowsArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // The run before a quote is doubled and the quote itself escaped.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // A run before the closing quote is doubled so that it stays literal.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string WindowsCommandLine(const std::string& program,
                               const std::vector<std::string>& arguments) {
  // The program name is parsed by simpler rules (up to the next quote, no
  // escapes); a name never holds a double quote, so plain quoting serves.
  std::string line = program.find_first_of(" \t") == std::string::npos && !program.empty()
                         ? program
                         : "\"" + program + "\"";
  for (const std::string& argument : arguments) line += " " + QuoteWindowsArgument(argument);
  return line;
}

}  // namespace orvanta::platform
