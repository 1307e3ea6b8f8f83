#include "platform/console.h"

#include <windows.h>

#include "platform/shutdown_signal.h"
#include "platform/shutdown_signal_windows.h"

namespace orvanta::platform {

namespace {

// A pipe cannot be waited on beside the shutdown event: look at it this often.
constexpr DWORD kPipePollMs = 50;

enum class Ready { kData, kEnd, kShutdown };

// Waits until a read from `in` will not block, the input has ended, or the
// shutdown signal is raised.
Ready WaitForInput(HANDLE in) {
  const HANDLE shutdown = ShutdownSignalEvent();
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) {
    // A console is signalled by any input event, key releases included; a
    // line-mode read returns once the line is complete, so wait for Enter.
    for (;;) {
      const HANDLE handles[2] = {shutdown, in};
      if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0)
        return Ready::kShutdown;
      INPUT_RECORD records[64];
      DWORD count = 0;
      if (!PeekConsoleInputW(in, records, 64, &count)) return Ready::kEnd;
      for (DWORD i = 0; i < count; ++i) {
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar == L'\r')
          return Ready::kData;
      }
      if (WaitForSingleObject(shutdown, kPipePollMs) == WAIT_OBJECT_0) return Ready::kShutdown;
    }
  }
  if (GetFileType(in) != FILE_TYPE_PIPE) return Ready::kData;  // a file never blocks
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) return Ready::kEnd;
    if (available > 0) return Ready::kData;
    if (WaitForSingleObject(shutdown, kPipePollMs) == WAIT_OBJECT_0) return Ready::kShutdown;
  }
}

}  // namespace

bool StdinIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

ConsoleEvent WaitConsoleLine(const ShutdownSignal& shutdown, std::string& line) {
  line.clear();
  if (shutdown.Raised()) return ConsoleEvent::kShutdown;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return ConsoleEvent::kEndOfInput;
  const auto end_of_input = [&line] {
    return line.empty() ? ConsoleEvent::kEndOfInput : ConsoleEvent::kLine;
  };
  for (;;) {
    switch (WaitForInput(in)) {
      case Ready::kShutdown:
        return ConsoleEvent::kShutdown;
      case Ready::kEnd:
        return end_of_input();
      case Ready::kData:
        break;
    }
    char c = 0;
    DWORD n = 0;
    if (!ReadFile(in, &c, 1, &n, nullptr) || n == 0) return end_of_input();
    if (c == '\n') return ConsoleEvent::kLine;
    if (c != '\r') line += c;
  }
}

}  // namespace orvanta::platform
