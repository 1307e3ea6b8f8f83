// Support tickets (sent at once or kept and resent by the background
// cycle, judged the same way both times), provider requests filed as
// tickets, and error reports.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "suite/messaging_fixture.h"

namespace orvanta {
namespace {

using testing::CannedAnswer;

constexpr const char* kTicketPath = "/api/suite/support-ticket";

// Shared ticket body. Name, email and message are padded so the tests can see them trimmed. Phone
// and subject are empty, so the route has to fill in the subject itself.
const SuiteJson kTicket = {{"name", " Achieng "},
                           {"email", " achieng@example.co.ke "},
                           {"phone", ""},
                           {"subject", ""},
                           {"message", " Receipts show the wrong WHT "}};

// MessagingTest supplies service_, Post, Tickets, Manager and DataFile; this fixture only adds a
// way to set the service's answer for tickets.
class SupportTicketsTest : public MessagingTest {
 protected:
  // Each call replaces the answer for kTicketPath, so a loop can give every case its own answer.
  // The status defaults to 200, which lets a refusal written in JSON be told apart from an HTTP
  // failure.
  void ServiceAnswers(const std::string& body, int status = 200) {
    service_.SetAnswer(kTicketPath, CannedAnswer{status, body, "application/json", {}});
  }
};

TEST_F(SupportTicketsTest, ADeliveredTicketTakesTheServicesReference) {
  // The route forwards to kTicketPath before it answers, so the reply already holds the reference
  // the service returned.
  const Reply reply = Post("/api/tavuni/support-ticket", kTicket);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"ok":true,"synced":true,"ticketRef":"SRV-0001"})");

