#include "api/api_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "suite/tavuni_manager.h"

namespace orvanta::testing {

std::string Reply::Header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

Keys KeysOf(const Json& object) {
  Keys keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Whether `answer` holds a whole response (head and Content-Length bytes).
bool FirstAnswerComplete(const std::string& answer) {
  const size_t head_end = answer.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  const std::string head = answer.substr(0, head_end);
  const size_t at = head.find("Content-Length: ");
  if (at == std::string::npos) return false;
  const size_t length = std::stoul(head.substr(at + 16));
  return answer.size() >= head_end + 4 + length;
}

}  // namespace

Reply ToReply(const httplib::Result& result) {
  Reply reply;
  if (!result) return reply;
  reply.status = result->status;
  reply.body = result->body;
  reply.headers = result->headers;
  reply.json = Json::parse(reply.body, nullptr, false);
  return reply;
}

ApiServerTest::ApiServerTest() {
  std::filesystem::create_directories(dir_.path() / "ui");
  WriteFile(dir_.path() / "ui" / "index.html", "<!doctype html><title>Orvanta</title>");
  WriteFile(dir_.path() / "ui" / "fontawesome.ttf", std::string("\0\1\0\0font", 8));
  db_ = std::make_unique<TAccountingDB>((dir_.path() / "data" / "orvanta_books.sqlite3").string(),
                                        clock_.Source());
  StartServer();
}

ApiServerTest::~ApiServerTest() {
  StopServer();
}

void ApiServerTest::StartServer(bool with_suite) {
  port_ = FreePort();
  ASSERT_NE(port_, 0);
  api_ = std::make_unique<TAccountingApiThread>(*db_, dir_.str(), static_cast<uint16_t>(port_));
  if (with_suite)
    api_->SetSuiteHandler(std::make_unique<TTavuniManager>("orvanta", "Orvanta", dir_.str(),
                                                           static_cast<uint16_t>(port_)));
  api_->SetProgramLog(&log_);
  api_->Start();
  ASSERT_TRUE(api_->WaitUntilListening(std::chrono::seconds(5)));
  port_ = api_->Port();
}

void ApiServerTest::StopServer() {
  api_.reset();
}

httplib::Client ApiServerTest::Client() const {
  // Bounds for a machine far busier than any test needs (a 64 MB body under
  // Wine on a loaded machine takes a minute); an answer ends the wait at once.
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(30);
  client.set_read_timeout(180);
  client.set_write_timeout(180);
  return client;
}

Reply ApiServerTest::Get(const std::string& path, const httplib::Headers& headers) {
  return ToReply(Client().Get(path, headers));
}

Reply ApiServerTest::Post(const std::string& path, const std::string& body,
                          const httplib::Headers& headers) {
  return ToReply(Client().Post(path, headers, body, "application/json"));
}

std::string ApiServerTest::RawExchange(const std::string& bytes) {
  LoopbackConnection connection(port_);
  // A server that answers before the request is whole (a body too large)
  // may stop reading: its answer is read all the same. The waits are long
  // enough for a busy machine; a complete answer or a closed connection ends
  // them at once.
  constexpr int kPatienceMs = 30000;
  connection.Send(bytes, kPatienceMs);
  std::string answer;
  while (!FirstAnswerComplete(answer) &&
         connection.Receive(answer, kPatienceMs) == LoopbackConnection::Received::kData) {
  }
  return answer;
}

void ApiServerTest::Sql(const std::string& sql) {
  db_->TEST_connection().ExecBatch(sql);
}

std::string ApiServerTest::Text(const std::string& sql) {
  Query q = db_->TEST_OpenQuery(sql);
  return q.Eof() ? std::string() : q.Text("v");
}

}  // namespace orvanta::testing
