// The book's format version: new books start at the newest version, older
// books are upgraded step by step and keep every figure, and a book from a
// newer program is refused without a single byte changed.
#include "store/book_format.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <map>

#include "base/file_path.h"
#include "base/text_util.h"
#include "support/test_support.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

int NewestVersion() {
  return BookUpgradeSteps().back().version;
}

// Every file in the folder with its size and a hash of its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    files[entry.path().filename().string()] = std::to_string(bytes.size()) + " bytes, hash " +
                                              std::to_string(std::hash<std::string>{}(bytes));
  }
  return files;
}

void SetStoredVersion(const std::string& path, int version) {
  SqliteConnection conn(path);
  conn.ExecBatch("PRAGMA user_version = " + std::to_string(version) + ";");
}

class BookVersion : public testing::StoreTest {};

TEST_F(BookVersion, ANewBookStartsAtTheNewestVersionAndReopensUnchanged) {
  EXPECT_EQ(StoredBookVersion(db_->TEST_connection()), NewestVersion());
  const std::string before = Snapshot();
  Reopen();
  EXPECT_EQ(StoredBookVersion(db_->TEST_connection()), NewestVersion());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(BookVersion, ANewerBookIsRefusedAndLeftByteForByte) {
  const fs::path folder = fs::path(BookPath()).parent_path();
  struct Case {
    const char* name;
    const char* journal_mode;
  };
  // The program's own books use the write-ahead log; an older tool's may not.
  for (const Case c : {Case{"wal", "WAL"}, Case{"rollback journal", "DELETE"}}) {
    SCOPED_TRACE(c.name);
    db_.reset();
    {
      SqliteConnection conn(BookPath());
      conn.ExecBatch(std::string("PRAGMA journal_mode=") + c.journal_mode + ";");
    }
    SetStoredVersion(BookPath(), NewestVersion() + 1);
    const auto before = FolderBytes(folder);
    ASSERT_EQ(before.size(), 1u);  // the book alone, no log files

    try {
      TAccountingDB refused(BookPath(), clock_.Source());
      ADD_FAILURE() << "a newer book was opened";
    } catch (const BookTooNewError& e) {
      EXPECT_EQ(e.book_version(), NewestVersion() + 1);
      EXPECT_EQ(std::string(e.what()),
                "This book was saved by a newer version of Orvanta (book format " +
                    std::to_string(NewestVersion() + 1) + "; this version knows formats up to " +
                    std::to_string(NewestVersion()) +
                    "). It has not been opened or changed. Install the newer version of Orvanta "
                    "to work with it.");
    }
    EXPECT_EQ(FolderBytes(folder), before);
    SetStoredVersion(BookPath(), NewestVersion());
  }
}

// A newer program that stopped without folding its write-ahead log into the
// book: the log still holds part of the book, and stays exactly as it was.
// The book sits in a folder whose name no legacy code page holds, so the log
// must be found through the book's UTF-8 name.
TEST_F(BookVersion, ANewerBooksUnfoldedWriteAheadLogIsLeftAsItWas) {
  const fs::path folder = dir_.path() / PathFromUtf8("Ofisi ya Wanjik\u0169 \u20ac");
  fs::create_directories(folder);
  const std::string book = Utf8FromPath(folder / "orvanta_books.sqlite3");
  { TAccountingDB current(book, clock_.Source()); }  // a current book, then made newer
  {
    SqliteConnection conn(book);
    conn.ExecBatch(
        "PRAGMA journal_mode=WAL; PRAGMA user_version = " + std::to_string(NewestVersion() + 1) +
        "; UPDATE company_settings SET tagline = 'newer';");
    sqlite3_db_config(conn.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  ASSERT_GT(fs::file_size(PathFromUtf8(book + "-wal")), 0u);
  auto before = FolderBytes(folder);
  EXPECT_THROW(TAccountingDB(book, clock_.Source()), BookTooNewError);
  auto after = FolderBytes(folder);
  // The log's index (-shm) is shared memory that any reader may update.
  before.erase("orvanta_books.sqlite3-shm");
  after.erase("orvanta_books.sqlite3-shm");
  EXPECT_EQ(after, before);
}

TEST(BookVersionOfAnEmptyFile, ANewerEmptyBookGetsNoTables) {
  TempDir dir;
  const std::string path = (dir.path() / "book.sqlite3").string();
  SetStoredVersion(path, 99);
  const auto before = FolderBytes(dir.path());
  EXPECT_THROW(TAccountingDB(path, testing::TestClock().Source()), BookTooNewError);
  EXPECT_EQ(FolderBytes(dir.path()), before);
}

// ---- the checked-in book of version 1

fs::path Fixture(const char* name) {
  return fs::path(ORVANTA_STORE_FIXTURES) / name;
}

// Every row of every table, straight from the file.
std::string DumpRows(const std::string& path) {
  SqliteConnection conn(path);
  std::string out;
  for (const char* table : {"company_settings", "accounts", "journal_entries", "journal_lines",
                            "invoices", "customer_receipts", "expense_vouchers", "mpesa_unmatched",
                            "quotations", "credit_notes", "sqlite_sequence"}) {
    out += std::string("[") + table + "]\n";
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY rowid;";
    EXPECT_EQ(sqlite3_prepare_v2(conn.Handle(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* text = sqlite3_column_text(stmt, i);
        out += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
        out += "|";
      }
      out += "\n";
    }
    sqlite3_finalize(stmt);
  }
  return out;
}

// Every row of `before` is still there, in place, with every value it had;
// later steps may only have appended columns at its end.
void ExpectRowsKept(const std::string& before, const std::string& after) {
  const std::vector<std::string> was = SplitLines(before), is = SplitLines(after);
  ASSERT_EQ(is.size(), was.size());
  for (size_t i = 0; i < was.size(); ++i)
    EXPECT_EQ(is[i].substr(0, was[i].size()), was[i]) << "row " << i;
}

TEST(Version1Book, OpensUpgradesAndKeepsEveryFigure) {
  TempDir dir;
  const std::string path = (dir.path() / "orvanta_books.sqlite3").string();
  fs::copy_file(Fixture("version1_book.sqlite3"), path);
  {
    SqliteConnection conn(path);
    ASSERT_EQ(StoredBookVersion(conn), 0);  // made before books recorded a version
  }
  const std::string rows_before = DumpRows(path);

  testing::TestClock clock;
  clock.now = {2026, 3, 20, 9, 0, 0};
  auto db = std::make_unique<TAccountingDB>(path, clock.Source());
  EXPECT_EQ(StoredBookVersion(db->TEST_connection()), NewestVersion());

  // Account totals, as the statements read them.
  const struct {
    const char* code;
    double debit, credit;
  } accounts[] = {
      {"1010", 4350.50, 3480.00},
      {"1020", 14210.00, 0},
      {"1100", 40600.00, 15660.00},
      {"1150", 290.00, 0},
      {"2010", 0, 0},
      {"2100", 640.00, 5600.00},
      {"3010", 0, 0},
      {"4010", 1000.00, 39350.50},
      {"5010", 0, 0},
      {"5020", 3000.00, 0},
  };
  for (const auto& a : accounts) {
    SCOPED_TRACE(a.code);
    Query q =
        db->TEST_Prepare("SELECT total_debit_kes, total_credit_kes FROM accounts WHERE code = :c;");
    q.Bind(":c", a.code).Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_DOUBLE_EQ(q.Real("total_debit_kes"), a.debit);
    EXPECT_DOUBLE_EQ(q.Real("total_credit_kes"), a.credit);
  }
  // Invoice balances and statuses.
  const struct {
    const char* no;
    double total, paid, balance;
    const char* status;
  } invoices[] = {
      {"INV-2026-0001", 11600.00, 0, 10440.00, "PARTIAL"},
      {"INV-2026-0002", 29000.00, 14500.00, 14500.00, "PARTIAL"},
      {"INV-2026-0003", 4350.50, 4350.50, 0, "PAID"},
  };
  for (const auto& i : invoices) {
    SCOPED_TRACE(i.no);
    TInvoiceRecord record;
    ASSERT_TRUE(db->LoadInvoiceByNo(i.no, record));
    EXPECT_DOUBLE_EQ(record.total_kes, i.total);
    EXPECT_DOUBLE_EQ(record.paid_kes, i.paid);
    EXPECT_DOUBLE_EQ(record.balance_kes, i.balance);
    EXPECT_EQ(record.status, i.status);
  }
  // Document counts, as the dashboard shows them.
  TFinancialSummary summary;
  db->GetFinancialSummary(summary);
  EXPECT_EQ(summary.invoice_count, 3);
  EXPECT_EQ(summary.receipt_count, 1);
  EXPECT_EQ(summary.voucher_count, 1);
  EXPECT_EQ(summary.journal_count, 6);

  // The book goes on: numbering continues where it stood.
  TInvoiceRecord next;
  std::string error;
  ASSERT_TRUE(db->CreateInvoice("Wanjiku Stores", "", "", "", "", "Maize flour", "EXEMPT",
                                "CREDIT_INVOICE", "", 1000, next, error))
      << error;
  EXPECT_EQ(next.invoice_no, "INV-2026-0004");
  db.reset();

  // Every earlier row is as it was; the new invoice only added rows.
  const std::string rows_after = DumpRows(path);
  for (const char* table : {"[company_settings]", "[credit_notes]"}) {
    const size_t b = rows_before.find(table), a = rows_after.find(table);
    const size_t b_end = rows_before.find('[', b + 1), a_end = rows_after.find('[', a + 1);
    SCOPED_TRACE(table);
    ExpectRowsKept(rows_before.substr(b, b_end - b), rows_after.substr(a, a_end - a));
  }
  {
    SqliteConnection conn(path);
    EXPECT_EQ(StoredBookVersion(conn), NewestVersion());
  }
}

// Later steps only append columns: every row keeps every value it had, in
// place, and gains the new columns at its end.
TEST(Version1Book, UpgradingKeepsEveryValueAndOnlyAppendsColumns) {
  TempDir dir;
  const std::string path = (dir.path() / "orvanta_books.sqlite3").string();
  fs::copy_file(Fixture("version1_book.sqlite3"), path);
  const std::string before = DumpRows(path);
  TAccountingDB(path, testing::TestClock().Source());
  ExpectRowsKept(before, DumpRows(path));
}

// Step 2: the receipt keeps what its customer withheld, read from the
// certificate line its entry posted (2 % of 14,500 then).
TEST(Version1Book, ReceiptsGainTheirWithholdingFromTheirEntry) {
  TempDir dir;
  const std::string path = (dir.path() / "orvanta_books.sqlite3").string();
  fs::copy_file(Fixture("version1_book.sqlite3"), path);
  TAccountingDB db(path, testing::TestClock().Source());
  TCustomerReceiptRecord rct;
  ASSERT_TRUE(db.LoadReceiptByNo("RCT-2026-0001", rct));
  EXPECT_EQ(rct.amount_kes, 14500.0);
  EXPECT_EQ(rct.wht_kes, 290.0);
  // Step 3: receipts and vouchers were dated the day they were recorded.
  EXPECT_EQ(rct.receipt_date, "2026-03-16");
  TExpenseVoucherRecord pv;
  ASSERT_TRUE(db.LoadVoucherByNo("PV-2026-0001", pv));
  EXPECT_EQ(pv.voucher_date, "2026-03-16");
}

// Step 5 adds the documents' date style: an older book keeps printing the
// stored form until the bookkeeper chooses otherwise.
TEST(Version3Book, GainsTheStoredDateStyleWhichTheSettingsThenChange) {
  TempDir dir;
  const std::string path = (dir.path() / "orvanta_books.sqlite3").string();
  fs::copy_file(Fixture("version3_book.sqlite3"), path);
  testing::TestClock clock;
  TAccountingDB db(path, clock.Source());
  ASSERT_GE(StoredBookVersion(db.TEST_connection()), 5);
  TAccountingSettings s;
  db.LoadSettings(s);
  EXPECT_EQ(s.document_date_style, kIsoDateStyle);
  std::string error;
  for (const char* refused : {"mm/dd/yyyy", "", "DD/MM/YYYY"}) {
    TAccountingSettings changed = s;
    changed.document_date_style = refused;
    EXPECT_FALSE(db.SaveSettings(changed, error)) << refused;
    EXPECT_EQ(error, "The date style on documents must be yyyy-mm-dd or dd/mm/yyyy.");
  }
  s.document_date_style = kDayFirstDateStyle;
  ASSERT_TRUE(db.SaveSettings(s, error)) << error;
  TAccountingSettings reread;
  db.LoadSettings(reread);
  EXPECT_EQ(reread.document_date_style, kDayFirstDateStyle);
}

// ---- the checked-in book of version 3 (before documents had lines)

// Step 4 adds the lines and the item list, empty: every row of the book stays
// as it was, its documents load without lines, and new ones may have lines.
TEST(Version3Book, GainsEmptyLinesAndItemsAndKeepsEveryRow) {
  TempDir dir;
  const std::string path = (dir.path() / "orvanta_books.sqlite3").string();
  fs::copy_file(Fixture("version3_book.sqlite3"), path);
  {
    SqliteConnection conn(path);
    ASSERT_EQ(StoredBookVersion(conn), 3);
  }
  const std::string rows_before = DumpRows(path);
  testing::TestClock clock;
  clock.now = {2026, 12, 1, 9, 0, 0};
  {
    TAccountingDB db(path, clock.Source());
    EXPECT_EQ(StoredBookVersion(db.TEST_connection()), NewestVersion());
    for (const char* table : {"document_lines", "items"}) {
      Query q = db.TEST_OpenQuery(std::string("SELECT COUNT(*) AS n FROM ") + table + ";");
      EXPECT_EQ(q.Int("n"), 0) << table;
    }
    TInvoiceRecord inv;
    ASSERT_TRUE(db.LoadInvoiceByNo("INV-2026-0001", inv));
    EXPECT_EQ(inv.total_kes, 11600.00);
    EXPECT_EQ(inv.balance_kes, 10440.00);
    EXPECT_TRUE(inv.lines.empty());
    TQuotationRecord quote;
    ASSERT_TRUE(db.LoadQuotation(0, "QTN-2026-0001", quote));
    EXPECT_EQ(quote.total_kes, 5800.00);
    EXPECT_TRUE(quote.lines.empty());
  }
  ExpectRowsKept(rows_before, DumpRows(path));

  TAccountingDB db(path, clock.Source());
  TDocumentLineInit line;
  line.description = "Fencing posts";
  line.quantity = 10;
  line.unit_price_kes = 350;
  line.vat_class = "16";
  TInvoiceRecord next;
  std::string error;
  ASSERT_TRUE(db.CreateInvoice("Baraka Traders Ltd", "", "", "", "", "", "", "", "", 0, next, error,
                               {line}))
      << error;
  EXPECT_EQ(next.invoice_no, "INV-2026-0003");
  EXPECT_EQ(next.total_kes, 4060.00);
  ASSERT_EQ(next.lines.size(), 1u);
}

TEST(Version4Book, GainsAnEmptyActivityLogThatRecordsFromThenOn) {
  TempDir dir;
  const std::string path = (dir.path() / "orvanta_books.sqlite3").string();
  fs::copy_file(Fixture("version4_book.sqlite3"), path);
  {
    SqliteConnection conn(path);
    ASSERT_EQ(StoredBookVersion(conn), 4);
  }
  const std::string rows_before = DumpRows(path);
  testing::TestClock clock;
  clock.now = {2026, 12, 18, 8, 5, 0};
  {
    TAccountingDB db(path, clock.Source());
    EXPECT_EQ(StoredBookVersion(db.TEST_connection()), NewestVersion());
    EXPECT_TRUE(db.ListAudit().empty());
    TInvoiceRecord inv;
    ASSERT_TRUE(db.LoadInvoiceByNo("INV-2026-0001", inv));
    EXPECT_EQ(inv.total_kes, 16244.00);
    EXPECT_EQ(inv.lines.size(), 2u);
    EXPECT_EQ(db.ListItems("CH-1").size(), 1u);
  }
  ExpectRowsKept(rows_before, DumpRows(path));

  TAccountingDB db(path, clock.Source());
  db.RecordAudit("Achieng", "Invoice posted", "INV-2026-0002", "Total KES 100.00");
  const std::vector<TAuditEntry> log = db.ListAudit();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].logged_at, "2026-12-18 08:05:00");
  EXPECT_EQ(log[0].reference, "INV-2026-0002");
}

// ---- the mechanism, with steps of the test's own

std::vector<int>* g_ran = nullptr;  // which steps ran, in order

void Step1(SqliteConnection& conn) {
  g_ran->push_back(1);
  conn.ExecBatch("CREATE TABLE t (a INTEGER);");
}
void Step2(SqliteConnection& conn) {
  g_ran->push_back(2);
  conn.ExecBatch(
      "ALTER TABLE t ADD COLUMN b TEXT NOT NULL DEFAULT 'x'; INSERT INTO t (a) VALUES (2);");
}
void Step3(SqliteConnection& conn) {
  g_ran->push_back(3);
  conn.ExecBatch("INSERT INTO t (a) VALUES (3);");
}
// Writes, then fails: its write must not stay, nor its number.
void FailingStep3(SqliteConnection& conn) {
  g_ran->push_back(-3);
  conn.ExecBatch("INSERT INTO t (a) VALUES (33);");
  conn.ExecBatch("INSERT INTO no_such_table VALUES (1);");
}

class UpgradeSteps : public ::testing::Test {
 protected:
  UpgradeSteps() : conn_((dir_.path() / "book.sqlite3").string()) { g_ran = &ran_; }
  ~UpgradeSteps() override { g_ran = nullptr; }
  std::string Rows() {
    Query q = conn_.OpenQuery("SELECT group_concat(a || b, ',') AS v FROM t;");
    return q.Text("v");
  }

  TempDir dir_;
  SqliteConnection conn_;
  std::vector<int> ran_;
};

constexpr BookUpgradeStep kThreeSteps[] = {{1, &Step1}, {2, &Step2}, {3, &Step3}};

TEST_F(UpgradeSteps, RunInOrderOnceEachAndRecordTheNewestVersion) {
  UpgradeBook(conn_, kThreeSteps);
  EXPECT_EQ(ran_, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(StoredBookVersion(conn_), 3);
  EXPECT_EQ(Rows(), "2x,3x");
  UpgradeBook(conn_, kThreeSteps);  // nothing left to do
  EXPECT_EQ(ran_, (std::vector<int>{1, 2, 3}));
}

TEST_F(UpgradeSteps, ABookPartWayUpRunsOnlyTheStepsAboveItsVersion) {
  UpgradeBook(conn_, std::span(kThreeSteps).first(1));
  EXPECT_EQ(StoredBookVersion(conn_), 1);
  UpgradeBook(conn_, kThreeSteps);
  EXPECT_EQ(ran_, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(StoredBookVersion(conn_), 3);
}

TEST_F(UpgradeSteps, AFailingStepUndoesItselfAndKeepsTheStepsBeforeIt) {
  constexpr BookUpgradeStep failing[] = {{1, &Step1}, {2, &Step2}, {3, &FailingStep3}};
  EXPECT_THROW(UpgradeBook(conn_, failing), DbError);
  EXPECT_EQ(StoredBookVersion(conn_), 2);
  EXPECT_EQ(Rows(), "2x");
  EXPECT_FALSE(conn_.InTransaction());
  // Fixed, the upgrade resumes at the step that failed.
  UpgradeBook(conn_, kThreeSteps);
  EXPECT_EQ(ran_, (std::vector<int>{1, 2, -3, 3}));
  EXPECT_EQ(StoredBookVersion(conn_), 3);
  EXPECT_EQ(Rows(), "2x,3x");
}

TEST_F(UpgradeSteps, StepsOutOfOrderOrWithGapsAreRefusedBeforeAnyRuns) {
  const std::vector<std::vector<BookUpgradeStep>> bad = {
      {{2, &Step2}},
      {{1, &Step1}, {3, &Step3}},
      {{1, &Step1}, {1, &Step2}},
      {{1, nullptr}},
  };
  for (const auto& steps : bad) {
    EXPECT_THROW(UpgradeBook(conn_, steps), std::logic_error);
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(StoredBookVersion(conn_), 0);
  }
}

TEST_F(UpgradeSteps, ABookAboveTheNewestStepIsRefused) {
  conn_.ExecBatch("PRAGMA user_version = 4;");
  EXPECT_THROW(UpgradeBook(conn_, kThreeSteps), BookTooNewError);
  EXPECT_TRUE(ran_.empty());
  EXPECT_EQ(StoredBookVersion(conn_), 4);
}

}  // namespace
}  // namespace orvanta
