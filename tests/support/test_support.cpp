#include "support/test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <sstream>

namespace orvanta::testing {

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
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
  db_.reset();
  db_ = std::make_unique<TAccountingDB>(BookPath(), clock_.Source());
}

std::string StoreTest::Snapshot() {
  std::ostringstream out;
  sqlite3* handle = db_->TEST_connection().Handle();
  for (const char* table : {"company_settings", "accounts", "journal_entries", "journal_lines",
                            "invoices", "customer_receipts", "expense_vouchers", "mpesa_unmatched",
                            "quotations", "credit_notes", "sqlite_sequence"}) {
    out << "[" << table << "]\n";
    sqlite3_stmt* stmt = nullptr;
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
  return q.Eof() ? 0.0 : q.Real("v");
}

int FreePort(int count) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    const int port = ntohs(addr.sin_port);
    if (port + count > 65535) continue;
    bool all_free = true;
    for (int i = 1; i < count && all_free; ++i) {
      int probe = socket(AF_INET, SOCK_STREAM, 0);
      int one = 1;
      setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_ANY);
      a.sin_port = htons(static_cast<uint16_t>(port + i));
      all_free = bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(probe);
    }
    if (all_free) return port;
  }
  return 0;
}

PortSquatter::PortSquatter(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) return;
  int one = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 1) == 0;
}

PortSquatter::~PortSquatter() {
  if (fd_ >= 0) close(fd_);
}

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
