// GET /api/progress over the real server: a statement import and an export
// report under the id the browser gave, and the progress is answered while
// the import holds the API lock.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "api/api_fixture.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

// A statement of `payments` lines in the template's layout, none naming an
// invoice.
std::string Statement(int payments) {
  std::string csv = "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\n";
  for (int i = 0; i < payments; ++i)
    csv += "QP" + std::to_string(100000 + i) + ",2026-03-14 10:00:00,0712345678,WANJIKU,SHOP," +
           std::to_string(100 + i % 50) + "\n";
  return csv;
}

class ProgressRouteTest : public ApiServerTest {
 protected:
  Json Job(const std::string& query) {
    const Reply reply = Get("/api/progress?" + query);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json.is_object() ? reply.json["job"] : Json();
  }
};

TEST_F(ProgressRouteTest, AnImportAndAnExportReportUnderTheBrowsersId) {
  const Reply imported =
      Post("/api/import-mpesa",
           Json{{"csvContent", Statement(40)}, {"progressId", "ui-import-00001"}}.dump());
  ASSERT_EQ(imported.status, 200) << imported.body;
  const Json job = Job("id=ui-import-00001");
  ASSERT_TRUE(job.is_object()) << job.dump();
  EXPECT_EQ(KeysOf(job), (Keys{"id", "kind", "running", "ok", "phase", "unit", "done", "total",
                               "percent", "text", "secondsLeft", "elapsedSeconds", "message"}));
  EXPECT_EQ(job["kind"], "import");
  EXPECT_EQ(job["running"], false);
  EXPECT_EQ(job["ok"], true);
  EXPECT_EQ(job["phase"], "Importing");
  EXPECT_EQ(job["unit"], "line");
  EXPECT_EQ(job["total"], 41) << "the header and 40 payments";
  EXPECT_EQ(job["done"], 41);
  EXPECT_EQ(job["percent"], 100);
  EXPECT_EQ(job["secondsLeft"], nullptr);
  EXPECT_EQ(job["text"], "Imported 41 lines: 0 matched, 40 left open.");

  const Reply exported = Post("/api/export-reports", R"({"progressId":"ui-export-00001"})");
  ASSERT_EQ(exported.status, 200) << exported.body;
  const Json export_job = Job("id=ui-export-00001");
  EXPECT_EQ(export_job["kind"], "export");
  EXPECT_EQ(export_job["ok"], true);
  EXPECT_EQ(export_job["text"], "Exported 6 files.");
  // The export's body stays optional.
  EXPECT_EQ(Post("/api/export-reports", "").status, 200);

  // A refused import ends its job with the refusal.
  const Reply refused =
      Post("/api/import-mpesa",
           Json{{"csvContent", "just words\n"}, {"progressId", "ui-import-00002"}}.dump());
  ASSERT_EQ(refused.status, 400);
  const Json refused_job = Job("id=ui-import-00002");
  EXPECT_EQ(refused_job["ok"], false);
  EXPECT_EQ(refused_job["running"], false);
  EXPECT_EQ(refused_job["message"], refused.json["error"]);

  // Nothing of a kind running, an unknown id, and a question without either.
  EXPECT_EQ(Job("kind=import"), nullptr);
  EXPECT_EQ(Job("id=ui-never-asked-for"), nullptr);
  const Reply neither = Get("/api/progress");
  EXPECT_EQ(neither.status, 400);
  EXPECT_EQ(neither.body, R"({"ok":false,"error":"Ask for a job by its id or its kind."})");
}

class HeldProgressRouteTest : public ProgressRouteTest {
 protected:
  HeldProgressRouteTest() {
    // Read when the server is made: restart it with the hold switched on.
    StopServer();
    StartServer();
  }
  ScopedEnvironment hold_{"ORVANTA_TEST_PROGRESS_HOLD", "1"};
};

TEST_F(HeldProgressRouteTest, TheProgressOfAnImportIsAnsweredWhileItRuns) {
  std::atomic<int> status{0};
  std::thread import([this, &status] {
    status = Post("/api/import-mpesa",
                  Json{{"csvContent", Statement(3000)}, {"progressId", "ui-long-import"}}.dump())
                 .status;
  });
  // Held part-way until it is seen: the import is running, holds the API
  // lock, and its progress is answered all the same.
  const auto two_thirds = [](const Json& job) {
    return job.is_object() && job["phase"] == "Importing" &&
           job["done"].get<int>() * 3 >= job["total"].get<int>() * 2;
  };
  Json seen;
  for (int tries = 0; tries < 4000 && !two_thirds(seen); ++tries) {
    seen = Job("kind=import");
    if (!two_thirds(seen)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(seen.is_object());
  EXPECT_EQ(seen["id"], "ui-long-import");
  EXPECT_EQ(seen["running"], true);
  EXPECT_EQ(seen["total"], 3001);
  // Reports come every 250 lines; the first past two thirds waits there
  // until it is seen, so it is the first such a reader sees.
  EXPECT_EQ(seen["done"], 2250);
  EXPECT_EQ(seen["text"], "Importing line 2,250 of 3,001");
  EXPECT_EQ(seen["percent"], 74);
  import.join();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(Job("id=ui-long-import")["ok"], true);
}

}  // namespace
}  // namespace orvanta::testing
