// POST /api/settings and POST /api/preset over the real server.
#include "api/api_fixture.h"

namespace orvanta::testing {
namespace {

// The exact body of every successful answer of both routes, compared as text.
constexpr const char* kOk = "{\"ok\":true}";
// The one refusal body for a request that holds no JSON object; it names no field.
constexpr const char* kCheckDetails =
    "{\"ok\":false,\"error\":\"Please check the entered details and try again.\"}";

class SettingsRoutesTest : public ApiServerTest {
 protected:
  TAccountingSettings Load() {
    TAccountingSettings s;
    db_->LoadSettings(s);
    return s;
  }
  // Joins the listed company_settings columns with '|' into one string, so one comparison shows
  // whether a request wrote anything; document_date_style is not among them, so checks on it go
  // through Load.
  std::string Row() {
    return Text(
        "SELECT company_name || '|' || business_type || '|' || tagline || '|' || address_line || "
        "'|' || phone_email || '|' || kra_pin_info || '|' || paybill_bank_info || '|' || "
        "client_label || '|' || revenue_label || '|' || direct_cost_label || '|' || "
        "default_vat_mode || '|' || vat_rate_pct || '|' || payment_terms_days || '|' || "
        "receipt_footer || '|' || logo_data_uri || '|' || brand_color || '|' || sign1_title || "
        "'|' || sign2_title || '|' || sign3_title AS v FROM company_settings;");
  }
};

TEST_F(SettingsRoutesTest, BodiesThatHoldNoObjectAre400AndInvalidJsonIs500) {
  // Empty or blank bodies count, like arrays, null and scalars, as holding no object rather than
  // as broken JSON.
  const char* no_object[] = {"",     "  \r\n\t ", "[]",       "[{\"companyName\":\"X\"}]",
                             "null", "42",        "\"text\"", "true"};
  // Broken JSON, including text after a valid object, gets 500 with the parser's message instead.
  const char* not_json[] = {"{oops", "{\"companyName\":}", "{} trailing", "'single'"};
  const std::string before = Row();
  for (const char* route : {"/api/settings", "/api/preset"}) {
    for (const char* body : no_object) {
      SCOPED_TRACE(std::string(route) + " " + body);
      const Reply reply = Post(route, body);
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.body, kCheckDetails);
    }
    for (const char* body : not_json) {
      SCOPED_TRACE(std::string(route) + " " + body);
      const Reply reply = Post(route, body);
      EXPECT_EQ(reply.status, 500);
      ASSERT_TRUE(reply.json.is_object());
      EXPECT_EQ(reply.json["ok"], false);
      // The parser's own message.
      EXPECT_NE(reply.json["error"].get<std::string>().find("parse error"), std::string::npos);
    }
  }
  // Neither route wrote anything for any of the twelve bodies.
  EXPECT_EQ(Row(), before);
}

// An object with no members is still a save: 200, and every field keeps its value.
TEST_F(SettingsRoutesTest, EmptyObjectSavesTheSettingsUnchanged) {
  const std::string before = Row();
  const Reply reply = Post("/api/settings", "{}");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, kOk);
  EXPECT_EQ(Row(), before);
}

