// Restores through the real server while the accounting store holds the
// book open: the next state snapshot, numbering and documents show the
// restored book at once, a backup made by one installation gives a fresh
// installation the same books, and a restore goes on while other threads
// read and write through the API.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/api_fixture.h"
#include "suite/tavuni_manager.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

constexpr const char* kPassphrase = "kima-ledger-2026";

// A running program: book, server and suite in an application folder.
struct Installation {
  explicit Installation(TestClock& clock) {
    std::filesystem::create_directories(dir.path() / "data");
    // Desktop notices off: the restore's notice is only logged.
    std::ofstream(dir.path() / "data" / "tavuni_integrations.json")
        << R"({"notificationsEnabled":false})";
    db = std::make_unique<TAccountingDB>((dir.path() / "data" / "orvanta_books.sqlite3").string(),
                                         clock.Source());
    const int free_port = FreePort();
    api = std::make_unique<TAccountingApiThread>(*db, dir.str(), static_cast<uint16_t>(free_port));
    auto suite = std::make_unique<TTavuniManager>("orvanta", "Orvanta", dir.str(),
                                                  static_cast<uint16_t>(free_port));
    manager = suite.get();
    api->SetSuiteHandler(std::move(suite));
    api->Start();
    EXPECT_TRUE(api->WaitUntilListening(std::chrono::seconds(5)));
    port = api->Port();
  }
  ~Installation() {
    api.reset();
    db.reset();
  }

  Json Call(const std::string& method, const std::string& path, const Json& body = {}) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30);
    const auto result = method == "GET" ? client.Get(path)
                                        : client.Post(path, body.is_null() ? "{}" : body.dump(),
                                                      "application/json");
    if (!result) return Json{{"exchange", "failed"}};
    Json answer = Json::parse(result->body, nullptr, false);
    answer["httpStatus"] = result->status;
    return answer;
  }
  Json State() {
    Json state = Call("GET", "/api/state");
    state.erase("httpStatus");
    return state;
  }

  TempDir dir;
  std::unique_ptr<TAccountingDB> db;
  std::unique_ptr<TAccountingApiThread> api;
  TTavuniManager* manager = nullptr;  // owned by the API thread
  int port = 0;
};

class BackupRestoreServerTest : public ::testing::Test {
 protected:
  // Two invoices, a journal and the firm's name: the book that is backed up.
  static void KeepBooks(Installation& at) {
    EXPECT_EQ(at.Call("POST", "/api/settings", {{"companyName", "Mavuno Millers Ltd"}})["ok"],
              true);
    EXPECT_EQ(at.Call("POST", "/api/journal",
                      {{"debitAccountCode", "1020"},
                       {"creditAccountCode", "3010"},
                       {"amountKES", 200000},
                       {"narration", "Capital introduced by the owner"}})["entryNo"],
              "JNL-2026-0001");
    EXPECT_EQ(at.Call("POST", "/api/invoice",
                      {{"customerName", "Wanjiku Stores"},
                       {"itemSummary", "Maize flour"},
                       {"amountInputKES", 58000}})["invoiceNo"],
              "INV-2026-0001");
    EXPECT_EQ(at.Call("POST", "/api/invoice",
                      {{"customerName", "Otieno Hardware"},
                       {"itemSummary", "Bran"},
                       {"tenderMode", "MPESA"},
                       {"paymentRef", "QBC1234XYZ"},
                       {"amountInputKES", 11600}})["invoiceNo"],
              "INV-2026-0002");
  }

  TestClock clock_;
  // Sealing uses a key of this test's own, never the user's.
  TempDir config_dir_;
  ScopedEnvironment config_{"XDG_CONFIG_HOME", config_dir_.str()};
};

