// The paper every printable document is drawn on: the style block, the
// company crest, the circular audit stamp and the decorative barcode, plus the
// layout blocks the document and statement renderers share.
#include <string>

#include "base/text_util.h"
#include "render/paper_parts.h"
#include "render/receipt_formatter.h"
#include "render/render_text.h"
#include "store/accounting_db.h"

namespace orvanta {

namespace {

constexpr const char* kSvgNs = "http://www.w3.org/2000/svg";
constexpr const char* kDefaultBrand = "#047857";

std::string Attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

}  // namespace

std::string TReceiptFormatter::ResolveBrandColor(const TAccountingSettings& settings) {
  std::string brand = Trim(settings.brand_color);
  return brand.empty() ? kDefaultBrand : brand;
}

std::string TReceiptFormatter::PaperStyleSheet(const std::string& brand_color) {
  const std::string c = EscapeHtml(brand_color);
  std::string css;
  css += "<style>";
  css +=
      ".jr-paper{background:#ffffff;color:#0f172a;max-width:840px;margin:0 auto;padding:34px "
      "40px;border:1px solid #cbd5e1;border-radius:10px;box-shadow:0 10px 26px "
      "rgba(15,23,42,0.08);font-family:Inter,system-ui,-apple-system,sans-serif;font-size:13px;"
      "line-height:1.45;box-sizing:border-box}";
  css +=
      ".jr-hdr{display:flex;justify-content:space-between;align-items:flex-start;gap:18px;"
      "border-bottom:3px solid " +
      c + ";padding-bottom:16px;margin-bottom:18px}";
  css += ".jr-brand{display:flex;gap:14px;align-items:center}";
  css += ".jr-title{margin:0;font-size:20px;font-weight:900;color:#0f172a}";
  css += ".jr-sub{margin:2px 0;color:#475569;font-size:12px}";
  css += ".jr-docbox{text-align:right}";
  css += ".jr-badge{display:inline-block;background:" + c +
         ";color:#ffffff;padding:5px 12px;border-radius:999px;font-weight:800;font-size:11px;"
         "letter-spacing:0.6px}";
  css +=
      ".jr-grid{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));gap:12px;background:"
      "#f8fafc;border:1px solid #e2e8f0;border-radius:8px;padding:12px 16px;margin-bottom:16px}";
  css += ".jr-kv{font-size:12.5px}";
  css += ".jr-kv strong{color:#0f172a}";
  css += ".jr-table-wrap{width:100%;overflow-x:auto;margin-bottom:16px}";
  css += ".jr-tbl{width:100%;border-collapse:collapse;font-size:12.5px}";
  css +=
      ".jr-tbl th{background:#f1f5f9;color:#1e293b;text-align:left;padding:9px 10px;"
      "border-bottom:2px solid #cbd5e1;font-size:11px;text-transform:uppercase;letter-spacing:"
      "0.4px}";
  css += ".jr-tbl td{padding:8px 10px;border-bottom:1px solid #e2e8f0;color:#0f172a}";
  css += ".jr-num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}";
  css += ".jr-nw{white-space:nowrap}";
  css += ".jr-tot{background:#ecfdf5;border:1.5px solid " + c +
         ";border-radius:8px;padding:12px 16px;margin-bottom:16px;display:flex;justify-content:"
         "space-between;align-items:center;gap:14px}";
  css +=
      ".jr-foot{display:flex;justify-content:space-between;align-items:flex-end;gap:20px;"
      "margin-top:20px;padding-top:14px;border-top:1px dashed #cbd5e1}";
  css +=
      ".jr-signs{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:18px;margin-top:"
      "26px;text-align:center;font-size:11.5px;color:#334155}";
  css +=
      ".jr-sign-line{border-top:1px solid #64748b;padding-top:6px;margin-top:28px;font-weight:700}";
  // The stamp is turned a little; its box is clipped so the turned corners,
  // which hold no ink, never reach past the paper's edge.
  css += ".jr-foot>div:last-child{overflow:hidden}";
  // On paper every column stays on the page: the sheet's own width, smaller
  // type and padding in tables, headings that wrap over their figures, and a
  // table that is still too wide printed whole rather than cut at a scroll
  // edge. The widest statement turns the page and packs its columns tighter
  // still (Page's `landscape`).
  css +=
      "@media print{.jr-paper{border:none;box-shadow:none;border-radius:0;max-width:none;"
      "padding:0}.jr-table-wrap{overflow:visible}.jr-tbl{font-size:10.5px}.jr-tbl th{padding:"
      "6px 5px;font-size:9.5px;letter-spacing:0}.jr-tbl td{padding:5px}.jr-tbl th.jr-num{"
      "white-space:normal}.jr-wide .jr-tbl{font-size:9.5px}.jr-wide .jr-tbl th{padding:5px "
      "3px;font-size:8.5px}.jr-wide .jr-tbl td{padding:4px 3px}}";
  css += "</style>";
  return css;
}

std::string TReceiptFormatter::BuildCrest(const TAccountingSettings& settings, int size) {
  const std::string c = EscapeHtml(ResolveBrandColor(settings));
  const std::string px = std::to_string(size);
  if (!Trim(settings.logo_data_uri).empty()) {
    return "<img" + Attr("src", EscapeHtml(settings.logo_data_uri)) + Attr("alt", "Company Crest") +
           Attr("style", "width:" + px + "px;height:" + px +
                             "px;object-fit:contain;border-radius:10px;display:block") +
           ">";
  }
  std::string svg = "<svg" + Attr("xmlns", kSvgNs) + Attr("width", px) + Attr("height", px) +
                    Attr("viewBox", "0 0 72 72") + Attr("style", "display:block") + ">";
  svg += "<defs><linearGradient id=\"acctCrest\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">";
  svg += "<stop offset=\"0%\" stop-color=\"" + c + "\"/>";
  svg += "<stop offset=\"100%\" stop-color=\"#064e3b\"/></linearGradient></defs>";
  svg += "<rect x=\"8\" y=\"8\" width=\"56\" height=\"56\" rx=\"14\" fill=\"url(#acctCrest)\"/>";
  svg +=
      "<path d=\"M22 49 L50 49 M36 20 L36 49 M24 27 L48 27\" fill=\"none\" stroke=\"#d1fae5\" "
      "stroke-width=\"2.6\" stroke-linecap=\"round\"/>";
  svg += "<path d=\"M24 27 L20 37 L28 37 Z M48 27 L44 37 L52 37 Z\" fill=\"#a7f3d0\"/>";
  svg += "<circle cx=\"36\" cy=\"20\" r=\"3.2\" fill=\"#ecfdf5\"/>";
  svg += "</svg>";
  return svg;
}

namespace {

// One character of a ring text, turned by `angle` degrees about the centre.
std::string RingChar(double angle, const char* y, const std::string& glyph_html) {
  return "<text x=\"75\" y=\"" + std::string(y) + "\" text-anchor=\"middle\" transform=\"rotate(" +
         render_text::FixedDecimal(angle, 2) + " 75 75)\">" + glyph_html + "</text>";
}

// The angular step between ring characters: spread over `arc` degrees, but
// never wider than `widest`. The quotient is taken in single precision.
float RingStep(size_t n, float arc, float widest) {
  if (n <= 1) return 0.0f;
  float step = arc / static_cast<float>(n - 1);
  return step > widest ? widest : step;
}

}  // namespace

std::string TReceiptFormatter::BuildAuditStamp(const TAccountingSettings& settings,
                                               const std::string& date_text,
                                               const std::string& centre_word) {
  using render_text::FirstChars;
  using render_text::SplitChars;
  const std::string c = EscapeHtml(ResolveBrandColor(settings));
  std::string word = TrimUpper(centre_word);
  if (word.empty()) word = "AUDITED";

  // Ring texts are counted in whole characters so a name in any script is
  // never cut inside a character; for ASCII this is a count of bytes.
  std::string top = TrimUpper(settings.company_name);
  if (render_text::CharCount(top) > 34) top = Trim(FirstChars(top, 34));
  const std::string bottom =
      "DOUBLE-ENTRY * " +
      FirstChars(render_text::DocumentDate(Trim(date_text), settings.document_date_style), 10);

  std::string ring;
  const std::vector<std::string_view> top_chars = SplitChars(top);
  const size_t n = top_chars.size();
  const double top_step = RingStep(n, 196.0f, 7.2f);
  for (size_t i = 0; i < n; ++i) {
    const std::string glyph = EscapeHtml(top_chars[i]);
    if (glyph == " ") continue;  // keeps its slot
    const double angle =
        static_cast<double>(i) * top_step - static_cast<double>(n - 1) * top_step * 0.5;
    ring += RingChar(angle, "26.2", glyph);
  }
  const std::vector<std::string_view> bottom_chars = SplitChars(bottom);
  const size_t m = bottom_chars.size();
  const double bottom_step = RingStep(m, 136.0f, 5.4f);
  for (size_t i = 0; i < m; ++i) {
    if (bottom_chars[i] == " ") continue;  // keeps its slot
    const std::string glyph = bottom_chars[i] == "*" ? "&#8226;" : EscapeHtml(bottom_chars[i]);
    const double angle =
        static_cast<double>(m - 1) * bottom_step * 0.5 - static_cast<double>(i) * bottom_step;
    ring += RingChar(angle, "130.8", glyph);
  }

  const std::string font = " font-family=\"Inter,Arial,sans-serif\"";
  std::string svg = "<svg" + Attr("xmlns", kSvgNs) + Attr("width", "138") + Attr("height", "138") +
                    Attr("viewBox", "0 0 150 150") +
                    Attr("style", "display:block;transform:rotate(-8deg);opacity:0.90") + ">";
  svg += "<circle cx=\"75\" cy=\"75\" r=\"68\" fill=\"none\" stroke=\"" + c +
         "\" stroke-width=\"3.2\"/>";
  svg += "<circle cx=\"75\" cy=\"75\" r=\"63\" fill=\"none\" stroke=\"" + c +
         "\" stroke-width=\"1\" stroke-dasharray=\"3,2\"/>";
  svg += "<circle cx=\"75\" cy=\"75\" r=\"43\" fill=\"none\" stroke=\"" + c +
         "\" stroke-width=\"1.6\"/>";
  svg += "<g fill=\"" + c + "\"" + font + " font-size=\"8.4\" font-weight=\"800\">" + ring + "</g>";
  svg += "<text x=\"75\" y=\"72\" text-anchor=\"middle\" fill=\"" + c + "\"" + font +
         " font-size=\"8.4\" font-weight=\"900\">FINANCE VERIFIED</text>";
  svg += "<text x=\"75\" y=\"85\" text-anchor=\"middle\" fill=\"" + c + "\"" + font +
         " font-size=\"9.8\" font-weight=\"900\">" + EscapeHtml(word) + "</text>";
  svg += "</svg>";
  return svg;
}

std::string TReceiptFormatter::BuildBarcode(const std::string& text) {
  // Two bars per character; a character outside ASCII weighs in with its
  // code point, so the pattern never depends on how it is encoded.
  int x = 8;
  std::string bars;
  for (std::string_view ch : render_text::SplitChars(text)) {
    const unsigned b = render_text::CodePoint(ch);
    const int w1 = static_cast<int>(b % 3) + 1;
    bars += "<rect x=\"" + std::to_string(x) + "\" y=\"4\" width=\"" + std::to_string(w1) +
            "\" height=\"28\" fill=\"#0f172a\"/>";
    x += w1 + 2;
    const int w2 = (b & 4) != 0 ? 2 : 1;
    bars += "<rect x=\"" + std::to_string(x) + "\" y=\"4\" width=\"" + std::to_string(w2) +
            "\" height=\"28\" fill=\"#0f172a\"/>";
    x += w2 + 3;
  }
  const int width = x + 8;
  const std::string w = std::to_string(width);
  return "<svg" + Attr("xmlns", kSvgNs) + Attr("width", w) + Attr("height", "44") +
         Attr("viewBox", "0 0 " + w + " 44") + Attr("style", "display:block") + ">" + bars +
         "<text x=\"" + std::to_string(width / 2) +
         "\" y=\"41\" text-anchor=\"middle\" font-family=\"monospace\" font-size=\"8.5\" "
         "fill=\"#334155\">" +
         EscapeHtml(text) + "</text></svg>";
}

// ---- layout blocks shared by the documents and the statements

namespace paper {

std::string Esc(std::string_view text) {
  return TReceiptFormatter::EscapeHtml(text);
}

std::string MoneyText(double amount) {
  return Esc(TAccountingDB::FormatKES(amount));
}

std::string Bold(const std::string& inner_html) {
  return "<strong>" + inner_html + "</strong>";
}

std::string Sub(const std::string& inner_html) {
  return "<div class=\"jr-sub\">" + inner_html + "</div>";
}

std::string Header(const HeaderParts& p) {
  // The crest keeps its size however long the company lines are.
  std::string out = "<div class=\"jr-hdr\"><div class=\"jr-brand\"><div style=\"flex-shrink:0\">" +
                    p.crest_html + "</div><div>";
  out += "<h2 class=\"jr-title\">" + Esc(p.company_name) + "</h2>";
  for (const std::string& sub : p.company_subs_html) out += Sub(sub);
  out += "</div></div><div class=\"jr-docbox\"";
  if (p.docbox_nowrap) out += " style=\"white-space:nowrap\"";
  out += ">";
  out += "<div class=\"jr-badge\">" + Esc(p.badge) + "</div>";
  out += "<div style=\"" + p.number_style + "\">" + p.number_html + "</div>";
  for (const std::string& sub : p.doc_subs_html) out += Sub(sub);
  out += "</div></div>";
  return out;
}

std::string GridCell(const std::string& label_html, const std::string& value_html,
                     bool span_both_columns) {
  return std::string("<div class=\"jr-kv\"") +
         (span_both_columns ? " style=\"grid-column:1 / -1\"" : "") + "><strong>" + label_html +
         "</strong> " + value_html + "</div>";
}

std::string Grid(const std::vector<std::string>& cells_html) {
  std::string out = "<div class=\"jr-grid\">";
  for (const std::string& cell : cells_html) out += cell;
  return out + "</div>";
}

std::string Table(const std::vector<Column>& columns, const std::string& rows_html) {
  std::string out = "<div class=\"jr-table-wrap\"><table class=\"jr-tbl\"><thead><tr>";
  for (const Column& col : columns) {
    std::string style;
    // The header rule aligns every heading left; figure columns read better
    // with their heading over the right-aligned amounts.
    if (col.amount) style += "text-align:right;";
    if (!col.width.empty()) style += "width:" + col.width + ";";
    out += "<th";
    if (col.amount) out += " class=\"jr-num\"";
    if (!style.empty()) out += " style=\"" + style.substr(0, style.size() - 1) + "\"";
    out += ">" + col.title_html + "</th>";
  }
  out += "</tr></thead><tbody>" + rows_html + "</tbody></table></div>";
  return out;
}

std::string Td(const std::string& inner_html) {
  return "<td>" + inner_html + "</td>";
}

std::string NumTd(const std::string& inner_html) {
  return "<td class=\"jr-num\">" + inner_html + "</td>";
}

std::string WordTd(const std::string& inner_html) {
  return "<td class=\"jr-nw\">" + inner_html + "</td>";
}

std::string TotalsBand(const std::string& left_html, const std::string& right_html) {
  return "<div class=\"jr-tot\"><div>" + left_html + "</div><div style=\"text-align:right\">" +
         right_html + "</div></div>";
}

std::string Signatures(const std::string& t1, const std::string& t2, const std::string& t3) {
  std::string out = "<div class=\"jr-signs\">";
  for (const std::string* t : {&t1, &t2, &t3})
    out += "<div class=\"jr-sign-line\">" + Esc(*t) + "</div>";
  return out + "</div>";
}

std::string Footer(const std::string& left_html, const std::string& stamp_html) {
  return "<div class=\"jr-foot\"><div>" + left_html + "</div><div>" + stamp_html + "</div></div>";
}

std::string Page(const std::string& brand_color, const std::string& body_html, bool landscape) {
  // After the page's own A4 rule (the print frame's, an export's), so that
  // this one decides the orientation and theirs the margins.
  if (!landscape)
    return TReceiptFormatter::PaperStyleSheet(brand_color) + "<div class=\"jr-paper\">" +
           body_html + "</div>";
  return TReceiptFormatter::PaperStyleSheet(brand_color) +
         "<style>@page{size:A4 landscape}</style><div class=\"jr-paper jr-wide\">" + body_html +
         "</div>";
}

}  // namespace paper

}  // namespace orvanta
