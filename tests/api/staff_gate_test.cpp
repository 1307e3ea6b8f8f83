// The doors of the real server: the staff gate with its session header, the
// admission that runs before any body is read, the body limits, the headers
// every answer carries, and another machine on the network (a network
// namespace joined by a veth pair, made and removed by the test) reaching
// the books only once the owner shares them, and then only behind sign-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "suite/tavuni_manager.h"
#include "support/test_network.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

constexpr const char* kOwnerHere =
    "{\"ok\":false,\"rbacDenied\":true,\"ownerOnly\":true,\"error\":\"Only the owner can do "
    "this, at the computer that keeps the books.\"}";

class StaffServerTest : public ApiServerTest {
 protected:
  void SetUp() override {
    StopServer();
    StartServer(/*with_suite=*/true);
  }

  // Staff access on: the owner (PIN 2468), a cashier (1357) and an
  // accountant (2580); the books shared on the network or not. Returns the
  // owner's session.
  std::string EnableStaff(bool share) {
    const Json users = Json::parse(R"([
      {"id":"usr-admin","name":"Owner","username":"admin","roleId":"admin","pin":"2468"},
      {"id":"usr-cash","name":"Otieno","username":"otieno","roleId":"cashier","pin":"1357"},
      {"id":"usr-acct","name":"Akinyi","username":"akinyi","roleId":"accountant","pin":"2580"}])");
    const Reply saved =
        Post("/api/tavuni/rbac/save",
             Json{{"enabled", true}, {"shareOnNetwork", share}, {"users", users}}.dump());
    EXPECT_EQ(saved.status, 200) << saved.body;
    return saved.json.value("token", "");
  }
  // Shares the books (or stops) as the owner at this computer.
  void Share(const std::string& owner, bool share) {
    const Reply saved =
        Post("/api/tavuni/rbac/save", Json{{"token", owner}, {"shareOnNetwork", share}}.dump());
    ASSERT_EQ(saved.status, 200) << saved.body;
  }

  // A client on the other machine.
  httplib::Client Phone(const TestNetwork& net) const {
    httplib::Client phone(net.host_address(), port_);
    phone.set_connection_timeout(10);
    phone.set_read_timeout(30);
    return phone;
  }
  Reply PhoneGet(const TestNetwork& net, const std::string& path,
                 const httplib::Headers& headers = {}) {
    Reply reply;
    EXPECT_TRUE(net.RunThere([&] { reply = ToReply(Phone(net).Get(path, headers)); }));
    return reply;
  }
  Reply PhonePost(const TestNetwork& net, const std::string& path, const std::string& body,
                  const httplib::Headers& headers = {}) {
    Reply reply;
    EXPECT_TRUE(net.RunThere(
        [&] { reply = ToReply(Phone(net).Post(path, headers, body, "application/json")); }));
    return reply;
  }
  std::string PhoneSignIn(const TestNetwork& net, const std::string& user, const std::string& pin) {
    const Reply reply =
        PhonePost(net, "/api/tavuni/rbac/login", Json{{"username", user}, {"pin", pin}}.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json.value("token", "");
  }
  // Sends `bytes` from the other machine and reads the first answer, as
  // RawExchange does here.
  std::string PhoneRaw(const TestNetwork& net, const std::string& bytes) {
    std::string answer;
    EXPECT_TRUE(net.RunThere([&] {
      LoopbackConnection connection = LoopbackConnection::To(net.host_address(), port_);
      ASSERT_TRUE(connection.connected());
      connection.Send(bytes);
      while (connection.Receive(answer, 5000) == LoopbackConnection::Received::kData) {
      }
    }));
    return answer;
  }

  // Whether a connection from the other machine to the server's port is
  // taken at all.
  bool PhoneConnects(const TestNetwork& net) {
    bool connected = false;
    EXPECT_TRUE(net.RunThere(
        [&] { connected = LoopbackConnection::To(net.host_address(), port_).connected(); }));
    return connected;
  }

  std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
};

