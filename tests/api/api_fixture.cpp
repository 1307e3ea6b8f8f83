#include "api/api_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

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

Reply ToReply(const httplib::Result& result) {
  Reply reply;
  if (!result) return reply;
  reply.status = result->status;
  reply.body = result->body;
  reply.headers = result->headers;
  reply.json = Json::parse(reply.body, nullptr, false);
  return reply;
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

void ApiServerTest::StartServer() {
  port_ = FreePort();
  ASSERT_NE(port_, 0);
  api_ = std::make_unique<TAccountingApiThread>(*db_, dir_.str(), static_cast<uint16_t>(port_));
  api_->SetProgramLog(&log_);
  api_->Start();
  ASSERT_TRUE(api_->WaitUntilListening(std::chrono::seconds(5)));
  port_ = api_->Port();
}

void ApiServerTest::StopServer() {
  api_.reset();
}

httplib::Client ApiServerTest::Client() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(5);
  client.set_read_timeout(30);
  client.set_write_timeout(30);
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
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    char buffer[4096];
    ssize_t n;
    while (!FirstAnswerComplete(answer) && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
      answer.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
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
