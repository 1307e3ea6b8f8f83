/*
 * Tests the staff access gate: PIN sign-in, the rights each role has on each route, session
 * lifetimes, lock-outs after wrong PINs, the audit log, sharing the books on the network and
 * actions kept to the owner at this computer. StaffAccessTest wraps the suite's Call so that each
 * accounting route carries the right listed in AccountingRights. Its helpers switch staff access
 * on with one user per built-in role, sign in, and send requests with a token in the query. A
 * request is judged either by Admit, from its method, path and caller alone, or by Call, whose
 * Reply has handled false when the gate lets it through to the accounting side. The fixture's
 * clock_ is advanced to drive idle, lock-out and ticket expiry, and the last tests call the audit,
 * PIN-hash and session helpers directly.
 */
#include "suite/staff_access.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "suite/staff_sessions.h"
#include "suite/suite_fixture.h"

namespace orvanta {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// The 401 body for a request that needs a session and has none.
constexpr const char* kSignIn =
    "{\"ok\":false,\"rbacRequired\":true,\"error\":\"Please sign in with your staff account to "
    "perform this action.\"}";
// The 403 body for a right the signed-in role lacks on suite routes, settings and deletes.
constexpr const char* kRestricted =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"This action is restricted by your "
    "administrator.\"}";
constexpr const char* kExport =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Your account does not have permission to "
    "export or download data.\"}";
constexpr const char* kReadOnly =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Your account has read-only access and cannot "
    "create or modify records.\"}";
constexpr const char* kFinancials =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Your account does not have permission to see "
    "financial reports.\"}";
// The 403 body for owner-only actions asked from another machine; it is given both at Admit and at
// the gate.
constexpr const char* kOwnerHere =
    "{\"ok\":false,\"rbacDenied\":true,\"ownerOnly\":true,\"error\":\"Only the owner can do "
    "this, at the computer that keeps the books.\"}";
// Returned when an action needs the owner's PIN in the body and none was given.
constexpr const char* kPinAgain =
    "{\"ok\":false,\"pinRequired\":true,\"error\":\"Type the owner's PIN again to confirm this.\"}";
// Used both for a wrong sign-in PIN (401) and for a wrong ownerPin on a confirmed action.
constexpr const char* kWrongPin = "{\"ok\":false,\"error\":\"Incorrect PIN. Please try again.\"}";
// The refusal for another machine while the books are not shared: sent as the error field of JSON
// under /api/ and as plain text elsewhere.
constexpr const char* kNotShared =
    "This computer's books are not shared on the network. The owner can share them under Staff "
    "& roles.";

// kLocal is the loopback caller (this PC) and kPhone another machine on the network; neither
// carries a session token.
const TSuiteCaller kLocal{"127.0.0.1", ""};
const TSuiteCaller kPhone{"192.168.1.30", ""};

// The rights the accounting routes declare in the API's route table, which
// the API hands to the gate with each request.
const std::map<std::string, TRouteRight>& AccountingRights() {
  // Only these method-and-path pairs get a right. "POST /api/state" is absent, and
  // TheGateWithoutASession shows such an unlisted change is still gated like any other.
  static const std::map<std::string, TRouteRight> rights = {
      {"GET /api/state", TRouteRight::kThisPcFree},
      {"GET /api/invoice-view", TRouteRight::kRead},
      {"GET /api/search", TRouteRight::kRead},
      {"POST /api/invoice", TRouteRight::kCreate},
      {"POST /api/receipt", TRouteRight::kCreate},
      {"POST /api/journal", TRouteRight::kCreate},
      {"POST /api/quotation-view", TRouteRight::kRead},
      {"POST /api/export-reports", TRouteRight::kExport},
      {"POST /api/settings", TRouteRight::kManageSettings},
      {"POST /api/preset", TRouteRight::kManageSettings},
      {"POST /api/item-save", TRouteRight::kCreate},
      {"POST /api/item-delete", TRouteRight::kDelete},
      {"GET /api/items-export", TRouteRight::kExport},
      {"GET /api/report-preview", TRouteRight::kViewFinancials},
      {"GET /api/export-download", TRouteRight::kExport},
  };
  return rights;
}

class StaffAccessTest : public SuiteManagerTest {
 protected:
  fs::path ConfigPath() const { return app_dir() / "data" / kStaffConfigFile; }

  // As the API calls the suite: an accounting route's request carries its
  // route's right.
  Reply Call(const std::string& method, const std::string& path, const std::string& query = "",
             const std::string& body = "", const TSuiteCaller& caller = {"127.0.0.1", ""}) {
    // A right the caller already set, as the download test does, is kept; only a caller without
    // one is given the table's entry.
    TSuiteCaller with_right = caller;
    if (const auto right = AccountingRights().find(method + " " + path);
        right != AccountingRights().end() && !with_right.route_right)
      with_right.route_right = right->second;
    return SuiteManagerTest::Call(method, path, query, body, with_right);
  }

  // Switches staff access on with the owner's PIN 2468 and one user of each
  // built-in role (PIN 1111), each with its id as username, shared on the
  // network or not. Returns the owner's token.
  std::string EnableWithStaff(bool share = true, const std::string& admin_role_id = "admin") {
    // The owner is index 0, then manager, cashier, accountant and viewer at 1 to 4. Later tests
    // address users by these positions, for example users[2] for the cashier.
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
    // Saved from this PC without a token, which works only while staff access is off (see
    // EnablingNeedsAnOwnerPin), so tests call this before anything else turns it on.
    const Reply saved =
        Call("POST", "/api/tavuni/rbac/save", "",
             SuiteJson{{"enabled", true}, {"shareOnNetwork", share}, {"users", users}}.dump());
    EXPECT_EQ(saved.status, 200) << saved.body;
    // An empty string comes back when the save failed; the EXPECT above reports that case.
    return saved.Json().value("token", "");
  }

  Reply Login(const std::string& user, const std::string& pin, const TSuiteCaller& from = kLocal) {
    return Call("POST", "/api/tavuni/rbac/login", "",
                SuiteJson{{"username", user}, {"pin", pin}}.dump(), from);
  }

  std::string SignIn(const std::string& user, const std::string& pin,
                     const TSuiteCaller& from = kLocal) {
    const Reply reply = Login(user, pin, from);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json().value("token", "");
  }

  Reply As(const std::string& token, const std::string& method, const std::string& path,
           const TSuiteCaller& from = kLocal, const std::string& body = "{}") {
    // The token travels in the _tvn_tok query parameter, and the body defaults to an empty object.
    return Call(method, path, "_tvn_tok=" + token, body, from);
  }

  // Passed the gate: the accounting side goes on, or the suite route itself
  // answers with something other than a sign-in or permission refusal.
  static bool Passed(const Reply& reply) {
    // A reply the suite did not handle went on to the accounting side. A handled one passes unless
    // it is 401, 403 or 429, so a route's own error such as 404 or 422 still counts as passing the
    // gate.
    return !reply.handled || (reply.status != 401 && reply.status != 403 && reply.status != 429);
  }

