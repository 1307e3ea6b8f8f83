// The console the program was started from, for the controller that keeps
// the engine running when no window can be shown.
#pragma once

#include <string>

namespace orvanta::platform {

bool StdinIsTerminal();

enum class ConsoleEvent { kLine, kEndOfInput, kShutdown };

// Waits for a line on standard input or for `shutdown_fd` to become readable.
// On kLine, `line` holds the text without its line end.
ConsoleEvent WaitConsoleLine(int shutdown_fd, std::string& line);

}  // namespace orvanta::platform
