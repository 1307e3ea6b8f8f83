// Team sync: actions replayed against the local API (here a stand-in that
// records what reaches it), the export and import routes, and the cloud
// push through the stand-in maker's service with its queued actions.
#include <gtest/gtest.h>

#include "suite/integration_settings.h"
#include "suite/suite_fixture.h"
#include "support/stand_in_service.h"

namespace orvanta {
namespace {

using testing::CannedAnswer;
using testing::StandInService;
using testing::UseStandInService;

// local_ answers this program's own API routes, and service_ answers as the maker's service, made
// current by use_. Members are built in declaration order, so service_ exists before use_ is built
// from it, and use_ is destroyed before service_.
class TeamSyncTest : public SuiteManagerTest {
 protected:
  TeamSyncTest() : use_(service_) {
    // The state holds one invoice, and the four entry routes answer ok.
    local_.SetAnswer("/api/state",
                     testing::AnswerWith(200, R"({"ok":true,"invoices":[{"invoiceNo":"INV-1"}]})"));
    for (const char* path :
         {"/api/invoice", "/api/receipt", "/api/expense", "/api/tavuni/customers"})
      local_.SetAnswer(path, testing::AnswerWith(200, R"({"ok":true})"));
    // The manager's port is local_'s, so replayed actions and state reads reach local_.
    manager_ = std::make_unique<TTavuniManager>("orvanta", "Orvanta", app_dir().string(),
                                                static_cast<uint16_t>(local_.port()));
  }

  SuiteJson Settings() {
    const auto held = Manager().Lock();
    // Integrations are loaded while the manager's lock is held.
    return LoadIntegrations(Manager().Context(), held);
  }
  std::vector<testing::RecordedRequest> Pushes() const {
    return service_.RequestsTo("/api/suite/orvanta/cloud-sync/push");
  }

  StandInService local_;    // this program's own local API
  StandInService service_;  // the maker's service
  UseStandInService use_;
};

// Entries 0, 2, 15 and 16 are applied. That is a POST by default, a receipt with no body, a
// customer add, and a lower-case "post". Padded or upper-case paths, paths without a slash, with a
// line break or a query, other routes, GET, and a customer delete are refused.
TEST_F(TeamSyncTest, OnlyDocumentEntryIsReplayedAndAsTheSyncIdentity) {
  const SuiteJson actions = SuiteJson::parse(R"([
    {"path": "/api/invoice", "body": {"customerName": "Juma", "amountInputKES": 100}},
    {"method": " put ", "path": " /api/settings ", "body": "{\"companyName\":\"Kim's\"}"},
    {"path": "/api/receipt"},
    {"path": "/api/tavuni/sync/import", "body": {"actions": []}},
    {"path": "api/state"},
    {"path": "/API/state"},
    {"path": "/api/state\r\nX-Injected: 1"},
    {"body": {}},
    42,
    "POST /api/invoice",
    {"path": "/api/settings", "body": {"paybillBankInfo": "Paybill 999999"}},
    {"path": "/api/tavuni/backup/restore", "body": {}},
    {"method": "GET", "path": "/api/invoice"},
    {"path": "/api/invoice?_tvn_tok=TVNSESS-000000000000000000000000", "body": {}},
    {"path": "/api/tavuni/customers", "body": {"action": "delete", "id": "c1"}},
    {"path": "/api/tavuni/customers", "body": {"name": "Wanjiru"}},
    {"method": "post", "path": "/api/expense", "body": {}}
  ])");
  const TSyncOutcome outcome = Manager().ApplyActions(actions);
  EXPECT_EQ(outcome.applied, 4);