TEST_F(StaffServerTest, TheSessionHeaderSignsARequestIn) {
  const std::string owner = EnableStaff(false);
  EXPECT_EQ(Post("/api/invoice", "{}").status, 401);
  // Past the gate: the accounting side refuses the empty invoice itself.
  const Reply signed_in = Post("/api/invoice", "{}", {{kSessionHeader, owner}});
  EXPECT_EQ(signed_in.status, 400) << signed_in.body;
  EXPECT_EQ(
      Post("/api/invoice", "{}", {{kSessionHeader, "TVNSESS-000000000000000000000000"}}).status,
      401);
}

TEST_F(StaffServerTest, EveryAnswerForbidsFramingAndTypeGuessing) {
  const std::string host = Host();
  for (const std::string& request : {
           "GET / HTTP/1.1\r\n" + host + "\r\n",
           "GET /api/state HTTP/1.1\r\n" + host + "\r\n",
           "GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n",
           "GET /nothing HTTP/1.1\r\n" + host + "\r\n",
           "GET /api/tavuni/nothing HTTP/1.1\r\n" + host + "\r\n",
           "POST /api/invoice HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}",
           "POST /api/invoice HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n",
           "POST /api/invoice HTTP/1.1\r\n" + host + "Content-Length: 9999999\r\n\r\n",
           "BREW / HTTP/1.1\r\n" + host + "\r\n",
       }) {
    const std::string answer = RawExchange(request);
    const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    SCOPED_TRACE(head);
    ASSERT_TRUE(head.starts_with("HTTP/1.1 "));
    for (const char* header :
         {"X-Frame-Options: DENY", "Content-Security-Policy: frame-ancestors 'none'",
          "X-Content-Type-Options: nosniff"}) {
      size_t count = 0;
      for (size_t at = head.find(header); at != std::string::npos; at = head.find(header, at + 1))
        ++count;
      EXPECT_EQ(count, 1u) << header;
    }
  }
}

TEST_F(StaffServerTest, ABodyOverTheLimitIsRefusedBeforeItIsReadWhole) {
  // Two MiB announced to a route that reads one: refused with only the head
  // and a little of the body sent.
  const std::string declared =
      RawExchange("POST /api/invoice HTTP/1.1\r\n" + Host() +
                  "Content-Type: application/json\r\nContent-Length: " + std::to_string(2u << 20) +
                  "\r\n\r\n" + std::string(65536, ' '));
  EXPECT_TRUE(declared.starts_with("HTTP/1.1 413")) << declared.substr(0, 200);
  EXPECT_NE(declared.find("The request is too large."), std::string::npos);

  // In chunks, announcing nothing: cut off past the limit, the rest never
  // sent.
  std::string chunked = "POST /api/invoice HTTP/1.1\r\n" + Host() +
                        "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 5; ++i) chunked += "40000\r\n" + std::string(0x40000, ' ') + "\r\n";
  const std::string cut = RawExchange(chunked);
  EXPECT_TRUE(cut.starts_with("HTTP/1.1 413")) << cut.substr(0, 200);

  // The company settings carry the logo: up to its own limit.
  const std::string logo = "data:image/png;base64," + std::string(1500000, 'A');
  EXPECT_EQ(Post("/api/settings", Json{{"logoDataURI", logo}}.dump()).status, 200);
}

TEST_F(StaffServerTest, AnUploadNeedsItsRightBeforeItsBodyIsRead) {
  const std::string owner = EnableStaff(false);
  // Thirty megabytes announced, none sent: refused for want of a session.
  const std::string refused =
      RawExchange("POST /api/import-mpesa HTTP/1.1\r\n" + Host() +
                  "Content-Type: application/json\r\nContent-Length: " + std::to_string(30u << 20) +
                  "\r\n\r\n");
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 401")) << refused.substr(0, 200);
  const std::string restore =
      RawExchange("POST /api/tavuni/backup/restore HTTP/1.1\r\n" + Host() +
                  "Content-Type: application/json\r\nContent-Length: " + std::to_string(30u << 20) +
                  "\r\n\r\n");
  EXPECT_TRUE(restore.starts_with("HTTP/1.1 401")) << restore.substr(0, 200);

  // With the right, a statement larger than the small limit is read.
  const std::string csv =
      std::string(2u << 20, ' ') + "QK1,2026-03-01 10:15,0712345678,JANE,SHOP,500\n";
  const Reply imported =
      Post("/api/import-mpesa", Json{{"csvContent", csv}}.dump(), {{kSessionHeader, owner}});
  EXPECT_EQ(imported.status, 200) << imported.body.substr(0, 200);
}

