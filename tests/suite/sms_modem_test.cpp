// SMS through a GSM modem, against a pseudo-terminal that answers like one:
// one message per number, blank recipients skipped, the text byte for byte,
// an ERROR reply or a port that cannot be opened counted as not sent.
#include <gtest/gtest.h>

#include <string>

#include "suite/suite_fixture.h"
#include "support/fake_modem.h"

namespace orvanta {
namespace {

using testing::FakeModem;
using testing::FakeModemAnswers;

class SmsModemTest : public SuiteManagerTest {
 protected:
  // An empty read counts as an empty log, so the tests can check that nothing was logged.
  SuiteJson SmsLog() const {
    const std::string text = ReadFile(app_dir() / "data" / "tavuni_sms_log.json");
    return text.empty() ? SuiteJson::array() : SuiteJson::parse(text);
  }
  Reply Send(const SuiteJson& body) {
    return Call("POST", "/api/tavuni/sms/send", "", body.dump());
  }
};

TEST_F(SmsModemTest, OneMessagePerNumberByteForByte) {
  FakeModem modem;
  // Skipped where no pseudo-terminal modem can be set up.
  if (!modem.Available()) GTEST_SKIP() << modem.UnavailableReason();
  // Quotes, a multi-byte dash, $HOME and backticks must all reach the modem unchanged.
  const std::string message =
      "Kim's invoice \"INV-2026-0007\" \xE2\x80\x94 KES 1,250.00; $HOME `x`";
  // The list has three entries. The blank middle one is skipped, giving totalCount 3 and sentCount
  // 2. The padded port is trimmed before it is opened.
  const Reply reply = Send({{"recipients", "0712 000 001, ,254733000002"},
                            {"message", message},
                            {"channel", "modem"},
                            {"modemPort", " " + modem.path() + " "}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const SuiteJson answer = reply.Json();
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["channel"], "modem");
  EXPECT_EQ(answer["sentCount"], 2);
  EXPECT_EQ(answer["totalCount"], 3);

  const auto messages = modem.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].number, "+254712000001");
  EXPECT_EQ(messages[0].text, message);
  EXPECT_EQ(messages[1].number, "+254733000002");
  EXPECT_EQ(messages[1].text, message);
  // The first command sent to the modem is AT+CMGF=1, which puts it in text mode.
  EXPECT_EQ(modem.Commands().front(), "AT+CMGF=1");

  const SuiteJson log = SmsLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["status"], "Sent");
  // The whole send is logged as one entry whose recipients count includes the blank entry. The
  // channel text names the port.
  EXPECT_EQ(log[0]["recipients"], 3);
  EXPECT_NE(log[0]["channel"].get<std::string>().find(modem.path()), std::string::npos);
}

TEST_F(SmsModemTest, ControlCharactersNeverReachTheModem) {
  FakeModem modem;
  if (!modem.Available()) GTEST_SKIP() << modem.UnavailableReason();
  // Ctrl-Z would end the message and send the rest as commands; ESC would
  // abandon it.
  const Reply reply = Send({{"recipient", "0712000001"},
                            {"message", "Paid\x1a AT+CMGD=1,4\x1b\x07\t thanks"},
                            {"channel", "modem"},
                            {"modemPort", modem.path()}});
  // Worked example: dropping \x1a, \x1b, \x07 and the tab leaves "Paid AT+CMGD=1,4 thanks", with
  // no extra space where the tab was.
  ASSERT_EQ(reply.status, 200) << reply.body;
  const auto messages = modem.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Paid AT+CMGD=1,4 thanks");
  // The embedded delete command travels as message text only and never appears among the commands
  // sent.
  for (const std::string& command : modem.Commands())
    EXPECT_EQ(command.find("CMGD"), std::string::npos) << command;
}

TEST_F(SmsModemTest, TheSavedPortServesWhenTheRequestNamesNone) {
  FakeModem modem;
  if (!modem.Available()) GTEST_SKIP() << modem.UnavailableReason();
  // The request names neither a channel nor a port, so both come from these saved settings.
  WriteFile(app_dir() / "data" / "tavuni_integrations.json",
            SuiteJson{{"defaultSmsChannel", "modem"}, {"modemPort", modem.path()}}.dump());
  const Reply reply = Send({{"recipient", "0712000001"}, {"message", "Hi"}});
  EXPECT_EQ(reply.status, 200) << reply.body;
  ASSERT_EQ(modem.Messages().size(), 1u);
}

TEST_F(SmsModemTest, AnErrorReplyOrAnUnopenablePortSendsNothing) {
  // refuse_messages makes the modem refuse each message. The second port is a path that does not
  // exist.
  FakeModem modem({.refuse_messages = true});
  if (!modem.Available()) GTEST_SKIP() << modem.UnavailableReason();
  for (const std::string& port : {modem.path(), (app_dir() / "no-such-tty").string()}) {
    const Reply reply = Send({{"recipient", "0712000001"},
                              {"message", "Hi"},
                              {"channel", "modem"},
                              {"modemPort", port}});
    EXPECT_EQ(reply.status, 422) << port;
    const std::string error = reply.Json()["error"];
    // In both cases the error names the port and AT+CMGS.
    EXPECT_NE(error.find(port), std::string::npos) << error;
    EXPECT_NE(error.find("AT+CMGS"), std::string::npos) << error;
  }
  // A failed send writes no log entry.
  EXPECT_TRUE(SmsLog().empty()) << "nothing sent, nothing logged";
}

TEST_F(SmsModemTest, AModemThatNeverAnswersHasNotSent) {
  // The silent modem never replies, and that also counts as not sent.
  FakeModem modem({.silent = true});
  if (!modem.Available()) GTEST_SKIP() << modem.UnavailableReason();
  const Reply reply = Send({{"recipient", "0712000001"},
                            {"message", "Hi"},
                            {"channel", "modem"},
                            {"modemPort", modem.path()}});
  EXPECT_EQ(reply.status, 422) << reply.body;
}

}  // namespace
}  // namespace orvanta
