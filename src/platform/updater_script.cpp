/*
 * Builds the updater script text for both systems from the program's path and the update's path,
 * and quotes each path for its interpreter. Neither function touches the file system; the
 * per-system files choose which text is used.
 */
#include "platform/updater_script.h"

namespace orvanta::platform {
namespace {

// Doubling each "%" makes "50%off" read as "50%%off", which the batch interpreter prints as one
// percent sign and not as the start of a variable.
std::string BatchPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// 'text' for /bin/sh: a single quote inside ends the quoting, adds a quoted
// quote and opens it again.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace

std::string WindowsUpdaterScript(const std::string& exe, const std::string& update) {
  const std::string e = BatchPath(exe);
  const std::string n = BatchPath(update);
  // Three pings to the local host wait about two seconds, since batch has no plain sleep. The
  // first move hides its errors, so a missing program does not stop the update from taking its
  // place.
  return "@echo off\r\n"
         "ping 127.0.0.1 -n 3 > nul\r\n"
         "move /Y \"" +
         e + "\" \"" + e +
         ".bak\" > nul 2>&1\r\n"
         "move /Y \"" +
         n + "\" \"" + e +
         "\" > nul\r\n"
         "start \"\" \"" +
         e +
         "\"\r\n"
         "del \"%~f0\"\r\n";
}

std::string PosixUpdaterScript(const std::string& exe, const std::string& update) {
  // Quoting each path makes "it's" into 'it'\''s', which /bin/sh joins back into one word.
  const std::string e = ShellQuoted(exe);
  return "#!/bin/sh\n"
         "sleep 2\n"
         "mv -f " +
         e + " " + ShellQuoted(exe + ".bak") +
         " 2>/dev/null\n"
         "mv -f " +
         ShellQuoted(update) + " " + e +
         "\n"
         "chmod +x " +
         e + "\n" + e +
         " >/dev/null 2>&1 &\n"
         "rm -f \"$0\"\n";
}

}  // namespace orvanta::platform
