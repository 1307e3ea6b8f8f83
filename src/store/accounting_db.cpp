#include "store/accounting_db.h"

#include <filesystem>

#include "base/file_path.h"
#include "store/book_format.h"

namespace orvanta {

namespace {

// Write-ahead log with normal sync, temporary storage in memory, an 8000 KiB
// page cache, 32 MiB of memory-mapped I/O, a 5 s busy wait for other
// connections to the same file, and enforced foreign keys. Failures are
// ignored: a book that cannot use the write-ahead log still works.
constexpr const char* kConnectionPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; "
    "PRAGMA cache_size=-8000; PRAGMA mmap_size=33554432; PRAGMA busy_timeout=5000; "
    "PRAGMA foreign_keys=ON;";

constexpr const char* kClosePragmas = "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA optimize;";

}  // namespace

TAccountingDB::TAccountingDB(const std::string& path, ClockSource clock)
    : db_path_(path), clock_(std::move(clock)) {
  OpenAndUpgrade();
  CreateLedgerStats();
}

TAccountingDB::TAccountingDB(const std::string& path, ReadyOnly)
    : db_path_(path), clock_(SystemLocalNow), optimize_on_close_(false) {
  OpenAndUpgrade();
}

void TAccountingDB::ReadyBookFile(const std::string& path) {
  const TAccountingDB book(path, ReadyOnly{});
}

void TAccountingDB::OpenAndUpgrade() {
  // SQLite takes the name as UTF-8 on every system; the folder is made from
  // the same text, never through the system's legacy code page.
  const std::filesystem::path folder =
      std::filesystem::absolute(PathFromUtf8(db_path_)).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  conn_ = std::make_unique<SqliteConnection>(db_path_);
  // A book from a newer program is refused before the first write: even
  // switching to the write-ahead log would change its file.
  conn_->ExecBatchUnchecked("PRAGMA busy_timeout=5000;");
  RefuseNewerBook(*conn_, BookUpgradeSteps());
  conn_->ExecBatchUnchecked(kConnectionPragmas);
  CreateSchema();
  SeedCompanySettings();
  SeedChartOfAccounts();
}

TAccountingDB::~TAccountingDB() {
  if (!conn_) return;
  try {
    CommitRetaining();
  } catch (...) {
    // Nothing sensible is left to do with a failed final commit; the write-ahead
    // log still holds every earlier commit.
  }
  conn_->ExecBatchUnchecked(optimize_on_close_ ? kClosePragmas
                                               : "PRAGMA wal_checkpoint(TRUNCATE);");
  conn_.reset();
}

void TAccountingDB::CommitRetaining() {
  if (conn_->InTransaction()) conn_->ExecBatch("COMMIT;");
}

}  // namespace orvanta
