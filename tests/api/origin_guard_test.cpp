// The cross-site and DNS-rebinding guard: its rules on their own, and in
// front of every kind of request on the real server.
#include "api/origin_guard.h"

#include "api/api_fixture.h"
#include "platform/process_paths.h"

namespace orvanta::testing {
namespace {

constexpr const char* kRefused = "{\"ok\":false,\"error\":\"Cross-site request refused.\"}";

TEST(OriginGuard, Rules) {
  using Opt = std::optional<std::string>;
  struct Case {
    Opt origin;
    Opt host;
    bool accepted;
  };
  const Opt none;
  const Case cases[] = {
      // Origin must be the server's own: "http://" + Host.
      {none, Opt("127.0.0.1:19017"), true},
      {Opt("http://127.0.0.1:19017"), Opt("127.0.0.1:19017"), true},
      {Opt("HTTP://LocalHost:19017"), Opt("localhost:19017"), true},
      {Opt("http://192.168.1.20:19017"), Opt("192.168.1.20:19017"), true},
      {Opt("http://evil.example"), Opt("127.0.0.1:19017"), false},
      {Opt("http://127.0.0.1:19018"), Opt("127.0.0.1:19017"), false},  // other port
      {Opt("https://127.0.0.1:19017"), Opt("127.0.0.1:19017"), false},
      {Opt("null"), Opt("127.0.0.1:19017"), false},  // sandboxed frames, file pages
      {Opt(""), Opt("127.0.0.1:19017"), false},
      {Opt("http://127.0.0.1:19017"), none, false},
      // Host must name this machine.
      {none, Opt("evil.example:19017"), false},
      {none, Opt("127.0.0.1.evil.example"), false},
      {none, Opt("localhost"), true},
      {none, Opt("LOCALHOST:19017"), true},
      {none, Opt("[::1]:19017"), true},
      {none, Opt("::1"), false},  // an IPv6 host must be bracketed
      {none, Opt("shop-pc:19017"), true},
      {none, Opt("Shop-PC.local:19017"), true},
      {none, Opt("shop-pc.evil.example"), false},
      {none, Opt(":19017"), false},
      {none, Opt(""), false},
      {Opt("http://evil.example:19017"), Opt("evil.example:19017"), false},  // rebinding
      {none, none, true},  // HTTP/1.0 without Host: nothing to rebind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin.value_or("(no origin)") + " / " + c.host.value_or("(no host)"));
    EXPECT_EQ(IsSameSiteRequest(c.origin, c.host, "shop-pc"), c.accepted);
  }
  // The machine's own name may itself carry ".local".
  EXPECT_TRUE(IsSameSiteRequest(std::nullopt, std::string("shop-pc"), "Shop-PC.local"));
  EXPECT_FALSE(IsSameSiteRequest(std::nullopt, std::string("anything"), ""));
}

class OriginGuardTest : public ApiServerTest {
 protected:
  std::string Own() const { return "127.0.0.1:" + std::to_string(port_); }
};

TEST_F(OriginGuardTest, RefusesCrossSiteRequestsBeforeTheyDoAnything) {
  const std::string tagline_before = Text("SELECT tagline AS v FROM company_settings;");
  const httplib::Headers foreign_origin = {{"Origin", "http://evil.example"}};
  const httplib::Headers rebound_host = {{"Host", "evil.example:" + std::to_string(port_)}};
  for (const httplib::Headers* headers : {&foreign_origin, &rebound_host}) {
    const Reply post = Post("/api/settings", "{\"tagline\":\"pwned\"}", *headers);
    EXPECT_EQ(post.status, 403);
    EXPECT_EQ(post.body, kRefused);
    EXPECT_EQ(post.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(Get("/api/state", *headers).status, 403);
    EXPECT_EQ(Get("/", *headers).status, 403);  // the static files too
    EXPECT_EQ(Get("/no-such-route", *headers).status, 403);
  }
  EXPECT_EQ(Text("SELECT tagline AS v FROM company_settings;"), tagline_before);
}

TEST_F(OriginGuardTest, AcceptsSameOriginAndLocalNames) {
  const std::string port = std::to_string(port_);
  const httplib::Headers accepted[] = {
      {},
      {{"Origin", "http://" + Own()}},
      {{"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}},
      {{"Host", platform::HostName() + ":" + port}},
      {{"Host", platform::HostName() + ".local:" + port}},
  };
  for (const httplib::Headers& headers : accepted) {
    EXPECT_EQ(Post("/api/settings", "{\"tagline\":\"ok\"}", headers).status, 200);
    EXPECT_EQ(Get("/", headers).status, 200);
  }
}

TEST_F(OriginGuardTest, RefusedBodiesAreNotRead) {
  // A cross-site upload announcing 100 MB and sending none of it is answered
  // at once; reading its body would have waited and then answered 413.
  const std::string answer =
      RawExchange("POST /api/settings HTTP/1.1\r\nHost: " + Own() +
                  "\r\nOrigin: http://evil.example\r\nContent-Type: application/json\r\n"
                  "Content-Length: 100000000\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer.substr(0, 200);
  EXPECT_NE(answer.find(kRefused), std::string::npos);
}

}  // namespace
}  // namespace orvanta::testing
