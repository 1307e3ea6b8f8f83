// Hostile input is answered, never fatal: every case gets a JSON answer and
// the server goes on serving.
#include "api/api_fixture.h"

namespace orvanta::testing {
namespace {

// Each test ends by asking for /api/state. A case that crashed or hung the server therefore fails
// the test that sent it, not a later one.
class HostileInputTest : public ApiServerTest {
 protected:
  void TearDown() override {
    const Reply state = Get("/api/state");
    EXPECT_EQ(state.status, 200) << "the server stopped serving";
    EXPECT_TRUE(state.json.is_object());
  }
  // The value sent in the Host header of hand-written requests.
  std::string Own() const { return "127.0.0.1:" + std::to_string(port_); }
  // The JSON body of a raw answer, or discarded when there is none.
  static Json BodyOf(const std::string& answer) {
    const size_t at = answer.find("\r\n\r\n");
    // With no callback and exceptions off, a missing or non-JSON body gives a discarded value
    // instead of throwing, and that value then fails is_object().
    return Json::parse(at == std::string::npos ? std::string() : answer.substr(at + 4), nullptr,
                       false);
  }
};

TEST_F(HostileInputTest, HostileBodiesGetJsonAnswers) {
  // The array and object nests are never closed, so both are malformed as well as deep.
  const std::string deep_arrays(100000, '[');
  std::string deep_objects = "{\"tagline\":";
  for (int i = 0; i < 100000; ++i) deep_objects += "{\"a\":";
  // Complete and valid, but deeper than anything the router accepts.
  const std::string deep_valid =
      "{\"tagline\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // 400 brackets inside a string value, which must not count as nesting.
  std::string brackets_in_text = "{\"tagline\":\"" + std::string(400, '[') + "\"}";
  struct Case {
    std::string body;
    int status;
  };
  // These cases get 500 when the body fails to parse or nests too deeply, including numbers like
  // 1e400 that overflow a double. They get 400 when valid JSON fails the settings checks, and 200
  // when the body is accepted. The oversized paymentTermsDays values are answered 200, yet the
  // final check finds the stored terms still at 30.
  const Case cases[] = {
      {deep_arrays, 500},
      {deep_objects, 500},
      {deep_valid, 500},
      {brackets_in_text, 200},  // only real nesting counts
      {"{\"tagline\":\"\xff\xfe\"}", 500},
      {"{\"tagline\":\"ok\"}\xc3", 500},
      {"{\"tagline\":\"\\ud800\"}", 500},  // a lone surrogate
      {std::string("{\"tagline\":\"a\0b\"}", 17), 500},
      {"{\"vatRatePct\":1e400}", 500},
      {"{\"vatRatePct\":-1e400}", 500},
      {"{\"vatRatePct\":1e308}", 400},
      {"{\"vatRatePct\":5e-324}", 200},
      {"{\"paymentTermsDays\":99999999999999999999999}", 200},
      {"{\"paymentTermsDays\":-18446744073709551616}", 200},
      {"{\"paymentTermsDays\":18446744073709551615}", 200},
      {"{\"companyName\":\"\\u0000\"}", 400},  // trims to nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    const Reply reply = Post("/api/settings", c.body);
    EXPECT_EQ(reply.status, c.status);
    ASSERT_TRUE(reply.json.is_object()) << reply.body.substr(0, 200);
    // Every answer puts "ok" first, and it is true exactly when the status is 200.
    EXPECT_EQ(reply.json.begin().key(), "ok");
    EXPECT_EQ(reply.json["ok"], c.status == 200);
  }
  EXPECT_EQ(Text("SELECT payment_terms_days AS v FROM company_settings;"), "30");
}

TEST_F(HostileInputTest, LargeBodiesUpToTheLimitAreServed) {
  // A statement upload is bounded only by the body limit.
  const std::string csv =
      std::string(30u << 20, ' ') + "QK1,2026-03-01 10:15,0712345678,JANE,SHOP,500\n";
  const Reply imported = Post("/api/import-mpesa", Json{{"csvContent", csv}}.dump());
  EXPECT_EQ(imported.status, 200) << imported.body.substr(0, 200);
  EXPECT_EQ(imported.json["unmatchedCount"], 1);
  // The saved file is one byte longer than the content that was sent.
  EXPECT_EQ(ReadFile(dir_.path() / "imports" / "mpesa_statement.csv").size(), csv.size() + 1);
}

TEST_F(HostileInputTest, BodiesOverTheLimitAre413) {
  // Refused as soon as the head says how long the body is: the rest of it
  // is never read (so it is not sent here either).
  const std::string declared =
      RawExchange("POST /api/settings HTTP/1.1\r\nHost: " + Own() +
                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(TAccountingApiThread::kMaxRequestBody + 1) + "\r\n\r\n" +
                  std::string(1000, ' '));
  EXPECT_EQ(declared.rfind("HTTP/1.1 413", 0), 0u) << declared.substr(0, 200);
  EXPECT_EQ(BodyOf(declared),
            Json::parse("{\"ok\":false,\"error\":\"The request is too large.\"}"));
  EXPECT_NE(declared.find("Content-Type: application/json; charset=utf-8"), std::string::npos);

  // Chunked bodies announce no length; they are cut off at the limit.
  std::string chunked = "POST /api/settings HTTP/1.1\r\nHost: " + Own() +
                        "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Each chunk is 1 MiB, which is the 0x100000 written as "100000" in every chunk header. One
  // chunk more than the limit holds in whole MiB guarantees the total runs past it.
  const std::string chunk(1u << 20, ' ');
  const size_t chunks = TAccountingApiThread::kMaxRequestBody / chunk.size() + 1;
  // 12 bytes per chunk covers its 6-digit size line and two CRLFs.
  chunked.reserve(chunked.size() + chunks * (chunk.size() + 12));
  for (size_t i = 0; i < chunks; ++i) chunked += "100000\r\n" + chunk + "\r\n";
  chunked += "0\r\n\r\n";
  const std::string answer = RawExchange(chunked);
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);
  EXPECT_EQ(BodyOf(answer)["error"], "The request is too large.");
}

TEST_F(HostileInputTest, ChunkedBodiesWithinTheLimitAreRead) {
  const std::string body = "{\"tagline\":\"chunked\"}";
  const std::string answer =
      RawExchange("POST /api/settings HTTP/1.1\r\nHost: " + Own() +
                  "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n" + body.substr(0, 5) + "\r\n10\r\n" +
                  body.substr(5) + "\r\n0\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
  EXPECT_EQ(Text("SELECT tagline AS v FROM company_settings;"), "chunked");
}

TEST_F(HostileInputTest, RequestsThatAnnounceNoBodyHaveNone) {
  // Neither Content-Length nor Transfer-Encoding: an empty body, answered at
  // once rather than after the client gives up.
  for (const char* path : {"/api/export-reports", "/api/settings"}) {
    SCOPED_TRACE(path);
    const std::string answer =
        RawExchange(std::string("POST ") + path + " HTTP/1.1\r\nHost: " + Own() + "\r\n\r\n");
    const Json body = BodyOf(answer);
    if (std::string(path) == "/api/settings") {
      EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer.substr(0, 200);
      EXPECT_EQ(body["error"], "Please check the entered details and try again.");
    } else {
      EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
      EXPECT_EQ(body["exportDir"], AppPath("exports/"));
    }
  }
}

TEST_F(HostileInputTest, FormUploadsAreRefused) {
  // A multipart form body is refused with 415, still with ok false.
  httplib::MultipartFormDataItems items = {{"tagline", "form", "", ""}};
  const httplib::Result result = Client().Post("/api/settings", items);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 415);
  EXPECT_EQ(Json::parse(result->body, nullptr, false)["ok"], false);
}

TEST_F(HostileInputTest, StrangeRequestLinesGetJsonAnswers) {
  struct Case {
    std::string request_line;
    int status;
  };
  const Case cases[] = {
      {"GET /" + std::string(8000, 'a') + " HTTP/1.1", 404},  // long, still read
      {"GET /api/" + std::string(9000, 'b') + " HTTP/1.1", 414},
      {"GET /api/%ff%00st\xff\xfe"
       "ate HTTP/1.1",
       404},
      {"BREW /api/state HTTP/1.1", 400},
      {"HELLO", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request_line.substr(0, 40));
    const std::string answer = RawExchange(c.request_line + "\r\nHost: " + Own() + "\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << answer.substr(0, 120);
    const Json body = BodyOf(answer);
    ASSERT_TRUE(body.is_object()) << answer.substr(0, 300);
    EXPECT_EQ(body["ok"], false);
    EXPECT_TRUE(body["error"].is_string());
  }
}

}  // namespace
}  // namespace orvanta::testing