TEST_F(SettingsRoutesTest, EveryMemberReplacesItsFieldButNotTheBusinessType) {
  const Reply reply = Post("/api/settings", R"({
      "companyName": "  Baraka Traders Ltd  ", "tagline": "Fresh daily",
      "addressLine": "Moi Avenue, Nairobi", "phoneEmail": "0712 345 678",
      "kraPinInfo": "KRA PIN: P051234567X", "paybillBankInfo": "Paybill 522522",
      "clientLabel": "Buyer", "revenueLabel": "Sales", "directCostLabel": "Stock",
      "defaultVatMode": "VAT_16_INCL", "vatRatePct": 8, "paymentTermsDays": 7,
      "receiptFooter": "Asante", "logoDataURI": "  data:image/png;base64,AAAA",
      "brandColor": "#123456", "sign1Title": "Clerk", "sign2Title": "Accountant",
      "sign3Title": "Director", "documentDateStyle": " dd/mm/yyyy ",
      "businessType": "ngo_foundation", "unknownKey": [1, 2]})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, kOk);
  const TAccountingSettings s = Load();
  EXPECT_EQ(s.company_name, "Baraka Traders Ltd");
  // businessType is ignored on this route and the sector stays sme_trading; the preset test below
  // shows /api/preset setting it.
  EXPECT_EQ(s.business_type, "sme_trading");
  EXPECT_EQ(s.tagline, "Fresh daily");
  EXPECT_EQ(s.address_line, "Moi Avenue, Nairobi");
  EXPECT_EQ(s.phone_email, "0712 345 678");
  EXPECT_EQ(s.kra_pin_info, "KRA PIN: P051234567X");
  EXPECT_EQ(s.paybill_bank_info, "Paybill 522522");
  EXPECT_EQ(s.client_label, "Buyer");
  EXPECT_EQ(s.revenue_label, "Sales");
  EXPECT_EQ(s.direct_cost_label, "Stock");
  EXPECT_EQ(s.default_vat_mode, "VAT_16_INCL");
  EXPECT_EQ(s.vat_rate_pct, 8.0);
  EXPECT_EQ(s.payment_terms_days, 7);
  EXPECT_EQ(s.receipt_footer, "Asante");
  // The logo URI keeps its leading spaces, while companyName and documentDateStyle are trimmed.
  EXPECT_EQ(s.logo_data_uri, "  data:image/png;base64,AAAA");
  EXPECT_EQ(s.brand_color, "#123456");
  EXPECT_EQ(s.sign1_title, "Clerk");
  EXPECT_EQ(s.sign2_title, "Accountant");
  EXPECT_EQ(s.sign3_title, "Director");
  EXPECT_EQ(s.document_date_style, "dd/mm/yyyy");
}

TEST_F(SettingsRoutesTest, MembersOfTheWrongTypeKeepTheCurrentValue) {
  const TAccountingSettings before = Load();
  const Reply reply = Post("/api/settings", R"({"vatRatePct": "20", "companyName": 5,
      "paymentTermsDays": "10", "tagline": null, "brandColor": {"hex": "#fff"},
      "sign1Title": ["x"], "receiptFooter": false, "clientLabel": "Patron"})");
  EXPECT_EQ(reply.status, 200);
  TAccountingSettings expected = before;
  expected.client_label = "Patron";  // the right-typed member still applies
  // Each wrong-typed member is skipped on its own, so the row equals the old one with only
  // client_label changed.
  EXPECT_EQ(Load(), expected);
}

TEST_F(SettingsRoutesTest, PaymentTermsAreRoundedHalfToEven) {
  struct Case {
    const char* value;
    int stored;
  };
  // Cases run in order on one row. The first three store 14, 16 and 20, because 14.5 and 15.5 go
  // to the even neighbour. The last three must each leave that 20 in place.
  const Case cases[] = {{"14.5", 14},
                        {"15.5", 16},
                        {"20.4", 20},
                        // beyond 32 bits: counts as absent, the last value stays
                        {"4294967296", 20},
                        {"-1e20", 20},
                        {"2147483647.5", 20}};
  // 2147483647.5 is a tie between 2147483647 and 2147483648. Half to even picks 2147483648, one
  // past the 32-bit maximum, so it counts as absent. -1e20 is also absent, rather than meeting the
  // negative-days refusal that -5 gets below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Reply reply =
        Post("/api/settings", std::string("{\"paymentTermsDays\":") + c.value + "}");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(Load().payment_terms_days, c.stored);
  }
}