  const auto requests = local_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/invoice");
  // Sent as every outbound body is: each line ended CR LF.
  EXPECT_EQ(requests[0].body, R"({"customerName":"Juma","amountInputKES":100})"
                              "\r\n");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(requests[1].path, "/api/receipt");
  EXPECT_EQ(requests[1].body, "{}\r\n");
  EXPECT_EQ(requests[2].path, "/api/tavuni/customers");
  EXPECT_EQ(requests[3].path, "/api/expense");
  // Every replayed call is signed in as the team-sync identity, no one else.
  const std::string identity = requests[0].Header(kSessionHeader);
  EXPECT_TRUE(identity.starts_with("TVNSYNC-")) << identity;
  for (const auto& request : requests) {
    EXPECT_FALSE(request.HasHeader("Origin"));
    EXPECT_EQ(request.Header(kSessionHeader), identity);
  }

  // Everything else is reported with its reason and kept, as it was sent.
  std::vector<size_t> refused;
  for (const SuiteJson& entry : outcome.refused) {
    refused.push_back(entry["index"].get<size_t>());
    EXPECT_EQ(entry["reason"],
              "Team sync only enters invoices, receipts, vouchers, quotations, credit notes and "
              "customers.");
  }
  // Entries 8 and 9 are not objects; they are neither refused nor kept, only dropped.
  EXPECT_EQ(refused, (std::vector<size_t>{1, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14}));
  ASSERT_EQ(outcome.kept.size(), refused.size());
  // kept[6] is entry 10, the seventh refusal. Kept entries keep their own body and gain a refusal
  // member.
  EXPECT_EQ(outcome.kept[6]["body"]["paybillBankInfo"], "Paybill 999999");
  EXPECT_TRUE(outcome.kept[6].contains("refusal"));
}

TEST_F(TeamSyncTest, AnActionTheLocalApiRefusesIsNotAppliedAndSaysWhy) {
  local_.SetAnswer(
      "/api/invoice",
      testing::AnswerWith(400, R"({"ok":false,"error":"Customer name is required."})"));
  local_.SetAnswer("/api/receipt", testing::AnswerWith(403, "<html>no</html>"));
  const TSyncOutcome outcome = Manager().ApplyActions(
      SuiteJson::parse(R"([{"path":"/api/invoice"},{"path":"/api/receipt"}])"));
  EXPECT_EQ(outcome.applied, 0);
  ASSERT_EQ(outcome.refused.size(), 2u);
  // When the local API answers JSON, its error member becomes the reason; otherwise a general
  // message names the HTTP status.
  EXPECT_EQ(outcome.refused[0]["reason"], "Customer name is required.");
  EXPECT_EQ(outcome.refused[1]["reason"], "Refused by this computer (HTTP status 403).");
}

TEST_F(TeamSyncTest, ExportAndImportCarryTheLocalState) {
  const Reply exported = Call("GET", "/api/tavuni/sync/export");
  ASSERT_EQ(exported.status, 200);
  const SuiteJson out = exported.Json();
  std::vector<std::string> keys;
  for (const auto& [key, value] : out.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "appSlug", "appName", "version", "machineId",
                                            "exportedAt", "state"}));
  // The exported state is the local /api/state answer as given.
  EXPECT_EQ(out["state"]["invoices"][0]["invoiceNo"], "INV-1");
  EXPECT_EQ(out["version"], "1.2.0");

  const Reply imported =
      Call("POST", "/api/tavuni/sync/import", "",
           R"({"actions":[{"path":"/api/invoice","body":{}},{"path":"/api/tavuni/sync/export"}]})");
  ASSERT_EQ(imported.status, 200);
  EXPECT_EQ(imported.Json()["appliedCount"], 1);
  EXPECT_EQ(imported.Json()["refused"].size(), 1u);
  // The export route itself cannot be replayed, so it is refused; the import then answers with the
  // current state.
  EXPECT_EQ(imported.Json()["refused"][0]["path"], "/api/tavuni/sync/export");
  EXPECT_EQ(imported.Json()["state"]["ok"], true);

  // Without its local state the export says so by leaving the state out.
  local_.SetAnswer("/api/state", testing::AnswerWith(200, "not json"));
  EXPECT_FALSE(Call("GET", "/api/tavuni/sync/export").Json().contains("state"));
}