  SuiteJson Audit() {
    // The audit log is read straight from the config file while holding the manager's lock. Index
    // 0 is the newest entry, which tests reading audit[0] after an action rely on.
    const auto held = Manager().Lock();
    return SuiteJson::parse(ReadFile(ConfigPath()))["auditLog"];
  }
};

TEST_F(StaffAccessTest, FreshInstallShowsTheOwnerAndSharesNothing) {
  const Reply view = Call("GET", "/api/tavuni/rbac/config");
  ASSERT_EQ(view.status, 200);
  const SuiteJson json = view.Json();
  std::vector<std::string> members;
  // The member names are collected in order, so the view must list exactly these keys in this
  // order.
  for (const auto& item : json.items()) members.push_back(item.key());
  EXPECT_EQ(members, (std::vector<std::string>{"ok", "enabled", "requireLoginOnStart",
                                               "autoLockMinutes", "roles", "users", "currentUser",
                                               "auditLog", "shareOnNetwork", "fromThisPc"}));
  EXPECT_EQ(json["enabled"], false);
  EXPECT_EQ(json["shareOnNetwork"], false);
  EXPECT_EQ(json["roles"].size(), 5u);
  EXPECT_EQ(json["currentUser"]["id"], "usr-admin");
  EXPECT_EQ(json["currentUser"]["hasPin"], false);
  EXPECT_EQ(json["currentUser"]["screens"], SuiteJson::array({"*"}));
  EXPECT_FALSE(json["currentUser"].contains("pinHash"));
  EXPECT_FALSE(fs::exists(ConfigPath()));  // the defaults are not written
  // On a fresh install the manager reports the books as not shared.
  EXPECT_FALSE(Manager().SharedOnNetwork());

  // This PC: everything passes.
  EXPECT_FALSE(Call("POST", "/api/invoice", "", "{}").handled);
  EXPECT_FALSE(Call("DELETE", "/api/anything", "", "").handled);
  // Another machine: refused before anything is read, the UI's files too;
  // a browser reads the words, a program gets them in JSON.
  for (const char* path : {"/api/state", "/api/tavuni/rbac/config", "/", "/index.html",
                           "/js/main.js", "/favicon.ico"}) {
    // Admit refuses every path from another machine while the books are not shared, the static
    // files included.
    const TAdmission admission = Admit("GET", path, kPhone);
    ASSERT_TRUE(admission.refusal.has_value()) << path;
    EXPECT_EQ(admission.refusal->status, 403) << path;
    if (std::string(path).starts_with("/api/")) {
      EXPECT_EQ(SuiteJson::parse(admission.refusal->body)["error"], kNotShared) << path;
    } else {
      EXPECT_EQ(admission.refusal->body, kNotShared) << path;
      EXPECT_EQ(admission.refusal->content_type, "text/plain; charset=utf-8");
    }
  }
  // The same path from this PC gets no refusal at Admit.
  EXPECT_FALSE(Admit("GET", "/", kLocal).refusal.has_value());
  // The same refusal if a request reached the suite all the same.
  EXPECT_EQ(Call("POST", "/api/invoice", "", "{}", kPhone).status, 403);
  EXPECT_EQ(Call("GET", "/favicon.ico", "", "", kPhone).status, 403);
}

TEST_F(StaffAccessTest, RolesDescribeOnlyWhatTheProgramDoes) {
  // Books set up by an earlier version keep the older words in their file;
  // a role renamed or described by the owner keeps its own.
  EnableWithStaff();
  SuiteJson config = SuiteJson::parse(ReadFile(ConfigPath()));
  // roles[1] is given wording that holds "stock". The served view below must not show it, so older
  // built-in wording is replaced when read, while roles[2]'s own text is kept.
  config["roles"][1]["description"] =
      "Operational oversight, daily reports, stock & staff workflows; cannot delete backups or "
      "manage admin accounts.";
  config["roles"][2]["description"] = "Our till staff";
  WriteFile(ConfigPath(), config.dump());
  // Both the built-in defaults and the view the suite serves are checked for the absent words.
  for (const SuiteJson& roles :
       {DefaultStaffConfig("2026-12-17 09:00:00")["roles"],
        Call("GET", "/api/tavuni/rbac/config", "", "", kLocal).Json()["roles"]}) {
    for (const SuiteJson& role : roles) {
      const std::string words = role["description"];
      for (const char* absent : {"stock", "check-in", "refund"})
        EXPECT_EQ(words.find(absent), std::string::npos) << words;
    }
  }
  EXPECT_EQ(
      Call("GET", "/api/tavuni/rbac/config", "", "", kLocal).Json()["roles"][2]["description"],
      "Our till staff");
}

TEST_F(StaffAccessTest, EnablingNeedsAnOwnerPinAndSignsTheOwnerIn) {
  // Enabling with no owner PIN at all is refused, and nothing is written.
  const Reply refused = Call("POST", "/api/tavuni/rbac/save", "", "{\"enabled\":true}");
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body,
            "{\"ok\":false,\"error\":\"Set a 4-8 digit PIN on your Owner / Administrator account "
            "before turning on Staff Access.\"}");
  EXPECT_FALSE(fs::exists(ConfigPath()));

  // A user list without an admin is refused as well.
  const Reply no_admin = Call("POST", "/api/tavuni/rbac/save", "",
                              "{\"users\":[{\"id\":\"u1\",\"roleId\":\"cashier\"}]}");
  EXPECT_EQ(no_admin.status, 422);
  EXPECT_FALSE(fs::exists(ConfigPath()));

  const std::string token = EnableWithStaff();
  // Tokens start with "TVNSESS-" and are 32 characters long in all.
  EXPECT_TRUE(token.starts_with("TVNSESS-"));
  EXPECT_EQ(token.size(), 32u);
  const std::string before = ReadFile(ConfigPath());
  EXPECT_EQ(before.find("2468"), std::string::npos);  // the PIN is never stored
  EXPECT_EQ(before.find("\"pin\""), std::string::npos);
  const SuiteJson stored = SuiteJson::parse(before);
  const std::string owner_hash = stored["users"][0]["pinHash"];
  // The hash records its scheme and the 120000 iterations, separated by '$'.
  EXPECT_TRUE(owner_hash.starts_with("pbkdf2-sha256$120000$")) << owner_hash;
  EXPECT_TRUE(StaffPinMatches("orvanta", "usr-admin", "2468", owner_hash));
  // Each user's salt is their own: the same PIN hashes differently.
  EXPECT_NE(stored["users"][1]["pinHash"], stored["users"][2]["pinHash"]);

  // With the owner's token, the view shows the owner as currentUser and echoes the token back.
  const SuiteJson view = Call("GET", "/api/tavuni/rbac/config", "_tvn_tok=" + token).Json();
  EXPECT_EQ(view["currentUser"]["id"], "usr-admin");
  EXPECT_EQ(view["currentUser"]["hasPin"], true);
  EXPECT_EQ(view["token"], token);
  EXPECT_FALSE(As(token, "POST", "/api/invoice").handled);  // signed in: passes

  // Saving again while on needs the right or the admin PIN; nothing changes.
  const Reply anonymous = Call("POST", "/api/tavuni/rbac/save", "", "{\"enabled\":false}");
  EXPECT_EQ(anonymous.status, 403);
  EXPECT_EQ(ReadFile(ConfigPath()), before);
  // adminPin with the owner's PIN authorises the save without a session.
  const Reply with_pin =
      Call("POST", "/api/tavuni/rbac/save", "", "{\"enabled\":false,\"adminPin\":\"2468\"}");
  EXPECT_EQ(with_pin.status, 200) << with_pin.body;
  EXPECT_EQ(with_pin.Json()["enabled"], false);
  // PINs stay unless a new one is given.
  EXPECT_EQ(SuiteJson::parse(ReadFile(ConfigPath()))["users"][0]["pinHash"], owner_hash);
}

