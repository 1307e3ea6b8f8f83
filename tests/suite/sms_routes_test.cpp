// SMS through MSpace (its three request forms, its answers and the log
// entries they leave) and the choice of the GSM modem path; the modem's own
// dialogue is tested in the platform tests.
#include <gtest/gtest.h>

#include <string>

#include "suite/messaging_fixture.h"

namespace orvanta {
namespace {

using testing::CannedAnswer;

// Fixture over MessagingTest with two helpers: one stores the gateway settings and one sets the
// canned reply the test service gives on the gateway path. Each test calls both before posting to
// the send route.
class SmsRoutesTest : public MessagingTest {
 protected:
  // The method's spelling varies between tests ("post_json", "POST_JSON", "GET"). Both JSON
  // spellings produce the JSON request form, so the stored method is matched without regard to
  // case.
  void SaveMspace(const std::string& method) {
    SaveSettings({{"mspaceApiKey", "key/Secret+1"},
                  {"mspaceUsername", "acme"},
                  {"mspaceSenderId", "ACME"},
                  {"mspaceMethod", method}});
  }
  // The content type defaults to JSON. Passing "text/plain", as the plain-answer test does, steers
  // the route to its raw-answer branch instead of counting statuses.
  void MspaceAnswers(int status, const std::string& body,
                     const std::string& type = "application/json") {
    service_.SetAnswer(kMspacePath, CannedAnswer{status, body, type, {}});
  }
};

TEST_F(SmsRoutesTest, PostJsonCountsStatus111AndLogsTheAttempt) {
  SaveMspace("post_json");
  // Only entries whose status is the number 111 count as sent: the first two here, not the 402 or
  // the bare string "x". Every element of the array still counts toward the total, so the result
  // is 2 of 4.
  const std::string mspace_answer =
      R"({"message":[{"status":111,"to":"254712000001"},{"status":111},{"status":402},"x"]})";
  MspaceAnswers(200, mspace_answer);
  // Recipient list and message reach the gateway trimmed of surrounding spaces but otherwise
  // unchanged, embedded quotes and the comma-joined numbers included.
  const Reply reply = Post(
      "/api/tavuni/sms/send",
      {{"recipient", " 0712000001,0712000002 "}, {"message", " Invoice INV-2026-0001 \"due\" "}});
  ASSERT_EQ(reply.status, 200) << reply.body;

  const testing::RecordedRequest sent = OnlyRequest();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, kMspacePath);
  EXPECT_EQ(sent.Header("apikey"), "key/Secret+1");
  EXPECT_EQ(sent.Header("Content-Type"), "application/json");
  EXPECT_EQ(sent.Header("Accept"), "application/json");
  // Key order is compared too, so the JSON body must be built as username, senderId, recipient,
  // message in that order.
  const SuiteJson body = SuiteJson::parse(sent.body);
  EXPECT_EQ(Keys(body), (std::vector<std::string>{"username", "senderId", "recipient", "message"}));
  EXPECT_EQ(body["username"], "acme");
  EXPECT_EQ(body["senderId"], "ACME");
  EXPECT_EQ(body["recipient"], "0712000001,0712000002");
  EXPECT_EQ(body["message"], "Invoice INV-2026-0001 \"due\"");

  // The reply keys and their order are fixed, and the gateway's whole parsed answer is echoed back
  // unchanged under mspaceResponse.
  const SuiteJson answer = reply.Json();
  EXPECT_EQ(Keys(answer), (std::vector<std::string>{"ok", "channel", "sentCount", "totalCount",
                                                    "mspaceResponse", "message"}));
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["channel"], "mspace");
  EXPECT_EQ(answer["sentCount"], 2);
  EXPECT_EQ(answer["totalCount"], 4);
  EXPECT_EQ(answer["mspaceResponse"], SuiteJson::parse(mspace_answer));
  EXPECT_EQ(answer["message"],
            "MSpace Bulk SMS v2 dispatched: 2/4 recipient(s) confirmed (status 111).");