TEST_F(TeamSyncTest, APushAppliesTheQueueAndHandsTheRefusedActionsBack) {
  service_.SetQueuedSyncActions(SuiteJson::parse(
      R"([{"path":"/api/invoice","body":{"customerName":"Phone"}},{"path":"/api/settings","body":{"paybillBankInfo":"Paybill 999999"}}])"));
  const Reply first = Call("POST", "/api/tavuni/sync/cloud-now", "",
                           R"({"syncRoomCode":" duka7 ","syncPasskey":" pass word "})");
  ASSERT_EQ(first.status, 200) << first.body;
  const SuiteJson answer = first.Json();
  // The room code is trimmed and upper-cased for the push.
  EXPECT_EQ(answer["roomCode"], "DUKA7");
  EXPECT_EQ(answer["appliedMobileActions"], 1);
  EXPECT_EQ(answer["message"],
            "Cloud Sync completed (1 mobile action(s) merged). 1 refused and kept in the team's "
            "queue.");
  EXPECT_EQ(answer["refusedMobileActions"][0]["path"], "/api/settings");
  EXPECT_EQ(answer["syncedAt"].get<std::string>().size(), 8u);  // hh:nn:ss

  const auto pushes = Pushes();
  // Two pushes: the first takes the queue (consume_queue true). After the replay, the second hands
  // back the refused action through requeue_actions without taking the queue again.
  ASSERT_EQ(pushes.size(), 2u);
  const SuiteJson push = SuiteJson::parse(pushes[0].body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : push.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"room_code", "passkey", "machine_id", "consume_queue",
                                            "state"}));
  EXPECT_EQ(push["room_code"], "DUKA7");
  // The passkey is trimmed for the push but stored exactly as typed, as the checks below show.
  EXPECT_EQ(push["passkey"], "pass word");
  EXPECT_EQ(push["consume_queue"], true);
  EXPECT_EQ(push["state"]["invoices"][0]["invoiceNo"], "INV-1");
  // The second push consumes nothing and hands the refused action back.
  const SuiteJson second_push = SuiteJson::parse(pushes[1].body);
  EXPECT_EQ(second_push["consume_queue"], false);
  ASSERT_EQ(second_push["requeue_actions"].size(), 1u);
  EXPECT_EQ(second_push["requeue_actions"][0]["path"], "/api/settings");
  EXPECT_FALSE(second_push["requeue_actions"][0]["refusal"].get<std::string>().empty());
  EXPECT_EQ(local_.RequestsTo("/api/invoice").size(), 1u);
  EXPECT_TRUE(local_.RequestsTo("/api/settings").empty());

  // Stored for the background push: the code upper-cased, the password as given.
  const SuiteJson settings = Settings();
  EXPECT_EQ(settings["syncRoomCode"], "DUKA7");
  EXPECT_EQ(settings["syncPasskey"], " pass word ");
  // The stamp is a full date and time (19 characters), unlike the 8-character syncedAt in the
  // answer.
  EXPECT_EQ(settings["lastCloudSyncAt"].get<std::string>().size(), 19u);
  // The passkey does not appear in plain text in the integrations file.
  EXPECT_EQ(ReadFile(app_dir() / "data" / "tavuni_integrations.json").find("pass word"),
            std::string::npos);

  // Again with the stored code: the invoice is not handed out again, the
  // refused action is, and is refused and kept again.
  service_.ClearRequests();
  // The empty body makes the push use the stored code and passkey.
  const Reply second = Call("POST", "/api/tavuni/sync/cloud-now", "", "{}");
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(second.Json()["appliedMobileActions"], 0);
  EXPECT_EQ(second.Json()["refusedMobileActions"].size(), 1u);
  EXPECT_EQ(local_.RequestsTo("/api/invoice").size(), 1u);
  // Two pushes again, because the refused action came back and is handed back once more.
  ASSERT_EQ(Pushes().size(), 2u);
  EXPECT_EQ(SuiteJson::parse(Pushes()[1].body)["requeue_actions"].size(), 1u);

  // With nothing queued, one push.
  service_.SetQueuedSyncActions(SuiteJson::array());
  service_.ClearRequests();
  ASSERT_EQ(Call("POST", "/api/tavuni/sync/cloud-now", "", "{}").status, 200);
  // With no queued actions there is nothing to hand back, so only the first push happens.
  EXPECT_EQ(Pushes().size(), 1u);
}

