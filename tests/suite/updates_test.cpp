// Updates: versions compared, the manifest followed to a verified download
// that waits for the restart, the states a check passes through, and the
// check-update and restart-update routes.
#include "suite/updates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/crypto.h"
#include "platform/system_info.h"
#include "suite/suite_fixture.h"
#include "suite/suite_text.h"
#include "support/stand_in_service.h"
#include "support/test_system.h"

namespace orvanta {
namespace {

using testing::StandInService;
using testing::UseStandInService;

// Each case is checked both ways round, so swapping a and b must flip the sign of the result.
// Taken together, the cases expect these rules: a leading v or V is ignored; only the first three
// numeric parts count; missing or non-numeric parts count as zero; parts compare as numbers, so
// 1.2.10 is newer than 1.2.9.
TEST(CompareVersionsTest, ThreeNumericPartsDecide) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"v1.10.0", "1.9.9", 1}, {"1.2", "1.2.0", 0}, {"1.2.0.9", "1.2.0", 0},
      {"1.2.0", "V1.3", -1},   {"2", "1.99.99", 1}, {"1.x.3", "1.0.3", 0},
      {"1 2 3", "1.2.3", 0},   {"", "0.0.0", 0},    {"1.2.10", "1.2.9", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

// The second case expects every slash, backslash and blank in the version to become an underscore
// while the dots stay. "../..\\x y" therefore gives ".._.._x_y", and the name never reaches
// outside the updates directory.
TEST(UpdateFileTest, TheVersionNeverNamesAPath) {
  EXPECT_EQ(UpdateFileName("orvanta", "1.3.0", "linux-x64"), "orvanta_1.3.0_linux-x64.bin");
  EXPECT_EQ(UpdateFileName("orvanta", "../..\\x y", "win64"), "orvanta_.._.._x_y_win64.bin");
}

// The fixture sends the manager's service calls to service_ through use_ for the life of each
// test.
class UpdateCheckTest : public SuiteManagerTest {
 protected:
  // use_ is built from service_, which works only because service_ is declared before use_ and
  // members are built in declaration order. Swapping the two declarations would hand use_ a
  // service that is not yet built.
  UpdateCheckTest() : use_(service_) {}

  // Reads the update part of the info route's JSON, so each test sees the state as a client would.
  SuiteJson Update() { return Call("GET", "/api/tavuni/info").Json()["update"]; }
  std::string Status() { return Update()["status"]; }
  // Offers version 1.3.0 with `bytes` for download and the manifest's digest.
  void OfferUpdate(const std::string& bytes, const std::string& digest) {
    // The version comes with blanks around it. The tests expect it trimmed to 1.3.0, both in the
    // reported version and in the downloaded file's name. The URL is the one service_ returns for
    // serving `bytes`.
    service_.SetUpdateManifest({{"latest_version", " 1.3.0 "},
                                {"release_notes", "Faster reports."},
                                {"binary_update_url", service_.SetDownload("new.bin", bytes)},
                                {"binary_sha256", digest}});
  }
  // The file a verified 1.3.0 download is expected to land in, named for this platform's token.
  fs::path Downloaded() const {
    return app_dir() / "updates" /
           ("orvanta_1.3.0_" + std::string(platform::PlatformToken()) + ".bin");
  }
  size_t ManifestRequests() const {
    return service_.RequestsTo("/api/suite/orvanta/update-manifest").size();
  }

  StandInService service_;
  UseStandInService use_;
};

TEST_F(UpdateCheckTest, AVerifiedDownloadWaitsForTheRestartAndIsNotCheckedAgain) {
  const std::string bytes = "the new program";
  // The digest as the service may give it: upper case, with blanks around.
  OfferUpdate(bytes, " " + HexText(platform::Sha256(bytes), true) + " ");
  // The assertions follow this call at once, so the test expects the whole check, download
  // included, to be finished when it returns.
  Manager().CheckForUpdate();

  const SuiteJson update = Update();
  EXPECT_EQ(update["status"], "ready_to_restart");
  EXPECT_EQ(update["latestVersion"], "1.3.0");
  EXPECT_EQ(update["releaseNotes"], "Faster reports.");
  EXPECT_EQ(update["readyToRestart"], true);
  EXPECT_EQ(ReadFile(Downloaded()), bytes);
  const auto manifest = service_.RequestsTo("/api/suite/orvanta/update-manifest");
  ASSERT_EQ(manifest.size(), 1u);
  // The manifest request names this platform as os and the running version, 1.2.0 here, as
  // current.
  EXPECT_EQ(manifest[0].query.find("os")->second, platform::PlatformToken());
  EXPECT_EQ(manifest[0].query.find("current")->second, "1.2.0");
  const SuiteJson notices = Call("GET", "/api/tavuni/info").Json()["notifications"];
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices[0]["title"], "Orvanta Update Ready (v1.3.0)");

  // With a verified download already waiting, a second check makes no new manifest request, so the
  // count stays at one.
  Manager().CheckForUpdate();
  EXPECT_EQ(ManifestRequests(), 1u);
  EXPECT_EQ(Status(), "ready_to_restart");
}

TEST_F(UpdateCheckTest, AnUnverifiedDownloadIsDeleted) {
  // Two digests that fail: an empty one, and a hex digest of the right length that is not that of
  // the bytes.
  for (const std::string& digest : {std::string(), std::string(64, 'a')}) {
    SCOPED_TRACE("digest '" + digest + "'");
    OfferUpdate("the new program", digest);
    Manager().CheckForUpdate();
    EXPECT_EQ(Status(), "up_to_date");
    EXPECT_FALSE(fs::exists(Downloaded()));
    EXPECT_EQ(Update()["readyToRestart"], false);
    // Recorded requests are not cleared between passes. The empty digest still fetches the file
    // once, and the second pass brings the total to two.
    EXPECT_EQ(service_.RequestsTo("/downloads/new.bin").size(), digest.empty() ? 1u : 2u);
  }
}

TEST_F(UpdateCheckTest, EachManifestGivesItsState) {
  const struct {
    const char* name;
    testing::CannedAnswer answer;
    const char* status;
  } cases[] = {
      {"the running version",
       testing::AnswerWith(200, R"({"latest_version":"1.2.0","binary_update_url":"x"})"),
       "up_to_date"},
      {"an older one", testing::AnswerWith(200, R"({"latest_version":"v1.1.9"})"), "up_to_date"},
      {"not JSON", testing::AnswerWith(200, "<html>maintenance</html>"), "up_to_date"},
      {"newer, nothing to fetch", testing::AnswerWith(200, R"({"latest_version":"1.3.0"})"),
       "checking"},
      {"newer, its download missing",
       testing::AnswerWith(200, R"({"latest_version":"1.3.0","binary_update_url":")" +
                                    service_.BaseUrl() + R"(/downloads/none.bin"})"),
       "up_to_date"},
  };
  // Each canned manifest replaces the default through SetAnswer, which Dispatch consults first. No
  // case may leave a downloaded file behind, including a newer version whose URL answers 404.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.SetAnswer("/api/suite/orvanta/update-manifest", c.answer);
    Manager().CheckForUpdate();
    EXPECT_EQ(Status(), c.status);
    EXPECT_FALSE(fs::exists(Downloaded()));
  }
}

