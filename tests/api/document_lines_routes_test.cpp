// Documents with lines through the real server: the create routes take
// `lines`, the views, the snapshot and the open-invoice list return them, a
// credit note takes chosen lines, conversion carries them; and the documents
// of a book written before lines existed answer byte for byte as they did.
#include <filesystem>
#include <vector>

#include "api/api_fixture.h"

namespace orvanta::testing {
namespace {

// Adds two helpers to ApiServerTest: PostOk for requests that must succeed, and MixedLines, a
// three-line body with one line in each VAT class.
class DocumentLinesRoutesTest : public ApiServerTest {
 protected:
  // Records a failure without stopping the test when the status is not 200, showing the path and
  // the first 300 characters of the body, and still returns the parsed reply so later checks
  // report their own mismatches.
  Json PostOk(const std::string& path, const Json& body) {
    const Reply reply = Post(path, body.dump());
    EXPECT_EQ(reply.status, 200) << path << " " << reply.body.substr(0, 300);
    return reply.json;
  }
  // Line amounts, each quantity times price less any discount: 3 x 4,500 = 13,500 less 10 % =
  // 12,150; 40 x 182.5 = 7,300; 10 x 215 = 2,150. Only the chairs carry a discount, and each
  // line's VAT class is written in a different form.
  static Json MixedLines() {
    return Json::array({
        {{"description", "Office chairs"},
         {"quantity", 3},
         {"unit", "pcs"},
         {"unitPriceKES", 4500},
         {"vatClass", "16"},
         {"discountPct", 10}},
        {{"description", "Diesel"},
         {"quantity", 40},
         {"unit", "L"},
         {"unitPriceKES", 182.5},
         {"vatClass", "8"}},
        {{"description", "Maize flour 2 kg"},
         {"quantity", 10},
         {"unit", "pcs"},
         {"unitPriceKES", 215},
         {"vatClass", "EXEMPT"}},
    });
  }
};

// Hand-worked: 12,150 at 16 % (VAT 1,944), 7,300 at 8 % (VAT 584), 2,150
// exempt: net 21,600, VAT 2,528, total 24,128.
TEST_F(DocumentLinesRoutesTest, InvoiceLinesAreTakenShownListedAndCreditedByLine) {
  // With `lines` present, no itemSummary or amountInputKES is sent: the figures come from the
  // lines alone.
  const Json created = PostOk(
      "/api/invoice",
      {{"customerName", "Wanjiku Traders"}, {"taxMode", "VAT_16_EXCL"}, {"lines", MixedLines()}});
  // The reply has the summary form's four members plus `lines`; the same route without lines
  // answers only the four, as the last test shows.
  EXPECT_EQ(KeysOf(created), (Keys{"ok", "invoiceNo", "invoiceHTML", "thermal80mm", "lines"}));
  ASSERT_EQ(created["lines"].size(), 3u);
  // Each line comes back with its stored id and position, the resolved item and amount, and how
  // much of it has been credited so far.
  EXPECT_EQ(KeysOf(created["lines"][0]),
            (Keys{"id", "lineNo", "description", "quantity", "unit", "unitPriceKES", "vatClass",
                  "discountPct", "itemId", "amountKES", "creditedQuantity"}));
  // The 10 % discount is taken off before VAT: 13,500 less 1,350.
  EXPECT_EQ(created["lines"][0]["amountKES"], 12150.0);
  // The class sent as "8" comes back normalised as VAT_8.
  EXPECT_EQ(created["lines"][1]["vatClass"], "VAT_8");
  EXPECT_EQ(created["lines"][2]["amountKES"], 2150.0);

  // The state's invoice list returns the same lines as the create reply, member for member.
  const Json state = Get("/api/state").json;
  const Json& listed = state["invoices"][0];
  EXPECT_EQ(listed["totalKES"], 24128.0);
  EXPECT_EQ(listed["vatKES"], 2528.0);
  EXPECT_EQ(listed["lines"], created["lines"]);

  // Two of the chairs back: 2 x 4,500 less 10 % = 8,100 + 1,296 VAT.
  const int chairs = created["lines"][0]["id"].get<int>();
  // A credit note by lines names the invoice line by its database id, not by its lineNo, with the
  // quantity to credit.
  const Json note =
      PostOk("/api/credit-note", {{"invoiceNo", "INV-2026-0001"},
                                  {"reason", "Two chairs returned"},
                                  {"lines", {{{"lineId", chairs}, {"quantity", 2}}}}});
  // 2 x 4,500 = 9,000 less 10 % = 8,100; VAT 16 % of 8,100 = 1,296; total 9,396.
  EXPECT_EQ(note["amountKES"], 8100.0);
  EXPECT_EQ(note["vatKES"], 1296.0);
  EXPECT_EQ(note["totalKES"], 9396.0);
  ASSERT_EQ(note["lines"].size(), 1u);
  EXPECT_EQ(note["lines"][0]["creditedLineId"], chairs);

  // The invoice is still open after the partial credit, so it appears here with its lines.
  const Json open = Get("/api/open-invoices").json;
  ASSERT_EQ(open["invoices"].size(), 1u);
  // 24,128 invoiced less the 9,396 credited.
  EXPECT_EQ(open["invoices"][0]["balanceKES"], 14732.0);
  EXPECT_EQ(open["invoices"][0]["lines"][0]["creditedQuantity"], 2.0);

  // Two more chairs than are left: refused in the store's words.
  const Reply more =
      Post("/api/credit-note", Json({{"invoiceNo", "INV-2026-0001"},
                                     {"reason", "Again"},
                                     {"lines", {{{"lineId", chairs}, {"quantity", 2}}}}})
                                   .dump());
  // Only 1 of the 3 chairs is still uncredited, so asking for 2 is refused. The message numbers
  // the line within the note and quotes the invoice line's description.
  EXPECT_EQ(more.status, 400);
  EXPECT_EQ(more.body, ErrorJson("Credit line 1: only 1 of \"Office chairs\" is left to credit on "
                                 "INV-2026-0001."));

  // The invoice view and the credit-note view show the same credited quantities and note lines as
  // the replies above.
  const Reply view = Get("/api/invoice-view?no=INV-2026-0001");
  EXPECT_EQ(view.json["lines"][0]["creditedQuantity"], 2.0);
  const Reply note_view = Get("/api/credit-note-view?cnNo=CN-2026-0001");
  EXPECT_EQ(note_view.json["lines"], note["lines"]);
}

// Quoted lines: 40 x 350 = 14,000 at 16 % gives VAT 2,240; the survey's 5,000 is exempt (written
// in lower case); subtotal 19,000, total 21,240.
TEST_F(DocumentLinesRoutesTest, QuotationLinesAreCarriedIntoTheConvertedInvoice) {
  const Json quote = PostOk(
      "/api/quotation",
      {{"customerName", "Baraka Ltd"},
       {"lines",
        {{{"description", "Fencing posts"},
          {"quantity", 40},
          {"unitPriceKES", 350},
          {"vatClass", "16"}},
         {{"description", "Site survey"}, {"unitPriceKES", 5000}, {"vatClass", "exempt"}}}}});
  EXPECT_EQ(quote["subtotalKES"], 19000.0);
  EXPECT_EQ(quote["vatKES"], 2240.0);
  EXPECT_EQ(quote["totalKES"], 21240.0);
  EXPECT_EQ(quote["lines"][1]["quantity"], 1.0);  // a line without a quantity is one
  // Conversion takes only the quotation's id; the invoice's lines and total are copied from the
  // stored quotation.
  const Json invoice = PostOk("/api/quotation-convert", {{"id", quote["id"]}});
  EXPECT_EQ(invoice["totalKES"], 21240.0);
  ASSERT_EQ(invoice["lines"].size(), 2u);
  EXPECT_EQ(invoice["lines"][0]["description"], "Fencing posts");
  EXPECT_EQ(invoice["lines"][1]["amountKES"], 5000.0);
  // Converting leaves the quotation's own lines as they were created.
  EXPECT_EQ(Get("/api/state").json["quotations"][0]["lines"], quote["lines"]);
}

TEST_F(DocumentLinesRoutesTest, WrongLinesAreRefusedWithTheirNumberAndWriteNothing) {
  // 501 characters is refused as too long.
  const std::string long_text(501, 'x');
  const struct {
    const char* name;
    Json lines;
    const char* message;
  } cases[] = {
      {"no description", Json::array({{{"unitPriceKES", 10}}}),
       "Line 1: a description is required."},
      {"an element that is no object",
       Json::array({{{"description", "Desk"}, {"unitPriceKES", 5}}, 7}),
       "Line 2: a description is required."},
      {"description too long", Json::array({{{"description", long_text}, {"unitPriceKES", 5}}}),
       "Line 1: the description is too long."},
      {"negative price", Json::array({{{"description", "Desk"}, {"unitPriceKES", -5}}}),
       "Line 1: the unit price must be KES 0.00 or more."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply =
        Post("/api/invoice", Json({{"customerName", "Wanjiku"}, {"lines", c.lines}}).dump());
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, ErrorJson(c.message));
  }
  // None of the four refusals left an invoice or any line row behind.
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM invoices;"), "0");
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM document_lines;"), "0");
  // `lines` that is no array, or an empty one, is no lines: the summary form.
  for (const Json& none : {Json("lines"), Json::array(), Json::object()}) {
    const Reply reply = Post("/api/invoice", Json({{"customerName", "Wanjiku"},
                                                   {"itemSummary", "Chairs"},
                                                   {"amountInputKES", 100},
                                                   {"lines", none}})
                                                 .dump());
    EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 200);
    // Without lines the reply carries no `lines` member.
    EXPECT_EQ(KeysOf(reply.json), (Keys{"ok", "invoiceNo", "invoiceHTML", "thermal80mm"}));
  }
}

// A figure typed wrong reaches the engine as text (or null, or true), which
// elsewhere reads as absent: a price of "1,2OO" would bill the line at
// nothing and a quantity of "2" would bill one. Every kind with lines refuses
// such a line by its number, before anything is written.
TEST_F(DocumentLinesRoutesTest, LineFiguresThatAreNotNumbersAreRefusedByTheirLine) {
  const Json good = {{"description", "Cement 50 kg"}, {"quantity", 4}, {"unitPriceKES", 850}};
  // Builds a two-line array whose second line has one member overwritten with `value`.
  const auto with = [&good](const char* member, const Json& value) {
    Json line = {{"description", "Roofing nails"}, {"unitPriceKES", 1200}};
    line[member] = value;
    return Json::array({good, line});
  };
  // Even "1200", which reads as a number, is refused because it is text. The same holds for an
  // array, null, a boolean and an object, on both the invoice and the quotation route.
  const struct {
    const char* path;
    Json lines;
    const char* message;
  } cases[] = {
      {"/api/invoice", with("unitPriceKES", "1,2OO"), "Line 2: the unit price is not a number."},
      {"/api/invoice", with("unitPriceKES", "1200"), "Line 2: the unit price is not a number."},
      {"/api/invoice", with("quantity", "2"), "Line 2: the quantity is not a number."},
      {"/api/invoice", with("quantity", Json::array({2})), "Line 2: the quantity is not a number."},
      {"/api/invoice", with("discountPct", "10%"), "Line 2: the discount is not a number."},
      {"/api/invoice", with("unitPriceKES", nullptr), "Line 2: the unit price is not a number."},
      {"/api/quotation", with("unitPriceKES", "1,2OO"), "Line 2: the unit price is not a number."},
      {"/api/quotation", with("quantity", true), "Line 2: the quantity is not a number."},
      {"/api/quotation", with("discountPct", Json::object()),
       "Line 2: the discount is not a number."},
  };
  for (const auto& c : cases) {
    // The trace shows the route and the offending second line as JSON.
    SCOPED_TRACE(std::string(c.path) + " " + c.lines[1].dump());
    const Reply reply =
        Post(c.path, Json({{"customerName", "Wanjiku"}, {"lines", c.lines}}).dump());
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, ErrorJson(c.message));
  }
  // No refusal wrote anything, on either route.
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM invoices;"), "0");
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM quotations;"), "0");
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM document_lines;"), "0");