TEST_F(TeamSyncTest, RefusalsAndFailuresOfThePush) {
  const std::string room = R"({"syncRoomCode":"DUKA","syncPasskey":"1234"})";
  // A code shorter than 4 characters is refused before anything is sent.
  EXPECT_EQ(
      Call("POST", "/api/tavuni/sync/cloud-now", "", R"({"syncRoomCode":"abc"})").body,
      R"({"ok":false,"error":"Enter your Team Sync Code and Team Sync Password (at least 4 characters each) first."})");

  const std::string push_path = "/api/suite/orvanta/cloud-sync/push";
  const struct {
    const char* name;
    CannedAnswer answer;
    int status;
    std::string body;
  } cases[] = {
      {"refused with 403",
       testing::AnswerWith(403, R"({"ok":false,"error":"Wrong room password."})"), 403,
       R"({"ok":false,"error":"Wrong room password."})"},
      {"refused with 200", testing::AnswerWith(200, R"({"ok":false,"error":"Room is full."})"), 422,
       R"({"ok":false,"error":"Room is full."})"},
      {"no ok member", testing::AnswerWith(200, R"({"queued_actions":[]})"), 422,
       R"({"queued_actions":[]})"},
      {"not an object", testing::AnswerWith(200, "[1,2]"), 502,
       R"({"ok":false,"error":"Could not complete Cloud Sync right now. Please try again."})"},
  };
  // The cases show how the service's answer is judged. A 403 passes through with its body, a 200
  // with ok false, or with no ok at all, becomes 422 with the service's body, and an answer that
  // is not an object becomes 502 with a general message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.SetAnswer(push_path, c.answer);
    const Reply reply = Call("POST", "/api/tavuni/sync/cloud-now", "", room);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
  }
  // None of the failed pushes stored a sync time.
  EXPECT_EQ(Settings()["lastCloudSyncAt"], "");  // nothing was stored

  local_.SetAnswer("/api/state", testing::AnswerWith(200, "<html>"));
  // A local state that is not JSON stops the push with 500.
  EXPECT_EQ(Call("POST", "/api/tavuni/sync/cloud-now", "", room).status, 500);
}

TEST(TeamSyncOfflineTest, AnUnreachableServiceIsReported) {
  int port = 0;
  {
    StandInService gone;
    // The port comes from a service that is gone at the end of this block, so nothing answers on
    // it.
    port = gone.port();
  }
  StandInService local;
  local.SetAnswer("/api/state", testing::AnswerWith(200, "{}"));
  testing::ScopedEnvironment base("TAVUNI_API_BASE", "http://127.0.0.1:" + std::to_string(port));
  testing::TempDir dir;
  TTavuniManager manager("orvanta", "Orvanta", (dir.path() / "app").string(),
                         static_cast<uint16_t>(local.port()));
  // CloudSyncPush is called directly, without the HTTP route, and reports 502 with the connection
  // message.
  const TSuiteAnswer answer = manager.CloudSyncPush("DUKA", "1234");
  EXPECT_EQ(answer.status, 502);
  EXPECT_EQ(
      answer.body,
      R"({"ok":false,"error":"Could not connect to Tavuni Cloud Sync. Please check your internet connection."})");
}

}  // namespace
}  // namespace orvanta