TEST_F(SettingsRoutesTest, RefusalsAre400WithTheirMessageAndChangeNothing) {
  const std::string before = Row();
  struct Case {
    const char* body;
    const char* message;
  };
  // A refused body saves none of its members, so the tagline sent beside a bad name or negative
  // terms is not saved. VAT must lie from 0 to 50 inclusive: 50.01 and -1 fail, and 50 passes
  // below. A colour with a space inside is refused, though outer spaces are trimmed.
  const Case cases[] = {
      {R"({"companyName": "   ", "tagline": "changed"})",
       "Company or Organization name cannot be empty."},
      {R"({"vatRatePct": 50.01})", "Standard VAT rate percentage must be between 0% and 50%."},
      {R"({"vatRatePct": -1})", "Standard VAT rate percentage must be between 0% and 50%."},
      {R"({"paymentTermsDays": -5, "tagline": "changed"})",
       "Payment terms must be 0 days or more."},
      {R"({"brandColor": "green"})", "Brand colour must be a colour code such as #047857."},
      {R"({"brandColor": "#12345g"})", "Brand colour must be a colour code such as #047857."},
      {R"({"brandColor": " # 1d4ed8 "})", "Brand colour must be a colour code such as #047857."},
      {R"({"documentDateStyle": "mm/dd/yyyy"})",
       "The date style on documents must be yyyy-mm-dd or dd/mm/yyyy."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Reply reply = Post("/api/settings", c.body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, std::string("{\"ok\":false,\"error\":\"") + c.message + "\"}");
  }
  // The row is compared once after all eight refusals, so a partial write by any of them shows
  // here.
  EXPECT_EQ(Row(), before);
  EXPECT_EQ(Post("/api/settings", R"({"vatRatePct": 50})").status, 200);
  EXPECT_EQ(Load().vat_rate_pct, 50.0);
}

TEST_F(SettingsRoutesTest, TheBrandColourIsTrimmedAndBlankMeansTheSectorsColour) {
  // A consultancy's colour differs from the trading default a new book has.
  ASSERT_EQ(Post("/api/preset", R"({"businessType": "consulting_agency"})").status, 200);
  struct Case {
    const char* body;
    const char* colour;
  };
  // Leading and trailing spaces, tabs and line ends are trimmed, and three-digit codes and upper
  // case are kept. An empty or blank value stores the consultancy's #0f766e. The blank case after
  // #1d4ed8 shows that blank resets to the sector colour rather than keeping the last one.
  const Case cases[] = {
      {R"({"brandColor": " #1d4ed8 "})", "#1d4ed8"}, {R"({"brandColor": "\t#0A7\r\n"})", "#0A7"},
      {R"({"brandColor": ""})", "#0f766e"},          {R"({"brandColor": "#1d4ed8"})", "#1d4ed8"},
      {R"({"brandColor": "   "})", "#0f766e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Reply reply = Post("/api/settings", c.body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(Load().brand_color, c.colour);
  }
}

TEST_F(SettingsRoutesTest, PresetAppliesTheSectorAndKeepsTheIdentityLines) {
  // Identity lines and a VAT rate of 10 are set first; the checks below show each preset replaces
  // the rate with 16 and keeps the identity lines.
  ASSERT_EQ(Post("/api/settings", R"({"companyName": "Shamba Fresh", "vatRatePct": 10,
      "receiptFooter": "Footer", "logoDataURI": "data:x"})")
                .status,
            200);
  struct Case {
    const char* body;
    const char* business_type;
  };
  // The key is trimmed and lower-cased; an unknown, empty, missing or non-string key falls back to
  // sme_trading.
  const Case cases[] = {
      {R"({"businessType": " NGO_Foundation "})", "ngo_foundation"},
      {R"({"businessType": "retail"})", "sme_trading"},
      {R"({"businessType": "agribusiness_mfg", "extra": true})", "agribusiness_mfg"},
      {R"({})", "sme_trading"},
      {R"({"businessType": "consulting_agency"})", "consulting_agency"},
      {R"({"businessType": ""})", "sme_trading"},
      {R"({"businessType": 3})", "sme_trading"},  // wrong type: the default key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The expected settings start from the current row, which is the previous case's result, and
    // go through the same ApplySectorPreset the route is checked against.
    TAccountingSettings expected = Load();
    TAccountingDB::ApplySectorPreset(c.business_type, expected);
    const Reply reply = Post("/api/preset", c.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, kOk);
    // The preset changes what ApplySectorPreset changes and nothing else.
    const TAccountingSettings s = Load();
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.business_type, c.business_type);
    EXPECT_EQ(s.vat_rate_pct, 16.0);
    EXPECT_EQ(s.company_name, "Shamba Fresh");
    EXPECT_EQ(s.receipt_footer, "Footer");
    EXPECT_EQ(s.logo_data_uri, "data:x");
  }
}

}  // namespace
}  // namespace orvanta::testing