TEST_F(StaffAccessTest, PinsAreFourToEightDigitsAndEveryoneHasOneWhileStaffAccessIsOn) {
  // Saves post without a token. No config file exists yet, so staff access is off and no session
  // is needed.
  const auto save = [&](const SuiteJson& users, bool enabled = true) {
    return Call("POST", "/api/tavuni/rbac/save", "",
                SuiteJson{{"enabled", enabled}, {"users", users}}.dump());
  };
  const SuiteJson owner = {
      {"id", "usr-admin"}, {"name", "Owner"}, {"roleId", "admin"}, {"pin", "2468"}};
  // Too short, too long, a letter, a space and digits from another script all fail, even with
  // enabled false. The error names the person in brackets.
  for (const char* pin : {"123", "123456789", "12a4", "12 34", "١٢٣٤"}) {
    const Reply reply =
        save(SuiteJson::array(
                 {{{"id", "usr-admin"}, {"name", "Owner"}, {"roleId", "admin"}, {"pin", pin}}}),
             false);
    EXPECT_EQ(reply.status, 422) << pin;
    EXPECT_EQ(reply.Json()["error"], "A PIN is 4 to 8 digits (Owner). Type digits only.") << pin;
  }
  EXPECT_FALSE(fs::exists(ConfigPath()));

  // A cashier with no PIN is refused while enabled, and the message names that person.
  const Reply cashier_without =
      save(SuiteJson::array({owner, {{"id", "u2"}, {"name", "Otieno"}, {"roleId", "cashier"}}}));
  EXPECT_EQ(cashier_without.status, 422);
  EXPECT_EQ(cashier_without.Json()["error"],
            "Every staff member needs a PIN of 4 to 8 digits while staff access is on. Give "
            "Otieno a PIN, or suspend them.");
  EXPECT_FALSE(fs::exists(ConfigPath()));
  // A suspended person needs none; eight digits are a PIN.
  EXPECT_EQ(
      save(SuiteJson::array(
               {owner,
                {{"id", "u2"}, {"name", "Otieno"}, {"roleId", "cashier"}, {"active", false}},
                {{"id", "u3"}, {"name", "Akinyi"}, {"roleId", "cashier"}, {"pin", "12345678"}}}))
          .status,
      200);
}

TEST_F(StaffAccessTest, SignInRefusals) {
  EnableWithStaff();
  // An unknown username answers 404 instead of a PIN refusal.
  EXPECT_EQ(Login("nobody", "1").status, 404);
  // Usernames match without regard to case. The audit records the stored lowercase name, "this PC"
  // as the source, and a count of 1.
  const Reply wrong = Login("CASHIER", "9999");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body, kWrongPin);
  const SuiteJson audit = Audit();
  EXPECT_EQ(audit[0]["actor"], "cashier");
  EXPECT_EQ(audit[0]["event"], "Failed PIN sign-in attempt blocked");
  EXPECT_EQ(audit[0]["from"], "this PC");
  EXPECT_EQ(audit[0]["count"], 1);

  // A person without a PIN cannot sign in while staff access is on (a file
  // of an earlier version could hold one).
  SuiteJson config = SuiteJson::parse(ReadFile(ConfigPath()));
  // users[3] is the accountant. Blanking the hash makes sign-in answer 403 even when an empty PIN
  // is given.
  config["users"][3]["pinHash"] = "";
  WriteFile(ConfigPath(), config.dump());
  const Reply no_pin = Login("accountant", "");
  EXPECT_EQ(no_pin.status, 403);
  EXPECT_EQ(no_pin.Json()["error"],
            "This staff account has no PIN yet. Ask the owner to set one under Staff & roles.");
}

TEST_F(StaffAccessTest, WrongPinsLockSignInForDoublingWaits) {
  EnableWithStaff();
  // The fifth wrong PIN is the one that locks. TStaffSessions::Failed returns nothing for the
  // first four.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Login("cashier", "0000").status, 401) << i;
  // Locked: even the right PIN waits, and says how long.
  const Reply locked = Login("cashier", "1111");
  EXPECT_EQ(locked.status, 429);
  // After five failures the first wait is 30 seconds. Twenty seconds later, 10 remain.
  EXPECT_EQ(locked.Json()["retryAfterSeconds"], 30);
  EXPECT_EQ(locked.Json()["error"], "Too many wrong PINs. Try again in 30 seconds.");
  clock_.Advance(seconds(20));
  EXPECT_EQ(Login("cashier", "1111").Json()["retryAfterSeconds"], 10);

  // Each further wrong PIN doubles the wait, up to 15 minutes.
  clock_.Advance(seconds(11));
  EXPECT_EQ(Login("cashier", "0000").status, 401);
  EXPECT_EQ(Login("cashier", "1111").Json()["retryAfterSeconds"], 60);
  // Each round waits 16 minutes, which is longer than any lock and shorter than the hour after
  // which counts are forgotten, then gives one wrong PIN. The wait goes 120, 240, 480, then 960,
  // which is capped at 900 twice.
  for (const int wait : {120, 240, 480, 900, 900}) {
    clock_.Advance(minutes(16));
    EXPECT_EQ(Login("cashier", "0000").status, 401);
    const Reply again = Login("cashier", "1111");
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(again.Json()["retryAfterSeconds"], wait);
  }
  // A 900-second wait is worded as "15 minutes".
  EXPECT_EQ(Login("cashier", "1111").Json()["error"],
            "Too many wrong PINs. Try again in 15 minutes.");

  // Once the wait is over the right PIN signs in and clears the count.
  clock_.Advance(minutes(16));
  // The right PIN after the wait clears the count, so four later wrong PINs do not lock again.
  EXPECT_EQ(Login("cashier", "1111").status, 200);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(Login("cashier", "0000").status, 401) << i;
  EXPECT_EQ(Login("cashier", "1111").status, 200);
}

TEST_F(StaffAccessTest, WrongPinsFromOneAddressLockThatAddress) {
  EnableWithStaff();
  const TSuiteCaller tablet{"192.168.1.31", ""};
  // One wrong PIN for each of five people, from the phone.
  for (const char* user : {"admin", "manager", "cashier", "accountant", "viewer"})
    EXPECT_EQ(Login(user, "0000", kPhone).status, 401) << user;
  EXPECT_EQ(Login("cashier", "1111", kPhone).status, 429);
  // Another device, and this PC, sign in as usual.
  EXPECT_EQ(Login("cashier", "1111", tablet).status, 200);
  EXPECT_EQ(Login("viewer", "1111").status, 200);
  // Guessing names counts too.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Login("nobody", "1", tablet).status, 404);
  EXPECT_EQ(Login("nobody", "1", tablet).status, 429);
}

