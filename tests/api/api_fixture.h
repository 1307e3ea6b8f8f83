// A real API server on a free loopback port over a fresh book in a temporary
// application folder (with a ui/ folder holding index.html and the icon
// font), and small helpers to talk to it.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/api_thread.h"
#include "api/json_answer.h"
#include "base/file_path.h"
#include "base/program_log.h"
#include "support/test_support.h"

namespace orvanta::testing {

// The end of an M-Pesa import answer for a statement in the simple layout:
// nothing reported, since only the organisation portal's export holds rows
// that are not customer payments.
constexpr const char* kSimpleStatementTail =
    "\"statementLayout\":\"simple\",\"reportedWithdrawals\":0,\"reportedCharges\":0,"
    "\"reportedSettlements\":0,\"reportedFailed\":0,\"reportedReversals\":0,"
    "\"reportedRows\":[]}";

struct Reply {
  int status = 0;  // 0 when the exchange failed
  std::string body;
  httplib::Headers headers;
  Json json;  // the parsed body; discarded (is_discarded()) when not JSON

  std::string Header(const std::string& name) const;
};

// A client's result as a Reply (status 0 when the exchange failed).
Reply ToReply(const httplib::Result& result);

// The member names of a JSON object, in their order.
using Keys = std::vector<std::string>;
Keys KeysOf(const Json& object);

// The bytes of a file, empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

class ApiServerTest : public ::testing::Test {
 protected:
  ApiServerTest();
  ~ApiServerTest() override;

  // Starts the server; tests that need to change the book's schema first
  // (views, triggers) call it themselves after StopServer(). `with_suite`
  // attaches the suite (staff access, backups, settings of the suite) as
  // the program does.
  void StartServer(bool with_suite = false);
  void StopServer();

  httplib::Client Client() const;
  Reply Get(const std::string& path, const httplib::Headers& headers = {});
  Reply Post(const std::string& path, const std::string& body,
             const httplib::Headers& headers = {});
  // Sends `bytes` as they are on a fresh connection and returns what the
  // server answers: up to its first complete answer, or until it closes or
  // stays silent for two seconds.
  std::string RawExchange(const std::string& bytes);

  // Direct access to the book; only while no request is in flight.
  void Sql(const std::string& sql);
  std::string Text(const std::string& sql);  // column `v` of the first row

  // A path below the application folder as the server reports it: UTF-8
  // with the system's separators ("exports/" keeps its trailing one).
  std::string AppPath(const std::string& below) const {
    return Utf8FromPath(dir_.path() / PathFromUtf8(below));
  }

  TempDir dir_;
  // The server's program log, data/orvanta.log in the application folder.
  ProgramLog log_{dir_.path() / "data" / "orvanta.log"};
  TestClock clock_;
  std::unique_ptr<TAccountingDB> db_;
  std::unique_ptr<TAccountingApiThread> api_;
  int port_ = 0;
};

}  // namespace orvanta::testing