TEST_F(StaffServerTest, AReplayedSettingsChangeIsRefusedWhileAReplayedInvoiceIsApplied) {
  const std::string owner = EnableStaff(false);
  const Json actions = Json::parse(R"([
    {"method":"POST","path":"/api/settings","body":{"paybillBankInfo":"Paybill 999999 Acc THIEF"}},
    {"method":"POST","path":"/api/invoice","body":{"customerName":"Phone Customer",
      "itemSummary":"Maize flour","taxMode":"VAT_16_EXCL","amountInputKES":1000}}])");
  const Reply imported =
      Post("/api/tavuni/sync/import", Json{{"actions", actions}}.dump(), {{kSessionHeader, owner}});
  ASSERT_EQ(imported.status, 200) << imported.body;
  EXPECT_EQ(imported.json["appliedCount"], 1);
  ASSERT_EQ(imported.json["refused"].size(), 1u);
  EXPECT_EQ(imported.json["refused"][0]["path"], "/api/settings");
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM invoices;"), "1");
  EXPECT_EQ(Text("SELECT customer_name AS v FROM invoices;"), "Phone Customer");
  EXPECT_EQ(Text("SELECT paybill_bank_info AS v FROM company_settings;").find("THIEF"),
            std::string::npos);
}

TEST_F(StaffServerTest, AnotherMachineGetsNoAnswerUntilTheOwnerSharesTheBooks) {
  TestNetwork net;
  if (!net.ok()) GTEST_SKIP() << net.reason();

  // A fresh installation listens on this computer's loopback only: the
  // other machine cannot even connect, so nothing of it is read.
  EXPECT_FALSE(PhoneConnects(net));
  EXPECT_EQ(PhoneGet(net, "/").status, 0);
  // This computer itself is served as ever.
  EXPECT_EQ(Get("/api/state").status, 200);

  // Staff access on, not yet shared: still nothing.
  const std::string owner = EnableStaff(false);
  EXPECT_FALSE(PhoneConnects(net));

  // Shared: the page and the sign-in screen's names, nothing of the books
  // without signing in.
  Share(owner, true);
  EXPECT_EQ(PhoneGet(net, "/").status, 200);
  const Reply sign_in_screen = PhoneGet(net, "/api/tavuni/rbac/config");
  EXPECT_EQ(sign_in_screen.status, 200);
  EXPECT_EQ(sign_in_screen.json["users"].size(), 3u);
  EXPECT_TRUE(sign_in_screen.json["auditLog"].empty());
  const Reply unsigned_state = PhoneGet(net, "/api/state");
  EXPECT_EQ(unsigned_state.status, 401);
  EXPECT_EQ(unsigned_state.json["rbacRequired"], true);
  const std::string cashier = PhoneSignIn(net, "otieno", "1357");
  EXPECT_EQ(PhoneGet(net, "/api/state", {{kSessionHeader, cashier}}).status, 200);

  // Stopping sharing shuts the door again, sessions or not: no answer at all.
  Share(owner, false);
  EXPECT_FALSE(PhoneConnects(net));
  EXPECT_EQ(PhoneGet(net, "/api/state", {{kSessionHeader, cashier}}).status, 0);
  EXPECT_EQ(Get("/api/state").status, 200);

  // Sharing again, and staff access switched off (which ends sharing).
  Share(owner, true);
  EXPECT_EQ(PhoneGet(net, "/").status, 200);
  EXPECT_EQ(Post("/api/tavuni/rbac/save",
                 Json{{"token", owner}, {"enabled", false}, {"ownerPin", "2468"}}.dump())
                .status,
            200);
  EXPECT_FALSE(PhoneConnects(net));
}