TEST_F(StaffAccessTest, RefusedSignInsStayInTheAuditLogThroughAFlood) {
  EnableWithStaff();
  // Five failures lock, and the sixth try is already refused while locked. The loop below adds 100
  // more refusals, for 101.
  for (int i = 1; i <= 6; ++i) Login("cashier", "0000", kPhone);
  // Two hundred more requests of every kind: further tries, and events the
  // screens record.
  for (int i = 0; i < 100; ++i) Login("cashier", "0000", kPhone);
  // The owner signs in from this PC, unaffected by the phone's lock on the cashier.
  const std::string owner = SignIn("admin", "2468");
  for (int i = 0; i < 100; ++i)
    As(owner, "POST", "/api/tavuni/rbac/audit", kLocal,
       SuiteJson{{"event", "Printed receipt " + std::to_string(i)}}.dump());

  const SuiteJson audit = Audit();
  std::map<std::string, int> sign_in_events;
  int ordinary = 0;
  for (const SuiteJson& entry : audit) {
    if (entry.contains("from")) {
      EXPECT_EQ(entry["from"], "192.168.1.30");
      EXPECT_EQ(entry["actor"], "cashier");
      // Repeated sign-in events share rows, so counts are summed across rows instead of counting
      // entries.
      sign_in_events[entry["event"]] += entry["count"].get<int>();
    } else {
      ++ordinary;
    }
  }
  EXPECT_EQ(ordinary, 100);  // the ordinary entries keep their own cap
  // The five wrong PINs, the lock-out they earned and every try after it.
  EXPECT_EQ(sign_in_events["Failed PIN sign-in attempt blocked"], 5);
  EXPECT_EQ(sign_in_events["Sign-in locked for 30 seconds after wrong PINs"], 1);
  EXPECT_EQ(sign_in_events["Sign-in refused while locked out after wrong PINs"], 101);
  // The flood condenses into at most ten sign-in rows next to the 100 ordinary ones.
  EXPECT_LE(audit.size(), 110u);
}

TEST_F(StaffAccessTest, OldPinHashesAreUpgradedAtTheNextGoodSignIn) {
  EnableWithStaff();
  SuiteJson config = SuiteJson::parse(ReadFile(ConfigPath()));
  // users[2] is the cashier, given an old-form hash for a new PIN, 1357.
  const std::string legacy = LegacyStaffPinHash("orvanta", "usr-cashier", "1357");
  config["users"][2]["pinHash"] = legacy;
  WriteFile(ConfigPath(), config.dump());

  // The old PIN 1111 now fails, and a failed try leaves the old-form hash untouched.
  EXPECT_EQ(Login("cashier", "1111").status, 401);
  EXPECT_EQ(SuiteJson::parse(ReadFile(ConfigPath()))["users"][2]["pinHash"], legacy);
  // A correct sign-in against the old form rewrites the stored hash in the pbkdf2 form.
  const std::string token = SignIn("cashier", "1357");
  const std::string upgraded = SuiteJson::parse(ReadFile(ConfigPath()))["users"][2]["pinHash"];
  EXPECT_TRUE(upgraded.starts_with("pbkdf2-sha256$")) << upgraded;
  EXPECT_TRUE(StaffPinMatches("orvanta", "usr-cashier", "1357", upgraded));
  EXPECT_FALSE(As(token, "POST", "/api/invoice").handled);
  // The same PIN signs in against the new hash, which then stays.
  EXPECT_EQ(SignIn("cashier", "1357").size(), 32u);
  EXPECT_EQ(SuiteJson::parse(ReadFile(ConfigPath()))["users"][2]["pinHash"], upgraded);
}

TEST_F(StaffAccessTest, TheGateWithoutASession) {
  EnableWithStaff();
  // This machine's browser: reading passes, changing needs a session.
  EXPECT_FALSE(Call("GET", "/api/state").handled);
  EXPECT_FALSE(Call("GET", "/api/invoice-view").handled);
  const Reply post = Call("POST", "/api/invoice", "", "{}");
  EXPECT_EQ(post.status, 401);
  EXPECT_EQ(post.body, kSignIn);
  // These suite routes need a session even from this PC, GET or not.
  EXPECT_EQ(Call("GET", "/api/tavuni/backup/status").status, 401);
  EXPECT_EQ(Call("GET", "/api/tavuni/sync/export").status, 401);
  // OPTIONS requests are not handled by the gate.
  EXPECT_FALSE(Call("OPTIONS", "/api/invoice").handled);
  // A method no route table lists for the path is a change like any other
  // (and answered "not available" once signed in).
  EXPECT_EQ(Call("POST", "/api/state").status, 401);
  // Exempt paths.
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
  // ...except signing in and the names the sign-in screen shows (not the
  // log), and the fixed files.
  const Reply config = Call("GET", "/api/tavuni/rbac/config", "", "", kPhone);
  EXPECT_EQ(config.status, 200);
  EXPECT_EQ(config.Json()["users"].size(), 5u);
  EXPECT_TRUE(config.Json()["auditLog"].empty());
  EXPECT_EQ(config.Json()["fromThisPc"], false);
  // Static files pass from the phone because EnableWithStaff shares the books by default.
  EXPECT_EQ(Call("GET", "/favicon.ico", "", "", kPhone).status, 200);
  const Reply login = Login("viewer", "1111", kPhone);
  ASSERT_EQ(login.status, 200);
  // Signed in, the phone reads; the token may come in the session header.
  const TSuiteCaller signed_in{"192.168.1.30", login.Json()["token"]};
  EXPECT_FALSE(Call("GET", "/api/state", "", "", signed_in).handled);
  EXPECT_EQ(Call("GET", "/api/tavuni/info", "", "", signed_in).status, 200);
  // The viewer's session passes reads but is refused changes as read-only.
  EXPECT_EQ(Call("POST", "/api/invoice", "", "{}", signed_in).body, kReadOnly);
}

TEST_F(StaffAccessTest, TheGateForEachRole) {
  EnableWithStaff();
  const std::string cashier = SignIn("cashier", "1111");
  const std::string viewer = SignIn("viewer", "1111");
  const std::string accountant = SignIn("accountant", "1111");
  const std::string manager = SignIn("manager", "1111");
  const struct {
    // Each case holds references to the token strings declared above, which outlive the loop.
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
      {manager, "POST", "/api/tavuni/backup/config", kRestricted},
      {manager, "POST", "/api/tavuni/restart-update", kRestricted},
      // The item list: saving is creating, deleting needs the right to delete.
      {cashier, "POST", "/api/item-save", nullptr},
      {viewer, "POST", "/api/item-save", kReadOnly},
      {cashier, "POST", "/api/item-delete", kRestricted},
      {manager, "POST", "/api/item-delete", kRestricted},
      {cashier, "GET", "/api/items-export", kExport},
      {accountant, "GET", "/api/items-export", nullptr},
      // Reports need the right to see the figures and the reports screen.
      {cashier, "GET", "/api/report-preview", kFinancials},
      {viewer, "GET", "/api/report-preview", kFinancials},
      {accountant, "GET", "/api/report-preview", nullptr},
      {manager, "GET", "/api/report-preview", nullptr},
      {cashier, "GET", "/api/export-download", kExport},
      {accountant, "GET", "/api/export-download", nullptr},
      // Everyone reads the snapshot; what it holds follows the role.
      {cashier, "GET", "/api/state", nullptr},
  };
  for (const auto& c : cases) {
    // The token rides in the JSON body as _tvnToken, a third place the gate reads it from.
    const Reply reply = Call(c.method, c.path, "", SuiteJson{{"_tvnToken", c.token}}.dump());
    const std::string label = std::string(c.method) + " " + c.path;
    if (c.refusal == nullptr) {
      EXPECT_TRUE(Passed(reply)) << label << " " << reply.body;
    } else {
      EXPECT_EQ(reply.status, 403) << label;
      EXPECT_EQ(reply.body, c.refusal) << label;
    }
  }
  // Deleting a customer through the save route is deleting.
  const Reply removed =
      As(cashier, "POST", "/api/tavuni/customers", kLocal, R"({"action":"delete","id":"c1"})");
  EXPECT_EQ(removed.status, 403);
  EXPECT_EQ(removed.body, kRestricted);
  // The manager may save a customer, and the route itself answers 200.
  EXPECT_EQ(As(manager, "POST", "/api/tavuni/customers", kLocal, R"({"name":"Wanjiru"})").status,
            200);
}

