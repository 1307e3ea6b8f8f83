/*
 * Exercises the maker-service client calls against a local StandInService. The calls cover support
 * tickets, error reports, the update manifest and its download, the cloud-sync push, and
 * cloud-backup upload, status, download and delete. Each call returns a MakerServiceReply, whose
 * exchanged flag, status, raw body and parsed object the tests inspect. Received asserts that a
 * path saw exactly one request with the expected method and JSON headers, so it must run before a
 * second request goes to the same path.
 */
#include "services/maker_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/stand_in_service.h"
#include "support/test_support.h"

namespace orvanta {
namespace {

using json = nlohmann::ordered_json;
using testing::RecordedRequest;

constexpr const char* kSlug = "tavuni-suite";

class MakerServiceTest : public ::testing::Test {
 protected:
  // The one request the stand-in saw at `path`, sent as JSON both ways.
  RecordedRequest Received(const std::string& path, const std::string& method) const {
    const auto seen = service_.RequestsTo(path);
    EXPECT_EQ(seen.size(), 1u) << path;
    // The count check has already reported the miss; an empty RecordedRequest is returned in its
    // place.
    if (seen.empty()) return {};
    EXPECT_EQ(seen.front().method, method) << path;
    EXPECT_EQ(seen.front().Header("Accept"), "application/json") << path;
    // GET carries no body, so only other methods are held to a JSON Content-Type.
    if (method != "GET") {
      EXPECT_EQ(seen.front().Header("Content-Type"), "application/json") << path;
    }
    return seen.front();
  }

  testing::StandInService service_;
  testing::UseStandInService use_{service_};
};

TEST_F(MakerServiceTest, TicketsAndErrorReportsGoToTheBase) {
  const json ticket = {{"name", "Achieng"}, {"subject", "Receipts \xE2\x80\x93 WHT"}};
  const MakerServiceReply first = PostSupportTicket(ticket);
  EXPECT_TRUE(first.Answered());
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.object.value("ticket_ref", ""), "SRV-0001");
  // This is checked before the second ticket, since Received expects exactly one request at the
  // path. Comparing parsed JSON shows the multi-byte subject survived the round trip.
  EXPECT_EQ(json::parse(Received("/api/suite/support-ticket", "POST").body), ticket);
  EXPECT_EQ(PostSupportTicket(ticket).object.value("ticket_ref", ""), "SRV-0002");