TEST_F(StaffServerTest, TheGateStillRefusesAnotherMachineWhileTheBooksAreNotShared) {
  // Behind the listening address, the gate's own rule: a request from
  // another machine that reaches the server while the books are not shared
  // is refused before its body is read. The network is served here without
  // sharing to show it.
  TestNetwork net;
  if (!net.ok()) GTEST_SKIP() << net.reason();
  std::string error;
  ASSERT_TRUE(api_->ListenOnNetwork(true, error)) << error;
  const Reply page = PhoneGet(net, "/");
  EXPECT_EQ(page.status, 403);
  EXPECT_EQ(page.body, kNotSharedMessage);
  EXPECT_EQ(page.Header("X-Frame-Options"), "DENY");
  const Reply state = PhoneGet(net, "/api/state");
  EXPECT_EQ(state.status, 403);
  EXPECT_EQ(state.json["error"], kNotSharedMessage);
  const std::string unread =
      PhoneRaw(net, "POST /api/invoice HTTP/1.1\r\nHost: " + net.host_address() +
                        "\r\nContent-Type: application/json\r\nContent-Length: 10000000\r\n\r\n" +
                        std::string(1000, ' '));
  EXPECT_TRUE(unread.starts_with("HTTP/1.1 403")) << unread.substr(0, 200);
  ASSERT_TRUE(api_->ListenOnNetwork(false, error)) << error;
  EXPECT_FALSE(PhoneConnects(net));
}

TEST_F(StaffServerTest, TheOwnersActionsAreRefusedFromAnotherMachine) {
  TestNetwork net;
  if (!net.ok()) GTEST_SKIP() << net.reason();
  Share(EnableStaff(true), true);
  const std::string owner = PhoneSignIn(net, "admin", "2468");
  const httplib::Headers session = {{kSessionHeader, owner}};
  for (const char* path : {"/api/tavuni/rbac/save", "/api/tavuni/backup/config",
                           "/api/tavuni/backup/run-now", "/api/tavuni/backup/cloud/delete",
                           "/api/tavuni/backup/cloud/restore", "/api/tavuni/restart-update"}) {
    const Reply reply = PhonePost(net, path, R"({"enabled":false,"ownerPin":"2468"})", session);
    EXPECT_EQ(reply.status, 403) << path;
    EXPECT_EQ(reply.body, kOwnerHere) << path;
  }
  // A restore upload is refused before its body arrives.
  const std::string restore = PhoneRaw(
      net, "POST /api/tavuni/backup/restore HTTP/1.1\r\nHost: " + net.host_address() + "\r\n" +
               std::string(kSessionHeader) + ": " + owner + "\r\nContent-Length: 30000000\r\n\r\n");
  EXPECT_TRUE(restore.starts_with("HTTP/1.1 403")) << restore.substr(0, 200);
  // Changing the team's sync room too; the staff list and sharing stay as
  // the owner left them here.
  EXPECT_EQ(PhonePost(net, "/api/tavuni/integrations", R"({"syncRoomCode":"THIEVES"})", session)
                .json["ownerOnly"],
            true);
  EXPECT_EQ(Get("/api/tavuni/rbac/config").json["shareOnNetwork"], true);
  EXPECT_EQ(Get("/api/tavuni/rbac/config").json["enabled"], true);
}

TEST_F(StaffServerTest, WrongPinsFromAnotherMachineAreLockedOutAndStayInTheLog) {
  TestNetwork net;
  if (!net.ok()) GTEST_SKIP() << net.reason();
  const std::string owner = EnableStaff(true);
  const std::string wrong = Json{{"username", "otieno"}, {"pin", "0000"}}.dump();
  std::vector<int> statuses;
  Reply last;
  ASSERT_TRUE(net.RunThere([&] {
    httplib::Client phone = Phone(net);
    for (int i = 0; i < 206; ++i) {
      const auto result = phone.Post("/api/tavuni/rbac/login", wrong, "application/json");
      statuses.push_back(result ? result->status : 0);
      if (i == 5 && result) last = ToReply(result);
    }
  }));
  EXPECT_EQ(std::vector<int>(statuses.begin(), statuses.begin() + 6),
            (std::vector<int>{401, 401, 401, 401, 401, 429}));
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 201);
  EXPECT_EQ(last.json["retryAfterSeconds"], 30);
  // The right PIN waits too.
  EXPECT_EQ(
      PhonePost(net, "/api/tavuni/rbac/login", Json{{"username", "otieno"}, {"pin", "1357"}}.dump())
          .status,
      429);

  const Json audit = Get("/api/tavuni/rbac/config", {{kSessionHeader, owner}}).json["auditLog"];
  int failed = 0;
  int locked = 0;
  for (const Json& entry : audit) {
    if (entry.value("from", "") != net.peer_address()) continue;
    if (entry["event"] == "Failed PIN sign-in attempt blocked") failed += entry["count"].get<int>();
    if (entry["event"] == "Sign-in locked for 30 seconds after wrong PINs") ++locked;
  }
  EXPECT_EQ(failed, 5);
  EXPECT_EQ(locked, 1);
}