TEST_F(StaffAccessTest, TheViewTellsTheUiWhatTheSignedInRoleMaySee) {
  EnableWithStaff();
  // Each call signs in afresh and passes the new token in the query.
  const auto current = [&](const std::string& user) {
    return Call("GET", "/api/tavuni/rbac/config", "_tvn_tok=" + SignIn(user, "1111"))
        .Json()["currentUser"];
  };
  const SuiteJson cashier = current("cashier");
  EXPECT_EQ(cashier["permissions"]["canViewFinancials"], false);
  EXPECT_EQ(cashier["permissions"]["canCreate"], true);
  EXPECT_EQ(cashier["screens"], SuiteJson::parse(R"(["dashboard","invoices","receipts",
      "quotations","collect","items","customers","hardware"])"));
  EXPECT_EQ(current("accountant")["screens"],
            SuiteJson::parse(R"(["dashboard","invoices","receipts","expenses","journals",
      "quotations","creditnotes","items","mpesa","reports","customers","backups","about"])"));
  EXPECT_EQ(current("viewer")["screens"], SuiteJson::array({"dashboard"}));
  // The manager's screen list has 18 entries.
  EXPECT_EQ(current("manager")["screens"].size(), 18u);  // every book screen and six tabs
}

TEST_F(StaffAccessTest, AnAdminWrittenInCapitalsHoldsEveryPermission) {
  // The role id "ADMIN" matches the built-in admin role without regard to case.
  const std::string owner = EnableWithStaff(true, "ADMIN");
  for (const auto& [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"DELETE", "/api/tavuni/customers"},
                                                        {"POST", "/api/settings"},
                                                        {"POST", "/api/export-reports"},
                                                        {"POST", "/api/invoice"}}) {
    const Reply reply = As(owner, method, path);
    EXPECT_TRUE(Passed(reply)) << path << reply.body;
  }
}

TEST_F(StaffAccessTest, SessionsAreDistinctAndEndOneByOne) {
  EnableWithStaff();
  const std::string first = SignIn("cashier", "1111");
  const std::string second = SignIn("cashier", "1111");
  // Two sign-ins for one user give distinct sessions, and both pass.
  EXPECT_NE(first, second);
  EXPECT_FALSE(As(first, "POST", "/api/invoice").handled);
  EXPECT_FALSE(As(second, "POST", "/api/invoice").handled);
  // Logout ends only the session named in the body.
  EXPECT_EQ(Call("POST", "/api/tavuni/rbac/logout", "", SuiteJson{{"token", first}}.dump()).body,
            "{\"ok\":true}");
  EXPECT_EQ(As(first, "POST", "/api/invoice").status, 401);
  EXPECT_FALSE(As(second, "POST", "/api/invoice").handled);
  const SuiteJson audit = Audit();
  // Newest first: the sign-out, then the sign-in before it.
  EXPECT_EQ(audit[0]["event"], "Signed out / locked workstation");
  EXPECT_EQ(audit[1]["event"], "Signed in (cashier)");
}

TEST_F(StaffAccessTest, SessionsEndWhenIdleAndAfterTwelveHours) {
  EnableWithStaff();
  // The owner's screen sets ten idle minutes for everyone, and three for
  // cashiers.
  SuiteJson config = SuiteJson::parse(ReadFile(ConfigPath()));
  // Edited straight in the file: 10 idle minutes for everyone and 3 for roles[2], the cashier.
  config["autoLockMinutes"] = 10;
  config["roles"][2]["autoLockMinutes"] = 3;
  WriteFile(ConfigPath(), config.dump());

  const std::string cashier = SignIn("cashier", "1111");
  const std::string manager = SignIn("manager", "1111");
  // Each active request restarts the idle time, so 2:59 after the last one the session still
  // passes.
  clock_.Advance(minutes(2));
  EXPECT_FALSE(As(cashier, "POST", "/api/invoice").handled);  // active: the idle time restarts
  clock_.Advance(minutes(2) + seconds(59));
  EXPECT_FALSE(As(cashier, "POST", "/api/invoice").handled);
  // The UI's own background refreshes are not activity.
  TSuiteCaller background{"127.0.0.1", cashier};
  background.background = true;
  clock_.Advance(minutes(2));
  Call("GET", "/api/tavuni/rbac/config", "", "", background);
  clock_.Advance(minutes(1) + seconds(1));
  // The last activity was 2 + 1:01 = 3:01 ago, past the cashier's three minutes.
  EXPECT_EQ(As(cashier, "POST", "/api/invoice").status, 401);  // three idle minutes
  // An expired token shows no currentUser in the view.
  EXPECT_EQ(Call("GET", "/api/tavuni/rbac/config", "_tvn_tok=" + cashier).Json()["currentUser"],
            nullptr);
  // The manager's role sets none: the ten minutes of everyone else.
  EXPECT_EQ(As(manager, "GET", "/api/tavuni/backup/status").status, 200);
  clock_.Advance(minutes(10) + seconds(1));
  EXPECT_EQ(As(manager, "POST", "/api/invoice").status, 401);  // ten for everyone else

  // A session kept busy ends after twelve hours all the same.
  const std::string busy = SignIn("manager", "1111");
  // Each hour is six 9-minute steps plus 6 minutes, 60 in all, and no gap reaches the ten idle
  // minutes. After twelve rounds exactly twelve hours have passed, and one second more ends the
  // session.
  for (int hour = 0; hour < 12; ++hour) {
    EXPECT_FALSE(As(busy, "POST", "/api/invoice").handled) << hour;
    for (int step = 0; step < 6; ++step) {
      clock_.Advance(minutes(9));
      As(busy, "GET", "/api/tavuni/backup/status");
    }
    clock_.Advance(minutes(6));
  }
  clock_.Advance(seconds(1));
  EXPECT_EQ(As(busy, "POST", "/api/invoice").status, 401);
}