TEST(UpdateOfflineTest, AnUnreachableServiceIsOffline) {
  int port = 0;
  {
    // The service is built and destroyed in this block only to get a port that nothing listens on
    // afterwards, so the check cannot connect.
    StandInService gone;
    port = gone.port();
  }
  testing::ScopedEnvironment base("TAVUNI_API_BASE", "http://127.0.0.1:" + std::to_string(port));
  testing::TempDir dir;
  TTavuniManager manager("orvanta", "Orvanta", (dir.path() / "app").string(), 19018);
  manager.CheckForUpdate();
  std::string type, body;
  int status = 0;
  // The request goes straight to HandleSuiteRequest, without the fixture, since this test builds
  // its own manager.
  TSuiteCaller here{"127.0.0.1", ""};
  manager.HandleSuiteRequest("GET", "/api/tavuni/info", "", "", here, type, body, status);
  EXPECT_EQ(SuiteJson::parse(body)["update"]["status"], "offline");
}

TEST_F(UpdateCheckTest, ACycleStartedWhileAnotherRunsDoesNothing) {
  // This manager replaces the fixture's with its own TSuiteTiming. The 1.5 s answer delay set
  // below keeps the first cycle waiting while the second request comes in.
  manager_ = std::make_unique<TTavuniManager>(
      "orvanta", "Orvanta", app_dir().string(), 19017,
      TSuiteTiming{std::chrono::milliseconds(50), std::chrono::hours(1), 3,
                   std::chrono::milliseconds(10)});
  service_.SetUpdateManifest({{"latest_version", "1.2.0"}});
  service_.SetDelay(std::chrono::milliseconds(1500));
  const Reply first = Call("POST", "/api/tavuni/check-update");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.Json()["ok"], true);
  // Waits up to 200 × 10 ms = 2 s for the first cycle's manifest request to reach the service.
  for (int i = 0; i < 200 && service_.Requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(ManifestRequests(), 1u);  // the first cycle is waiting for its answer
  Call("POST", "/api/tavuni/check-update");
  manager_.reset();  // awaits both threads
  // After both threads have ended, a single manifest request shows that the second cycle made no
  // request of its own.
  EXPECT_EQ(ManifestRequests(), 1u);
}

TEST_F(UpdateCheckTest, RestartAnswersFirstThenEndsTheProgram) {
  std::atomic<bool> ended{false};
  // The program's end is replaced by setting a flag, so the test process survives the restart.
  Manager().SetProgramEnd([&ended] { ended = true; });
  const Reply reply = Call("POST", "/api/tavuni/restart-update");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"ok":true,"restarting":true})");
  // The reply has already been checked, so the end is expected after the answer; the loop allows
  // up to 5 s for it.
  for (int i = 0; i < 500 && !ended; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace orvanta
