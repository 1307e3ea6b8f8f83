// The request path as a whole: static files and the reply headers, the route
// table's exact matching, the suite seam, exceptions and the API lock.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "api/api_fixture.h"
#include "suite/suite_hook.h"

namespace orvanta::testing {
namespace {

constexpr const char* kNotAvailable =
    "{\"ok\":false,\"error\":\"Requested action is not available.\"}";

class RouterTest : public ApiServerTest {};

TEST_F(RouterTest, ServesThePageAndTheFontWithTheirCacheRules) {
  for (const char* path : {"/", "/index.html"}) {
    SCOPED_TRACE(path);
    const Reply page = Get(path);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<!doctype html><title>Orvanta</title>");
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.Header("Cache-Control"), "no-cache");
    EXPECT_EQ(page.Header("Connection"), "close");
  }
  const Reply font = Get("/fonts/fontawesome.ttf");
  EXPECT_EQ(font.status, 200);
  EXPECT_EQ(font.body, std::string("\0\1\0\0font", 8));
  EXPECT_EQ(font.Header("Content-Type"), "font/ttf");
  EXPECT_EQ(font.Header("Cache-Control"), "public, max-age=86400");
  EXPECT_EQ(font.Header("Connection"), "close");
}

TEST_F(RouterTest, MissingPageIsPlainNotFound) {
  std::filesystem::remove(dir_.path() / "ui" / "index.html");
  const Reply reply = Get("/index.html");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "Not found");
}

TEST_F(RouterTest, JsonAnswersCarryTheirHeaders) {
  const Reply reply = Get("/api/state");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
  // The server repeats "close" when the client asked for it too; a list
  // header may appear more than once.
  const auto [first, last] = reply.headers.equal_range("Connection");
  ASSERT_NE(first, last);
  for (auto it = first; it != last; ++it) EXPECT_EQ(it->second, "close");
  EXPECT_EQ(reply.headers.count("Cache-Control"), 1u);
  EXPECT_EQ(reply.Header("Cache-Control"), "no-cache");
}

TEST_F(RouterTest, OnlyExactMethodAndPathMatch) {
  struct Case {
    const char* method;
    const char* path;
  };
  const Case cases[] = {
      {"GET", "/api/settings"},  // known path, other method
      {"GET", "/api/preset"},     {"POST", "/api/state"},
      {"PUT", "/api/settings"},   {"DELETE", "/api/state"},
      {"GET", "/api/state/"},  // trailing slash
      {"POST", "/api/settings/"}, {"GET", "/api/State"},
      {"GET", "/INDEX.HTML"},     {"POST", "/"},
      {"POST", "/index.html"},    {"GET", "/tavuni-shell.js"},
      {"GET", "/ui/index.html"},  {"GET", "/fonts/../index.html"},
  };
  httplib::Client client = Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    if (std::string(c.method) != "GET") req.body = "{}";
    const httplib::Result result = client.send(req);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_EQ(result->body, kNotAvailable);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
  }
}

TEST_F(RouterTest, ExceptionsBecome500AndReleaseTheLock) {
  Sql("DROP TABLE credit_notes;");
  for (int i = 0; i < 3; ++i) {
    const Reply reply = Get("/api/state");
    ASSERT_EQ(reply.status, 500);
    ASSERT_TRUE(reply.json.is_object());
    EXPECT_EQ(reply.json.begin().key(), "ok");
    EXPECT_EQ(reply.json["ok"], false);
    // The answer says what failed in plain words; the detail is in the log.
    EXPECT_EQ(reply.json["error"],
              "The book could not complete this request. The details are in the program log.");
  }
  const std::string log = ReadFile(log_.path());
  EXPECT_NE(log.find(" 500 GET /api/state: Database statement failed: no such table: "
                     "credit_notes\n"),
            std::string::npos)
      << log;
  // A parse failure raises inside the lock as well.
  EXPECT_EQ(Post("/api/settings", "{oops").status, 500);
  const Reply after = Post("/api/settings", "{\"tagline\":\"still served\"}");
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(Text("SELECT tagline AS v FROM company_settings;"), "still served");
}

// A failure of the book is answered in a bookkeeper's words; what SQLite
// said goes to the program log with the request that met it.
TEST_F(RouterTest, A500SaysWhatFailedInPlainWordsAndLogsTheDetail) {
  const std::string invoice =
      R"({"customerName":"Wanjiku Stores","itemSummary":"Maize","amountInputKES":1160})";
  Sql("PRAGMA query_only = 1;");  // every write now fails as on a read-only book
  const Reply refused = Post("/api/invoice", invoice);
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.body,
            ErrorJson("The book could not be saved: the book file or its folder is read-only."));
  const std::string log = ReadFile(log_.path());
  EXPECT_NE(log.find(" 500 POST /api/invoice: Database statement failed: attempt to write a "
                     "readonly database\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM invoices;"), "0");

  Sql("PRAGMA query_only = 0;");
  EXPECT_EQ(Post("/api/invoice", invoice).status, 200);
  EXPECT_EQ(ReadFile(log_.path()), log);  // successes are not logged
}

// Every call of orvanta_probe() inside the book records which worker thread
// made it and then lingers, so that requests that are not serialised would
// visibly interleave.
std::mutex g_probe_mutex;
std::vector<std::thread::id> g_probe_events;