TEST_F(StaffAccessTest, SessionsEndWhenThePinChangesThePersonGoesOrStaffAccessIsOff) {
  const std::string owner = EnableWithStaff();
  const std::string cashier = SignIn("cashier", "1111");
  const std::string accountant = SignIn("accountant", "1111");
  const std::string viewer = SignIn("viewer", "1111");
  const std::string manager = SignIn("manager", "1111");
  SuiteJson view = Call("GET", "/api/tavuni/rbac/config", "_tvn_tok=" + owner).Json();
  // The users are taken from the view, and saving them back without a pin keeps each stored hash.
  SuiteJson users = view["users"];
  users[2]["pin"] = "5555";        // the cashier's PIN changes
  users[3]["active"] = false;      // the accountant is suspended
  users.erase(users.begin() + 4);  // the viewer is removed
  // The owner's token in the body authorises the save.
  const Reply saved = Call("POST", "/api/tavuni/rbac/save", "",
                           SuiteJson{{"token", owner}, {"users", users}}.dump());
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(As(cashier, "POST", "/api/invoice").status, 401);
  EXPECT_EQ(As(accountant, "GET", "/api/tavuni/backup/status").status, 401);
  EXPECT_EQ(As(viewer, "GET", "/api/tavuni/backup/status").status, 401);
  EXPECT_FALSE(As(manager, "POST", "/api/invoice").handled);  // untouched
  // The cashier can sign in again with the new PIN.
  EXPECT_EQ(SignIn("cashier", "5555").size(), 32u);

  // The owner's own new PIN ends their session and the save hands them a
  // fresh one.
  users = Call("GET", "/api/tavuni/rbac/config", "_tvn_tok=" + owner).Json()["users"];
  // The owner's PIN changes as well, and the reply carries a fresh token in place of the one used.
  users[0]["pin"] = "97531";
  const Reply own = Call("POST", "/api/tavuni/rbac/save", "",
                         SuiteJson{{"token", owner}, {"users", users}}.dump());
  ASSERT_EQ(own.status, 200) << own.body;
  const std::string renewed = own.Json()["token"];
  EXPECT_NE(renewed, owner);
  EXPECT_EQ(As(owner, "POST", "/api/invoice").status, 401);
  EXPECT_FALSE(As(renewed, "POST", "/api/invoice").handled);

  // Switching staff access off ends every session, and sharing with it.
  const Reply off =
      Call("POST", "/api/tavuni/rbac/save", "",
           SuiteJson{{"token", renewed}, {"enabled", false}, {"ownerPin", "97531"}}.dump());
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(off.Json()["shareOnNetwork"], false);
  EXPECT_FALSE(Manager().SharedOnNetwork());
  EXPECT_EQ(
      Call("GET", "/api/tavuni/rbac/config", "_tvn_tok=" + manager).Json()["currentUser"]["id"],
      "usr-admin");  // staff access off: the built-in owner, not the manager
  // With staff access off, enabling again works without a session because the owner's hash is
  // still stored.
  const Reply on_again = Call("POST", "/api/tavuni/rbac/save", "", "{\"enabled\":true}");
  ASSERT_EQ(on_again.status, 200) << on_again.body;
  // Sessions ended by switching off do not come back.
  EXPECT_EQ(As(manager, "POST", "/api/invoice").status, 401);
  EXPECT_EQ(on_again.Json()["shareOnNetwork"], false);  // not shared until asked again
}

TEST_F(StaffAccessTest, SharingIsSwitchedOnOnlyHereAndOnlyWithStaffAccess) {
  // Sharing is refused while staff access is off.
  const Reply without_staff =
      Call("POST", "/api/tavuni/rbac/save", "", "{\"shareOnNetwork\":true}");
  EXPECT_EQ(without_staff.status, 422);
  EXPECT_EQ(without_staff.Json()["error"],
            "Switch staff access on, with a PIN for the owner, before sharing these books on the "
            "network.");
  EXPECT_FALSE(Manager().SharedOnNetwork());

  // Staff access on but not shared: the phone is still refused at Admit.
  const std::string owner = EnableWithStaff(false);
  EXPECT_FALSE(Manager().SharedOnNetwork());
  EXPECT_TRUE(Admit("GET", "/", kPhone).refusal.has_value());
  // Not from another machine, whoever asks (the books are not shared, so
  // it cannot even ask); from here with the owner's session.
  const Reply shared = Call("POST", "/api/tavuni/rbac/save", "",
                            SuiteJson{{"token", owner}, {"shareOnNetwork", true}}.dump());
  ASSERT_EQ(shared.status, 200) << shared.body;
  EXPECT_EQ(shared.Json()["shareOnNetwork"], true);
  EXPECT_TRUE(Manager().SharedOnNetwork());
  EXPECT_FALSE(Admit("GET", "/", kPhone).refusal.has_value());
  EXPECT_EQ(Audit()[0]["event"], "Shared these books on the network");
  // Shared, another machine still cannot change the staff list.
  const std::string phone_owner = SignIn("admin", "2468", kPhone);
  const TSuiteCaller phone_signed_in{"192.168.1.30", phone_owner};
  // Even the owner's session from the phone is refused the staff save at Admit, and again at the
  // gate below.
  const TAdmission from_phone = Admit("POST", "/api/tavuni/rbac/save", phone_signed_in);
  ASSERT_TRUE(from_phone.refusal.has_value());
  EXPECT_EQ(from_phone.refusal->body, kOwnerHere);
  EXPECT_EQ(
      Call("POST", "/api/tavuni/rbac/save", "",
           SuiteJson{{"token", phone_owner}, {"shareOnNetwork", false}}.dump(), phone_signed_in)
          .body,
      kOwnerHere);
  // The refused attempt from the phone leaves sharing on.
  EXPECT_TRUE(Manager().SharedOnNetwork());
}

TEST_F(StaffAccessTest, SharingAsksTheFirewallOnceAndListensBeforeItIsSaved) {
  // The server's side, faked: which listening the suite asked for, and
  // whether the network can be listened on.
  std::vector<bool> listened;
  bool network_listens = false;
  TSuiteBookAccess access;
  // Every listening request is recorded. Switching on fails with an error until network_listens is
  // set.
  access.listen_on_network = [&](bool on, std::string& error) {
    listened.push_back(on);
    if (on && !network_listens) {
      error = "This computer could not listen at 192.168.1.5 port 8765.";
      return false;
    }
    return true;
  };
  Manager().AttachBook(access);
  int asked = 0;
  std::string answer = "refused";
  // The firewall step is counted and returns the chosen answer. Only "failed" fills in a detail.
  Manager().SetFirewallStep([&](std::string& detail) {
    ++asked;
    detail = answer == "failed" ? "netsh ended with code 1." : "";
    return answer;
  });
  const std::string owner = EnableWithStaff(false);
  EXPECT_EQ(asked, 0);  // staff access alone asks nothing of the firewall
  const auto share = [&](bool on) {
    return Call("POST", "/api/tavuni/rbac/save", "",
                SuiteJson{{"token", owner}, {"shareOnNetwork", on}}.dump());
  };

  // Nothing can listen: not shared, and the network left unlistened.
  listened.clear();
  // Listening fails, so the share is undone: the firewall was asked once, listening was tried and
  // then switched off, and the reply is 500 with the listen error appended.
  const Reply unreachable = share(true);
  EXPECT_EQ(unreachable.status, 500);
  EXPECT_EQ(unreachable.Json()["error"],
            "These books could not be shared on the network. This computer could not listen at "
            "192.168.1.5 port 8765.");
  EXPECT_FALSE(Manager().SharedOnNetwork());
  EXPECT_EQ(Call("GET", "/api/tavuni/rbac/config", "").Json()["shareOnNetwork"], false);
  EXPECT_EQ(listened, (std::vector<bool>{true, false}));
  EXPECT_EQ(asked, 1);

  // The owner declines the firewall's prompt: shared all the same (a
  // firewall may let the network in by other rules), and told so.
  network_listens = true;
  listened.clear();
  // A declined firewall prompt still shares, and the answer is reported in the firewall field.
  const Reply declined = share(true);
  ASSERT_EQ(declined.status, 200) << declined.body;
  EXPECT_EQ(declined.Json()["firewall"], "refused");
  EXPECT_TRUE(Manager().SharedOnNetwork());
  EXPECT_EQ(listened.front(), true);
  EXPECT_EQ(asked, 2);
  // Already shared: nothing asked again.
  EXPECT_FALSE(share(true).Json().contains("firewall"));
  EXPECT_EQ(asked, 2);

  // Stopping sharing stops the listening, and asks nothing.
  listened.clear();
  // Stopping sharing only switches listening off.
  ASSERT_EQ(share(false).status, 200);
  EXPECT_EQ(listened, (std::vector<bool>{false}));
  EXPECT_EQ(asked, 2);
  answer = "failed";
  const Reply failed = share(true);
  // A failed firewall step is reported with its detail.
  EXPECT_EQ(failed.Json()["firewall"], "failed");
  EXPECT_EQ(failed.Json()["firewallDetail"], "netsh ended with code 1.");
}

