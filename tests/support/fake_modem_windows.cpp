#include "support/fake_modem.h"

namespace orvanta::testing {

// Windows has no pseudo-terminal that a program opens as a serial port; its
// modem paths are scripts, whose text the tests check instead.
std::string FakeModem::UnavailableReason() const {
  return "no pseudo-terminal serial devices on this system";
}

FakeModem::FakeModem(FakeModemAnswers answers) : answers_(std::move(answers)) {}

FakeModem::~FakeModem() = default;

std::vector<ModemMessage> FakeModem::Messages() const {
  return {};
}

std::vector<std::string> FakeModem::Commands() const {
  return {};
}

void FakeModem::Serve() {}
void FakeModem::Answer(const std::string&) {}
void FakeModem::Handle(std::string&) {}

}  // namespace orvanta::testing