TEST_F(StaffServerTest, APinChangeEndsAnotherMachinesSession) {
  TestNetwork net;
  if (!net.ok()) GTEST_SKIP() << net.reason();
  const std::string owner = EnableStaff(true);
  const std::string cashier = PhoneSignIn(net, "otieno", "1357");
  EXPECT_EQ(PhoneGet(net, "/api/state", {{kSessionHeader, cashier}}).status, 200);
  Json users = Get("/api/tavuni/rbac/config", {{kSessionHeader, owner}}).json["users"];
  users[1]["pin"] = "8642";
  ASSERT_EQ(Post("/api/tavuni/rbac/save", Json{{"token", owner}, {"users", users}}.dump()).status,
            200);
  EXPECT_EQ(PhoneGet(net, "/api/state", {{kSessionHeader, cashier}}).status, 401);
}

TEST_F(StaffServerTest, ACashierIsRefusedTheFiguresAndTheDownloadsAnAccountantGets) {
  TestNetwork net;
  if (!net.ok()) GTEST_SKIP() << net.reason();
  EnableStaff(true);
  const std::string cashier = PhoneSignIn(net, "otieno", "1357");
  const std::string accountant = PhoneSignIn(net, "akinyi", "2580");

  const Reply counter = PhoneGet(net, "/api/state", {{kSessionHeader, cashier}});
  ASSERT_EQ(counter.status, 200);
  EXPECT_FALSE(counter.json["kpis"].contains("netProfitKES"));
  EXPECT_FALSE(counter.json["kpis"].contains("trialBalanceDrKES"));
  EXPECT_TRUE(counter.json["kpis"].contains("invoiceCount"));
  EXPECT_TRUE(counter.json["accounts"].empty());
  const Reply books = PhoneGet(net, "/api/state", {{kSessionHeader, accountant}});
  EXPECT_TRUE(books.json["kpis"].contains("netProfitKES"));
  EXPECT_FALSE(books.json["accounts"].empty());

  EXPECT_EQ(PhoneGet(net, "/api/report-preview", {{kSessionHeader, cashier}}).status, 403);
  EXPECT_EQ(PhoneGet(net, "/api/report-preview", {{kSessionHeader, accountant}}).status, 200);

  ASSERT_EQ(PhonePost(net, "/api/export-reports", "{}", {{kSessionHeader, accountant}}).status,
            200);
  // A download link carries a one-time ticket, not the session.
  const auto download = [&](const std::string& token) {
    const Reply ticket = PhonePost(net, "/api/tavuni/rbac/ticket",
                                   R"({"path":"/api/export-download"})", {{kSessionHeader, token}});
    EXPECT_EQ(ticket.status, 200) << ticket.body;
    return PhoneGet(net, "/api/export-download?name=general_ledger_audit.csv&_tvn_dl=" +
                             ticket.json.value("ticket", ""));
  };
  EXPECT_EQ(download(cashier).status, 403);
  const Reply file = download(accountant);
  EXPECT_EQ(file.status, 200);
  EXPECT_NE(file.Header("Content-Disposition").find("general_ledger_audit.csv"), std::string::npos);
  EXPECT_EQ(PhoneGet(net, "/api/export-download?name=general_ledger_audit.csv").status, 401);
}

}  // namespace
}  // namespace orvanta::testing
