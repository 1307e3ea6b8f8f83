/*
 * Tests the outbound HTTP helpers against a local StandInService, and the raw request format
 * against a RawHttpListener. HttpRequest takes method, URL, body, Content-Type, Accept and extra
 * header lines, with an optional time limit, then fills the answer body and status. It returns
 * true even for error statuses such as 404 or 500. When no status comes back it returns false,
 * leaves status 0 and puts a transport message in the body. HttpJson also needs a non-empty body,
 * and DownloadFile changes the target only after a good download, leaving no extra file beside it.
 */
#include "services/outbound_http.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/file_path.h"
#include "base/text_util.h"
#include "platform/system_info.h"
#include "services/support/raw_http_listener.h"
#include "support/stand_in_service.h"
#include "support/test_support.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using testing::CannedAnswer;
using testing::RecordedRequest;

class OutboundHttpTest : public ::testing::Test {
 protected:
  std::string Url(const std::string& path) const { return service_.BaseUrl() + path; }

  // The one request the stand-in saw at `path`.
  RecordedRequest Received(const std::string& path) const {
    const auto seen = service_.RequestsTo(path);
    EXPECT_EQ(seen.size(), 1u) << path;
    return seen.empty() ? RecordedRequest{} : seen.front();
  }

  testing::StandInService service_;
};