TEST_F(StaffAccessTest, BooksFromBeforeTheSharingChoiceKeepTheirStaffAccessOnTheNetwork) {
  const struct {
    const char* file;
    bool shared;
  } cases[] = {
      {R"({"enabled":true,"users":[{"id":"usr-admin","roleId":"admin","pinHash":"x"}]})", true},
      {R"({"enabled":false,"users":[{"id":"usr-admin","roleId":"admin"}]})", false},
      {R"({"enabled":true,"shareOnNetwork":false,"users":[]})", false},
      {R"({"enabled":false,"shareOnNetwork":true,"users":[]})", false},
  };
  for (const auto& c : cases) {
    // Resetting the manager makes Manager() build a new one from the file written next.
    manager_.reset();
    WriteFile(ConfigPath(), c.file);
    EXPECT_EQ(Manager().SharedOnNetwork(), c.shared) << c.file;
    // The phone is refused the config view exactly when the books are not shared.
    EXPECT_EQ(Admit("GET", "/api/tavuni/rbac/config", kPhone).refusal.has_value(), !c.shared)
        << c.file;
  }
}

TEST_F(StaffAccessTest, TheOwnersActionsStayWithThisComputer) {
  const std::string owner = EnableWithStaff();
  // This works because EnableWithStaff shares the books by default.
  const std::string phone_owner = SignIn("admin", "2468", kPhone);
  const TSuiteCaller phone{"192.168.1.30", phone_owner};
  for (const char* path : {"/api/tavuni/rbac/save", "/api/tavuni/backup/config",
                           "/api/tavuni/backup/restore", "/api/tavuni/backup/cloud/restore",
                           "/api/tavuni/backup/cloud/delete", "/api/tavuni/backup/run-now",
                           "/api/tavuni/backup/pick-folder", "/api/tavuni/restart-update"}) {
    // Refused as soon as the head has arrived, and at the gate again.
    const TAdmission admission = Admit("POST", path, phone);
    ASSERT_TRUE(admission.refusal.has_value()) << path;
    EXPECT_EQ(admission.refusal->status, 403) << path;
    EXPECT_EQ(admission.refusal->body, kOwnerHere) << path;
    EXPECT_EQ(Call("POST", path, "", "{}", phone).body, kOwnerHere) << path;
  }
  // Here, without a session: sign in first.
  EXPECT_EQ(Call("POST", "/api/tavuni/backup/config", "", "{}").status, 401);
  EXPECT_EQ(Call("POST", "/api/tavuni/restart-update", "", "{}").status, 401);
}

TEST_F(StaffAccessTest, RestoringAndDeletingCloudBackupsAskForTheOwnersPinAgain) {
  const std::string owner = EnableWithStaff();
  for (const char* path : {"/api/tavuni/backup/restore", "/api/tavuni/backup/cloud/restore",
                           "/api/tavuni/backup/cloud/delete"}) {
    // Even with the owner's session, these routes need ownerPin in the body: none gives kPinAgain,
    // a wrong one kWrongPin.
    EXPECT_EQ(As(owner, "POST", path).body, kPinAgain) << path;
    EXPECT_EQ(As(owner, "POST", path, kLocal, R"({"ownerPin":"1111"})").body, kWrongPin) << path;
    // The PIN confirmed, the route itself answers (here: what it lacks).
    const Reply confirmed = As(owner, "POST", path, kLocal, R"({"ownerPin":"2468"})");
    EXPECT_TRUE(Passed(confirmed)) << path << " " << confirmed.body;
  }
  // Wrong PINs given here count like wrong sign-ins.
  for (int i = 0; i < 5; ++i)
    As(owner, "POST", "/api/tavuni/backup/cloud/delete", kLocal, R"({"ownerPin":"0000"})");
  EXPECT_EQ(
      As(owner, "POST", "/api/tavuni/backup/cloud/delete", kLocal, R"({"ownerPin":"2468"})").status,
      429);
  EXPECT_EQ(Audit()[0]["event"], "Sign-in refused while locked out after wrong PINs");

  // Switching staff access off asks for it too.
  clock_.Advance(minutes(1));
  const Reply off = Call("POST", "/api/tavuni/rbac/save", "",
                         SuiteJson{{"token", owner}, {"enabled", false}}.dump());
  EXPECT_EQ(off.body, kPinAgain);
  EXPECT_TRUE(Manager().SharedOnNetwork());
}

TEST_F(StaffAccessTest, TheAuditActorIsTheSessionsNeverTheRequests) {
  EnableWithStaff();
  const std::string cashier = SignIn("cashier", "1111");
  // The actor in the body is ignored; the session's username is recorded.
  As(cashier, "POST", "/api/tavuni/rbac/audit", kLocal,
     R"({"event":"Opened the cash drawer","actor":"Owner"})");
  EXPECT_EQ(Audit()[0]["actor"], "cashier");
  // Without a session from this PC, the actor is "This PC".
  Call("POST", "/api/tavuni/rbac/audit", "", R"({"event":"Printed","actor":"Owner"})");
  EXPECT_EQ(Audit()[0]["actor"], "This PC");
}

TEST_F(StaffAccessTest, ADownloadTicketStandsForTheSessionOnceForOnePath) {
  EnableWithStaff();
  const std::string accountant = SignIn("accountant", "1111", kPhone);
  const TSuiteCaller phone{"192.168.1.30", accountant};
  const auto ticket = [&] {
    const Reply reply =
        Call("POST", "/api/tavuni/rbac/ticket", "", R"({"path":"/api/export-download"})", phone);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json().value("ticket", "");
  };
  const auto download = [&](const std::string& query, const std::string& path) {
    // The download carries no token. Its explicit kExport right is kept by the fixture's Call.
    TSuiteCaller link{"192.168.1.30", ""};  // a link carries no header
    link.route_right = TRouteRight::kExport;
    return Call("GET", path, query, "", link);
  };
  const std::string first = ticket();
  EXPECT_TRUE(first.starts_with("TVNDL-"));
  // The first use passes, and the ticket is then spent.
  EXPECT_FALSE(download("name=x.csv&_tvn_dl=" + first, "/api/export-download").handled);
  EXPECT_EQ(download("name=x.csv&_tvn_dl=" + first, "/api/export-download").status, 401);  // used
  // A ticket issued for export-download is refused on another path.
  EXPECT_EQ(download("_tvn_dl=" + ticket(), "/api/items-export").status, 401);  // another path
  const std::string late = ticket();
  // A ticket 61 seconds old is refused.
  clock_.Advance(seconds(61));
  EXPECT_EQ(download("_tvn_dl=" + late, "/api/export-download").status, 401);
  // A ticket of a cashier's session carries the cashier's rights.
  const TSuiteCaller cashier{"192.168.1.30", SignIn("cashier", "1111", kPhone)};
  const std::string cashiers =
      Call("POST", "/api/tavuni/rbac/ticket", "", R"({"path":"/api/export-download"})", cashier)
          .Json()["ticket"];
  // The ticket is judged with the cashier's rights, so the export is refused.
  EXPECT_EQ(download("_tvn_dl=" + cashiers, "/api/export-download").body, kExport);
}