  // A credit note's chosen lines: the quantity credited, by the note's line.
  const Json invoice =
      PostOk("/api/invoice", {{"customerName", "Wanjiku"}, {"lines", Json::array({good})}});
  const int cement = invoice["lines"][0]["id"].get<int>();
  // The note's first line is valid and its second names line id 0. The refusal is about the second
  // line's quantity, not the unknown id, and the valid first line does not let anything through.
  for (const Json& quantity : {Json("2"), Json("1,O"), Json(nullptr)}) {
    SCOPED_TRACE(quantity.dump());
    const Reply reply = Post(
        "/api/credit-note",
        Json({{"invoiceNo", invoice["invoiceNo"]},
              {"reason", "Returned"},
              {"lines",
               {{{"lineId", cement}, {"quantity", 1}}, {{"lineId", 0}, {"quantity", quantity}}}}})
            .dump());
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, ErrorJson("Credit line 2: the quantity is not a number."));
  }
  // Not even a partial note was stored.
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM credit_notes;"), "0");
  // The figures left out are what they always were: one of, at no discount.
  const Json plain =
      PostOk("/api/invoice", {{"customerName", "Wanjiku"},
                              {"lines", {{{"description", "Delivery"}, {"unitPriceKES", 1500}}}}});
  // A line without quantity or discount is billed as 1 at 0 %, so the amount equals the unit
  // price.
  EXPECT_EQ(plain["lines"][0]["quantity"], 1.0);
  EXPECT_EQ(plain["lines"][0]["discountPct"], 0.0);
  EXPECT_EQ(plain["lines"][0]["amountKES"], 1500.0);
}