void Probe(sqlite3_context* context, int, sqlite3_value**) {
  {
    std::lock_guard<std::mutex> lock(g_probe_mutex);
    g_probe_events.push_back(std::this_thread::get_id());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  sqlite3_result_int(context, 0);
}

TEST_F(RouterTest, SimultaneousRequestsNeverInterleaveInTheStore) {
  StopServer();
  g_probe_events.clear();
  ASSERT_EQ(sqlite3_create_function(db_->TEST_connection().Handle(), "orvanta_probe", 0,
                                    SQLITE_UTF8, nullptr, Probe, nullptr, nullptr),
            SQLITE_OK);
  // The settings route reads the row (probe) and later writes it (probe
  // again, in the trigger): two points in one request.
  Sql("ALTER TABLE company_settings RENAME TO company_settings_real;"
      "CREATE VIEW company_settings AS SELECT *, orvanta_probe() AS probe "
      "FROM company_settings_real;"
      "CREATE TRIGGER company_settings_write INSTEAD OF UPDATE ON company_settings BEGIN "
      "SELECT orvanta_probe(); "
      "UPDATE company_settings_real SET tagline = NEW.tagline WHERE id = OLD.id; END;");
  StartServer();

  constexpr int kRequests = 6;
  std::atomic<int> ok_count{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kRequests; ++i) {
    clients.emplace_back([&, i] {
      const Reply reply = Post("/api/settings", "{\"tagline\":\"T" + std::to_string(i) + "\"}");
      if (reply.status == 200) ++ok_count;
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(ok_count.load(), kRequests);

  // Serialised requests leave the events in one run per request (fewer when
  // a worker served two in a row); interleaving splits them into more runs.
  std::lock_guard<std::mutex> lock(g_probe_mutex);
  ASSERT_GE(g_probe_events.size(), static_cast<size_t>(2 * kRequests));
  int runs = 1;
  for (size_t i = 1; i < g_probe_events.size(); ++i)
    if (g_probe_events[i] != g_probe_events[i - 1]) ++runs;
  EXPECT_LE(runs, kRequests);
}

// A stand-in for the suite services: answers /api/tavuni/echo itself and
// passes everything else on.
class FakeSuite : public TSuiteRequestHandler {
 public:
  explicit FakeSuite(std::atomic<int>& calls) : calls_(calls) {}
  bool HandleSuiteRequest(const std::string& method, const std::string& path,
                          const std::string& raw_query, const std::string& body, TSuiteCaller&,
                          std::string& content_type, std::string& answer, int& status) override {
    ++calls_;
    if (path == "/api/tavuni/boom") throw std::runtime_error("suite failed");
    if (path != "/api/tavuni/echo") return false;
    content_type = "image/png";
    answer = method + "|" + raw_query + "|" + body + std::string("\0\xff", 2);
    status = 202;
    return true;
  }

 private:
  std::atomic<int>& calls_;
};

TEST_F(RouterTest, SuiteHookIsOfferedEveryRequestAfterTheGuard) {
  StopServer();
  std::atomic<int> calls{0};
  port_ = FreePort();
  api_ = std::make_unique<TAccountingApiThread>(*db_, dir_.str(), static_cast<uint16_t>(port_));
  api_->SetSuiteHandler(std::make_unique<FakeSuite>(calls));
  api_->SetProgramLog(&log_);
  api_->Start();
  ASSERT_TRUE(api_->WaitUntilListening(std::chrono::seconds(5)));

  const Reply echo = Post("/api/tavuni/echo?a=1&b=%20", "{\"x\":1}");
  EXPECT_EQ(echo.status, 202);
  EXPECT_EQ(echo.body, "POST|a=1&b=%20|{\"x\":1}" + std::string("\0\xff", 2));
  EXPECT_EQ(echo.Header("Content-Type"), "image/png");
  EXPECT_EQ(echo.Header("Cache-Control"), "no-cache");
  EXPECT_EQ(echo.Header("Connection"), "close");
  EXPECT_EQ(calls.load(), 1);

  // Not the suite's: the accounting side answers.
  EXPECT_EQ(Get("/api/state").status, 200);
  EXPECT_EQ(calls.load(), 2);

  // Refused by the guard before the suite sees it.
  EXPECT_EQ(Post("/api/tavuni/echo", "{}", {{"Origin", "http://evil.example"}}).status, 403);
  EXPECT_EQ(calls.load(), 2);

  // The suite's own failures still end in a JSON answer.
  const Reply boom = Get("/api/tavuni/boom");
  EXPECT_EQ(boom.status, 500);
  EXPECT_EQ(boom.body, "{\"ok\":false,\"error\":\"suite failed\"}");
  EXPECT_NE(ReadFile(log_.path()).find(" 500 GET /api/tavuni/boom: suite failed\n"),
            std::string::npos);
}

// Counts the shutdown steps the API thread asks of the suite.
class ShutdownProbe : public FakeSuite {
 public:
  ShutdownProbe(std::atomic<int>& calls, std::atomic<int>& shutdowns)
      : FakeSuite(calls), shutdowns_(shutdowns) {}
  void ShutdownStep() override { ++shutdowns_; }

 private:
  std::atomic<int>& shutdowns_;
};

TEST_F(RouterTest, SuiteShutdownStepRunsOnceWhenTheApiThreadIsFreed) {
  StopServer();
  std::atomic<int> calls{0};
  std::atomic<int> shutdowns{0};
  port_ = FreePort();
  api_ = std::make_unique<TAccountingApiThread>(*db_, dir_.str(), static_cast<uint16_t>(port_));
  api_->SetSuiteHandler(std::make_unique<ShutdownProbe>(calls, shutdowns));
  api_->Start();
  ASSERT_TRUE(api_->WaitUntilListening(std::chrono::seconds(5)));
  EXPECT_EQ(Get("/api/state").status, 200);
  api_->Stop();
  api_->WaitFor();
  EXPECT_EQ(shutdowns.load(), 0) << "only freeing the thread runs it";
  api_.reset();
  EXPECT_EQ(shutdowns.load(), 1);
}

}  // namespace
}  // namespace orvanta::testing
