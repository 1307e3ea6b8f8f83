// Backups made while the book had an earlier format restore into today's
// book: the archives of formats 1 to 4 in tests/backup/fixtures/ are
// restored, through the restore route and the book's restore entry, into a
// book that already holds document lines and items, and the restored book
// is the archived one as this program would open it at start, figure by
// figure, with none of the open book's lines or items left behind. A book of
// a newer format is refused and nothing changes.
//
// The fixtures are remade by the disabled test at the end (see the README
// beside them).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backup/backup_archive.h"
#include "backup/backup_files.h"
#include "backup/sealed_backup_file.h"
#include "store/accounting_db.h"
#include "store/book_format.h"
#include "store/book_restore.h"
#include "suite/suite_fixture.h"
#include "support/test_support.h"

namespace orvanta {
namespace {

constexpr const char* kFixturePassphrase = "older-formats-2026";

fs::path FixtureFolder() {
  return ORVANTA_BACKUP_FIXTURES;
}
fs::path StoreFixture(const char* name) {
  return fs::path(ORVANTA_STORE_FIXTURES) / name;
}

std::string FormatArchive(int format) {
  return "format" + std::to_string(format) + "_book.tvnbkp";
}

// A table the user made beside the book's own.
constexpr const char* kUsersTable = "my_notes";

// Every row of every table named, in order, each value with its type: what
// "the same book" means here (the counter of the user's own table aside).
std::string Rows(TAccountingDB& db, const std::vector<std::string>& tables) {
  std::ostringstream out;
  sqlite3* handle = db.TEST_connection().Handle();
  for (const std::string& table : tables) {
    out << "[" << table << "]\n";
    sqlite3_stmt* read = nullptr;
    const std::string sql =
        "SELECT * FROM \"" + table + "\"" +
        (table == "sqlite_sequence" ? std::string(" WHERE name <> '") + kUsersTable + "'"
                                    : std::string()) +
        " ORDER BY rowid;";
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &read, nullptr) != SQLITE_OK) {
      out << "(" << sqlite3_errmsg(handle) << ")\n";
      continue;
    }
    while (sqlite3_step(read) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(read); ++i) {
        const unsigned char* text = sqlite3_column_text(read, i);
        out << sqlite3_column_type(read, i) << ":"
            << (text != nullptr ? reinterpret_cast<const char*>(text) : "NULL") << "|";
      }
      out << "\n";
    }
    sqlite3_finalize(read);
  }
  return out.str();
}

