/*
 * Tests sector presets and the settings save path. The static ApplySectorPreset fills a settings
 * struct from a normalized sector key, and SaveSettings validates and normalizes the fields before
 * they are stored; LoadSettings reads them back. Refused saves are checked by comparing Snapshot()
 * before and after, so a refusal must leave the book unchanged.
 */
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

using Settings = StoreTest;

TEST(SectorPresets, KeyIsTrimmedAndLowerCasedAndUnknownKeysMeanTrading) {
  TAccountingSettings s;
  // These identity fields are set before the preset is applied, to show that the preset leaves
  // them as they are.
  s.company_name = "Keep";
  s.address_line = "Keep too";
  s.logo_data_uri = "data:image/png;base64,AAAA";
  // The padded, mixed-case key is stored trimmed and lower-cased, so business_type comes out as
  // "ngo_foundation".
  TAccountingDB::ApplySectorPreset(" NGO_Foundation ", s);
  EXPECT_EQ(s.business_type, "ngo_foundation");
  EXPECT_EQ(s.default_vat_mode, "EXEMPT");
  EXPECT_EQ(s.client_label, "Donor / Funding Partner");
  EXPECT_EQ(s.brand_color, "#0369a1");
  EXPECT_EQ(s.payment_terms_days, 30);
  EXPECT_EQ(s.company_name, "Keep");
  EXPECT_EQ(s.address_line, "Keep too");
  EXPECT_EQ(s.logo_data_uri, "data:image/png;base64,AAAA");

  // In each row, "retail" and the empty key are not known presets, so both fall back to the
  // sme_trading values.
  const struct {
    const char* key;
    const char* type;
    const char* vat;
    int terms;
    const char* sign3;
  } cases[] = {
      {"consulting_agency", "consulting_agency", "VAT_16_EXCL", 14, "Managing Partner"},
      {"agribusiness_mfg", "agribusiness_mfg", "VAT_16_INCL", 21, "General Manager"},
      {"LOGISTICS_CONTRACTOR", "logistics_contractor", "VAT_16_EXCL", 30, "Operations Director"},
      {"retail", "sme_trading", "VAT_16_EXCL", 30, "Managing Director"},
      {"", "sme_trading", "VAT_16_EXCL", 30, "Managing Director"},
  };
  for (const auto& c : cases) {
    TAccountingSettings t;
    // Starting from 3 means the check below proves that every preset overwrites the VAT rate with
    // 16.
    t.vat_rate_pct = 3;
    TAccountingDB::ApplySectorPreset(c.key, t);
    EXPECT_EQ(t.business_type, c.type) << c.key;
    EXPECT_EQ(t.default_vat_mode, c.vat) << c.key;
    EXPECT_EQ(t.payment_terms_days, c.terms) << c.key;
    EXPECT_EQ(t.sign3_title, c.sign3) << c.key;
    EXPECT_EQ(t.vat_rate_pct, 16.0) << c.key;
  }
}

TEST_F(Settings, ValidationRefusesAndWritesNothing) {
  TAccountingSettings s;
  db_->LoadSettings(s);
  const std::string before = Snapshot();
  // "   " counts as empty once trimmed; 50.01 and -1 sit just outside the allowed 0 to 50 range.
  const struct {
    const char* name;
    double rate;
    const char* error;
  } refusals[] = {
      {"   ", 16, "Company or Organization name cannot be empty."},
      {"X", 50.01, "Standard VAT rate percentage must be between 0% and 50%."},
      {"X", -1, "Standard VAT rate percentage must be between 0% and 50%."},
  };
  for (const auto& r : refusals) {
    // Each refusal starts from the loaded settings, so only the name or the rate makes the save
    // invalid.
    TAccountingSettings t = s;
    t.company_name = r.name;
    t.vat_rate_pct = r.rate;
    std::string error;
    EXPECT_FALSE(db_->SaveSettings(t, error));
    EXPECT_EQ(error, r.error);
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Settings, SavingTrimsRoundsAndFloorsButKeepsTheLogoAsGiven) {
  TAccountingSettings s;
  db_->LoadSettings(s);
  s.company_name = "  Jua Kali Works Ltd \t";
  // Saving rounds to two decimals: 16.456 is stored as 16.46.
  s.vat_rate_pct = 16.456;
  s.payment_terms_days = -5;
  // The logo keeps its leading spaces, unlike the trimmed text fields.
  s.logo_data_uri = "  data:image/png;base64,QUJD";
  // The VAT mode is only trimmed; an unknown value such as "whatever" is still accepted.
  s.default_vat_mode = " whatever ";
  std::string error;
  ASSERT_TRUE(db_->SaveSettings(s, error));
  EXPECT_EQ(error, "");
  TAccountingSettings back;
  db_->LoadSettings(back);
  EXPECT_EQ(back.company_name, "Jua Kali Works Ltd");
  EXPECT_EQ(back.vat_rate_pct, 16.46);
  EXPECT_EQ(back.payment_terms_days, 0);
  EXPECT_EQ(back.logo_data_uri, "  data:image/png;base64,QUJD");
  EXPECT_EQ(back.default_vat_mode, "whatever");

  // Both bounds are inclusive: 50 and 0 save.
  s.vat_rate_pct = 50;
  EXPECT_TRUE(db_->SaveSettings(s, error));
  s.vat_rate_pct = 0;
  EXPECT_TRUE(db_->SaveSettings(s, error));
}

}  // namespace
}  // namespace orvanta::testing