TEST_F(OutboundHttpTest, Utf8BodyArrivesTrimmedWithBytesIntact) {
  // The old status marker is plain text now: a body that holds it stays whole.
  const std::string text =
      "{\"name\":\"Wanjiru \xE2\x80\x93 caf\xC3\xA9 \xE2\x9C\x93\","
      "\"note\":\"__TVN_HTTP__:999\"}";
  service_.SetAnswer("/utf8",
                     CannedAnswer{200, " \r\n\t" + text + "\n\n ", "application/json", {}});
  std::string body;
  int status = -1;
  // The lower-case "get" goes out as GET, and the blanks and line breaks around the answer are
  // trimmed off.
  EXPECT_TRUE(HttpRequest("get", Url("/utf8"), "", "", "application/json", {}, body, status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, text);
  EXPECT_EQ(Received("/utf8").method, "GET");
}

TEST_F(OutboundHttpTest, StatusesReachTheCallerAndJsonNeedsABody) {
  struct Case {
    int status;
    std::string answer;
    bool request_ok;
    bool json_ok;
  };
  // request_ok is true for every case because each returns a status; json_ok is false only where
  // the answer body is empty.
  const Case cases[] = {
      {404, "{\"ok\":false,\"error\":\"gone\"}", true, true},
      {500, "Internal trouble", true, true},
      {500, "", true, false},  // a status but no body: the exchange happened, JSON has nothing
      {204, "", true, false},
      {201, "{\"ok\":true}", true, true},
  };
  for (const Case& c : cases) {
    // The "e" suffix gives the empty-body 500 its own path, apart from the 500 that carries text.
    const std::string path = "/status/" + std::to_string(c.status) + (c.answer.empty() ? "e" : "");
    service_.SetAnswer(path, CannedAnswer{c.status, c.answer, "application/json", {}});
    std::string body;
    int status = 0;
    EXPECT_EQ(HttpRequest("POST", Url(path), "{}", "application/json", "", {}, body, status),
              c.request_ok)
        << path;
    EXPECT_EQ(status, c.status) << path;
    EXPECT_EQ(body, c.answer) << path;

    // Starting from "stale" shows that HttpJson overwrites the output even when it returns false.
    std::string json_body = "stale";
    EXPECT_EQ(HttpJson("POST", Url(path), "{}", json_body), c.json_ok) << path;
    EXPECT_EQ(json_body, c.answer) << path;
  }
}

TEST_F(OutboundHttpTest, RedirectsAreFollowedToTheLastStatus) {
  service_.SetAnswer("/hop1", CannedAnswer{302, "", "text/plain", {{"Location", "/hop2"}}});
  // The first hop gives a relative Location and the second an absolute one; only the last status
  // and body, 409, reach the caller.
  service_.SetAnswer("/hop2", CannedAnswer{301, "", "text/plain", {{"Location", Url("/end")}}});
  service_.SetAnswer("/end", CannedAnswer{409, "{\"ok\":false}", "application/json", {}});
  std::string body;
  int status = 0;
  EXPECT_TRUE(HttpRequest("GET", Url("/hop1"), "", "", "", {}, body, status));
  EXPECT_EQ(status, 409);
  EXPECT_EQ(body, "{\"ok\":false}");
  Received("/end");
}

TEST_F(OutboundHttpTest, BodyLinesAreEachEndedCrLf) {
  std::string body;
  int status = 0;
  ASSERT_TRUE(HttpRequest("post", Url("/echo"), "one\ntwo\r\nthree\rfour", "text/plain",
                          "application/json", {}, body, status));
  const RecordedRequest got = Received("/echo");
  EXPECT_EQ(got.method, "POST");
  // LF, CRLF and lone CR all become CRLF, and a CRLF is added after the last line even though
  // "four" had none.
  EXPECT_EQ(got.body, "one\r\ntwo\r\nthree\r\nfour\r\n");
  EXPECT_EQ(got.Header("Content-Type"), "text/plain");
  EXPECT_EQ(got.Header("Accept"), "application/json");
  EXPECT_EQ(got.Header("User-Agent"),
            std::string("TavuniSuite/1.2.0 (") + platform::PlatformToken() + ")");
  EXPECT_EQ(SuiteUserAgent(), got.Header("User-Agent"));
}

TEST_F(OutboundHttpTest, NoBodyAndNoContentTypeForGetOrAnEmptyBody) {
  struct Case {
    const char* method;
    const char* body;
    const char* path;
  };
  // GET drops its body, and an empty body sends no Content-Type even though one was passed in.
  for (const Case& c : {Case{"GET", "{\"ignored\":true}", "/get-with-body"},
                        Case{"POST", "", "/post-empty"}, Case{"delete", "", "/delete-empty"}}) {
    std::string answer;
    int status = 0;
    ASSERT_TRUE(
        HttpRequest(c.method, Url(c.path), c.body, "application/json", "", {}, answer, status));
    const RecordedRequest got = Received(c.path);
    EXPECT_EQ(got.method, UpperAscii(c.method)) << c.path;
    EXPECT_EQ(got.body, "") << c.path;
    EXPECT_FALSE(got.HasHeader("Content-Type")) << c.path;
    // No Accept was asked for, so none is sent (no library default either).
    EXPECT_FALSE(got.HasHeader("Accept")) << c.path;
  }
}

TEST(OutboundHttpWire, HeaderLinesGoOutInOrderAndUntrimmed) {
  // The listener keeps the raw request bytes, so header order and spacing can be checked exactly.
  testing::RawHttpListener listener;
  ASSERT_GT(listener.port(), 0);
  std::string body;
  int status = 0;
  EXPECT_TRUE(HttpRequest("put", "http://127.0.0.1:" + std::to_string(listener.port()) + "/x",
                          "payload", "text/plain", "application/xml",
                          {"X-First: 1", "   ", "", "X-Second: two  "}, body, status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "ok");
  const std::string wire = listener.Request();
  ASSERT_NE(wire.find("\r\n\r\n"), std::string::npos) << wire;
  EXPECT_EQ(wire.rfind("PUT /x HTTP/1.1\r\n", 0), 0u) << wire;
  // The expected order is Accept, User-Agent, the caller's lines, then Content-Type. The blank and
  // empty header entries are not sent, and the two trailing spaces after "two" are kept.
  const std::string lines[] = {
      "\r\nAccept: application/xml\r\n",
      std::string("\r\nUser-Agent: TavuniSuite/1.2.0 (") + platform::PlatformToken() + ")\r\n",
      "\r\nX-First: 1\r\n",
      "\r\nX-Second: two  \r\n",
      "\r\nContent-Type: text/plain\r\n",
  };
  // Each line must be found after the previous one, and only once.
  size_t previous = 0;
  for (const std::string& line : lines) {
    const size_t at = wire.find(line);
    ASSERT_NE(at, std::string::npos) << line << " missing from\n" << wire;
    EXPECT_GT(at, previous) << line << " out of order in\n" << wire;
    previous = at;
    EXPECT_EQ(wire.find(line, at + 1), std::string::npos) << line << " sent twice";
  }
  EXPECT_EQ(wire.substr(wire.find("\r\n\r\n") + 4), "payload\r\n");
  // The request is lower-cased because header names are case-insensitive, and no Expect header may
  // appear.
  EXPECT_EQ(LowerAscii(wire).find("\r\nexpect:"), std::string::npos) << wire;
}

TEST_F(OutboundHttpTest, HeaderLineWithALineBreakIsNotSent) {
  std::string body;
  int status = -1;
  // A header line holding CR LF makes the whole request fail before anything is sent: status 0, a
  // message, and no request recorded.
  EXPECT_FALSE(HttpRequest("POST", Url("/smuggle"), "{}", "application/json", "",
                           {"apikey: k\r\nX-Evil: 1"}, body, status));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(body.empty());
  EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(OutboundHttpTest, TimeLimitEndsASlowExchange) {
  service_.SetDelay(2s);
  std::string body;
  int status = -1;
  // A 2 s delay against a 300 ms limit ends the call with status 0 and a message.
  EXPECT_FALSE(HttpRequest("GET", Url("/slow"), "", "", "", {}, body, status, 300ms));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(body.empty()) << "the transport's words for the time-out";
}

TEST(OutboundHttpFailures, UnreachableHostsGiveFalseNoStatusAndAMessage) {
  const std::string closed_port = "http://127.0.0.1:" + std::to_string(testing::FreePort()) + "/";
  std::string body;
  int status = -1;
  EXPECT_FALSE(HttpRequest("GET", closed_port, "", "", "", {}, body, status, 5s));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(body.empty());

  std::string json_body;
  EXPECT_FALSE(HttpJson("GET", closed_port, "", json_body, 5s));

  status = -1;
  const bool resolved =
      HttpRequest("GET", "http://orvanta-no-such-host.invalid/", "", "", "", {}, body, status, 5s);
  // Names under .invalid normally do not resolve; if this machine's resolver answers them, the
  // rest of the test cannot apply.
  if (resolved) GTEST_SKIP() << "this machine's resolver answers names under .invalid";
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(body.empty());
}

class DownloadFileTest : public OutboundHttpTest {
 protected:
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The names in the folder: a failed or finished download leaves no extra file.
  size_t FilesInFolder() const {
    // Counting the folder's entries shows that no temporary or partial file is left beside the
    // target.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_.path()),
                                             std::filesystem::directory_iterator()));
  }

  testing::TempDir dir_;
  // Declared after dir_, so dir_ exists when this path is built from it; the non-ASCII name
  // exercises UTF-8 paths.
  std::filesystem::path target_ = dir_.path() / PathFromUtf8("Orvanta-\xC3\xA9.exe");
};

TEST_F(DownloadFileTest, ReplacesTheTargetWithTheExactBytes) {
  // The explicit length of 17 keeps the NUL. The CR, LF and 0xFF bytes must land unchanged, unlike
  // request bodies, whose line endings are rewritten.
  const std::string bytes("MZ\0\x01\r\n\xFF binary \n\r", 17);
  const std::string url = service_.SetDownload("new.exe", bytes);
  Write(target_, "old program");
  ASSERT_TRUE(DownloadFile(url, target_));
  EXPECT_EQ(Read(target_), bytes);
  EXPECT_EQ(FilesInFolder(), 1u);
  EXPECT_EQ(Received("/downloads/new.exe").Header("User-Agent"), SuiteUserAgent());
}

TEST_F(DownloadFileTest, FailureLeavesTheTargetAsItWas) {
  service_.SetAnswer("/downloads/broken.exe",
                     CannedAnswer{500, "<html>error page</html>", "text/html", {}});
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(testing::FreePort()) + "/f";
  // A path with no answer, an error page with status 500, and a closed port must each leave the
  // old file untouched.
  for (const std::string& url :
       {Url("/downloads/missing.exe"), Url("/downloads/broken.exe"), unreachable}) {
    Write(target_, "old program");
    EXPECT_FALSE(DownloadFile(url, target_, 5s)) << url;
    EXPECT_EQ(Read(target_), "old program") << url;
    EXPECT_EQ(FilesInFolder(), 1u) << url;
  }
  // With no target at all, a failed download must not create one.
  std::filesystem::remove(target_);
  EXPECT_FALSE(DownloadFile(Url("/downloads/missing.exe"), target_));
  EXPECT_FALSE(std::filesystem::exists(target_));
  EXPECT_EQ(FilesInFolder(), 0u);
}

TEST_F(DownloadFileTest, TimeLimitEndsASlowDownload) {
  const std::string url = service_.SetDownload("slow.exe", "bytes");
  service_.SetDelay(2s);
  Write(target_, "old program");
  EXPECT_FALSE(DownloadFile(url, target_, 300ms));
  EXPECT_EQ(Read(target_), "old program");
  EXPECT_EQ(FilesInFolder(), 1u);
}

}  // namespace
}  // namespace orvanta
