// The real program, started as a user (or a service manager) would start it.
#include <httplib.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/support/child_program.h"
#include "base/file_path.h"
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

using Program = ChildProgram;

// The application folder as the program reports it, with its separator.
std::string Folder(const TempDir& dir) {
  // The program reports its folder with a trailing separator, and the log expectations include it.
  return dir.str() + static_cast<char>(std::filesystem::path::preferred_separator);
}

std::string BookPath(const TempDir& dir) {
  return (dir.path() / "data" / "orvanta_books.sqlite3").string();
}

// The full line, including its final "/\n", so that port 2000 cannot match a line for 20001.
std::string ListeningLine(int port) {
  return "[TavuniCode] Local engine listening at http://127.0.0.1:" + std::to_string(port) + "/\n";
}

// Runs three queries on a read-only connection and writes each row as "|"-terminated fields
// followed by a line feed. The first row is the comma-joined list of table names. Equal dumps
// before and after a second run show that the run left these tables unchanged.
std::string DumpBook(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string out;
  sqlite3_exec(
      db,
      "SELECT group_concat(name) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
      "'sqlite_%'; SELECT * FROM company_settings; SELECT * FROM accounts;",
      [](void* o, int n, char** values, char**) {
        auto* s = static_cast<std::string*>(o);
        // SQL NULL arrives as a null pointer and is spelled out, so no std::string is built from
        // null.
        for (int i = 0; i < n; ++i) *s += std::string(values[i] ? values[i] : "NULL") + "|";
        *s += "\n";
        // Returning 0 lets sqlite3_exec continue through every row and statement.
        return 0;
      },
      &out, nullptr);
  sqlite3_close(db);
  return out;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Program, HeadlessStartCreatesTheBookServesAndStopsCleanly) {
  TempDir dir;
  const int port = FreePort(2);
  const std::string book = BookPath(dir);
  std::string first_dump;
  {
    // Scoped, so this child is gone before the second start on the same folder and port.
    Program p({"--headless", "--app-dir", dir.str(), "--port", std::to_string(port)});
    ASSERT_TRUE(p.WaitForOutput(ListeningLine(port))) << p.output();

    httplib::Client client("127.0.0.1", port);
    // The application folder has no ui/: the one beside the program is served.
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    std::ifstream beside(std::filesystem::path(ProgramPath()).parent_path() / "ui" / "index.html",
                         std::ios::binary);
    EXPECT_EQ(page->body, std::string(std::istreambuf_iterator<char>(beside), {}));
    auto api = client.Get("/api/nothing-here");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 404);
    // An unknown API path gets a JSON error body with status 404, not the page.
    EXPECT_EQ(api->body, "{\"ok\":false,\"error\":\"Requested action is not available.\"}");

    // An invoice is posted to the book and read back.
    auto posted = client.Post("/api/invoice",
                              R"({"customerName":"Wanjiku Stores","itemSummary":"Maize flour",)"
                              R"("taxMode":"VAT_16_EXCL","amountInputKES":1000})",
                              "application/json");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200) << posted->body;
    const std::string key = "\"invoiceNo\":\"";
    const size_t at = posted->body.find(key);
    ASSERT_NE(at, std::string::npos) << posted->body;
    // Takes the text between "invoiceNo":" and the next quote.
    const std::string number = posted->body.substr(
        at + key.size(), posted->body.find('"', at + key.size()) - at - key.size());
    // rfind at position 0 tests that the number starts with "INV-".
    EXPECT_EQ(number.rfind("INV-", 0), 0u) << posted->body;
    auto fetched = client.Get("/api/invoice-view?no=" + number);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 200) << fetched->body;
    EXPECT_NE(fetched->body.find("Wanjiku Stores"), std::string::npos) << fetched->body;
    EXPECT_NE(fetched->body.find(number), std::string::npos);

    // The book is dumped only after the stop, when the program has closed it.
    EXPECT_EQ(p.Stop(), 0) << p.output();
    first_dump = DumpBook(book);
    EXPECT_NE(first_dump.find("company_settings,accounts,journal_entries,journal_lines,invoices,"
                              "customer_receipts,expense_vouchers,mpesa_unmatched,quotations,"
                              "credit_notes,items,document_lines,audit_log|"),
              std::string::npos)
        << first_dump;
    EXPECT_NE(first_dump.find("1|Our Enterprise & Finance Company Ltd|sme_trading|"),
              std::string::npos);
    // The invoice's ledger effect survived the stop.
    EXPECT_NE(first_dump.find("\n1100|Accounts Receivable|ASSET|DR|1160.0|0.0|\n"),
              std::string::npos)
        << first_dump;
    const auto wal = book + "-wal";
    // After a clean stop, nothing is left in a write-ahead log; everything is in the book file
    // itself.
    EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
    // The program log holds the start and the stop, one stamped line each.
    const std::string log = ReadAll(dir.path() / "data" / "orvanta.log");
    EXPECT_NE(log.find(" start: listening on port " + std::to_string(port) +
                       ", application folder " + Folder(dir) + "\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with(" stop\n")) << log;
  }
  {
    // There is no --headless here: headless mode comes from the environment, and the stop is sent
    // as SIGINT instead of SIGTERM.
    Program again({"--app-dir", dir.str(), "--port", std::to_string(port)}, {"TAVUNI_HEADLESS=1"});
    ASSERT_TRUE(again.WaitForOutput(ListeningLine(port))) << again.output();
    EXPECT_EQ(again.Stop(/*interrupt=*/true), 0);
  }
  // A start and stop on an existing book must leave its settings and accounts exactly as they
  // were.
  EXPECT_EQ(DumpBook(book), first_dump);
}

