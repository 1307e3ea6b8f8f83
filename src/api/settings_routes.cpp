// The two routes that change the company settings. Both read the current row,
// change it and save it through SaveSettings, whose validation messages go
// back to the UI as 400 answers.
#include <httplib.h>

#include <cctype>

#include "api/request_fields.h"
#include "api/routes.h"
#include "base/text_util.h"
#include "store/accounting_db.h"

namespace orvanta {

namespace {

ApiAnswer Save(TAccountingDB& store, const TAccountingSettings& settings) {
  std::string error;
  if (!store.SaveSettings(settings, error)) return ErrorAnswer(400, error);
  return OkAnswer();
}

// "#047857" or "#0a7": what documents and the UI can paint with.
bool IsHexColour(const std::string& text) {
  if ((text.size() != 7 && text.size() != 4) || text[0] != '#') return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

ApiAnswer RoutePreset(const RouteContext& ctx) {
  const std::optional<RequestFields> body = RequestFields::Parse(ctx.request.body);
  if (!body) return ErrorAnswer(400, kCheckDetailsMessage);
  if (const auto too_long = body->TooLongText()) return ErrorAnswer(400, *too_long);
  TAccountingSettings settings;
  ctx.store.LoadSettings(settings);
  TAccountingDB::ApplySectorPreset(body->Text("businessType", "sme_trading"), settings);
  return Save(ctx.store, settings);
}

ApiAnswer RouteSettings(const RouteContext& ctx) {
  const std::optional<RequestFields> body = RequestFields::Parse(ctx.request.body);
  if (!body) return ErrorAnswer(400, kCheckDetailsMessage);
  if (const auto too_long = body->TooLongText()) return ErrorAnswer(400, *too_long);
  TAccountingSettings s;
  ctx.store.LoadSettings(s);
  // Each member replaces its field only when present with the right type;
  // the business type changes only through a preset.
  s.company_name = body->Text("companyName", s.company_name);
  s.tagline = body->Text("tagline", s.tagline);
  s.address_line = body->Text("addressLine", s.address_line);
  s.phone_email = body->Text("phoneEmail", s.phone_email);
  s.kra_pin_info = body->Text("kraPinInfo", s.kra_pin_info);
  s.paybill_bank_info = body->Text("paybillBankInfo", s.paybill_bank_info);
  s.client_label = body->Text("clientLabel", s.client_label);
  s.revenue_label = body->Text("revenueLabel", s.revenue_label);
  s.direct_cost_label = body->Text("directCostLabel", s.direct_cost_label);
  s.default_vat_mode = body->Text("defaultVatMode", s.default_vat_mode);
  s.vat_rate_pct = body->Number("vatRatePct", s.vat_rate_pct);
  s.payment_terms_days = body->Integer("paymentTermsDays", s.payment_terms_days);
  // The store would quietly turn negative terms into 0 and keep any colour
  // text; the bookkeeper is told instead, with the field named.
  if (s.payment_terms_days < 0) return ErrorAnswer(400, "Payment terms must be 0 days or more.");
  s.receipt_footer = body->Text("receiptFooter", s.receipt_footer);
  s.logo_data_uri = body->Text("logoDataURI", s.logo_data_uri);
  // Trimmed like every other field; left blank, the colour of the
  // business's sector preset, which is where a new book's colour comes from.
  if (const std::optional<std::string> colour = body->FindText("brandColor")) {
    s.brand_color = Trim(*colour);
    if (s.brand_color.empty()) {
      TAccountingSettings preset = s;
      TAccountingDB::ApplySectorPreset(s.business_type, preset);
      s.brand_color = preset.brand_color;
    } else if (!IsHexColour(s.brand_color)) {
      return ErrorAnswer(400, "Brand colour must be a colour code such as #047857.");
    }
  }
  s.sign1_title = body->Text("sign1Title", s.sign1_title);
  s.sign2_title = body->Text("sign2Title", s.sign2_title);
  s.sign3_title = body->Text("sign3Title", s.sign3_title);
  s.document_date_style = Trim(body->Text("documentDateStyle", s.document_date_style));
  return Save(ctx.store, s);
}

}  // namespace orvanta
