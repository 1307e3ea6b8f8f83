#include "suite/staff_access.h"

#include <gtest/gtest.h>

#include "suite/suite_fixture.h"

namespace orvanta {
namespace {

constexpr const char* kSignIn =
    "{\"ok\":false,\"rbacRequired\":true,\"error\":\"Please sign in with your staff account to "
    "perform this action.\"}";
constexpr const char* kRestricted =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"This action is restricted by your "
    "administrator.\"}";
constexpr const char* kExport =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Your account does not have permission to "
    "export or download data.\"}";
constexpr const char* kReadOnly =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Your account has read-only access and cannot "
    "create or modify records.\"}";

const TSuiteCaller kLocal{"127.0.0.1", ""};
const TSuiteCaller kPhone{"192.168.1.30", ""};

class StaffAccessTest : public SuiteManagerTest {
 protected:
  fs::path ConfigPath() { return Manager().DataFilePath(kStaffConfigFile); }

  // Switches staff access on with the owner's PIN 2468 and one user of each
  // built-in role (PIN 1111), each with its id as username. Returns the
  // owner's token.
  std::string EnableWithStaff(const std::string& admin_role_id = "admin") {
    SuiteJson users = SuiteJson::array();
    users.push_back({{"id", "usr-admin"},
                     {"name", "Owner"},
                     {"username", "admin"},
                     {"roleId", admin_role_id},
                     {"pin", "2468"}});
    for (const char* role : {"manager", "cashier", "accountant", "viewer"})
      users.push_back({{"id", std::string("usr-") + role},
                       {"name", role},
                       {"username", role},
                       {"roleId", role},
                       {"pin", "1111"}});
    const Reply saved = Call("POST", "/api/tavuni/rbac/save", "",
                             SuiteJson{{"enabled", true}, {"users", users}}.dump());
    EXPECT_EQ(saved.status, 200) << saved.body;
    return saved.Json().value("token", "");
  }

  std::string SignIn(const std::string& user, const std::string& pin) {
    const Reply reply = Call("POST", "/api/tavuni/rbac/login", "",
                             SuiteJson{{"username", user}, {"pin", pin}}.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json().value("token", "");
  }

  Reply As(const std::string& token, const std::string& method, const std::string& path,
           const TSuiteCaller& from = kLocal) {
    return Call(method, path, "_tvn_tok=" + token, "{}", from);
  }
};

TEST_F(StaffAccessTest, FreshInstallShowsTheOwnerAndLetsEverythingPass) {
  const Reply view = Call("GET", "/api/tavuni/rbac/config");
  ASSERT_EQ(view.status, 200);
  const SuiteJson json = view.Json();
  std::vector<std::string> members;
  for (const auto& item : json.items()) members.push_back(item.key());
  EXPECT_EQ(members,
            (std::vector<std::string>{"ok", "enabled", "requireLoginOnStart", "autoLockMinutes",
                                      "roles", "users", "currentUser", "auditLog"}));
  EXPECT_EQ(json["enabled"], false);
  EXPECT_EQ(json["roles"].size(), 5u);
  EXPECT_EQ(json["currentUser"]["id"], "usr-admin");
  EXPECT_EQ(json["currentUser"]["hasPin"], false);
  EXPECT_FALSE(json["currentUser"].contains("pinHash"));
  EXPECT_FALSE(fs::exists(ConfigPath()));  // the defaults are not written

  for (const TSuiteCaller& from : {kLocal, kPhone}) {
    EXPECT_FALSE(Call("POST", "/api/invoice", "", "{}", from).handled);
    EXPECT_FALSE(Call("DELETE", "/api/anything", "", "", from).handled);
  }
}

TEST_F(StaffAccessTest, EnablingNeedsAnOwnerPinAndSignsTheOwnerIn) {
  const Reply refused = Call("POST", "/api/tavuni/rbac/save", "", "{\"enabled\":true}");
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body,
            "{\"ok\":false,\"error\":\"Set a 4-8 digit PIN on your Owner / Administrator account "
            "before turning on Staff Access.\"}");
  EXPECT_FALSE(fs::exists(ConfigPath()));

  const Reply no_admin = Call("POST", "/api/tavuni/rbac/save", "",
                              "{\"users\":[{\"id\":\"u1\",\"roleId\":\"cashier\"}]}");
  EXPECT_EQ(no_admin.status, 422);
  EXPECT_FALSE(fs::exists(ConfigPath()));

  const std::string token = EnableWithStaff();
  EXPECT_TRUE(token.starts_with("TVNSESS-"));
  EXPECT_EQ(token.size(), 32u);
  const std::string before = ReadFile(ConfigPath());
  EXPECT_EQ(before.find("2468"), std::string::npos);  // the PIN is never stored
  EXPECT_EQ(before.find("\"pin\""), std::string::npos);
  EXPECT_NE(before.find(StaffPinHash("orvanta", "usr-admin", "2468")), std::string::npos);

