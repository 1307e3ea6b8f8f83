// A GSM modem on a pseudo-terminal, for the serial dialogues: the program
// under test opens path() as it would /dev/ttyUSB0. The modem answers
// "AT+GMM" with its model, "AT+CGSN" with its IMEI, any other AT command with
// OK, and after `AT+CMGS="NUMBER"` takes the message up to Ctrl-Z, records
// it byte for byte and answers "+CMGS: n" and OK, or ERROR when told to.
// Where the system has no pseudo-terminals, Available() is false and
// UnavailableReason() says why, for the test to skip.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvanta::testing {

struct ModemMessage {
  std::string number;
  std::string text;
};

struct FakeModemAnswers {
  std::string model = "E173";
  std::string imei = "356789012345678";
  bool refuse_messages = false;  // ERROR after every message
  bool silent = false;           // answers nothing at all
};

class FakeModem {
 public:
  explicit FakeModem(FakeModemAnswers answers = {});
  ~FakeModem();
  FakeModem(const FakeModem&) = delete;
  FakeModem& operator=(const FakeModem&) = delete;

  bool Available() const { return !path_.empty(); }
  std::string UnavailableReason() const;
  const std::string& path() const { return path_; }

  std::vector<ModemMessage> Messages() const;
  // Every command line received, without its line ending, in order.
  std::vector<std::string> Commands() const;

 private:
  void Serve();
  void Answer(const std::string& text);
  // Takes what arrived; answers and records; keeps an unfinished rest.
  void Handle(std::string& pending);

  FakeModemAnswers answers_;
  std::string path_;
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<ModemMessage> messages_;
  std::vector<std::string> commands_;
  std::string composing_for_;  // the number while a message is being typed
  bool composing_ = false;
  int sent_ = 0;
  std::thread server_;
};

}  // namespace orvanta::testing