  const auto sent = service_.RequestsTo(kTicketPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
  const SuiteJson payload = SuiteJson::parse(sent[0].body);
  // Keys are compared as an ordered list: the app identity members come first, then the five
  // contact fields. Any reordering or extra member fails here.
  EXPECT_EQ(Keys(payload),
            (std::vector<std::string>{"app_slug", "app_name", "app_version", "os", "machine_id",
                                      "name", "email", "phone", "subject", "message"}));
  EXPECT_EQ(payload["app_slug"], "orvanta");
  EXPECT_EQ(payload["app_version"], "1.2.0");
  EXPECT_EQ(payload["machine_id"], Manager().MachineId());
  EXPECT_EQ(payload["name"], "Achieng");
  EXPECT_EQ(payload["email"], "achieng@example.co.ke");
  // The empty subject in kTicket is replaced by a default built from the app name.
  EXPECT_EQ(payload["subject"], "Orvanta In-App Support Request");
  EXPECT_EQ(payload["message"], "Receipts show the wrong WHT");

  const SuiteJson stored = Tickets();
  ASSERT_EQ(stored.size(), 1u);
  // The stored entry is the sent payload plus three members: the service's reference, the synced
  // flag and a creation stamp. The stamp is copied from the file because its time cannot be
  // predicted.
  SuiteJson expected = payload;
  expected["ticketRef"] = "SRV-0001";
  expected["synced"] = true;
  expected["createdAt"] = stored[0]["createdAt"];
  EXPECT_EQ(stored[0], expected);
  EXPECT_EQ(stored[0]["createdAt"].get<std::string>().size(), 16u) << "yyyy-mm-dd hh:nn";
  // The info route reports exactly the ticket array held on disk.
  EXPECT_EQ(Call("GET", "/api/tavuni/info").Json()["tickets"], stored);
}

// The route answers ok:true in every case; only synced and the reference change. By these cases,
// an HTTP failure, an ok that is false or the string "true" leaves the ticket unsynced. An object
// with ok true, or an answer that is not an object (the array), counts as delivered. The service's
// ticket_ref is taken only when the delivery counts.
TEST_F(SupportTicketsTest, EachServiceAnswerIsJudged) {
  struct Case {
    std::string answer;
    int status;
    bool synced;
    bool service_ref;
  } cases[] = {
      {R"({"ok":false,"ticket_ref":"SRV-9"})", 200, false, false},
      {R"({"ok":true})", 200, true, false},
      {R"({"ok":"true","ticket_ref":"SRV-9"})", 200, false, false},
      {"<html>Bad gateway</html>", 502, false, false},
      {R"(["queued"])", 200, true, false},
      {R"({"ok":true,"ticket_ref":"SRV-9"})", 200, true, true},
  };
  // Each pass posts a new ticket and reads Tickets()[0], which works because the newest ticket is
  // stored at the front of the file.
  for (const Case& c : cases) {
    ServiceAnswers(c.answer, c.status);
    const SuiteJson answer = Post("/api/tavuni/support-ticket", kTicket).Json();
    EXPECT_EQ(answer["ok"], true) << c.answer;
    EXPECT_EQ(answer["synced"], c.synced) << c.answer;
    const std::string ref = answer["ticketRef"];
    if (c.service_ref)
      EXPECT_EQ(ref, "SRV-9");
    else
      EXPECT_TRUE(ref.starts_with("TCK-LOCAL-") && ref.size() == 16) << ref;
    EXPECT_EQ(Tickets()[0]["synced"], c.synced) << c.answer;
    EXPECT_EQ(Tickets()[0]["ticketRef"], ref);
  }
}

// Refusals still answer HTTP 200 with ok:false, unlike the provider route, which answers 422.
TEST_F(SupportTicketsTest, RefusedTicketsAreSentNowhereAndKeptNowhere) {
  const std::string who = "Please enter your name and describe how we can help.";
  const std::string contact = "Please include your email or WhatsApp phone so we can reply.";
  struct Case {
    SuiteJson body;
    std::string error;
  } cases[] = {
      {{{"email", "a@b.c"}, {"message", "Help"}}, who},
      {{{"name", "A"}, {"email", "a@b.c"}, {"message", "  "}}, who},
      // The name and message are judged before the contact.
      {{{"name", " "}, {"message", "Help"}}, who},
      {{{"name", "A"}, {"message", "Help"}, {"email", " "}, {"phone", 712}}, contact},
  };
  // The cases are: no name; a blank message; a blank name with no contact at all, which still gets
  // the name error; and a blank email beside a phone given as a number, so neither counts as a
  // contact.
  for (const Case& c : cases) {
    const Reply reply = Post("/api/tavuni/support-ticket", c.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Json(), (SuiteJson{{"ok", false}, {"error", c.error}})) << c.body;
  }
  // Nothing reached the service and the tickets file was never created, so validation runs before
  // both sending and storing.
  EXPECT_TRUE(service_.Requests().empty());
  EXPECT_FALSE(fs::exists(DataFile("tavuni_tickets.json")));
}

TEST_F(SupportTicketsTest, AnOfflineTicketIsKeptAndDeliveredByALaterCycle) {
  {
    // Nothing is expected to listen on port 1 of the loopback address, so the send fails. The
    // override ends with this block.
    testing::ScopedEnvironment offline("TAVUNI_API_BASE", "http://127.0.0.1:1");
    const SuiteJson answer = Post("/api/tavuni/support-ticket", kTicket).Json();
    EXPECT_EQ(answer["synced"], false);
  }
  // A refusal by the service keeps the ticket for the next cycle: it is not
  // taken for a delivery.
  ServiceAnswers(R"({"ok":false})");
  // The service's ok:false answer keeps this second ticket unsynced as well.
  Post("/api/tavuni/support-ticket", kTicket);
  ASSERT_EQ(Tickets().size(), 2u);
  const SuiteJson before = Tickets();
  Manager().SyncTickets();
  EXPECT_EQ(Tickets(), before);
  const auto resent = service_.RequestsTo(kTicketPath);
  // Three requests: the refused post, then one resend for each of the two kept tickets. The
  // offline post never reached the service.
  ASSERT_EQ(resent.size(), 3u);
  // Each stored entry travels whole, in file order.
  EXPECT_EQ(SuiteJson::parse(resent[1].body), before[0]);
  EXPECT_EQ(SuiteJson::parse(resent[2].body), before[1]);

  // With no canned answer the service replies with its default, which carries an "SRV-" reference.
  service_.ClearAnswers();
  Manager().SyncTickets();
  const SuiteJson after = Tickets();
  ASSERT_EQ(after.size(), 2u);
  for (const SuiteJson& ticket : after) {
    EXPECT_EQ(ticket["synced"], true);
    EXPECT_TRUE(ticket["ticketRef"].get<std::string>().starts_with("SRV-")) << ticket;
  }
  // Requests are cleared so that the empty check covers only the third sync.
  service_.ClearRequests();
  Manager().SyncTickets();
  EXPECT_TRUE(service_.Requests().empty()) << "delivered tickets are not sent again";
}

TEST_F(SupportTicketsTest, TheBackgroundCycleDeliversKeptTickets) {
  // Only the delay before the first cycle is shortened; every other timing keeps its default.
  TSuiteTiming quick;
  quick.first_cycle_delay = std::chrono::milliseconds(50);
  // Replaces the fixture's manager so the short delay applies; folder and port stay the same as
  // before.
  manager_ =
      std::make_unique<TTavuniManager>("orvanta", "Orvanta", app_dir().string(), 19017, quick);
  ServiceAnswers(R"({"ok":false})");
  Post("/api/tavuni/support-ticket", kTicket);
  ASSERT_EQ(Tickets()[0]["synced"], false);
  service_.ClearAnswers();
  // The thread starts after the answers are cleared, so its first cycle meets the default answer
  // and delivers.
  Manager().StartBackgroundThread();
  // Polls every 20 ms for at most 20 s, so a stalled cycle fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Tickets()[0]["synced"] != true && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Tickets()[0]["synced"], true);
  // The first default answer gives SRV-0001; the earlier post got the canned refusal, not a
  // reference.
  EXPECT_EQ(Tickets()[0]["ticketRef"], "SRV-0001");
}

TEST_F(SupportTicketsTest, ATicketSubmittedDuringASyncIsKept) {
  ServiceAnswers(R"({"ok":false})");
  for (int i = 0; i < 3; ++i) Post("/api/tavuni/support-ticket", kTicket);
  service_.ClearAnswers();
  service_.ClearRequests();
  // Each answer is delayed 300 ms, which holds the sync open long enough for the post below to
  // land inside it.
  service_.SetDelay(std::chrono::milliseconds(300));

  std::thread sync([this] { Manager().SyncTickets(); });
  // Submitted while the first resend waits for its answer, stored before
  // the sync writes what it delivered.
  while (service_.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SuiteJson late = kTicket;
  late["subject"] = "Submitted during the sync";
  const SuiteJson answer = Post("/api/tavuni/support-ticket", late).Json();
  sync.join();

  const SuiteJson stored = Tickets();
  // Four entries: the sync's final write has to merge with the file as it now stands. Writing back
  // only the three it read would drop the late ticket.
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0]["subject"], "Submitted during the sync");
  // The late ticket went straight to the service's default answer, so it is already synced under
  // the reference its reply gave.
  EXPECT_EQ(stored[0]["ticketRef"], answer["ticketRef"]);
  for (const SuiteJson& ticket : stored) EXPECT_EQ(ticket["synced"], true) << ticket;
}

