// The book's activity log through the real server with the suite attached:
// what each change leaves (who, what, which document), what a refusal
// leaves (nothing), the search the Audit screen sends, and the CSV it
// downloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "store/accounting_db.h"
#include "suite/tavuni_manager.h"

namespace orvanta::testing {
namespace {

// Every test here restarts the fixture's server with the suite attached, so entries are written as
// the program writes them, with staff access and settings of the suite in play.
class AuditLogRoutesTest : public ApiServerTest {
 protected:
  // The fixture's constructor has already started a server without the suite; it is stopped first,
  // and StartServer then takes a new free port for the one with the suite.
  void SetUp() override {
    StopServer();
    StartServer(/*with_suite=*/true);
  }

  // Fails the test on any status but 200, showing the path and up to 300 bytes of the answer, yet
  // still returns the parsed body so the caller can go on.
  Json PostOk(const std::string& path, const Json& body, const httplib::Headers& headers = {}) {
    const Reply reply = Post(path, body.dump(), headers);
    EXPECT_EQ(reply.status, 200) << path << " " << reply.body.substr(0, 300);
    return reply.json;
  }
  // The log as the Audit screen reads it, newest first.
  Json Log(const std::string& query = "", const httplib::Headers& headers = {}) {
    // The query is appended as given, not encoded: callers pass it ready to send, as
    // "nothing%20like%20it" shows.
    const Reply reply = Get("/api/audit-log?q=" + query, headers);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json["entries"];
  }
  // Sends no session header, so it counts the log only while staff access is off.
  size_t Entries() { return Log().size(); }

  // Staff access on: the owner (PIN 2468) and a cashier (1357); returns the
  // owner's session.
  std::string EnableStaff() {
    // Two users with PINs: EnableStaff's save switches staff access on, and SignIn later uses the
    // cashier's username and PIN.
    const Json users = Json::parse(R"([
      {"id":"usr-admin","name":"Owner","username":"admin","roleId":"admin","pin":"2468"},
      {"id":"usr-cash","name":"Otieno","username":"otieno","roleId":"cashier","pin":"1357"}])");
    // Posted before staff access is on, so no session is needed; the answer's token, or an empty
    // string when it has none, is the owner's session.
    return PostOk("/api/tavuni/rbac/save", Json{{"enabled", true}, {"users", users}})
        .value("token", "");
  }
  std::string SignIn(const std::string& user, const std::string& pin) {
    return PostOk("/api/tavuni/rbac/login", Json{{"username", user}, {"pin", pin}})
        .value("token", "");
  }
};

// The invoice posted whenever a test needs one change; its customer name is what the search test
// finds.
const Json kInvoice = {{"customerName", "Wanjiku Stores"},
                       {"itemSummary", "Maize flour"},
                       {"taxMode", "VAT_16_EXCL"},
                       {"amountInputKES", 1000}};

TEST_F(AuditLogRoutesTest, EachChangeLeavesOneEntryNamingThisPcAndItsDocument) {
  // A fixed clock, so every entry's "at" can be compared exactly.
  clock_.now = {2026, 11, 20, 14, 5, 9};
  const struct {
    const char* path;
    Json body;
    const char* action;
    const char* reference;
    const char* detail;
  } cases[] = {
      {"/api/invoice", kInvoice, "Invoice posted", "INV-2026-0001", "Wanjiku Stores"},
      {"/api/credit-note",
       {{"invoiceNo", "INV-2026-0001"}, {"reason", "Two bales returned"}, {"totalKES", 116}},
       "Credit note posted",
       "CN-2026-0001",
       "on INV-2026-0001, Two bales returned"},
      {"/api/receipt",
       {{"invoiceId", 1}, {"paymentMode", "MPESA"}, {"refCode", "QK7RCT01"}, {"amountKES", 500}},
       "Receipt posted",
       "RCT-2026-0001",
       "MPESA, QK7RCT01"},
      {"/api/import-mpesa",
       {{"csvContent", "QK1,2026-11-20,0712345678,Achieng,SHOP,700\r\n"}},
       "M-Pesa statement imported",
       "",
       "0 matched, 1 unmatched, 0 already imported"},
      {"/api/settings",
       {{"companyName", "Mavuno Millers Ltd"}, {"phoneEmail", "0722 000 000"}},
       "Company settings changed",
       "",
       "companyName, phoneEmail"},
      {"/api/tavuni/integrations",
       {{"smsProvider", "mspace"}},
       "Integration settings changed",
       "",
       ""},
      {"/api/tavuni/rbac/save",
       {{"auditNote", "Added a cashier"},
        {"users", Json::parse(R"([{"id":"usr-admin","name":"Owner","roleId":"admin"},
                                  {"id":"usr-cash","name":"Otieno","roleId":"cashier"}])")}},
       "Staff list changed",
       "",
       "Added a cashier"},
  };
  // Each case must add exactly one entry, and since the log is newest first, that entry is log[0].
  size_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PostOk(c.path, c.body);
    const Json log = Log();
    // ASSERT stops the loop at the first case that leaves no entry or more than one, so later
    // cases are not compared against the wrong row.
    ASSERT_EQ(log.size(), ++expected);
    EXPECT_EQ(log[0], (Json{{"at", "2026-11-20 14:05:09"},
                            {"actor", "this PC"},
                            {"action", c.action},
                            {"reference", c.reference},
                            {"detail", c.detail}}));
  }
  // Reading changes nothing.
  Get("/api/state");
  Get("/api/invoice-view?no=INV-2026-0001");
  Post("/api/credit-note-view", Json{{"no", "CN-2026-0001"}}.dump());
  // After the three reads the count must still equal the number of changes posted.
  EXPECT_EQ(Entries(), expected);
}

TEST_F(AuditLogRoutesTest, ARefusedOrFailedRequestLeavesNoEntry) {
  // Each body is refused for one reason of its own, and each must leave nothing behind.
  const std::vector<std::pair<std::string, Json>> refused = {
      {"/api/invoice", {{"customerName", "Wanjiku Stores"}}},  // no amount
      {"/api/credit-note", {{"invoiceNo", "INV-2026-0404"}, {"reason", "x"}, {"totalKES", 5}}},
      {"/api/import-mpesa", {{"csvContent", "   "}}},
      {"/api/settings", {{"paymentTermsDays", -4}}},
      // Sharing needs staff access on first.
      {"/api/tavuni/rbac/save", {{"shareOnNetwork", true}}},
  };
  for (const auto& [path, body] : refused) {
    const Reply reply = Post(path, body.dump());
    EXPECT_GE(reply.status, 400) << path << " " << reply.body;
  }
  // A body that is not JSON at all gives 500, and that failure must not leave an entry either.
  EXPECT_EQ(Post("/api/invoice", "{not json").status, 500);
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(AuditLogRoutesTest, WithStaffAccessOnTheEntryNamesTheSignedInPerson) {
  const std::string owner = EnableStaff();
  const std::string cashier = SignIn("otieno", "1357");
  const httplib::Headers as_cashier = {{kSessionHeader, cashier}};
  const httplib::Headers as_owner = {{kSessionHeader, owner}};

  // Posted with the cashier's session, so its entry names Otieno.
  PostOk("/api/invoice", kInvoice, as_cashier);
  // Refused by the gate: a cashier may not change the settings, and nobody
  // posts without a session.
  EXPECT_EQ(Post("/api/settings", Json{{"companyName", "X"}}.dump(), as_cashier).status, 403);
  // Without a session header the same invoice is refused with 401.
  EXPECT_EQ(Post("/api/invoice", kInvoice.dump()).status, 401);
  // Only the owner changes the staff list: the cashier's session is no
  // owner's PIN.
  EXPECT_GE(
      Post("/api/tavuni/rbac/save", Json{{"token", cashier}, {"autoLockMinutes", 5}}.dump()).status,
      400);
  PostOk("/api/settings", {{"companyName", "Mavuno Millers Ltd"}}, as_owner);
  // The staff list is saved with the owner's token in the body rather than in a session header.
  PostOk("/api/tavuni/rbac/save", {{"token", owner}, {"autoLockMinutes", 15}});

  const Json log = Log("", as_owner);
  std::vector<std::string> seen;
  for (const Json& e : log)
    seen.push_back(e["actor"].get<std::string>() + ": " + e["action"].get<std::string>() + " " +
                   e["reference"].get<std::string>());
  // Newest first; the oldest entry is "this PC" because EnableStaff saved the list before anyone
  // was signed in. An empty reference leaves a trailing space.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Owner: Staff list changed ", "Owner: Company settings changed ",
                      "Otieno: Invoice posted INV-2026-0001", "this PC: Staff list changed "}));
  // Signing in stays in the staff record, as before.
  const Reply staff = Get("/api/tavuni/rbac/config", as_owner);
  EXPECT_NE(staff.body.find("Signed in (cashier)"), std::string::npos);
}