TEST_F(BackupRestoreServerTest, TheNextStateShowsTheRestoredBook) {
  Installation shop(clock_);
  KeepBooks(shop);
  const Json backed_up = shop.State();
  const Json made = shop.Call("POST", "/api/tavuni/backup/run-now", {{"passphrase", kPassphrase}});
  ASSERT_EQ(made["httpStatus"], 200) << made.dump();

  // Work after the backup: another invoice, a receipt, a new name.
  EXPECT_EQ(shop.Call("POST", "/api/invoice",
                      {{"customerName", "Kamau Logistics"},
                       {"itemSummary", "Transport"},
                       {"amountInputKES", 5000}})["invoiceNo"],
            "INV-2026-0003");
  shop.Call("POST", "/api/settings", {{"companyName", "Renamed Ltd"}});
  ASSERT_NE(shop.State(), backed_up);

  const Json restored = shop.Call("POST", "/api/tavuni/backup/restore",
                                  {{"passphrase", kPassphrase}, {"filePath", made["localPath"]}});
  ASSERT_EQ(restored["httpStatus"], 200) << restored.dump();

  // At once, without a restart: the snapshot, its counts and figures.
  EXPECT_EQ(shop.State(), backed_up);
  const Json gone = shop.Call("GET", "/api/invoice-view?no=INV-2026-0003");
  EXPECT_EQ(gone["error"], "Invoice not found.") << gone.dump();
  // Numbering goes on from the restored book.
  EXPECT_EQ(shop.Call("POST", "/api/invoice",
                      {{"customerName", "Kamau Logistics"},
                       {"itemSummary", "Transport"},
                       {"amountInputKES", 5000}})["invoiceNo"],
            "INV-2026-0003");
  EXPECT_EQ(shop.State()["invoices"].size(), backed_up["invoices"].size() + 1);
}

TEST_F(BackupRestoreServerTest, AFreshInstallationGetsIdenticalBooks) {
  Installation shop(clock_);
  KeepBooks(shop);
  const Json made = shop.Call("POST", "/api/tavuni/backup/run-now",
                              {{"passphrase", kPassphrase}, {"downloadBase64", true}});
  ASSERT_EQ(made["httpStatus"], 200) << made.dump();

  Installation fresh(clock_);
  ASSERT_NE(fresh.State(), shop.State());
  const Json restored =
      fresh.Call("POST", "/api/tavuni/backup/restore",
                 {{"passphrase", kPassphrase}, {"dataBase64", made["dataBase64"]}});
  ASSERT_EQ(restored["httpStatus"], 200) << restored.dump();
  EXPECT_EQ(fresh.State(), shop.State());
  // Both go on numbering alike.
  for (Installation* at : {&shop, &fresh})
    EXPECT_EQ(at->Call("POST", "/api/journal",
                       {{"debitAccountCode", "5020"},
                        {"creditAccountCode", "1010"},
                        {"amountKES", 300},
                        {"narration", "Airtime"}})["entryNo"],
              "JNL-2026-0004");
  EXPECT_EQ(fresh.State(), shop.State());
}

// The activity log is part of the book: a restore brings back the log as it
// was backed up, and then records the restore itself.
TEST_F(BackupRestoreServerTest, TheActivityLogTravelsWithTheBook) {
  Installation shop(clock_);
  KeepBooks(shop);
  const auto actions = [](Installation& at) {
    std::vector<std::string> seen;
    const Json log = at.Call("GET", "/api/audit-log");
    for (const Json& e : log["entries"])
      seen.push_back(e["action"].get<std::string>() + " " + e["reference"].get<std::string>());
    return seen;
  };
  const std::vector<std::string> kept = {
      "Invoice posted INV-2026-0002", "Invoice posted INV-2026-0001",
      "Journal posted JNL-2026-0001", "Company settings changed "};
  ASSERT_EQ(actions(shop), kept);
  const Json made = shop.Call("POST", "/api/tavuni/backup/run-now",
                              {{"passphrase", kPassphrase}, {"downloadBase64", true}});
  ASSERT_EQ(made["httpStatus"], 200) << made.dump();
  EXPECT_EQ(actions(shop)[0], "Backup made " + made["fileName"].get<std::string>());
  shop.Call("POST", "/api/invoice",
            {{"customerName", "Kamau Logistics"},
             {"itemSummary", "Transport"},
             {"amountInputKES", 5000}});

  Installation fresh(clock_);
  for (Installation* at : {&shop, &fresh}) {
    const Json restored =
        at->Call("POST", "/api/tavuni/backup/restore",
                 {{"passphrase", kPassphrase}, {"dataBase64", made["dataBase64"]}});
    ASSERT_EQ(restored["httpStatus"], 200) << restored.dump();
    std::vector<std::string> expected = {"Backup restored " +
                                         restored["backupCreatedAt"].get<std::string>()};
    expected.insert(expected.end(), kept.begin(), kept.end());
    EXPECT_EQ(actions(*at), expected);
  }
}