// The documents of a book of format 3, as the program answered for them
// before documents had lines (tests/api/fixtures/version3_*.json).
TEST_F(DocumentLinesRoutesTest, DocumentsOfAnOlderBookAnswerByteForByteAsBefore) {
  namespace fs = std::filesystem;
  // The server and the database are closed before the book file is replaced, so nothing holds the
  // old file open while it is removed and copied over.
  StopServer();
  db_.reset();
  const fs::path book = dir_.path() / "data" / "orvanta_books.sqlite3";
  // SQLite's -wal and -shm side files go too, so the fresh book's journal is not applied to the
  // copied fixture.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(book.string() + suffix);
  fs::copy_file(fs::path(ORVANTA_STORE_FIXTURES) / "version3_book.sqlite3", book);
  // The copied format-3 book is reopened with the test's clock, and the server restarts on it.
  db_ = std::make_unique<TAccountingDB>(book.string(), clock_.Source());
  StartServer();
  // Each view is paired with the file holding the exact body the program gave for that document
  // before lines existed.
  const struct {
    const char* path;
    const char* answer;
  } views[] = {
      {"/api/invoice-view?no=INV-2026-0001", "version3_inv1.json"},
      {"/api/invoice-view?no=INV-2026-0002", "version3_inv2.json"},
      {"/api/quotation-view?id=1", "version3_q1.json"},
      {"/api/credit-note-view?id=1", "version3_cn1.json"},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(v.path);
    const Reply reply = Get(v.path);
    EXPECT_EQ(reply.status, 200);
    const std::string expected = ReadFile(fs::path(ORVANTA_API_FIXTURES) / v.answer);
    // An empty fixture text stops the test here rather than being compared.
    ASSERT_FALSE(expected.empty());
    // The whole body must match, character for character, so a new `lines` member or any
    // reordering would fail.
    EXPECT_EQ(reply.body, expected);
  }
}

}  // namespace
}  // namespace orvanta::testing