  const json report = {{"section", "invoices"}, {"error_message", "x is undefined"}};
  EXPECT_TRUE(PostErrorReport(report).Answered());
  EXPECT_EQ(json::parse(Received("/api/suite/error-report", "POST").body), report);
}

TEST_F(MakerServiceTest, UpdateManifestAndDownload) {
  testing::TempDir dir;
  const std::string url = service_.SetDownload("orvanta-1.3.0.exe", "new program");
  service_.SetUpdateManifest({{"latest_version", "1.3.0"},
                              {"release_notes", "Faster statements"},
                              {"binary_update_url", url},
                              {"binary_sha256", std::string(64, 'a')}});
  const MakerServiceReply reply = FetchUpdateManifest(kSlug, "linux-x64", "1.2.0 rc&1");
  ASSERT_TRUE(reply.Answered());
  EXPECT_EQ(reply.object.value("latest_version", ""), "1.3.0");
  const RecordedRequest got =
      Received(std::string("/api/suite/") + kSlug + "/update-manifest", "GET");
  EXPECT_EQ(got.query, (std::multimap<std::string, std::string>{{"current", "1.2.0 rc&1"},
                                                                {"os", "linux-x64"}}));

  const std::filesystem::path target = dir.path() / "update.exe";
  ASSERT_TRUE(DownloadUpdate(reply.object.value("binary_update_url", ""), target));
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new program");
}

TEST_F(MakerServiceTest, CloudSyncPushHandsQueuedActionsOutOnce) {
  const json actions =
      json::array({{{"method", "POST"}, {"path", "/api/receipts"}, {"body", {{"amount", 1500}}}}});
  service_.SetQueuedSyncActions(actions);
  const std::string path = std::string("/api/suite/") + kSlug + "/cloud-sync/push";

  const json push = {{"room_code", "ABCD"}, {"consume_queue", true}};
  const MakerServiceReply first = PushCloudSync(kSlug, push);
  ASSERT_TRUE(first.exchanged);
  // The first push with consume_queue hands out the queued actions; the second gets an empty
  // array, because the queue was emptied.
  EXPECT_EQ(first.object["queued_actions"], actions);
  EXPECT_EQ(json::parse(Received(path, "POST").body), push);

  EXPECT_EQ(PushCloudSync(kSlug, push).object["queued_actions"], json::array());
}

TEST_F(MakerServiceTest, CloudBackupRoundTripAtItsOwnOrigin) {
  const json who = {{"email", "books@example.co.ke"}, {"machine_id", "TVM-1"}};
  json upload = who;
  upload.update({{"vault_proof", "proof-1"},
                 {"filename", "books.tvb"},
                 {"device_name", "Front desk"},
                 {"app_version", "1.2.0"},
                 {"backup_base64", "UEsDBA=="}});
  const MakerServiceReply uploaded = CloudBackupUpload(kSlug, upload);
  ASSERT_TRUE(uploaded.Answered());
  ASSERT_TRUE(uploaded.object.value("ok", false)) << uploaded.body;
  const std::string id = uploaded.object.value("id", "");

  json with_proof = who;
  with_proof["vault_proof"] = "proof-1";
  const MakerServiceReply status = CloudBackupStatus(kSlug, with_proof);
  ASSERT_EQ(status.object["backups"].size(), 1u);
  EXPECT_EQ(status.object["backups"][0]["filename"], "books.tvb");

  json restore = with_proof;
  restore["as_json"] = true;
  EXPECT_EQ(CloudBackupDownload(kSlug, id, restore).object.value("backup_base64", ""), "UEsDBA==");
  json wrong = restore;
  wrong["vault_proof"] = "proof-2";
  // Download is called twice, with the right proof and then the wrong one, which is why the checks
  // below leave its path out of Received.
  EXPECT_EQ(CloudBackupDownload(kSlug, id, wrong).status, 403);

  EXPECT_TRUE(CloudBackupDelete(kSlug, id, with_proof).object.value("deleted", false));
  EXPECT_TRUE(service_.CloudBackupsOf("books@example.co.ke").empty());

  const std::string base = std::string("/api/suite/") + kSlug + "/cloud-backup/";
  // Each of these paths was used once, so the exact-one count in Received holds for each.
  Received(base + "upload", "POST");
  Received(base + "status", "POST");
  Received(base + "delete/" + id, "POST");
}

TEST_F(MakerServiceTest, BackupIdTravelsAsOnePathSegment) {
  // Unencoded, the "?" would start a query and "/../" would climb a level.
  const std::string id = "a/../b c?d#e";
  // The body carries only machine_id; this test checks the exchange and the path, not the answer.
  const MakerServiceReply reply = CloudBackupDownload(kSlug, id, {{"machine_id", "TVM-1"}});
  EXPECT_TRUE(reply.exchanged);
  Received(std::string("/api/suite/") + kSlug + "/cloud-backup/download/" + id, "POST");
}

TEST_F(MakerServiceTest, AnswersThatAreNotObjectsAndFailedExchanges) {
  service_.SetAnswer("/api/suite/error-report",
                     testing::CannedAnswer{200, "[1,2]", "application/json", {}});
  const MakerServiceReply list = PostErrorReport(json::object());
  EXPECT_TRUE(list.Answered());
  EXPECT_EQ(list.body, "[1,2]");
  // A JSON answer that is not an object is still answered: body keeps the raw text and object
  // stays null.
  EXPECT_TRUE(list.object.is_null());

  // The base address points at a port from FreePort, where nothing is expected to listen, for the
  // rest of this test.
  testing::ScopedEnvironment nowhere("TAVUNI_API_BASE",
                                     "http://127.0.0.1:" + std::to_string(testing::FreePort()));
  const MakerServiceReply failed = PostSupportTicket({{"subject", "x"}});
  EXPECT_FALSE(failed.exchanged);
  EXPECT_FALSE(failed.Answered());
  EXPECT_EQ(failed.status, 0);
  EXPECT_TRUE(failed.object.is_null());
}

}  // namespace
}  // namespace orvanta
