// The serial device against a modem on a pseudo-terminal: commands go out as
// given, a message reaches the modem byte for byte, and what cannot be opened
// as a terminal is never ready.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/serial_device.h"
#include "support/fake_modem.h"
#include "support/test_support.h"

namespace orvanta::platform {
namespace {

using testing::FakeModem;
using testing::FakeModemAnswers;

// The message carries quotes, a non-ASCII dash, a newline, a dollar sign and backticks, so any
// rewriting of the text between Write and the modem shows up in the text the fake modem records.
TEST(SerialDeviceTest, ATextMessageDialogueReachesTheModemByteForByte) {
  FakeModem modem;
  if (!modem.Available()) GTEST_SKIP() << modem.UnavailableReason();
  SerialDevice device(modem.path());
  ASSERT_TRUE(device.Ready());

  ASSERT_TRUE(device.Write("AT+CMGF=1\r", 3000));
  EXPECT_NE(device.ReadUntil({"OK", "ERROR"}, 3000).find("OK"), std::string::npos);
  // In text mode the recipient command is answered with a '>' prompt, and only after it may the
  // message body be written.
  ASSERT_TRUE(device.Write("AT+CMGS=\"+254712345678\"\r", 3000));
  EXPECT_NE(device.ReadUntil({">"}, 3000).find('>'), std::string::npos);
  const std::string message = "Kim's invoice \"INV-0007\" — KES 1,250.00;\nthanks $HOME `x`";
  // Ctrl+Z ('\x1a') ends the body in the AT+CMGS dialogue; it is not part of the stored text,
  // which is compared below with message alone.
  ASSERT_TRUE(device.Write(message + '\x1a', 3000));
  EXPECT_NE(device.ReadUntil({"OK", "ERROR"}, 3000).find("+CMGS: 1"), std::string::npos);

  ASSERT_EQ(modem.Messages().size(), 1u);
  EXPECT_EQ(modem.Messages()[0].number, "+254712345678");
  EXPECT_EQ(modem.Messages()[0].text, message);
}

TEST(SerialDeviceTest, ReadAvailableGathersWhatArrivesWithinTheWait) {
  FakeModem modem({.model = "MF190"});
  if (!modem.Available()) GTEST_SKIP() << modem.UnavailableReason();
  SerialDevice device(modem.path());
  ASSERT_TRUE(device.Write("AT+GMM\r\n", 500));
  // ReadAvailable keeps gathering until the wait passes, so the whole reply arrives in one string
  // with every line end kept.
  EXPECT_EQ(device.ReadAvailable(300), "\r\nMF190\r\n\r\nOK\r\n");
  EXPECT_EQ(modem.Commands(), std::vector<std::string>{"AT+GMM"});
}

TEST(SerialDeviceTest, ASilentDeviceTimesOutWithNothing) {
  FakeModem modem({.silent = true});
  if (!modem.Available()) GTEST_SKIP() << modem.UnavailableReason();
  SerialDevice device(modem.path());
  ASSERT_TRUE(device.Write("AT\r", 500));
  // Nothing ever answers, so ReadUntil ends at its wait and returns an empty string.
  EXPECT_EQ(device.ReadUntil({"OK"}, 200), "");
}

TEST(SerialDeviceTest, WhatIsNotATerminalIsNeverReady) {
  testing::TempDir dir;
  const std::string plain = (dir.path() / "not-a-port").string();
  std::ofstream(plain) << "AT\r";
  // An empty path, a regular file holding text, and a path that does not exist; none of them is a
  // terminal.
  for (const std::string& path : {std::string(), plain, (dir.path() / "missing").string()}) {
    SerialDevice device(path);
    EXPECT_FALSE(device.Ready()) << path;
    EXPECT_FALSE(device.Write("AT\r", 100)) << path;
    EXPECT_EQ(device.ReadAvailable(10), "") << path;
  }
}

}  // namespace
}  // namespace orvanta::platform
