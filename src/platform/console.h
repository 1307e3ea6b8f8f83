// The console the program was started from, for the controller that keeps
// the engine running when no window can be shown.
#pragma once

#include <string>

namespace orvanta::platform {

class ShutdownSignal;

bool StdinIsTerminal();

enum class ConsoleEvent { kLine, kEndOfInput, kShutdown };

// Waits for a line on standard input or for the shutdown signal, whichever
// comes first. On kLine, `line` holds the text without its line end (a
// carriage return is dropped); a last line without an end still counts.
ConsoleEvent WaitConsoleLine(const ShutdownSignal& shutdown, std::string& line);

}  // namespace orvanta::platform
