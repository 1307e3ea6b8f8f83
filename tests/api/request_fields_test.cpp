// Typed field lookups, body parsing and the answer shapes, without a server.
#include "api/request_fields.h"

#include <gtest/gtest.h>

#include <limits>

#include "api/json_answer.h"

namespace orvanta {
namespace {

RequestFields Fields(const char* json) {
  return RequestFields(Json::parse(json));
}

// None of these bodies holds a JSON object at its top level, and Parse answers each with an empty
// optional instead of throwing; the two object bodies below are the contrast and do yield a value.
TEST(RequestFields, BodiesThatHoldNoObject) {
  for (const char* body :
       {"", " \t\r\n", "\x01\x1f ", "[]", "[1]", "null", "0", "\"x\"", "false"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(RequestFields::Parse(body).has_value());
  }
  EXPECT_TRUE(RequestFields::Parse(" {} ").has_value());
  EXPECT_TRUE(RequestFields::Parse("\xef\xbb\xbf{\"a\":1}").has_value());  // byte-order mark
}

TEST(RequestFields, TextThatIsNotJsonRaisesWithTheParsersMessage) {
  // Unlike the bodies above, each of these must throw; the test only requires some std::exception,
  // so the parser's own error type passes.
  for (const char* body : {"{", "{\"a\":}", "{} {}", "{\"a\":\"\xff\"}", "{\"a\":1e999}"}) {
    SCOPED_TRACE(body);
    EXPECT_THROW(RequestFields::Parse(body), std::exception);
  }
  try {
    RequestFields::Parse("{x");
    FAIL();
  } catch (const std::exception& e) {
    // The message is matched as a substring, so any prefix the parser adds still passes; for "{x"
    // the position reported is column 2, the byte right after the brace.
    EXPECT_NE(std::string(e.what()).find("parse error at line 1, column 2"), std::string::npos);
  }
}

TEST(RequestFields, NestingIsLimitedBeforeParsing) {
  // Exactly kMaxJsonDepth nested arrays pass the depth check and parse to an array, which yields
  // empty; one more bracket raises BodyParseError, and so does a million open braces, which the
  // check refuses before any parse.
  const std::string at_limit = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_FALSE(RequestFields::Parse(at_limit).has_value());  // an array: no object, no error
  const std::string over = "[" + at_limit + "]";
  EXPECT_THROW(RequestFields::Parse(over), BodyParseError);
  EXPECT_THROW(RequestFields::Parse(std::string(1000000, '{')), BodyParseError);

  // Brackets inside strings are not counted, so only the object, the array and the inner object
  // give depth 3; an escaped quote does not end the string early.
  EXPECT_EQ(JsonNestingDepth(R"({"a":[{"b":"[[[{"}]})", 100), 3u);
  EXPECT_EQ(JsonNestingDepth(R"({"a":"\"[[","b":[]})", 100), 2u);  // escaped quote stays inside
  // Closers with nothing open do not pull the count below zero, so the lone "[" at the end still
  // yields depth 1.
  EXPECT_EQ(JsonNestingDepth("]]]}}[", 100), 1u);
}

TEST(RequestFields, WrongTypesCountAsAbsent) {
  // A member of the wrong JSON type gives the caller's default just as a missing one does: numeric
  // strings are not converted, booleans and arrays are not numbers, and null is not text. A
  // present zero still returns 0, so it is not mistaken for absence.
  const RequestFields f = Fields(
      R"({"name":"Amina","amount":"100","count":"3","flag":true,"none":null,"list":[1],
          "obj":{"a":1},"num":12.5,"zero":0})");
  EXPECT_EQ(f.Text("name", "d"), "Amina");
  EXPECT_EQ(f.Text("num", "d"), "d");
  EXPECT_EQ(f.Text("none", "d"), "d");
  EXPECT_EQ(f.Text("Name", "d"), "d");  // names are case-sensitive
  EXPECT_EQ(f.Number("amount", 0), 0);
  EXPECT_EQ(f.Number("flag", 7), 7);
  EXPECT_EQ(f.Number("list", 7), 7);
  EXPECT_EQ(f.Number("num", 0), 12.5);
  EXPECT_EQ(f.Number("zero", 9), 0);
  EXPECT_EQ(f.Integer("count", -1), -1);
  EXPECT_EQ(f.Integer("obj", -1), -1);
  EXPECT_EQ(f.Integer("missing", 42), 42);
}

TEST(RequestFields, IntegersRoundHalfToEvenWithin32Bits) {
  struct Case {
    const char* json;
    std::optional<int> value;
  };
  // FindInteger rounds ties to even in both signs (2.5 to 2, 3.5 to 4, -1.5 to -2) and returns
  // nullopt once the rounded value leaves int; -2147483648.5 rounds to the even -2147483648 and
  // stays in range, while 2147483647.5 rounds up to 2147483648 and is refused.
  const Case cases[] = {
      {"0.5", 0},
      {"1.5", 2},
      {"2.5", 2},
      {"3.5", 4},
      {"-0.5", 0},
      {"-1.5", -2},
      {"-2.5", -2},
      {"2.4999999", 2},
      {"2.5000001", 3},
      {"7", 7},
      {"-7", -7},
      {"2147483647", 2147483647},
      {"2147483647.4", 2147483647},
      {"-2147483648", std::numeric_limits<int>::min()},
      {"-2147483648.5", std::numeric_limits<int>::min()},  // half to even stays in range
      {"2147483647.5", std::nullopt},                      // rounds to 2^31
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"1e300", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const RequestFields f = Fields((std::string("{\"v\":") + c.json + "}").c_str());
    EXPECT_EQ(f.FindInteger("v"), c.value);
  }
}

TEST(RequestFields, ChainedLookupsTakeTheFirstUsableMember) {
  const RequestFields f = Fields(R"({"id":"12","quoteId":7,"quoteNo":"","no":"QTN-2026-0001"})");
  // Names are tried left to right and the first member that is present with the right type wins:
  // "id" holds a string, so Integer moves on to quoteId's 7, while an empty string in quoteNo is
  // still usable text and ends the search.
  EXPECT_EQ(f.Integer({"id", "quoteId"}, 0), 7);  // wrong type skipped
  EXPECT_EQ(f.Text({"quoteNo", "no"}, "x"), "");  // present and right type wins
  EXPECT_EQ(f.Text({"missing", "no"}, "x"), "QTN-2026-0001");
  EXPECT_EQ(f.Number({"a", "b"}, 16), 16);
  EXPECT_EQ(f.Integer({"quoteId", "id"}, 0), 7);
}

TEST(JsonAnswer, ShapesAndEscaping) {
  EXPECT_EQ(OkAnswer().body, "{\"ok\":true}");
  EXPECT_EQ(OkAnswer().status, 200);
  Json object = OkObject();
  object["invoiceNo"] = "INV-2026-0001";
  object["amountKES"] = 10.5;
  // Members added to the OkObject follow ok in the order they were set.
  EXPECT_EQ(OkAnswer(object).body,
            "{\"ok\":true,\"invoiceNo\":\"INV-2026-0001\",\"amountKES\":10.5}");

  const ApiAnswer refused = ErrorAnswer(400, "Say \"hi\" \\ a/b\n\t\x01 \xe2\x80\x94");
  EXPECT_EQ(refused.status, 400);
  // Quotes, backslashes, newline, tab and other control bytes are escaped, the slash is left as it
  // is, and valid UTF-8 passes through unescaped.
  EXPECT_EQ(refused.body,
            "{\"ok\":false,\"error\":\"Say \\\"hi\\\" \\\\ a/b\\n\\t\\u0001 \xe2\x80\x94\"}");
  // Bytes that are not UTF-8 are replaced, so the answer stays valid JSON.
  EXPECT_EQ(ErrorJson("bad \xff byte"), "{\"ok\":false,\"error\":\"bad \xef\xbf\xbd byte\"}");
}

}  // namespace
}  // namespace orvanta