// The command line carries the folder's name in UTF-8 on every system (on
// Windows the program reads the wide command line, not the code page's).
TEST(Program, KeepsItsBookInAFolderNamedInAnyScript) {
  TempDir dir;
  const int port = FreePort(2);
  // Mixes a Latin letter with a diacritic, an em dash and Arabic letters.
  const std::string name = "Duka la Wanjik\u0169 \u2014 \u0645\u062D\u0644";
  const std::filesystem::path app = dir.path() / PathFromUtf8(name);
  const std::string app_text = Utf8FromPath(app);
  Program p({"--headless", "--app-dir", app_text, "--port", std::to_string(port)});
  ASSERT_TRUE(p.WaitForOutput(ListeningLine(port))) << p.output();
  EXPECT_EQ(p.Stop(), 0) << p.output();
  EXPECT_TRUE(std::filesystem::is_regular_file(app / "data" / "orvanta_books.sqlite3"));
  const std::string log = ReadAll(app / "data" / "orvanta.log");
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  EXPECT_NE(log.find(", application folder " + app_text + separator + "\n"), std::string::npos)
      << log;
}

TEST(Program, MovesToTheNextPortWhenTheFirstIsTaken) {
  TempDir dir;
  // The first port stays held for the whole test, so the program must take the next one.
  const SquattedPorts taken = SquatPortRange(1);
  ASSERT_NE(taken.first, 0);
  const int port = taken.first;
  Program p({"--headless", "--app-dir", dir.str(), "--port", std::to_string(port)});
  ASSERT_TRUE(p.WaitForOutput(ListeningLine(port + 1))) << p.output();
  EXPECT_EQ(p.Stop(), 0);
}

TEST(Program, SaysSoAndFailsWhenNoPortIsFree) {
  TempDir dir;
  // Sixteen ports held: the given one and every one of the 15 the program may move up to.
  const SquattedPorts taken = SquatPortRange(16);
  ASSERT_NE(taken.first, 0);
  const int port = taken.first;
  Program p({"--headless", "--app-dir", dir.str(), "--port", std::to_string(port)});
  EXPECT_EQ(p.Wait(), 1);
  // The program has already exited, so a short wait is enough to drain what it wrote.
  EXPECT_TRUE(p.WaitForOutput("the engine cannot listen", 1000)) << p.output();
  EXPECT_EQ(p.output().find("listening at"), std::string::npos);
}