TEST_F(BackupRestoreServerTest, ARestoreGoesOnWhileTheApiServesOtherThreads) {
  Installation shop(clock_);
  KeepBooks(shop);
  // Enough of a book that its copy takes several steps.
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(shop.Call("POST", "/api/invoice",
                        {{"customerName", "Customer " + std::to_string(i)},
                         {"itemSummary", "Goods"},
                         {"amountInputKES", 1000 + i}})["httpStatus"],
              200);
  const Json made = shop.Call("POST", "/api/tavuni/backup/run-now", {{"passphrase", kPassphrase}});
  ASSERT_EQ(made["httpStatus"], 200) << made.dump();
  const int backed_up = shop.State()["kpis"]["invoiceCount"];
  for (int i = 0; i < 5; ++i)
    shop.Call("POST", "/api/invoice",
              {{"customerName", "After"}, {"itemSummary", "Goods"}, {"amountInputKES", 500}});

  // A reader and a writer keep calling the API from threads of their own.
  std::mutex mutex;
  std::condition_variable served;
  int reads = 0;
  int writes = 0;
  std::vector<std::string> problems;
  std::atomic<bool> running{true};
  const auto note = [&](bool ok, int& count, const Json& answer) {
    const std::lock_guard<std::mutex> held(mutex);
    if (!ok) problems.push_back(answer.dump());
    ++count;
    served.notify_all();
  };
  std::thread reader([&] {
    while (running) {
      const Json state = shop.Call("GET", "/api/state");
      note(state["httpStatus"] == 200 && state["kpis"]["invoiceCount"].get<int>() >= backed_up,
           reads, state);
    }
  });
  std::thread writer([&] {
    for (int i = 0; running; ++i) {
      const Json made_one = shop.Call("POST", "/api/invoice",
                                      {{"customerName", "Walk-in " + std::to_string(i)},
                                       {"itemSummary", "Goods"},
                                       {"amountInputKES", 250}});
      note(made_one["httpStatus"] == 200, writes, made_one);
    }
  });

  // The book's copy goes in steps, with requests waiting between them: a
  // read from the book as it was, a write until the copy is in.
  int steps = 0;
  shop.manager->TEST_SetRestoreFault([&steps](std::string_view point) {
    steps += point == "database" ? 1 : 0;
    return true;
  });
  {
    // Both threads are under way before the restore starts.
    std::unique_lock<std::mutex> held(mutex);
    ASSERT_TRUE(
        served.wait_for(held, std::chrono::seconds(10), [&] { return reads > 0 && writes > 0; }));
  }
  const Json restored = shop.Call("POST", "/api/tavuni/backup/restore",
                                  {{"passphrase", kPassphrase}, {"filePath", made["localPath"]}});
  {
    // And they go on after it.
    std::unique_lock<std::mutex> held(mutex);
    const int reads_now = reads;
    const int writes_now = writes;
    EXPECT_TRUE(served.wait_for(held, std::chrono::seconds(10),
                                [&] { return reads > reads_now && writes > writes_now; }));
  }
  running = false;
  reader.join();
  writer.join();
  ASSERT_EQ(restored["httpStatus"], 200) << restored.dump();
  EXPECT_GT(steps, 1);
  EXPECT_TRUE(problems.empty()) << problems.size() << " failed, the first: " << problems[0];

  // The book is whole: numbering without a gap, the counts as the rows are,
  // and the ledger in balance.
  const Json state = shop.State();
  const int invoices = state["kpis"]["invoiceCount"];
  EXPECT_GE(invoices, backed_up);
  EXPECT_EQ(shop.db->TEST_OpenQuery("SELECT COUNT(*) AS v FROM invoices;").Int("v"), invoices);
  EXPECT_EQ(shop.db->TEST_OpenQuery("SELECT MAX(invoice_no) AS v FROM invoices;").Text("v"),
            "INV-2026-" + std::string(invoices < 1000 ? "0" : "") +
                std::string(invoices < 100 ? "0" : "") + std::to_string(invoices));
  EXPECT_EQ(shop.db
                ->TEST_OpenQuery("SELECT ROUND(SUM(total_debit_kes) - SUM(total_credit_kes), 2)"
                                 " AS v FROM accounts;")
                .Real("v"),
            0.0);
  EXPECT_EQ(shop.db
                ->TEST_OpenQuery("SELECT COUNT(*) AS v FROM invoices WHERE customer_name = "
                                 "'After';")
                .Int("v"),
            0)
      << "what was entered before the restore is gone";
}

}  // namespace
}  // namespace orvanta::testing