// The tables of the book's format (with the AUTOINCREMENT counters).
std::vector<std::string> FormatTables(TAccountingDB& db) {
  std::vector<std::string> tables;
  Query q = db.TEST_OpenQuery(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND (name NOT LIKE 'sqlite_%' OR name "
      "= 'sqlite_sequence') ORDER BY name;");
  for (; !q.Eof(); q.Next()) tables.push_back(q.Text("name"));
  return tables;
}

// The figures a bookkeeper reads: the trial balance, the summary, every
// document with its lines, every ledger line and the open M-Pesa items.
struct Figures {
  std::string accounts;
  TFinancialSummary summary;
  std::vector<TInvoiceRecord> invoices;
  std::vector<TCustomerReceiptRecord> receipts;
  std::vector<TExpenseVoucherRecord> vouchers;
  std::vector<TJournalEntryRecord> journals;
  std::vector<TQuotationRecord> quotations;
  std::vector<TCreditNoteRecord> credit_notes;
  std::string ledger;
  std::string mpesa;
  std::vector<TItemRecord> items;
};

Figures FiguresOf(TAccountingDB& db) {
  Figures f;
  std::ostringstream accounts;
  for (const TAccountRecord& a : db.ListAccounts())
    accounts << a.code << " " << a.name << " " << a.category << " " << a.normal_side << " "
             << a.total_debit_kes << " " << a.total_credit_kes << "\n";
  f.accounts = accounts.str();
  db.GetFinancialSummary(f.summary);
  f.invoices = db.ListRecentInvoices(INT_MAX);
  db.FillLines(f.invoices);
  f.receipts = db.ListRecentReceipts(INT_MAX);
  f.vouchers = db.ListRecentVouchers(INT_MAX);
  f.journals = db.ListRecentJournals(INT_MAX);
  f.quotations = db.ListRecentQuotations(INT_MAX);
  db.FillLines(f.quotations);
  f.credit_notes = db.ListRecentCreditNotes(INT_MAX);
  db.FillLines(f.credit_notes);
  std::ostringstream ledger;
  db.ForEachLedgerLine([&ledger](const TLedgerLineRecord& l) {
    ledger << l.id << " " << l.entry_no << " " << l.entry_date << " " << l.account_code << " "
           << l.debit_kes << " " << l.credit_kes << " " << l.line_memo << "\n";
  });
  f.ledger = ledger.str();
  std::ostringstream mpesa;
  for (const TMpesaItemRecord& m : db.ListOpenMpesaItems())
    mpesa << m.ref_code << " " << m.amount_kes << " " << m.status << "\n";
  f.mpesa = mpesa.str();
  f.items = db.ListItems();
  return f;
}

void ExpectSameFigures(const Figures& restored, const Figures& expected, int format) {
  SCOPED_TRACE("format " + std::to_string(format));
  EXPECT_EQ(restored.accounts, expected.accounts);
  EXPECT_EQ(restored.summary, expected.summary);
  EXPECT_EQ(restored.invoices, expected.invoices);
  EXPECT_EQ(restored.receipts, expected.receipts);
  EXPECT_EQ(restored.vouchers, expected.vouchers);
  EXPECT_EQ(restored.journals, expected.journals);
  EXPECT_EQ(restored.quotations, expected.quotations);
  EXPECT_EQ(restored.credit_notes, expected.credit_notes);
  EXPECT_EQ(restored.ledger, expected.ledger);
  EXPECT_EQ(restored.mpesa, expected.mpesa);
  EXPECT_EQ(restored.items, expected.items);
}

// Today's lines and items: a lined invoice of three VAT classes, a line
// credited, a lined quotation and the items they were picked from.
void AddLinesAndItems(TAccountingDB& db) {
  std::string error;
  TItemRecord cement{0, "CEM-50", "Cement 50 kg", "bag", 845.50, "VAT_16", "", ""};
  TItemRecord flour{0, "FLR-2", "Maize flour 2 kg", "packet", 215, "EXEMPT", "", ""};
  TItemRecord saved;
  ASSERT_TRUE(db.SaveItem(cement, saved, error)) << error;
  const int cement_id = saved.id;
  ASSERT_TRUE(db.SaveItem(flour, saved, error)) << error;
  TInvoiceRecord invoice;
  ASSERT_TRUE(db.CreateInvoice("Baraka Builders", "", "", "2026-12-02", "", "", "VAT_16_EXCL",
                               "CREDIT_INVOICE", "", 0, invoice, error,
                               {{"Cement 50 kg", 12, "bag", 845.50, "VAT_16", 0, cement_id},
                                {"Paraffin", 20, "L", 157.25, "VAT_8", 0, 0},
                                {"Maize flour 2 kg", 3, "packet", 215, "EXEMPT", 5, saved.id}}))
      << error;
  TInvoiceRecord lined;
  ASSERT_TRUE(db.LoadInvoiceByNo(invoice.invoice_no, lined));
  ASSERT_EQ(lined.lines.size(), 3u);
  TCreditNoteRecord note;
  ASSERT_TRUE(db.CreateCreditNote(invoice.id, "", "2026-12-03", "Two bags returned", 0, 0, 0, note,
                                  error, {{lined.lines[0].id, 2}}))
      << error;
  TQuotationRecord quote;
  ASSERT_TRUE(db.CreateQuotation("2026-12-04", "", "Otieno Hardware", "", "", 0, 0, quote, error,
                                 {{"Cement 50 kg", 40, "bag", 830, "VAT_16", 0, cement_id}}))
      << error;
}

// Documents of every kind without lines, which a book of any format holds.
void AddDocuments(TAccountingDB& db, testing::TestClock& clock) {
  std::string error;
  clock.now = {2026, 12, 1, 9, 0, 0};
  TInvoiceRecord credit;
  ASSERT_TRUE(db.CreateInvoice("Kamau Hardware", "P051234567X", "0722000111", "2026-12-01", "",
                               "Roofing sheets", "VAT_16_EXCL", "CREDIT_INVOICE", "", 40000, credit,
                               error))
      << error;
  TInvoiceRecord paid;
  ASSERT_TRUE(db.CreateInvoice("Akinyi Salon", "", "", "2026-12-01", "", "Hair products",
                               "VAT_16_INCL", "MPESA", "QL8AKN0001", 5800, paid, error))
      << error;
  TInvoiceRecord exempt;
  ASSERT_TRUE(db.CreateInvoice("Shamba Fresh", "", "", "2026-12-01", "", "Seedlings", "EXEMPT",
                               "CREDIT_INVOICE", "", 12500.50, exempt, error))
      << error;
  clock.now = {2026, 12, 2, 11, 15, 0};
  TCustomerReceiptRecord receipt;
  ASSERT_TRUE(db.RecordCustomerReceipt(credit.id, "BANK", "EFT55120", 20000, "Part payment",
                                       receipt, error, 2.0))
      << error;
  TExpenseVoucherRecord voucher;
  ASSERT_TRUE(db.CreateExpenseVoucher("Kenya Power", "P000600132K", "Utilities", "Electricity",
                                      "VAT_16_INCL", "MPESA", "QL8KPL0002", 4640, voucher, error))
      << error;
  TJournalEntryRecord journal;
  ASSERT_TRUE(db.PostManualJournal("1020", "3010", 150000, "2026-12-02",
                                   "Capital introduced by the owner", journal, error))
      << error;
  TQuotationRecord quote;
  ASSERT_TRUE(db.CreateQuotation("2026-12-02", "", "Baraka Traders Ltd", "", "Fencing posts", 18000,
                                 16, quote, error))
      << error;
  TCreditNoteRecord note;
  ASSERT_TRUE(
      db.CreateCreditNote(exempt.id, "", "2026-12-03", "Damaged trays", 500, 0, 0, note, error))
      << error;
  TAccountingDB::MpesaImportCounts counts;
  ASSERT_TRUE(db.ImportMpesaStatementText(
      "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\n"
      "QL8SHF0003,2026-12-03 08:10:00,0711222333,SHAMBA FRESH," +
          exempt.invoice_no + ",6000\n" +
          "QL8UNK0004,2026-12-03 09:45:00,0700111222,JANE WANJIRU,HAIRCUT,750\n",
      counts, error))
      << error;
  EXPECT_EQ(counts.matched, 1);
  EXPECT_EQ(counts.open, 1);
}

class BackupFormatsTest : public SuiteManagerTest {
 protected:
  BackupFormatsTest() {
    WriteFile(Data() / "tavuni_integrations.json", R"({"notificationsEnabled":false})");
    WriteFile(Data() / "tavuni_business.json", R"({"name":"Today's Traders"})");
    // The open book, of today's format, with lines and items, and a table
    // the user made beside the book's own.
    store_ = std::make_unique<TAccountingDB>(BookPath(), clock_.Source());
    AddLinesAndItems(*store_);
    store_->TEST_connection().ExecBatch(
        "CREATE TABLE my_notes(id INTEGER PRIMARY KEY AUTOINCREMENT, note TEXT);"
        "CREATE INDEX ix_my_notes ON my_notes(note);"
        "INSERT INTO my_notes(note) VALUES('call the landlord'),('order bags');");
    TSuiteBookAccess access;
    access.book_path = BookPath();
    access.prepare_restore = [](const std::string& staged, const std::string& book,
                                std::string& error) {
      switch (PrepareBookForRestore(staged, book, error)) {
        case StagedBookOutcome::kReady:
          return TStagedBookOutcome::kReady;
        case StagedBookOutcome::kRefused:
          return TStagedBookOutcome::kRefused;
        case StagedBookOutcome::kFailed:
          break;
      }
      return TStagedBookOutcome::kFailed;
    };
    Manager().AttachBook(access);
  }
  ~BackupFormatsTest() override {
    manager_.reset();
    store_.reset();
  }

  fs::path Data() const { return app_dir() / "data"; }
  std::string BookPath() const { return (Data() / "orvanta_books.sqlite3").string(); }

  Reply Restore(const fs::path& archive, const std::string& passphrase) {
    return Call("POST", "/api/tavuni/backup/restore", "",
                SuiteJson{{"passphrase", passphrase}, {"filePath", archive.string()}}.dump());
  }

  // The book packed in an archive, copied out as a file of its own.
  static fs::path UnpackBook(const fs::path& archive, const fs::path& folder) {
    backup::FileSource source(archive.string());
    backup::UnpackedArchive unpacked;
    std::string error;
    EXPECT_EQ(backup::UnpackSealedBackup(source, source.Size(), kFixturePassphrase, folder.string(),
                                         unpacked, error),
              backup::UnpackOutcome::kUnpacked)
        << error;
    const fs::path book = folder / "archived_book.sqlite3";
    for (const backup::UnpackedFile& file : unpacked.files)
      if (file.name == "orvanta_books.sqlite3") fs::copy_file(file.staged_path, book);
    return book;
  }

  testing::TestClock clock_;
  testing::ScopedEnvironment config_{"XDG_CONFIG_HOME", (root_.path() / "config").string()};
  std::unique_ptr<TAccountingDB> store_;
};

TEST_F(BackupFormatsTest, ABackupOfEveryFormatRestoresAsTheBookItHeld) {
  ASSERT_EQ(store_->TEST_OpenQuery("SELECT COUNT(*) AS v FROM document_lines;").Int("v"), 5)
      << "three invoice lines, a credited line and a quotation line";
  for (int format = 1; format <= 4; ++format) {
    SCOPED_TRACE("format " + std::to_string(format));
    const fs::path archive = FixtureFolder() / FormatArchive(format);
    ASSERT_TRUE(fs::exists(archive)) << archive;

    // What this program makes of the archived book when it opens it at start.
    const fs::path expected_dir = root_.path() / ("expected" + std::to_string(format));
    const fs::path archived = UnpackBook(archive, expected_dir);
    {
      sqlite3* raw = nullptr;
      ASSERT_EQ(sqlite3_open(archived.string().c_str(), &raw), SQLITE_OK);
      sqlite3_stmt* read = nullptr;
      sqlite3_prepare_v2(raw, "PRAGMA user_version;", -1, &read, nullptr);
      ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
      // Format 1 books were written before books recorded their format.
      EXPECT_EQ(sqlite3_column_int(read, 0), format == 1 ? 0 : format);
      sqlite3_finalize(read);
      sqlite3_close(raw);
    }
    TAccountingDB expected(archived.string());

    const auto my_counter = [this] {
      return store_->TEST_OpenQuery("SELECT seq AS v FROM sqlite_sequence WHERE name = 'my_notes';")
          .Int("v");
    };
    const std::int64_t counter = my_counter();
    const Reply reply = Restore(archive, kFixturePassphrase);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.Json()["restoredFiles"], 2);

    // The open store reads the restored book at once.
    const std::vector<std::string> tables = FormatTables(expected);
    EXPECT_EQ(FormatTables(*store_).size(), tables.size() + 1) << "and the user's own table";
    EXPECT_EQ(Rows(*store_, tables), Rows(expected, tables));
    ExpectSameFigures(FiguresOf(*store_), FiguresOf(expected), format);
    if (format < 4) {
      EXPECT_EQ(store_->TEST_OpenQuery("SELECT COUNT(*) AS v FROM document_lines;").Int("v"), 0)
          << "no line of the open book stays behind";
      EXPECT_EQ(store_->TEST_OpenQuery("SELECT COUNT(*) AS v FROM items;").Int("v"), 0);
    }
    EXPECT_EQ(store_->TEST_OpenQuery("PRAGMA user_version;").Int("user_version"),
              BookUpgradeSteps().back().version);
    EXPECT_EQ(ReadFile(Data() / "tavuni_business.json"),
              "{\"name\":\"Format " + std::to_string(format) + " Traders\"}");
    // The table outside the book's format keeps its rows and its counter.
    EXPECT_EQ(
        store_->TEST_OpenQuery("SELECT group_concat(note, ',') AS v FROM my_notes;").Text("v"),
        "call the landlord,order bags");
    EXPECT_EQ(my_counter(), counter);
    EXPECT_EQ(store_
                  ->TEST_OpenQuery("SELECT COUNT(*) AS v FROM sqlite_master WHERE name = "
                                   "'ix_my_notes';")
                  .Int("v"),
              1);

    // Work goes on in the restored book: numbering follows its documents,
    // and a lined invoice posts into it.
    TInvoiceRecord next;
    std::string error;
    ASSERT_TRUE(store_->CreateInvoice("Next Customer", "", "", "2026-12-20", "", "", "VAT_16_EXCL",
                                      "CREDIT_INVOICE", "", 0, next, error,
                                      {{"Nails", 5, "kg", 300, "VAT_16", 0, 0}}))
        << error;
    char number[32];
    std::snprintf(number, sizeof number, "INV-2026-%04d",
                  static_cast<int>(expected.ListRecentInvoices(INT_MAX).size() + 1));
    EXPECT_EQ(next.invoice_no, number);
  }
}

TEST_F(BackupFormatsTest, ABookOfANewerFormatIsRefusedAndNothingChanges) {
  // The archive of format 4, with its book's format number moved past
  // today's.
  const int newest = BookUpgradeSteps().back().version;
  const fs::path folder = root_.path() / "newer";
  const fs::path book = UnpackBook(FixtureFolder() / FormatArchive(4), folder);
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(book.string().c_str(), &raw), SQLITE_OK);
    const std::string newer = "PRAGMA user_version = " + std::to_string(newest + 1) + ";";
    ASSERT_EQ(sqlite3_exec(raw, newer.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  backup::BackupArchive archive({"orvanta", "Orvanta", "9.0.0", "2027-06-01 10:00:00", "TVM-X"});
  std::string error;
  ASSERT_TRUE(archive.AddFileFrom("orvanta_books.sqlite3", backup::ArchivedFileKind::kSqlite,
                                  book.string(), error));
  archive.AddFile("tavuni_business.json", backup::ArchivedFileKind::kJson,
                  R"({"name":"From The Future"})");
  const fs::path sealed = folder / "newer.tvnbkp";
  ASSERT_TRUE(backup::WriteSealedBackupFile(archive, kFixturePassphrase, sealed.string(), error))
      << error;

  const std::vector<std::string> tables = FormatTables(*store_);
  const std::string before = Rows(*store_, tables);
  const std::string business = ReadFile(Data() / "tavuni_business.json");
  const Reply reply = Restore(sealed, kFixturePassphrase);
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(reply.Json()["error"],
            "Could not restore your records (orvanta_books.sqlite3): This book was saved by a "
            "newer version of Orvanta (book format " +
                std::to_string(newest + 1) + "; this version knows formats up to " +
                std::to_string(newest) +
                "). It has not been opened or changed. Install the newer version of Orvanta to "
                "work with it.");
  EXPECT_EQ(Rows(*store_, tables), before);
  EXPECT_EQ(ReadFile(Data() / "tavuni_business.json"), business);
  EXPECT_TRUE(backup::ListSafetyCopies(BookPath()).empty());
}

// Remakes the archives of tests/backup/fixtures/ (see the README there):
//
//   suite_tests --gtest_also_run_disabled_tests --gtest_filter='*MakeOlderFormatArchives*'
//
// Each book starts from a book the store tests keep (tests/store/fixtures),
// is opened by today's program and filled with documents a book of every
// format holds (and, for format 4, lines and items), and is then taken back
// to its format: the tables and columns later formats added are dropped and
// its format number set. Each archive holds the book and a business profile
// naming its format, sealed by today's sealer under kFixturePassphrase.
TEST(OlderFormatArchives, DISABLED_MakeOlderFormatArchives) {
  testing::TempDir dir;
  struct Source {
    int format;
    const char* book;
  };
  for (const Source& source :
       {Source{1, "version1_book.sqlite3"}, Source{2, "version1_book.sqlite3"},
        Source{3, "version3_book.sqlite3"}, Source{4, "version3_book.sqlite3"}}) {
    const fs::path book =
        dir.path() / ("format" + std::to_string(source.format)) / "orvanta_books.sqlite3";
    fs::create_directories(book.parent_path());
    fs::copy_file(StoreFixture(source.book), book);
    {
      testing::TestClock clock;
      TAccountingDB db(book.string(), clock.Source());
      AddDocuments(db, clock);
      if (source.format == 4) AddLinesAndItems(db);
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(book.string().c_str(), &raw), SQLITE_OK);
    std::string strip;
    strip += "DROP TABLE audit_log;";
    if (source.format < 4) strip += "DROP TABLE document_lines; DROP TABLE items;";
    if (source.format < 3)
      strip +=
          "ALTER TABLE customer_receipts DROP COLUMN receipt_date;"
          "ALTER TABLE expense_vouchers DROP COLUMN voucher_date;";
    if (source.format < 2) strip += "ALTER TABLE customer_receipts DROP COLUMN wht_kes;";
    strip += "DROP TABLE IF EXISTS sqlite_stat1;";
    // Format 1 books were written before books recorded their format.
    strip += "PRAGMA user_version = " + std::to_string(source.format == 1 ? 0 : source.format) +
             "; PRAGMA journal_mode = DELETE; VACUUM;";
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(raw, strip.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_close(raw);

    backup::BackupArchive archive(
        {"orvanta", "Orvanta", "1.2.0", "2026-12-18 09:00:00", "TVM-FIXTURE00000"});
    std::string error;
    ASSERT_TRUE(archive.AddFileFrom("orvanta_books.sqlite3", backup::ArchivedFileKind::kSqlite,
                                    book.string(), error))
        << error;
    archive.AddFile("tavuni_business.json", backup::ArchivedFileKind::kJson,
                    "{\"name\":\"Format " + std::to_string(source.format) + " Traders\"}");
    ASSERT_TRUE(backup::WriteSealedBackupFile(
        archive, kFixturePassphrase, (FixtureFolder() / FormatArchive(source.format)).string(),
        error))
        << error;
  }
}

}  // namespace
}  // namespace orvanta