  const SuiteJson view = Call("GET", "/api/tavuni/rbac/config", "_tvn_tok=" + token).Json();
  EXPECT_EQ(view["currentUser"]["id"], "usr-admin");
  EXPECT_EQ(view["currentUser"]["hasPin"], true);
  EXPECT_EQ(view["token"], token);
  EXPECT_FALSE(As(token, "POST", "/api/invoice").handled);  // signed in: passes

  // Saving again while on needs the right or the admin PIN; nothing changes.
  const Reply anonymous = Call("POST", "/api/tavuni/rbac/save", "", "{\"enabled\":false}");
  EXPECT_EQ(anonymous.status, 403);
  EXPECT_EQ(ReadFile(ConfigPath()), before);
  const Reply with_pin =
      Call("POST", "/api/tavuni/rbac/save", "", "{\"enabled\":false,\"adminPin\":\"2468\"}");
  EXPECT_EQ(with_pin.status, 200);
  EXPECT_EQ(with_pin.Json()["enabled"], false);
  // PINs stay unless a new one is given.
  EXPECT_NE(ReadFile(ConfigPath()).find(StaffPinHash("orvanta", "usr-admin", "2468")),
            std::string::npos);
}

TEST_F(StaffAccessTest, SignInRefusals) {
  EnableWithStaff();
  const auto login = [&](const std::string& body) {
    return Call("POST", "/api/tavuni/rbac/login", "", body);
  };
  EXPECT_EQ(login("{\"username\":\"nobody\",\"pin\":\"1\"}").status, 404);
  const Reply wrong = login("{\"username\":\"CASHIER\",\"pin\":\"9999\"}");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body, "{\"ok\":false,\"error\":\"Incorrect PIN. Please try again.\"}");
  const SuiteJson audit = Call("GET", "/api/tavuni/rbac/config").Json()["auditLog"];
  EXPECT_EQ(audit[0]["actor"], "cashier");
  EXPECT_EQ(audit[0]["event"], "Failed PIN sign-in attempt blocked");
}

TEST_F(StaffAccessTest, TheGateWithoutASession) {
  EnableWithStaff();
  // This machine's browser: reading passes, changing needs a session.
  EXPECT_FALSE(Call("GET", "/api/state").handled);
  EXPECT_FALSE(Call("GET", "/api/invoice-view").handled);
  const Reply post = Call("POST", "/api/invoice", "", "{}");
  EXPECT_EQ(post.status, 401);
  EXPECT_EQ(post.body, kSignIn);
  EXPECT_EQ(Call("GET", "/api/tavuni/backup/status").status, 401);
  EXPECT_EQ(Call("GET", "/api/tavuni/sync/export").status, 401);
  EXPECT_FALSE(Call("OPTIONS", "/api/invoice").handled);
  // Exempt paths.
  EXPECT_FALSE(Call("POST", "/api/state").handled);
  EXPECT_EQ(Call("GET", "/api/tavuni/info").status, 200);
  EXPECT_EQ(Call("POST", "/api/tavuni/rbac/audit", "", "{\"event\":\"Printed\"}").status, 200);
  EXPECT_FALSE(Call("GET", "/index.html").handled);  // not under /api/

  // Another machine: nothing of the book without a session.
  for (const char* path : {"/api/state", "/api/invoice-view", "/api/tavuni/info",
                           "/api/tavuni/sync/ping", "/api/search"}) {
    const Reply reply = Call("GET", path, "", "", kPhone);
    EXPECT_EQ(reply.status, 401) << path;
    EXPECT_EQ(reply.body, kSignIn) << path;
  }
  EXPECT_EQ(Call("POST", "/api/tavuni/rbac/audit", "", "{\"event\":\"x\"}", kPhone).status, 401);
  // ...except signing in and the configuration the sign-in screen shows,
  // and the fixed files.
  EXPECT_EQ(Call("GET", "/api/tavuni/rbac/config", "", "", kPhone).status, 200);
  EXPECT_EQ(Call("GET", "/favicon.ico", "", "", kPhone).status, 200);
  const Reply login = Call("POST", "/api/tavuni/rbac/login", "",
                           "{\"username\":\"viewer\",\"pin\":\"1111\"}", kPhone);
  ASSERT_EQ(login.status, 200);
  // Signed in, the phone reads; the token may come in the session header.
  const TSuiteCaller signed_in{"192.168.1.30", login.Json()["token"]};
  EXPECT_FALSE(Call("GET", "/api/state", "", "", signed_in).handled);
  EXPECT_EQ(Call("GET", "/api/tavuni/info", "", "", signed_in).status, 200);
  EXPECT_EQ(Call("POST", "/api/invoice", "", "{}", signed_in).body, kReadOnly);
}

TEST_F(StaffAccessTest, TheGateForEachRole) {
  EnableWithStaff();
  const std::string cashier = SignIn("cashier", "1111");
  const std::string viewer = SignIn("viewer", "1111");
  const std::string accountant = SignIn("accountant", "1111");
  const std::string manager = SignIn("manager", "1111");
  const struct {
    const std::string& token;
    const char* method;
    const char* path;
    const char* refusal;  // nullptr: passes
  } cases[] = {
      {cashier, "POST", "/api/invoice", nullptr},
      {cashier, "POST", "/api/export-reports", kExport},
      {cashier, "POST", "/api/settings", kRestricted},
      {cashier, "DELETE", "/api/tavuni/customers", kRestricted},
      {viewer, "POST", "/api/invoice", kReadOnly},
      {viewer, "POST", "/api/quotation-view", nullptr},
      {viewer, "GET", "/api/tavuni/backup/status", nullptr},
      {accountant, "POST", "/api/export-reports", nullptr},
      {accountant, "POST", "/api/receipt", kReadOnly},
      {accountant, "POST", "/api/preset", kRestricted},
      {manager, "POST", "/api/journal", nullptr},
      {manager, "POST", "/api/tavuni/backup/run-now", kRestricted},
      {manager, "POST", "/api/tavuni/backup/restore", kRestricted},
      {cashier, "POST", "/api/tavuni/backup/cloud/restore", kRestricted},
      {manager, "POST", "/api/tavuni/backup/cloud/delete", kRestricted},
      {manager, "DELETE", "/api/tavuni/customers", kRestricted},
      {manager, "GET", "/api/tavuni/sync/export", nullptr},
      // The item list: saving is creating, deleting needs the right to delete.
      {cashier, "POST", "/api/item-save", nullptr},
      {viewer, "POST", "/api/item-save", kReadOnly},
      {cashier, "POST", "/api/item-delete", kRestricted},
      {manager, "POST", "/api/item-delete", kRestricted},
      {cashier, "GET", "/api/items-export", kExport},
      {accountant, "GET", "/api/items-export", nullptr},
  };
  for (const auto& c : cases) {
    const Reply reply = Call(c.method, c.path, "", SuiteJson{{"_tvnToken", c.token}}.dump());
    const std::string label = std::string(c.method) + " " + c.path;
    if (c.refusal == nullptr) {
      // Passed the gate: the accounting side, or the suite route itself.
      EXPECT_TRUE(!reply.handled || (reply.status != 401 && reply.status != 403))
          << label << " " << reply.body;
    } else {
      EXPECT_EQ(reply.status, 403) << label;
      EXPECT_EQ(reply.body, c.refusal) << label;
    }
  }
}

TEST_F(StaffAccessTest, AnAdminWrittenInCapitalsHoldsEveryPermission) {
  const std::string owner = EnableWithStaff("ADMIN");
  for (const auto& [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"DELETE", "/api/tavuni/customers"},
                                                        {"POST", "/api/settings"},
                                                        {"POST", "/api/export-reports"},
                                                        {"POST", "/api/invoice"}}) {
    const Reply reply = As(owner, method, path);
    // Past the gate: the route itself answers (the customer book's delete
    // does), or the request goes on to the accounting routes.
    EXPECT_TRUE(!reply.handled || (reply.status != 401 && reply.status != 403))
        << path << reply.body;
  }
}