// A book that cannot be opened (saved by a newer version, or no book at all)
// is refused: the user reads why, the program ends with 1 before it listens,
// the log keeps the detail, and the book file keeps every byte.
TEST(Program, RefusesABookItCannotOpenSaysWhyAndLeavesItAlone) {
  const struct {
    const char* name;
    const char* sql;  // makes the book; none: the file holds plain text
    std::string said;
    std::string logged;
  } cases[] = {
      {"newer", "CREATE TABLE t (x); PRAGMA user_version = 99;",
       "orvanta: This book was saved by a newer version of Orvanta (book format 99; this "
       "version knows formats up to ",
       "This book was saved by a newer version"},
      {"not a book", nullptr,
       "orvanta: The book file is damaged and could not be read. Book file: ",
       "file is not a database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const int port = FreePort(2);
    std::filesystem::create_directories(dir.path() / "data");
    const std::string book = BookPath(dir);
    // A real SQLite file whose user_version, 99, is above any format this version knows.
    if (c.sql != nullptr) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(book.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    } else {
      // 4096 bytes of 'x' lack SQLite's header, so the file is not a database.
      std::ofstream(book, std::ios::binary) << std::string(4096, 'x');
    }
    // The bytes are kept so the book can be checked byte for byte after the refusal.
    const std::string bytes = ReadAll(book);

    Program p({"--headless", "--app-dir", dir.str(), "--port", std::to_string(port)});
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_TRUE(p.WaitForOutput(c.said, 1000)) << p.output();
    EXPECT_EQ(p.output().find("listening at"), std::string::npos);
    EXPECT_EQ(ReadAll(book), bytes);
    const std::string log = ReadAll(dir.path() / "data" / "orvanta.log");
    // The log entry names the book's full path before the reason.
    EXPECT_NE(log.find(" start refused: " + book + ": "), std::string::npos) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

TEST(Program, ConsoleControllerWithoutATerminalRunsUntilASignal) {
  if (const std::string why = ConsoleControllerUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  TempDir dir;
  const int port = FreePort(2);
  // Without --headless, with TAVUNI_HEADLESS dropped and with standard input at /dev/null, the
  // console controller runs with no terminal. Pointing PATH at a folder that does not exist means
  // no command can be found through it.
  Program p({"--app-dir", dir.str(), "--port", std::to_string(port)}, {"PATH=/nonexistent"});
  ASSERT_TRUE(p.WaitForOutput(
      "local database engine is active at http://127.0.0.1:" + std::to_string(port) + "/"))
      << p.output();
  httplib::Client client("127.0.0.1", port);
  EXPECT_TRUE(client.Get("/"));
  EXPECT_EQ(p.Stop(), 0);
}

TEST(Program, ASecondStartOnTheSameFolderPointsAtTheRunningProgram) {
  TempDir dir;
  const int port = FreePort(3);
  Program first({"--headless", "--app-dir", dir.str(), "--port", std::to_string(port)});
  ASSERT_TRUE(first.WaitForOutput(ListeningLine(port))) << first.output();
  // The second start asks for a different port, to show it reports the first program's port rather
  // than its own.
  Program second({"--headless", "--app-dir", dir.str(), "--port", std::to_string(port + 1)});
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_TRUE(
      second.WaitForOutput("[TavuniCode] Orvanta is already running for this folder at "
                           "http://127.0.0.1:" +
                               std::to_string(port) + "/\n",
                           2000))
      << second.output();
  EXPECT_EQ(second.output().find("listening at"), std::string::npos);
  // The first program is still serving after the second one ends.
  EXPECT_TRUE(httplib::Client("127.0.0.1", port).Get("/api/state"));
  EXPECT_EQ(first.Stop(), 0);

  // Once the first has stopped, the folder is free again.
  Program third({"--headless", "--app-dir", dir.str(), "--port", std::to_string(port)});
  ASSERT_TRUE(third.WaitForOutput(ListeningLine(port))) << third.output();
  EXPECT_EQ(third.Stop(), 0);
}

// A lock file that cannot be opened is not "already running": the program
// says what is wrong at once and ends with 1, touching nothing.
TEST(Program, ADataFolderItCannotLockIsSaidNotTakenForARunningProgram) {
  TempDir dir;
  const int port = FreePort(2);
  // A directory with content sits where the lock file would go, so the lock cannot be opened as a
  // file.
  std::filesystem::create_directories(dir.path() / "data" / "orvanta.lock" / "in the way");
  Program p({"--headless", "--app-dir", dir.str(), "--port", std::to_string(port)});
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_TRUE(p.WaitForOutput(
      "[TavuniCode] Orvanta cannot use its data folder " + (dir.path() / "data").string() + ": ",
      1000))
      << p.output();
  EXPECT_EQ(p.output().find("already running"), std::string::npos) << p.output();
  // The program ends before creating the book.
  EXPECT_FALSE(std::filesystem::exists(BookPath(dir)));
}

// Books inside a folder a sync client keeps in step (here the user's
// Dropbox) get a warning at start: on the console, in the log and in the
// program's notices.
TEST(Program, WarnsAtStartWhenTheBooksAreInASyncedFolder) {
  TempDir home;
  const int port = FreePort(2);
  const std::filesystem::path app = home.path() / "Dropbox" / "Duka";
  // The home variable points at the temporary folder, which puts Dropbox/Duka inside the user's
  // home.
  Program p({"--headless", "--app-dir", app.string(), "--port", std::to_string(port)},
            {std::string(UserHomeVariable()) + "=" + home.str()});
  ASSERT_TRUE(p.WaitForOutput(ListeningLine(port))) << p.output();
  EXPECT_TRUE(p.WaitForOutput("[TavuniCode] Warning: Orvanta keeps its books in " +
                                  (app / "data").string() +
                                  ", inside the folder Dropbox keeps in sync.",
                              1000))
      << p.output();
  httplib::Client client("127.0.0.1", port);
  std::string notices;
  // Polls up to 100 times, 100 ms apart (about 10 s), since the notice may appear after the
  // program listens.
  for (int i = 0; i < 100 && notices.find("in a synced folder") == std::string::npos; ++i) {
    if (auto info = client.Get("/api/tavuni/info")) notices = info->body;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(notices.find("\"title\":\"The books are in a synced folder\""), std::string::npos)
      << notices;
  EXPECT_EQ(p.Stop(), 0);
  EXPECT_NE(ReadAll(app / "data" / "orvanta.log").find(" warning: Orvanta keeps its books in "),
            std::string::npos);
}

TEST(Program, TwoFoldersOnOnePortGetTwoPorts) {
  TempDir a, b;
  const int port = FreePort(2);
  Program first({"--headless", "--app-dir", a.str(), "--port", std::to_string(port)});
  ASSERT_TRUE(first.WaitForOutput(ListeningLine(port))) << first.output();
  Program second({"--headless", "--app-dir", b.str(), "--port", std::to_string(port)});
  ASSERT_TRUE(second.WaitForOutput(ListeningLine(port + 1))) << second.output();
  EXPECT_EQ(first.Stop(), 0);
  EXPECT_EQ(second.Stop(), 0);
}

TEST(Program, ConsoleControllerQuitsOnQAloneNotOnEnterOrEndOfInput) {
  if (const std::string why = ConsoleControllerUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  TempDir dir;
  const int port = FreePort(2);
  const auto serving = [port] {
    return static_cast<bool>(httplib::Client("127.0.0.1", port).Get("/"));
  };
  {
    Program p({"--app-dir", dir.str(), "--port", std::to_string(port)}, {"PATH=/nonexistent"},
              /*terminal=*/true);
    ASSERT_TRUE(p.WaitForOutput("q + Enter")) << p.output();
    // Empty lines, spaces alone and another letter must not end the program.
    p.Type("\n\n  \nx\n");
    // -1 after 500 ms means the program is still running.
    EXPECT_EQ(p.Wait(500), -1) << p.output();
    EXPECT_TRUE(serving());
    p.Type("q\n");
    EXPECT_EQ(p.Wait(), 0) << p.output();
  }
  {
    Program p({"--app-dir", dir.str(), "--port", std::to_string(port)}, {"PATH=/nonexistent"},
              /*terminal=*/true);
    ASSERT_TRUE(p.WaitForOutput("q + Enter")) << p.output();
    // At the start of a line, the terminal driver turns Ctrl-D into end of input for the program.
    p.Type("\x04");  // end of input (Ctrl-D)
    EXPECT_EQ(p.Wait(500), -1) << p.output();
    EXPECT_TRUE(serving());
    EXPECT_EQ(p.Stop(), 0);
  }
}

}  // namespace
}  // namespace orvanta::testing