TEST_F(AuditLogRoutesTest, TheSearchAndTheCsvHoldTheSameMatches) {
  PostOk("/api/invoice", kInvoice);
  Json other = kInvoice;
  // A name starting with "=" would run as a spreadsheet formula if written as it is; the CSV below
  // shows how it is neutralised.
  other["customerName"] = "=HYPERLINK(\"http://x\",\"Pay\")";
  PostOk("/api/invoice", other);
  PostOk("/api/settings", {{"companyName", "Mavuno Millers Ltd"}});

  EXPECT_EQ(Log().size(), 3u);
  // Lower-case "wanjiku" finds "Wanjiku Stores", so the search ignores case.
  const Json found = Log("wanjiku");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["reference"], "INV-2026-0001");
  // Both invoice numbers match; the settings entry does not.
  EXPECT_EQ(Log("INV-2026").size(), 2u);
  EXPECT_EQ(Log("nothing%20like%20it").size(), 0u);
  // A 201-character query is refused with 400 rather than searched.
  EXPECT_EQ(Get("/api/audit-log?q=" + std::string(201, 'a')).status, 400);

  // "invoice" matches the two invoice entries but not the settings one, so the export holds the
  // same two rows the search would.
  const Reply csv = Get("/api/audit-export?q=invoice");
  ASSERT_EQ(csv.status, 200) << csv.body;
  EXPECT_EQ(csv.Header("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv.Header("Content-Disposition"), "attachment; filename=\"activity_log.csv\"");
  // Newest first, every cell text; the hostile name cannot run as a formula.
  EXPECT_EQ(csv.body,
            "When,Who,What,Document,Detail\r\n"
            "\"2026-03-15 10:30:00\",\"this PC\",\"Invoice posted\",\"INV-2026-0002\","
            "\"'=HYPERLINK('http://x','Pay')\"\r\n"
            "\"2026-03-15 10:30:00\",\"this PC\",\"Invoice posted\",\"INV-2026-0001\","
            "\"Wanjiku Stores\"\r\n");
}

}  // namespace
}  // namespace orvanta::testing
