// Company settings (the single row of company_settings) and the five sector
// presets.
#include <array>

#include "base/text_util.h"
#include "store/accounting_db.h"

namespace orvanta {

namespace {

// One sector's defaults. ApplySectorPreset copies each field into the settings, with terms_days
// becoming the payment terms in days.
struct SectorPreset {
  const char* key;
  const char* tagline;
  const char* client_label;
  const char* revenue_label;
  const char* direct_cost_label;
  const char* vat_mode;
  int terms_days;
  const char* color;
  const char* sign1;
  const char* sign2;
  const char* sign3;
};

// "sme_trading" is last: it is also what any unknown key selects.
constexpr std::array<SectorPreset, 5> kPresets = {{
    {"consulting_agency",
     "Professional Fee Notes, Retainer Billing, KRA VAT & Partner Profit Ledger",
     "Client / Retainer Account", "Professional Advisory & Legal Fees",
     "Disbursements & Associate Costs", "VAT_16_EXCL", 14, "#0f766e", "Billing & Finance Associate",
     "Finance Manager / CPA(K)", "Managing Partner"},
    {"ngo_foundation",
     "Donor Grant Tranches, Restricted Fund Vouchers, Audit Trail & Compliance Reports",
     "Donor / Funding Partner", "Grant Income & Program Funding", "Direct Field Program Costs",
     "EXEMPT", 30, "#0369a1", "Grants & Voucher Accountant", "Head of Finance & Compliance",
     "Executive Director"},
    {"agribusiness_mfg",
     "Factory Dispatch Invoicing, Raw-Material Costing, Input VAT & Margin Control",
     "Distributor / Offtaker", "Finished Goods & Ex-Factory Sales",
     "Raw Materials, Packaging & Milling", "VAT_16_INCL", 21, "#15803d",
     "Cost & Dispatch Accountant", "Plant Financial Controller", "General Manager"},
    {"logistics_contractor",
     "IPC Milestone Billing, Fleet & Site Direct Costs, KRA VAT & Cashflow Ledger",
     "Employer / Freight Client", "Contract Certificates & Haulage Revenue",
     "Fuel, Subcontractors & Site Materials", "VAT_16_EXCL", 30, "#b45309",
     "Project / Fleet Accountant", "Chief Finance Officer", "Operations Director"},
    {"sme_trading",
     "Wholesale & Retail Tax Invoicing, KRA VAT Control, M-Pesa & Double-Entry Ledger",
     "Customer / Trade Buyer", "Merchandise & Service Sales", "Cost of Goods Sold (COGS)",
     "VAT_16_EXCL", 30, "#047857", "Accounts & Billing Officer", "Chief Accountant / CPA(K)",
     "Managing Director"},
}};

}  // namespace

void TAccountingDB::ApplySectorPreset(const std::string& key, TAccountingSettings& s) {
  // The key is compared after Trim and LowerAscii, so keys that differ only in what those remove
  // select the same preset.
  const std::string wanted = LowerAscii(Trim(key));
  // The last preset is the starting choice and the loop never compares against it, so
  // "sme_trading", an empty key and any unmatched key all end on it.
  const SectorPreset* preset = &kPresets.back();
  for (size_t i = 0; i + 1 < kPresets.size(); ++i)
    if (wanted == kPresets[i].key) preset = &kPresets[i];
  s.business_type = preset->key;
  s.tagline = preset->tagline;
  s.client_label = preset->client_label;
  s.revenue_label = preset->revenue_label;
  s.direct_cost_label = preset->direct_cost_label;
  s.default_vat_mode = preset->vat_mode;
  // The rate is not part of a preset; every preset sets 16 percent.
  s.vat_rate_pct = 16.0;
  s.payment_terms_days = preset->terms_days;
  s.brand_color = preset->color;
  s.sign1_title = preset->sign1;
  s.sign2_title = preset->sign2;
  s.sign3_title = preset->sign3;
}

void TAccountingDB::LoadSettings(TAccountingSettings& s) {
  // Resetting first means a missing settings row leaves every field at its default rather than at
  // values from an earlier load.
  s = TAccountingSettings{};
  Query q = OpenQuery("SELECT * FROM company_settings WHERE id = 1;");
  if (q.Eof()) return;
  s.company_name = q.Text("company_name");
  s.business_type = q.Text("business_type");
  s.tagline = q.Text("tagline");
  s.address_line = q.Text("address_line");
  s.phone_email = q.Text("phone_email");
  s.kra_pin_info = q.Text("kra_pin_info");
  s.paybill_bank_info = q.Text("paybill_bank_info");
  s.client_label = q.Text("client_label");
  s.revenue_label = q.Text("revenue_label");
  s.direct_cost_label = q.Text("direct_cost_label");
  s.default_vat_mode = q.Text("default_vat_mode");
  s.vat_rate_pct = q.Real("vat_rate_pct");
  s.payment_terms_days = static_cast<int>(q.Int("payment_terms_days"));
  s.receipt_footer = q.Text("receipt_footer");
  s.logo_data_uri = q.Text("logo_data_uri");
  s.brand_color = q.Text("brand_color");
  s.sign1_title = q.Text("sign1_title");
  s.sign2_title = q.Text("sign2_title");
  s.sign3_title = q.Text("sign3_title");
  s.document_date_style = q.Text("document_date_style");
}

// Reads only the three values posting needs; after the reset every other field stays at its
// default.
void TAccountingDB::LoadPostingSettings(TAccountingSettings& s) {
  s = TAccountingSettings{};
  Query q = OpenQuery(
      "SELECT default_vat_mode, vat_rate_pct, payment_terms_days FROM company_settings "
      "WHERE id = 1;");
  if (q.Eof()) return;
  s.default_vat_mode = q.Text("default_vat_mode");
  s.vat_rate_pct = q.Real("vat_rate_pct");
  s.payment_terms_days = static_cast<int>(q.Int("payment_terms_days"));
}

bool TAccountingDB::SaveSettings(const TAccountingSettings& s, std::string& error) {
  error.clear();
  // The checks run in order before any write, only the first failure is reported, and a failure
  // writes nothing.
  if (Trim(s.company_name).empty()) {
    error = "Company or Organization name cannot be empty.";
    return false;
  }
  // Both bounds are inclusive: 0 and 50 pass, 50.5 fails.
  if (s.vat_rate_pct < 0 || s.vat_rate_pct > 50) {
    error = "Standard VAT rate percentage must be between 0% and 50%.";
    return false;
  }
  // Only the two named styles are stored, so readers of document_date_style can rely on one of
  // them.
  if (s.document_date_style != kIsoDateStyle && s.document_date_style != kDayFirstDateStyle) {
    error = "The date style on documents must be yyyy-mm-dd or dd/mm/yyyy.";
    return false;
  }
  // When a transaction is already open, this scope becomes a savepoint, so the update called from
  // SeedCompanySettings commits or rolls back together with its insert.
  WriteScope scope = BeginWrite();
  // Every text except the logo and the date style is trimmed before storage. A negative payment
  // term is stored as 0, and the rate goes through RoundMoney.
  Prepare(
      "UPDATE company_settings SET company_name = :cn, business_type = :bt, tagline = :tg, "
      "address_line = :al, phone_email = :pe, kra_pin_info = :kp, paybill_bank_info = :pb, "
      "client_label = :cl, revenue_label = :rl, direct_cost_label = :dl, "
      "default_vat_mode = :vm, vat_rate_pct = :vr, payment_terms_days = :pt, "
      "receipt_footer = :rf, logo_data_uri = :lg, brand_color = :bc, sign1_title = :s1, "
      "sign2_title = :s2, sign3_title = :s3, document_date_style = :ds WHERE id = 1;")
      .Bind(":cn", Trim(s.company_name))
      .Bind(":bt", Trim(s.business_type))
      .Bind(":tg", Trim(s.tagline))
      .Bind(":al", Trim(s.address_line))
      .Bind(":pe", Trim(s.phone_email))
      .Bind(":kp", Trim(s.kra_pin_info))
      .Bind(":pb", Trim(s.paybill_bank_info))
      .Bind(":cl", Trim(s.client_label))
      .Bind(":rl", Trim(s.revenue_label))
      .Bind(":dl", Trim(s.direct_cost_label))
      .Bind(":vm", Trim(s.default_vat_mode))
      .Bind(":vr", RoundMoney(s.vat_rate_pct))
      .Bind(":pt", s.payment_terms_days < 0 ? 0 : s.payment_terms_days)
      .Bind(":rf", Trim(s.receipt_footer))
      .Bind(":lg", s.logo_data_uri)  // stored exactly as given
      .Bind(":bc", Trim(s.brand_color))
      .Bind(":s1", Trim(s.sign1_title))
      .Bind(":s2", Trim(s.sign2_title))
      .Bind(":s3", Trim(s.sign3_title))
      .Bind(":ds", s.document_date_style)
      .Exec();
  // If Exec throws, Commit is skipped and the scope's destructor rolls the update back.
  scope.Commit();
  return true;
}

void TAccountingDB::SeedCompanySettings() {
  // Only an empty table is seeded, so later starts keep the saved settings.
  if (OpenQuery("SELECT COUNT(*) AS cnt FROM company_settings;").Int("cnt") > 0) return;

  // first_run begins from the struct defaults. Its sector labels, VAT mode, terms, colour and
  // signatory titles then come from the sme_trading preset.
  TAccountingSettings first_run;
  first_run.company_name = "Our Enterprise & Finance Company Ltd";
  first_run.address_line = "P.O. Box 100-00100, Nairobi, Kenya";
  first_run.phone_email = "+254 700 000 000 | accounts@example.co.ke";
  first_run.kra_pin_info = "KRA PIN: P000000000A | VAT Control Enabled";
  first_run.paybill_bank_info = "Paybill / Bank: Account Ref = Invoice No (e.g. INV-2026-0001)";
  first_run.receipt_footer =
      "Double-Entry Verified Document \u2014 Retain for Audit & KRA Tax Records";
  ApplySectorPreset("sme_trading", first_run);

  // The insert and the save share one outer transaction. The insert creates row 1 so the UPDATE in
  // SaveSettings has a row to change, and the save then overwrites the inserted literals with
  // first_run's values.
  WriteScope scope = BeginWrite();
  connection().ExecBatch(
      "INSERT INTO company_settings (id, company_name, business_type, tagline, address_line, "
      "phone_email, kra_pin_info, paybill_bank_info, client_label, revenue_label, "
      "direct_cost_label, default_vat_mode, vat_rate_pct, payment_terms_days, receipt_footer, "
      "logo_data_uri, brand_color, sign1_title, sign2_title, sign3_title) VALUES (1, "
      "'Our Enterprise & Finance Company Ltd', 'sme_trading', '', '', '', '', '', 'Customer', "
      "'Sales Revenue', 'Cost of Sales', 'VAT_16_EXCL', 16.0, 30, '', '', '#047857', "
      "'Billing Officer', 'Chief Accountant', 'Managing Director');");
  std::string ignored;
  // The result is not checked; a false return writes nothing, which would leave the inserted
  // literal row as what commits.
  SaveSettings(first_run, ignored);  // first-run values always pass validation
  scope.Commit();
}

}  // namespace orvanta