TEST_F(SupportTicketsTest, AProviderRequestIsFiledAsATicket) {
  Reply reply = Post("/api/tavuni/provider-request", {{"providerName", " "}});
  // A blank provider name answers 422 and sends nothing.
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(reply.Json()["error"], "Enter the provider name you would like us to add.");
  EXPECT_TRUE(service_.Requests().empty());

  reply = Post("/api/tavuni/provider-request", {{"channel", "Email"},
                                                {"providerName", " Zeta Mail "},
                                                {"country", "Uganda"},
                                                {"contact", "0712000001"},
                                                {"notes", "Bulk"}});
  EXPECT_EQ(reply.body, R"({"ok":true,"synced":true,"ticketRef":"SRV-0001"})");
  SuiteJson payload = SuiteJson::parse(service_.RequestsTo(kTicketPath).at(0).body);
  // With no businessName the name becomes the app name plus " User". A contact without "@" goes to
  // phone, and the email falls back to the providers' address.
  EXPECT_EQ(payload["name"], "Orvanta User");
  EXPECT_EQ(payload["phone"], "0712000001");
  EXPECT_EQ(payload["email"], "providers@tavuni.app");
  // Subject: channel, trimmed provider name, then the country in parentheses.
  EXPECT_EQ(payload["subject"], "[PROVIDER REQUEST] Email: Zeta Mail (Uganda)");
  EXPECT_EQ(payload["message"],
            "Channel: Email | Provider: Zeta Mail | Region: Uganda | Contact: 0712000001 | "
            "Notes: Bulk");

  // A contact with "@" becomes the email and businessName becomes the name. With no channel, SMS
  // is used, and with no country the parentheses are left out.
  Post("/api/tavuni/provider-request",
       {{"providerName", "Kilo"}, {"contact", "me@shop.ke"}, {"businessName", "Duka Ltd"}});
  payload = SuiteJson::parse(service_.RequestsTo(kTicketPath).at(1).body);
  EXPECT_EQ(payload["name"], "Duka Ltd");
  EXPECT_EQ(payload["email"], "me@shop.ke");
  EXPECT_EQ(payload["subject"], "[PROVIDER REQUEST] SMS: Kilo");
  // Both provider requests are stored as tickets.
  EXPECT_EQ(Tickets().size(), 2u);
}

TEST_F(SupportTicketsTest, ErrorReportsAreSentOnceWithTheirDefaults) {
  // An empty object: every member of the report is filled with a default.
  Reply reply = Post("/api/tavuni/error-report", SuiteJson::object());
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Json()["sent"], true);
  const auto sent = service_.RequestsTo("/api/suite/error-report");
  ASSERT_EQ(sent.size(), 1u);
  const SuiteJson payload = SuiteJson::parse(sent[0].body);
  EXPECT_EQ(Keys(payload), (std::vector<std::string>{"app_slug", "app_name", "app_version", "os",
                                                     "machine_id", "section", "error_message",
                                                     "error_stack", "url", "user_agent"}));
  EXPECT_EQ(payload["section"], "workspace");
  EXPECT_EQ(payload["error_message"], "Unexpected display issue");
  EXPECT_EQ(payload["error_stack"], "");

  // Offline for the rest of the test.
  testing::ScopedEnvironment offline("TAVUNI_API_BASE", "http://127.0.0.1:1");
  reply = Post("/api/tavuni/error-report", {{"section", "invoices"}});
  EXPECT_EQ(reply.Json()["ok"], true);
  // A failed send still answers ok:true, with sent:false and a message naming the support address.
  EXPECT_EQ(reply.Json()["sent"], false);
  EXPECT_NE(reply.Json()["message"].get<std::string>().find("support@tavuni.app"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(DataFile("tavuni_tickets.json"))) << "error reports are kept nowhere";
}

}  // namespace
}  // namespace orvanta