TEST_F(StaffAccessTest, SessionsAreDistinctAndEndOneByOne) {
  EnableWithStaff();
  const std::string first = SignIn("cashier", "1111");
  const std::string second = SignIn("cashier", "1111");
  EXPECT_NE(first, second);
  EXPECT_FALSE(As(first, "POST", "/api/invoice").handled);
  EXPECT_FALSE(As(second, "POST", "/api/invoice").handled);
  EXPECT_EQ(Call("POST", "/api/tavuni/rbac/logout", "", SuiteJson{{"token", first}}.dump()).body,
            "{\"ok\":true}");
  EXPECT_EQ(As(first, "POST", "/api/invoice").status, 401);
  EXPECT_FALSE(As(second, "POST", "/api/invoice").handled);
  const SuiteJson audit = Call("GET", "/api/tavuni/rbac/config").Json()["auditLog"];
  EXPECT_EQ(audit[0]["event"], "Signed out / locked workstation");
  EXPECT_EQ(audit[1]["event"], "Signed in (cashier)");
}

TEST(StaffAudit, The101stEntryPushesTheOldestOut) {
  SuiteJson config = DefaultStaffConfig("2026-01-01 00:00:00");
  for (int i = 1; i <= 101; ++i)
    AppendStaffAudit(config, i == 101 ? "  " : "Ann", "event " + std::to_string(i),
                     "2026-01-01 00:00:00");
  const SuiteJson& log = config["auditLog"];
  ASSERT_EQ(log.size(), 100u);
  EXPECT_EQ(log.front()["event"], "event 101");
  EXPECT_EQ(log.front()["actor"], "System");
  EXPECT_EQ(log.back()["event"], "event 2");
}

TEST(StaffPin, HashesBindTheSlugAndTheUser) {
  EXPECT_EQ(StaffPinHash("orvanta", "usr-admin", "  "), "");
  // SHA-256 of "ZQX_PINH_Q7|orvanta|usr-admin|2468".
  EXPECT_EQ(StaffPinHash("orvanta", " usr-admin ", " 2468 "),
            "7b73551171c1db0c3a4fa6b1414fdba5a04c24b5fd0ebeb38c53d770b8ca49ad");
  EXPECT_NE(StaffPinHash("orvanta", "usr-other", "2468"),
            StaffPinHash("orvanta", "usr-admin", "2468"));
}

}  // namespace
}  // namespace orvanta
