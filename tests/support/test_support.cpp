/*
 * Builds the shared fixtures. TempDir claims a fresh folder under a random name, and StoreTest
 * opens the book inside it with the test's clock. The port helpers probe with bare sockets:
 * FreePort finds a system-chosen port and checks that its followers bind too. SquatPortRange asks
 * FreePort for one more port than it holds, so the port after the range was free as well.
 */
#include "support/test_support.h"

#include <sqlite3.h>

#include <random>
#include <sstream>

namespace orvanta::testing {

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  // Loops until create_directory reports that it made a new folder; a name already taken returns
  // false, and another random name is tried.
  for (;;) {
    auto candidate = base / ("orvanta-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

StoreTest::StoreTest() {
  db_ = std::make_unique<TAccountingDB>(BookPath(), clock_.Source());
}

void StoreTest::Reopen() {
  // Resets first so the old connection closes before the same file opens again.
  db_.reset();
  db_ = std::make_unique<TAccountingDB>(BookPath(), clock_.Source());
}

std::string StoreTest::Snapshot() {
  std::ostringstream out;
  sqlite3* handle = db_->TEST_connection().Handle();
  for (const char* table :
       {"company_settings", "accounts", "journal_entries", "journal_lines", "invoices",
        "customer_receipts", "expense_vouchers", "mpesa_unmatched", "quotations", "credit_notes",
        "document_lines", "items", "sqlite_sequence"}) {
    out << "[" << table << "]\n";
    sqlite3_stmt* stmt = nullptr;
    // A table that fails to prepare still gets its header line, so fingerprints of two books stay
    // comparable; rowid order keeps the output stable.
    const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY rowid;";
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* text = sqlite3_column_text(stmt, i);
        out << (text ? reinterpret_cast<const char*>(text) : "NULL") << "|";
      }
      out << "\n";
    }
    sqlite3_finalize(stmt);
  }
  return out.str();
}

double StoreTest::Scalar(const std::string& sql) {
  Query q = db_->TEST_OpenQuery(sql);
  // The query must name its result column v; no row gives 0.
  return q.Eof() ? 0.0 : q.Real("v");
}

int FreePort(int count) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    TcpSocket handed_out;
    if (!handed_out.Bind(0, true, false)) continue;
    const int port = handed_out.LocalPort();
    handed_out.Close();
    // Port 0 means LocalPort could not read the bound address; a range reaching past 65535 is
    // tried again.
    if (port == 0 || port + count > 65535) continue;
    bool all_free = true;
    for (int i = 1; i < count && all_free; ++i) all_free = TcpSocket().Bind(port + i, false, true);
    if (all_free) return port;
  }
  return 0;
}

PortSquatter::PortSquatter(int port) : ok_(socket_.Bind(port, false, true) && socket_.Listen()) {}

PortSquatter::~PortSquatter() = default;

SquattedPorts SquatPortRange(int count) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    SquattedPorts range;
    range.first = FreePort(count + 1);
    if (range.first == 0) continue;
    bool held = true;
    for (int i = 0; i < count && held; ++i) {
      range.squatters.push_back(std::make_unique<PortSquatter>(range.first + i));
      held = range.squatters.back()->ok();
    }
    if (held) return range;
  }
  return {};
}

}  // namespace orvanta::testing