TEST(StaffAudit, EachKindKeepsItsNewestHundred) {
  SuiteJson config = DefaultStaffConfig("2026-01-01 00:00:00");
  // One sign-in entry goes in first and becomes the oldest.
  AppendSignInAudit(config, "Ann", "Failed PIN sign-in attempt blocked", "192.168.1.30",
                    "2026-01-01 00:00:00");
  // There are 101 ordinary entries, the last with a blank actor, which is recorded as "System".
  for (int i = 1; i <= 101; ++i)
    AppendStaffAudit(config, i == 101 ? "  " : "Ann", "event " + std::to_string(i),
                     "2026-01-01 00:00:00");
  const SuiteJson& log = config["auditLog"];
  // Ordinary entries are capped at 100, so "event 1" is dropped. The sign-in entry stays at the
  // back, giving 101.
  ASSERT_EQ(log.size(), 101u);
  EXPECT_EQ(log.front()["event"], "event 101");
  EXPECT_EQ(log.front()["actor"], "System");
  EXPECT_EQ(log[99]["event"], "event 2");
  EXPECT_EQ(log.back()["from"], "192.168.1.30");  // not pushed out by the others
}

TEST(StaffAudit, RefusedSignInsAreCountedPerAddressPersonAndMinute) {
  SuiteJson config = DefaultStaffConfig("2026-01-01 00:00:00");
  const auto add = [&](const char* actor, const char* from, const char* at) {
    AppendSignInAudit(config, actor, "Failed PIN sign-in attempt blocked", from, at);
  };
  // The three entries for Ann at the first address in minute 09:00 merge into one row with count
  // 3, even though other entries came in between. The 09:01 entry starts a new row, and rows are
  // newest first.
  add("Ann", "10.0.0.5", "2026-01-01 09:00:01");
  add("Ann", "10.0.0.5", "2026-01-01 09:00:59");
  add("Ben", "10.0.0.5", "2026-01-01 09:00:30");
  add("Ann", "10.0.0.6", "2026-01-01 09:00:31");
  AppendStaffAudit(config, "Owner", "Signed in (admin)", "2026-01-01 09:00:40");
  add("Ann", "10.0.0.5", "2026-01-01 09:00:50");
  add("Ann", "10.0.0.5", "2026-01-01 09:01:00");
  std::vector<std::string> rows;
  for (const SuiteJson& entry : config["auditLog"])
    rows.push_back(entry["actor"].get<std::string>() + "@" + entry.value("from", "") + "x" +
                   std::to_string(entry.value("count", 0)));
  EXPECT_EQ(rows, (std::vector<std::string>{"Ann@10.0.0.5x1", "Owner@x0", "Ann@10.0.0.6x1",
                                            "Ben@10.0.0.5x1", "Ann@10.0.0.5x3"}));
}

TEST(StaffPin, HashesAreSaltedSlowAndCheckedInBothForms) {
  // A blank PIN gives an empty hash.
  EXPECT_EQ(StaffPinHash("  "), "");
  // The PIN is trimmed before hashing, and the iteration count is written into the hash.
  const std::string hash = StaffPinHash(" 2468 ", 1000);
  EXPECT_TRUE(hash.starts_with("pbkdf2-sha256$1000$")) << hash;
  EXPECT_NE(StaffPinHash("2468", 1000), hash);  // a fresh salt each time
  EXPECT_TRUE(StaffPinMatches("orvanta", "usr-admin", "2468", hash));
  EXPECT_FALSE(StaffPinMatches("orvanta", "usr-admin", "2469", hash));
  EXPECT_FALSE(StaffPinMatches("orvanta", "usr-admin", "", hash));
  // The salt and key are what they say: 16 and 32 bytes in hex.
  EXPECT_EQ(hash.size(), std::string("pbkdf2-sha256$1000$").size() + 32 + 1 + 64);

  // The form of earlier versions: SHA-256 of "ZQX_PINH_Q7|orvanta|usr-admin|2468".
  const std::string legacy = LegacyStaffPinHash("orvanta", " usr-admin ", " 2468 ");
  EXPECT_EQ(legacy, "7b73551171c1db0c3a4fa6b1414fdba5a04c24b5fd0ebeb38c53d770b8ca49ad");
  EXPECT_TRUE(IsLegacyStaffPinHash(legacy));
  EXPECT_FALSE(IsLegacyStaffPinHash(hash));
  EXPECT_TRUE(StaffPinMatches("orvanta", "usr-admin", "2468", legacy));
  // The old form is bound to the user id: another id does not match.
  EXPECT_FALSE(StaffPinMatches("orvanta", "usr-other", "2468", legacy));

  // Missing parts, zero or non-numeric iterations, a non-hex salt, a missing key or free text all
  // yield no match.
  for (const char* broken : {"", "pbkdf2-sha256$", "pbkdf2-sha256$0$00$00", "pbkdf2-sha256$x$00$00",
                             "pbkdf2-sha256$1000$zz$00", "pbkdf2-sha256$1000$00", "not a hash"})
    EXPECT_FALSE(StaffPinMatches("orvanta", "usr-admin", "2468", broken)) << broken;
  // Exactly 4 to 8 ASCII digits, leading zeros allowed. Here a leading space is refused, although
  // hashing trims it.
  for (const char* pin : {"1234", "00000000"}) EXPECT_TRUE(IsValidStaffPin(pin)) << pin;
  for (const char* pin : {"123", "123456789", "12a4", " 1234", "", "１２３４"})
    EXPECT_FALSE(IsValidStaffPin(pin)) << pin;
}

TEST(StaffSessions, LockOutsDoubleToFifteenMinutesAndAreForgottenAfterAnHour) {
  std::chrono::steady_clock::time_point now{};
  // The clock is injected, and time starts at the steady clock's epoch.
  TStaffSessions sessions([&] { return now; });
  // Failed returns nothing for the first four failures and the lock length on the fifth.
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(sessions.Failed("user:a", "10.0.0.5")) << i;
  EXPECT_EQ(sessions.Failed("user:a", "10.0.0.5"), seconds(30));
  // The lock applies to the user key alone and to the address alone.
  EXPECT_EQ(sessions.LockedFor("user:a", ""), seconds(30));
  EXPECT_EQ(sessions.LockedFor("", "10.0.0.5"), seconds(30));
  EXPECT_FALSE(sessions.LockedFor("user:b", "10.0.0.6"));
  now += std::chrono::milliseconds(29500);
  // 0.5 seconds left is reported as 1.
  EXPECT_EQ(sessions.LockedFor("user:a", ""), seconds(1));  // rounded up, never "0 seconds"
  now += seconds(1);
  EXPECT_FALSE(sessions.LockedFor("user:a", "10.0.0.5"));
  // An hour without a wrong PIN and the count starts afresh.
  now += hours(1) + seconds(1);
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(sessions.Failed("user:a", "10.0.0.5")) << i;
}

TEST(StaffSessions, TwelveHoursEndASessionButNotTheSyncIdentity) {
  std::chrono::steady_clock::time_point now{};
  TStaffSessions sessions([&] { return now; });
  const std::string token = sessions.Open("usr-a", "hash");
  const std::string sync = sessions.SyncToken();
  EXPECT_EQ(sessions.SyncToken(), sync);
  // At exactly twelve hours the session is still found; one second later it is gone.
  now += hours(12);
  EXPECT_NE(sessions.Find(token), nullptr);
  now += seconds(1);
  EXPECT_EQ(sessions.Find(token), nullptr);
  EXPECT_EQ(sessions.Find(token), nullptr);
  // The sync token never expires and is marked sync.
  ASSERT_NE(sessions.Find(sync), nullptr);
  EXPECT_TRUE(sessions.Find(sync)->sync);
  // EndAll leaves the sync identity in place.
  sessions.EndAll();
  EXPECT_NE(sessions.Find(sync), nullptr);
}

}  // namespace
}  // namespace orvanta