  // The log's recipients value is the answer's total (4), not the two numbers in the request, and
  // the log channel label differs from the reply's "mspace".
  const SuiteJson log = SmsLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(Keys(log[0]),
            (std::vector<std::string>{"createdAt", "channel", "recipients", "status", "summary"}));
  EXPECT_EQ(log[0]["channel"], "MSpace Bulk SMS v2");
  EXPECT_EQ(log[0]["recipients"], 4);
  EXPECT_EQ(log[0]["status"], "Sent (111)");
  EXPECT_EQ(log[0]["summary"], "2/4 message(s) accepted by MSpace v2");
  // The info route serves the same array, so both read one stored log.
  EXPECT_EQ(Call("GET", "/api/tavuni/info").Json()["smsLogs"], log);
}

TEST_F(SmsRoutesTest, NoStatus111IsARejectionNotASuccess) {
  SaveMspace("POST_JSON");
  // The string "111" does not count; a status must be the number. That gives 0 of 2 sent, yet the
  // route still answers HTTP 200 with ok false and logs a rejection.
  MspaceAnswers(200, R"({"message":[{"status":402},{"status":"111"}]})");
  // "recipients" is accepted as the field name when "recipient" is absent.
  const Reply reply =
      Post("/api/tavuni/sms/send", {{"recipients", "0712000001"}, {"message", "Hi"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Json()["ok"], false);
  EXPECT_EQ(reply.Json()["sentCount"], 0);
  EXPECT_EQ(SmsLog()[0]["status"], "Rejected");
  EXPECT_EQ(SmsLog()[0]["summary"], "0/2 message(s) accepted by MSpace v2");
}

TEST_F(SmsRoutesTest, PostXmlEscapesEveryValueAndTakesTheRequestsOverrides) {
  SaveMspace("POST_JSON");
  MspaceAnswers(200, "Accepted");
  // Fields in the request body override the saved API key, username and method. The overriding key
  // is trimmed before it goes in the apikey header.
  const Reply reply = Post("/api/tavuni/sms/send", {{"recipient", "0712000001"},
                                                    {"message", "Tom & Jerry's <bill>"},
                                                    {"mspaceApiKey", " other-key "},
                                                    {"mspaceUsername", "a&b"},
                                                    {"mspaceMethod", "post_xml"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const testing::RecordedRequest sent = OnlyRequest();
  EXPECT_EQ(sent.Header("apikey"), "other-key");
  EXPECT_EQ(sent.Header("Content-Type"), "application/xml");
  EXPECT_EQ(sent.Header("Accept"), "application/xml");
  // Every element value is XML-escaped, including the username taken from the request. The sender
  // ID still comes from the saved settings, and the body ends with CRLF.
  EXPECT_EQ(sent.body,
            "<sms><username>a&amp;b</username><senderId>ACME</senderId>"
            "<recipient>0712000001</recipient><message>Tom &amp; Jerry&apos;s "
            "&lt;bill&gt;</message></sms>\r\n");
}

TEST_F(SmsRoutesTest, GetPutsEveryValueInThePath) {
  SaveMspace("GET");
  // Values go into path segments unescaped, slashes and the '?' included. The canned answer is
  // keyed by this exact path, so any encoding would miss it.
  const std::string expected_path = std::string(kMspacePath) +
                                    "/apikey=key/Secret+1/username=acme/senderId=ACME"
                                    "/recipient=0712000001,0712000002/message=Pay 1/2 now?";
  service_.SetAnswer(expected_path, CannedAnswer{200, "queued", "text/plain", {}});
  const Reply reply = Post("/api/tavuni/sms/send",
                           {{"recipient", "0712000001,0712000002"}, {"message", "Pay 1/2 now?"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const testing::RecordedRequest sent = OnlyRequest();
  EXPECT_EQ(sent.method, "GET");
  // The GET form sends only an Accept header: no body and no content type.
  EXPECT_EQ(sent.Header("Accept"), "application/json");
  EXPECT_FALSE(sent.HasHeader("Content-Type"));
  EXPECT_TRUE(sent.body.empty());
  EXPECT_TRUE(sent.query.empty()) << "a '?' in the message must not start a query";
  EXPECT_EQ(sent.path, expected_path);
}

TEST_F(SmsRoutesTest, APlainAnswerIsDispatchedWithItsFirst240Characters) {
  SaveMspace("POST_JSON");
  // This is 230 ASCII bytes, one two-byte UTF-8 sequence, then 20 more bytes. Keeping 240
  // characters gives 230 + 1 + 9, which is 241 bytes, so the cut counts characters and never
  // splits the sequence.
  const std::string long_answer = std::string(230, 'a') + "\xC3\xA9" + std::string(20, 'b');
  MspaceAnswers(200, long_answer, "text/plain");
  const Reply reply =
      Post("/api/tavuni/sms/send", {{"recipient", "0712000001"}, {"message", "Hi"}});
  ASSERT_EQ(reply.status, 200);
  const SuiteJson answer = reply.Json();
  // A non-JSON answer yields a raw field in place of the counts. The log entry takes its recipient
  // count from the request, one number here.
  EXPECT_EQ(Keys(answer), (std::vector<std::string>{"ok", "channel", "message", "raw"}));
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["message"], "Message sent via MSpace.");
  EXPECT_EQ(answer["raw"], std::string(230, 'a') + "\xC3\xA9" + std::string(9, 'b'));
  EXPECT_EQ(SmsLog()[0]["status"], "Dispatched");
  EXPECT_EQ(SmsLog()[0]["summary"], "MSpace response received");
  EXPECT_EQ(SmsLog()[0]["recipients"], 1);
}

TEST_F(SmsRoutesTest, HttpErrorsAndFailedExchangesAnswer502AndAreLogged) {
  SaveMspace("POST_JSON");
  // The gateway's 401 becomes a 502 here, with the gateway status kept in httpStatus. The exact
  // body string also fixes the key order.
  MspaceAnswers(401, R"({"error":"bad key"})");
  Reply reply = Post("/api/tavuni/sms/send", {{"recipient", "0712000001"}, {"message", "Hi"}});
  EXPECT_EQ(reply.status, 502);
  EXPECT_EQ(reply.body,
            R"({"ok":false,"httpStatus":401,"error":"Could not send via MSpace (error 401). )"
            R"(Check your Username, Secret Key, and Sender ID."})");
  EXPECT_EQ(SmsLog()[0]["status"], "Failed (HTTP 401)");
  EXPECT_EQ(SmsLog()[0]["summary"],
            "Check endpoint URL, lowercase apikey header, username & senderId.");

  // Nobody listening: no status at all.
  testing::ScopedEnvironment nowhere("TAVUNI_MSPACE_URL", "http://127.0.0.1:1/smsapi");
  // The environment override redirects the gateway URL for this scope only. A failed connection is
  // reported as httpStatus 0 and still logged, leaving two entries with the newest at index 0.
  reply = Post("/api/tavuni/sms/send", {{"recipient", "0712000001"}, {"message", "Hi"}});
  EXPECT_EQ(reply.status, 502);
  EXPECT_EQ(reply.Json()["httpStatus"], 0);
  EXPECT_EQ(SmsLog()[0]["status"], "Failed (HTTP 0)");
  EXPECT_EQ(SmsLog().size(), 2u);
}

// Each case must be refused with 422 before any outbound request is made and before the log file
// is created. The checks after the loop confirm this across all four cases.
TEST_F(SmsRoutesTest, RefusalsComeBeforeAnyExchangeAndLogNothing) {
  struct Case {
    SuiteJson settings;
    SuiteJson body;
    std::string error;
  } cases[] = {
      {{},
       {{"recipient", " "}, {"message", "Hi"}},
       "Recipient phone number(s) and SMS message text are required."},
      // "recipient" present but blank wins over "recipients".
      {{},
       {{"recipient", ""}, {"recipients", "0712000001"}, {"message", "Hi"}},
       "Recipient phone number(s) and SMS message text are required."},
      {{},
       {{"recipient", "0712000001"}, {"message", 5}},
       "Recipient phone number(s) and SMS message text are required."},
      {{{"mspaceApiKey", "k"}, {"mspaceUsername", "u"}},
       {{"recipient", "0712000001"}, {"message", "Hi"}},
       "Enter your MSpace Username, Secret Key, and Sender ID first."},
  };
  for (const Case& c : cases) {
    // A {} in the table leaves the member null, so it is turned into an empty object before
    // saving. As the modem test shows, saving replaces the stored settings, so each case starts
    // from only its own.
    SaveSettings(c.settings.is_null() ? SuiteJson::object() : c.settings);
    const Reply reply = Post("/api/tavuni/sms/send", c.body);
    EXPECT_EQ(reply.status, 422) << c.body;
    EXPECT_EQ(reply.Json()["error"], c.error) << c.body;
  }
  EXPECT_TRUE(service_.Requests().empty());
  EXPECT_FALSE(fs::exists(DataFile("tavuni_sms_log.json")));
}

TEST_F(SmsRoutesTest, TheLogKeepsTheNewest50) {
  SaveMspace("POST_JSON");
  MspaceAnswers(200, "ok");
  SuiteJson old = SuiteJson::array();
  // Fifty entries are written newest first, numbered 50 down to 1, so after one more send the
  // oldest ("old 1") is the one dropped.
  for (int i = 50; i >= 1; --i) old.push_back({{"summary", "old " + std::to_string(i)}});
  WriteFile(DataFile("tavuni_sms_log.json"), old.dump());
  ASSERT_EQ(Post("/api/tavuni/sms/send", {{"recipient", "0712000001"}, {"message", "Hi"}}).status,
            200);
  const SuiteJson log = SmsLog();
  ASSERT_EQ(log.size(), 50u);
  EXPECT_EQ(log[0]["status"], "Dispatched");
  EXPECT_EQ(log[1]["summary"], "old 50");
  EXPECT_EQ(log[49]["summary"], "old 2") << "the 51st entry drops the oldest";
  // The file is rewritten pretty-printed with two-space indentation, and each new entry's keys
  // begin with createdAt.
  EXPECT_TRUE(ReadFile(DataFile("tavuni_sms_log.json")).starts_with("[\n  {\n    \"createdAt\""));
}

TEST_F(SmsRoutesTest, TheModemChannelIsChosenByRequestOrSetting) {
  // Without a port the modem path refuses; MSpace is never called.
  const std::string no_port =
      "No GSM modem port is selected. Scan the connected hardware and choose the modem's port "
      "first.";
  SaveMspace("POST_JSON");
  // The channel value is trimmed and matched without regard to case.
  Reply reply = Post("/api/tavuni/sms/send",
                     {{"recipient", "0712000001"}, {"message", "Hi"}, {"channel", " Modem "}});
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(reply.Json()["error"], no_port);

  // The default channel setting applies when the request names none. This save also replaces the
  // stored gateway credentials.
  SaveSettings({{"defaultSmsChannel", "modem"}});
  reply = Post("/api/tavuni/sms/send", {{"recipient", "0712000001"}, {"message", "Hi"}});
  EXPECT_EQ(reply.Json()["error"], no_port);
  EXPECT_TRUE(service_.Requests().empty());

  // The request's own channel wins over the setting.
  reply = Post("/api/tavuni/sms/send",
               {{"recipient", "0712000001"}, {"message", "Hi"}, {"channel", "mspace"}});
  // Naming the gateway channel bypasses the modem default. Because the previous save left no
  // credentials, the route refuses for missing settings instead of sending.
  EXPECT_EQ(reply.Json()["error"], "Enter your MSpace Username, Secret Key, and Sender ID first.");
}

}  // namespace
}  // namespace orvanta
