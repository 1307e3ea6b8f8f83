// Fixtures shared by the test suites: a temporary folder per test, a store on
// a fresh book with a clock the test sets, and a free loopback port.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/accounting_db.h"
#include "support/record_printers.h"
#include "support/test_system.h"

namespace orvanta::testing {

// A fresh folder under the system temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// A clock the test moves by hand; starts at 2026-03-15 10:30:00.
struct TestClock {
  LocalDateTime now{2026, 3, 15, 10, 30, 0};
  ClockSource Source() {
    return [this] { return now; };
  }
};

// A store on a new book in its own temporary folder.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest();
  void Reopen();  // closes and reopens the same file
  std::string BookPath() const { return (dir_.path() / "data" / "orvanta_books.sqlite3").string(); }

  // Whole-book fingerprint: every row of every table, for "nothing changed" checks.
  std::string Snapshot();
  double Scalar(const std::string& sql);

  TempDir dir_;
  TestClock clock_;
  std::unique_ptr<TAccountingDB> db_;
};

// A TCP port on 127.0.0.1 that was free a moment ago (with `count` free ports after it).
int FreePort(int count = 1);

// Holds a listening socket on every IPv4 interface, as another program would.
// A port that a closed connection still keeps in TIME_WAIT is taken too;
// ok() says whether the port is really held.
class PortSquatter {
 public:
  explicit PortSquatter(int port);
  ~PortSquatter();
  PortSquatter(const PortSquatter&) = delete;
  PortSquatter& operator=(const PortSquatter&) = delete;
  bool ok() const { return ok_; }

 private:
  TcpSocket socket_;
  bool ok_ = false;
};

// `count` consecutive ports, every one held by a squatter, with the port
// after them free a moment ago. A range where any port cannot be held
// (another program, or a parallel test run, got there first) is given back
// and another one tried; `first` is 0 when none could be held.
struct SquattedPorts {
  int first = 0;
  std::vector<std::unique_ptr<PortSquatter>> squatters;
};
SquattedPorts SquatPortRange(int count);

}  // namespace orvanta::testing
