// GET /api/search: every document in the book, newest first, in pages,
// found by number, name, KRA PIN or reference.
#include <cctype>
#include <string>

#include "api/api_fixture.h"

namespace orvanta::testing {
namespace {

// Every byte but letters and digits as %XX, as a browser's encodeURIComponent
// would send the typed text.
std::string Encoded(const std::string& text) {
  // Each non-alphanumeric byte becomes a percent sign and two uppercase hex digits, the high
  // nibble then the low: a space, byte 32, has nibbles 2 and 0 and gives "%20". Casting to
  // unsigned char keeps high bytes from reaching isalnum as negative values.
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (std::isalnum(byte)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

class SearchRoutesTest : public ApiServerTest {
 protected:
  std::string PostInvoice(const std::string& name, const std::string& pin, double amount,
                          const std::string& tender = "CREDIT_INVOICE",
                          const std::string& ref = "") {
    const Json body = {{"customerName", name},    {"customerKraPin", pin},
                       {"itemSummary", "Goods"},  {"taxMode", "VAT_16_EXCL"},
                       {"tenderMode", tender},    {"paymentRef", ref},
                       {"amountInputKES", amount}};
    // A non-200 answer is recorded as a failure without stopping the test, and then an empty
    // string is returned if the answer lacks invoiceNo.
    const Reply reply = Post("/api/invoice", body.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json.value("invoiceNo", "");
  }
  Json Search(const std::string& query) {
    const Reply reply = Get("/api/search?" + query);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json;
  }
  static std::vector<std::string> Numbers(const Json& answer, const char* member) {
    // Items are read in the server's order, so comparing these lists checks ordering as well as
    // membership.
    std::vector<std::string> out;
    for (const Json& item : answer["items"]) out.push_back(item[member]);
    return out;
  }
};

TEST_F(SearchRoutesTest, ReachesTheOldestOfManyInvoicesAndPagesNewestFirst) {
  const std::string oldest = PostInvoice("Old Town Wholesalers", "P000000001A", 1000);
  std::string newest;
  for (int n = 2; n <= 65; ++n)
    newest = PostInvoice("Bulk Buyer " + std::to_string(n), "", 100 + n);

  // With 65 invoices and 50 items a page, page 1 holds the 50 newest and page 2 the other 15,
  // whose last entry, index 14, is the first invoice posted; page 3 is past the end and comes back
  // empty instead of being refused.
  const Json first = Search("kind=invoices");
  EXPECT_EQ(KeysOf(first), (Keys{"ok", "kind", "page", "pageSize", "total", "items"}));
  EXPECT_EQ(first["total"], 65);
  ASSERT_EQ(first["items"].size(), 50u);
  EXPECT_EQ(first["items"][0]["invoiceNo"], newest);
  const Json second = Search("kind=invoices&page=2");
  ASSERT_EQ(second["items"].size(), 15u);
  EXPECT_EQ(second["items"][14]["invoiceNo"], oldest);
  EXPECT_TRUE(Search("kind=invoices&page=3")["items"].empty());

  // Number, any case; name part; KRA PIN.
  for (const std::string& q : {oldest, std::string("inv-") + oldest.substr(4),
                               std::string("old town"), std::string("p000000001a")}) {
    SCOPED_TRACE(q);
    const Json found = Search("kind=invoices&q=" + Encoded(q));
    EXPECT_EQ(found["total"], 1);
    EXPECT_EQ(Numbers(found, "invoiceNo"), std::vector<std::string>{oldest});
  }
  // A page number that is no number reads as the first page.
  EXPECT_EQ(Search("kind=invoices&page=x")["page"], 1);
  EXPECT_EQ(Search("kind=invoices&page=-2")["page"], 1);
}

TEST_F(SearchRoutesTest, ItemsCarryTheSnapshotListMembers) {
  PostInvoice("Acme Traders", "", 1000);
  const Json state = Get("/api/state").json;
  const Json found = Search("kind=invoices&q=acme");
  ASSERT_EQ(found["items"].size(), 1u);
  // Every member of the invoice in /api/state must appear in the search item with an equal value;
  // the item may carry more members.
  for (const auto& [member, value] : state["invoices"][0].items()) {
    SCOPED_TRACE(member);
    ASSERT_TRUE(found["items"][0].contains(member));
    EXPECT_EQ(found["items"][0][member], value);
  }
}

TEST_F(SearchRoutesTest, MatchesReferencesAcrossKindsAndOpenOnly) {
  const std::string paid = PostInvoice("Cash Customer", "", 500, "MPESA", "QKREF0001");
  const std::string open = PostInvoice("Credit Customer", "", 500);
  const Json receipt = {
      {"invoiceId", 2}, {"paymentMode", "MPESA"}, {"refCode", "QKRCT0002"}, {"amountKES", 100.0}};
  ASSERT_EQ(Post("/api/receipt", receipt.dump()).status, 200);

  EXPECT_EQ(Numbers(Search("kind=invoices&q=qkref"), "invoiceNo"), std::vector<std::string>{paid});
  EXPECT_EQ(Search("kind=receipts&q=qkrct0002")["total"], 1);
  // A receipt is found by its invoice's customer too.
  EXPECT_EQ(Search("kind=receipts&q=credit customer")["total"], 1);
  EXPECT_EQ(Numbers(Search("kind=invoices&open=1"), "invoiceNo"), std::vector<std::string>{open});
  EXPECT_EQ(Search("kind=invoices")["total"], 2);
  // A quotation once converted is no longer open.
  for (const char* name : {"First Quote", "Second Quote"}) {
    const Json quote = {{"customerName", name}, {"description", "Work"}, {"subtotalKES", 100.0}};
    ASSERT_EQ(Post("/api/quotation", quote.dump()).status, 200);
  }
  ASSERT_EQ(Post("/api/quotation-convert", R"({"id": 1, "tenderMode": "CREDIT_INVOICE"})").status,
            200);
  EXPECT_EQ(Numbers(Search("kind=quotations&open=1"), "customerName"),
            std::vector<std::string>{"Second Quote"});
  EXPECT_EQ(Search("kind=quotations")["total"], 2);
  // Each remaining kind is accepted and echoed back in the answer's kind member.
  for (const char* kind : {"expenses", "journals", "quotations", "creditNotes", "unmatchedMpesa"})
    EXPECT_EQ(Search(std::string("kind=") + kind)["kind"], kind);
}

TEST_F(SearchRoutesTest, TypedWildcardsAndQuotesAreOnlyText) {
  PostInvoice("50% Off Stores", "", 100);
  PostInvoice("O'Brien & Sons", "", 100);
  PostInvoice("Plain Traders", "", 100);
  struct Case {
    const char* q;
    int total;
  };
  // Query text is matched literally: "%" finds only the name holding a percent sign, "_" matches
  // no single character, an apostrophe finds the name containing one, and a quoted SQL fragment
  // finds nothing. Text of only spaces matches all three, as if no filter were given.
  const Case cases[] = {{"%", 1},       {"_", 0},  {"50%", 1},          {"'", 1},
                        {"o'brien", 1}, {"\\", 0}, {"') OR 1=1 --", 0}, {"   ", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    EXPECT_EQ(Search("kind=invoices&q=" + Encoded(c.q))["total"], c.total);
  }
}

TEST_F(SearchRoutesTest, RefusesAnUnknownListAndOverlongText) {
  // A missing or empty kind, an unknown list and a kind with a trailing encoded space are all
  // refused with 400 instead of defaulting, so kind must match exactly.
  for (const char* query : {"kind=settings", "kind=", "q=x", "kind=invoices%20"}) {
    SCOPED_TRACE(query);
    const Reply reply = Get(std::string("/api/search?") + query);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json["ok"], false);
  }
  const Reply long_text = Get("/api/search?kind=invoices&q=" + std::string(201, 'a'));
  EXPECT_EQ(long_text.status, 400);
  EXPECT_EQ(long_text.json["error"], "The search text is too long.");
}

}  // namespace
}  // namespace orvanta::testing
