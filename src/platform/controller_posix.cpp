#include "platform/controller.h"

#include <iostream>

#include "base/text_util.h"
#include "platform/console.h"
#include "platform/shutdown_signal.h"

namespace orvanta::platform {

namespace {

// A console shows "&&" as typed; the window's "&&" means one '&'.
std::string ConsoleLabel(const std::string& label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    out += label[i];
    if (label[i] == '&' && i + 1 < label.size() && label[i + 1] == '&') ++i;
  }
  return out;
}

}  // namespace

// No window system is assumed: the console stands in for the window, with
// "o" and "q" for its two buttons.
void RunController(const ControllerTexts& texts, const std::function<void()>& open,
                   ShutdownSignal& shutdown) {
  std::cout << texts.caption << "\n" << texts.message << "\n";
  if (!StdinIsTerminal()) {
    std::cout << std::flush;
    shutdown.Wait(-1);
    return;
  }
  std::cout << "  o + Enter  " << texts.open_label << "\n"
            << "  q + Enter  " << ConsoleLabel(texts.quit_label) << "\n"
            << std::flush;
  for (;;) {
    std::string line;
    switch (WaitConsoleLine(shutdown, line)) {
      case ConsoleEvent::kShutdown:
        return;
      case ConsoleEvent::kEndOfInput:
        // The console closed its input: nobody can type q any more, but the
        // browser may still be open; serve on until a shutdown signal.
        shutdown.Wait(-1);
        return;
      case ConsoleEvent::kLine: {
        const std::string cmd = LowerAscii(Trim(line));
        if (cmd == "o") {
          open();
        } else if (cmd == "q") {  // a stray Enter must not stop the engine
          return;
        }
        break;
      }
    }
  }
}

}  // namespace orvanta::platform
