/*
 * Runs the FakeModem on a POSIX pseudo-terminal. The constructor opens the master end, opens the
 * slave end itself in raw mode, publishes its name as path(), and then starts a thread in Serve.
 * Serve polls the master, appends what it reads to a buffer and passes it to Handle. Handle cuts
 * the buffer into carriage-return-ended commands or, after AT+CMGS, into a message ended by
 * Ctrl-Z; it records both under mutex_ and writes replies through Answer. The destructor sets
 * stop_, joins the thread and only then closes both ends.
 */
#include "support/fake_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace orvanta::testing {
namespace {

// Strips CR, LF and blanks at both ends only, so "\r\nAT+GMM " becomes "AT+GMM".
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && (text[start] == '\r' || text[start] == '\n' || text[start] == ' '))
    ++start;
  return text.substr(start);
}

}  // namespace

std::string FakeModem::UnavailableReason() const {
  return "could not open a pseudo-terminal";
}

FakeModem::FakeModem(FakeModemAnswers answers) : answers_(std::move(answers)) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  // Any failure returns with path_ still empty, so Available() is false and no thread starts. The
  // destructor then closes only the descriptors that did open.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const char* name = ptsname(master_);
  if (name == nullptr) return;
  // The modem keeps the far end open itself, so that the line stays up
  // between the program's openings of it; raw, so nothing is echoed back.
  slave_ = open(name, O_RDWR | O_NOCTTY);
  if (slave_ < 0) return;
  termios line{};
  tcgetattr(slave_, &line);
  cfmakeraw(&line);
  tcsetattr(slave_, TCSANOW, &line);
  path_ = name;
  // The thread starts last, so Serve only ever sees descriptors that are already set.
  server_ = std::thread([this] { Serve(); });
}

FakeModem::~FakeModem() {
  stop_ = true;
  // Joining before closing keeps Serve from polling a closed descriptor; the join waits at most
  // one 50 ms poll.
  if (server_.joinable()) server_.join();
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

std::vector<ModemMessage> FakeModem::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<std::string> FakeModem::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

void FakeModem::Answer(const std::string& text) {
  if (answers_.silent) return;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(master_, text.data() + done, text.size() - done);
    // A failed or empty write drops the rest of the reply.
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

void FakeModem::Handle(std::string& pending) {
  for (;;) {
    // Message text may arrive over several reads. It is kept in pending until Ctrl-Z comes, and
    // each accepted message raises sent_, so the first answers "+CMGS: 1".
    if (composing_) {
      const std::size_t end = pending.find('\x1a');
      if (end == std::string::npos) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back({composing_for_, pending.substr(0, end)});
      }
      pending.erase(0, end + 1);
      composing_ = false;
      Answer(answers_.refuse_messages ? "\r\nERROR\r\n"
                                      : "\r\n+CMGS: " + std::to_string(++sent_) + "\r\n\r\nOK\r\n");
      continue;
    }
    const std::size_t end = pending.find('\r');
    if (end == std::string::npos) return;
    const std::string command = Trimmed(pending.substr(0, end));
    pending.erase(0, end + 1);
    // Drops the LF of a CR LF ending. If that LF arrives in a later read, Trimmed removes it from
    // the next command instead.
    if (!pending.empty() && pending.front() == '\n') pending.erase(0, 1);
    // Blank lines are neither recorded nor answered.
    if (command.empty()) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      commands_.push_back(command);
    }
    const std::string send_prefix = "AT+CMGS=\"";
    if (command.rfind(send_prefix, 0) == 0) {
      composing_for_ = command.substr(send_prefix.size());
      // For AT+CMGS="0700" this leaves 0700 as the number.
      if (!composing_for_.empty() && composing_for_.back() == '"') composing_for_.pop_back();
      composing_ = true;
      Answer("\r\n> ");
    } else if (command == "AT+GMM") {
      Answer("\r\n" + answers_.model + "\r\n\r\nOK\r\n");
    } else if (command == "AT+CGSN") {
      Answer("\r\n" + answers_.imei + "\r\n\r\nOK\r\n");
    } else if (command.rfind("AT", 0) == 0) {
      Answer("\r\nOK\r\n");
    } else {
      Answer("\r\nERROR\r\n");
    }
  }
}

void FakeModem::Serve() {
  std::string pending;
  while (!stop_) {
    pollfd waiting{master_, POLLIN, 0};
    // The 50 ms timeout lets the loop see stop_ even when nothing arrives.
    if (poll(&waiting, 1, 50) <= 0) continue;
    if ((waiting.revents & POLLIN) == 0) continue;
    char buffer[512];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) continue;
    pending.append(buffer, static_cast<std::size_t>(got));
    Handle(pending);
  }
}

}  // namespace orvanta::testing
