/*
 * Unit checks for the building blocks of TReceiptFormatter: HTML escaping, the paper style sheet,
 * the brand-colour fallback, the crest, the circular audit stamp and the barcode. Each test calls
 * one static formatter function with fixture settings. It then compares the result to an exact
 * string, a prefix or a count of substrings. The stamp tests parse the SVG through Ring into
 * "angle:glyph" pairs, so spacing, trimming, cutting and escaping can be checked slot by slot. On
 * the top ring the step is 196 divided by the gaps, capped at 7.2, and on the bottom ring 136
 * divided by the gaps, capped at 5.4.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/receipt_formatter.h"
#include "render_fixtures.h"

namespace orvanta {
namespace {

using F = TReceiptFormatter;
using testing::CountOf;
using testing::IsValidUtf8;
using testing::SampleSettings;

TEST(EscapeHtml, EscapesMarkupButLeavesTheApostrophe) {
  // The fixture's expected text turns the angle brackets, quotes and ampersand into entities,
  // while the apostrophe in O'Neil passes through unchanged.
  EXPECT_EQ(F::EscapeHtml(testing::kHostileName), testing::kHostileEscaped);
  // The ampersand goes first, so entities made later are not escaped twice,
  // and an entity already in the text is escaped like any other ampersand.
  EXPECT_EQ(F::EscapeHtml("a<b && c>d \"&amp;\""),
            "a&lt;b &amp;&amp; c&gt;d &quot;&amp;amp;&quot;");
  // Empty input must give empty output, with no stray entity or terminator.
  EXPECT_EQ(F::EscapeHtml(""), "");
}

TEST(PaperStyleSheet, HoldsTheFixedRulesOnOneLineWithTheBrandInThreePlaces) {
  // The whole sheet is one unbroken line. The brand argument appears in the header's bottom rule,
  // the badge background and the totals-box border, and those are the three places the name refers
  // to.
  const std::string expected =
      "<style>"
      ".jr-paper{background:#ffffff;color:#0f172a;max-width:840px;margin:0 auto;padding:34px 40px;"
      "border:1px solid #cbd5e1;border-radius:10px;box-shadow:0 10px 26px rgba(15,23,42,0.08);"
      "font-family:Inter,system-ui,-apple-system,sans-serif;font-size:13px;line-height:1.45;"
      "box-sizing:border-box}"
      ".jr-hdr{display:flex;justify-content:space-between;align-items:flex-start;gap:18px;"
      "border-bottom:3px solid #0369a1;padding-bottom:16px;margin-bottom:18px}"
      ".jr-brand{display:flex;gap:14px;align-items:center}"
      ".jr-title{margin:0;font-size:20px;font-weight:900;color:#0f172a}"
      ".jr-sub{margin:2px 0;color:#475569;font-size:12px}"
      ".jr-docbox{text-align:right}"
      ".jr-badge{display:inline-block;background:#0369a1;color:#ffffff;padding:5px 12px;"
      "border-radius:999px;font-weight:800;font-size:11px;letter-spacing:0.6px}"
      ".jr-grid{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));gap:12px;"
      "background:#f8fafc;border:1px solid #e2e8f0;border-radius:8px;padding:12px 16px;"
      "margin-bottom:16px}"
      ".jr-kv{font-size:12.5px}"
      ".jr-kv strong{color:#0f172a}"
      ".jr-table-wrap{width:100%;overflow-x:auto;margin-bottom:16px}"
      ".jr-tbl{width:100%;border-collapse:collapse;font-size:12.5px}"
      ".jr-tbl th{background:#f1f5f9;color:#1e293b;text-align:left;padding:9px 10px;"
      "border-bottom:2px solid #cbd5e1;font-size:11px;text-transform:uppercase;"
      "letter-spacing:0.4px}"
      ".jr-tbl td{padding:8px 10px;border-bottom:1px solid #e2e8f0;color:#0f172a}"
      ".jr-num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
      ".jr-nw{white-space:nowrap}"
      ".jr-tot{background:#ecfdf5;border:1.5px solid #0369a1;border-radius:8px;padding:12px 16px;"
      "margin-bottom:16px;display:flex;justify-content:space-between;align-items:center;gap:14px}"
      ".jr-foot{display:flex;justify-content:space-between;align-items:flex-end;gap:20px;"
      "margin-top:20px;padding-top:14px;border-top:1px dashed #cbd5e1}"
      ".jr-signs{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:18px;"
      "margin-top:26px;text-align:center;font-size:11.5px;color:#334155}"
      ".jr-sign-line{border-top:1px solid #64748b;padding-top:6px;margin-top:28px;"
      "font-weight:700}"
      ".jr-foot>div:last-child{overflow:hidden}"
      "@media print{.jr-paper{border:none;box-shadow:none;border-radius:0;max-width:none;"
      "padding:0}.jr-table-wrap{overflow:visible}.jr-tbl{font-size:10.5px}"
      ".jr-tbl th{padding:6px 5px;font-size:9.5px;letter-spacing:0}.jr-tbl td{padding:5px}"
      ".jr-tbl th.jr-num{white-space:normal}.jr-wide .jr-tbl{font-size:9.5px}"
      ".jr-wide .jr-tbl th{padding:5px 3px;font-size:8.5px}.jr-wide .jr-tbl td{padding:4px 3px}}"
      "</style>";
  // The sheet is compared whole, so any change to a single rule, even inside the print media
  // block, fails here.
  EXPECT_EQ(F::PaperStyleSheet("#0369a1"), expected);

  // A hostile colour cannot close the style element.
  const std::string hostile = F::PaperStyleSheet("red</style><script>");
  // The escaped colour appears once per brand slot, which shows the colour is escaped before it is
  // placed in each of the three rules.
  EXPECT_EQ(CountOf(hostile, "red&lt;/style&gt;&lt;script&gt;"), 3);
  // The only closing tag left is the sheet's own, at its end.
  EXPECT_EQ(CountOf(hostile, "</style>"), 1);
}

TEST(BrandColour, BlankSettingFallsBackToTheHouseGreenEverywhere) {
  TAccountingSettings s = SampleSettings();
  // Both the empty and the whitespace-only setting must count as unset.
  for (const char* blank : {"", "   "}) {
    s.brand_color = blank;
    EXPECT_EQ(F::ResolveBrandColor(s), "#047857");
    EXPECT_NE(F::BuildCrest(s, 56).find("<stop offset=\"0%\" stop-color=\"#047857\"/>"),
              std::string::npos);
    // The stamp uses the resolved colour six times, so a fallback missed in any one of those
    // places changes the count.
    EXPECT_EQ(CountOf(F::BuildAuditStamp(s, "2026-03-15", "PAID"), "#047857"), 6);
    // Every document page carries it in the style block (and the stamp).
    EXPECT_EQ(CountOf(F::BuildInvoiceHtml(TInvoiceRecord{}, s), "solid #047857"), 2);
  }
  // A set colour is trimmed of surrounding spaces, not rejected.
  s.brand_color = "  #b45309 ";
  EXPECT_EQ(F::ResolveBrandColor(s), "#b45309");
}

TEST(BuildCrest, ShowsTheLogoWhenOneIsSetElseTheGeneratedCrest) {
  TAccountingSettings s = SampleSettings();
  // The embedded quote must become &quot;, so it cannot end the src attribute and start a new one.
  s.logo_data_uri = "data:image/png;base64,iVBOR\"onerror=\"x";
  // The size argument sets both the width and the height of the image.
  EXPECT_EQ(F::BuildCrest(s, 54),
            "<img src=\"data:image/png;base64,iVBOR&quot;onerror=&quot;x\" alt=\"Company Crest\" "
            "style=\"width:54px;height:54px;object-fit:contain;border-radius:10px;display:"
            "block\">");

  // A logo made only of spaces counts as unset, so the generated SVG crest is drawn instead.
  s.logo_data_uri = "   ";
  const std::string svg = F::BuildCrest(s, 56);
  // rfind(..., 0) == 0 is a starts-with check. The size changes the width and height, while the
  // viewBox stays at 72.
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"56\" height=\"56\" "
                      "viewBox=\"0 0 72 72\" style=\"display:block\">",
                      0),
            0u);
  // Each fixed fragment must appear somewhere. The gradient's first stop carries the settings'
  // brand colour.
  for (const char* part :
       {"<linearGradient id=\"acctCrest\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">",
        "<stop offset=\"0%\" stop-color=\"#0369a1\"/>",
        "<stop offset=\"100%\" stop-color=\"#064e3b\"/>",
        "<rect x=\"8\" y=\"8\" width=\"56\" height=\"56\" rx=\"14\" fill=\"url(#acctCrest)\"/>",
        "d=\"M22 49 L50 49 M36 20 L36 49 M24 27 L48 27\"", "stroke=\"#d1fae5\"",
        "stroke-width=\"2.6\" stroke-linecap=\"round\"",
        "<path d=\"M24 27 L20 37 L28 37 Z M48 27 L44 37 L52 37 Z\" fill=\"#a7f3d0\"/>",
        "<circle cx=\"36\" cy=\"20\" r=\"3.2\" fill=\"#ecfdf5\"/>"})
    EXPECT_NE(svg.find(part), std::string::npos) << part;
}

// The ring elements of a stamp at height y, as "angle:glyph" in order.
std::vector<std::string> Ring(const std::string& svg, const char* y) {
  // The two rings differ only in their y attribute: 26.2 is the top ring and 130.8 the bottom
  // ring.
  std::vector<std::string> out;
  const std::string head =
      "<text x=\"75\" y=\"" + std::string(y) + "\" text-anchor=\"middle\" transform=\"rotate(";
  for (size_t pos = svg.find(head); pos != std::string::npos; pos = svg.find(head, pos + 1)) {
    const size_t a = pos + head.size();
    // Each match is expected to carry the rotation suffix and a closing text tag after it.
    const size_t a_end = svg.find(" 75 75)\">", a);
    // The suffix ` 75 75)">` is nine characters long, so the glyph starts nine past its start.
    const size_t g = a_end + 9;
    out.push_back(svg.substr(a, a_end - a) + ":" + svg.substr(g, svg.find("</text>", g) - g));
  }
  return out;
}

TEST(BuildAuditStamp, SpreadsTheCompanyNameOverTheTopRing) {
  TAccountingSettings s = SampleSettings();
  // The name is trimmed and upper-cased, and a single character stands at angle 0.
  s.company_name = " x ";
  EXPECT_EQ(Ring(F::BuildAuditStamp(s, "", ""), "26.2"), std::vector<std::string>{"0.00:X"});

  // 28 characters: 196/27 is wider than 7.2, so the step is 7.2.
  s.company_name = "abcdefghijklmnopqrstuvwxyz12";
  // 27 gaps of 7.2 span 194.4, so the ring runs from -97.2 to 97.2, and the second slot is one
  // step on, at -90.
  std::vector<std::string> ring = Ring(F::BuildAuditStamp(s, "", ""), "26.2");
  ASSERT_EQ(ring.size(), 28u);
  EXPECT_EQ(ring.front(), "-97.20:A");
  EXPECT_EQ(ring[1], "-90.00:B");
  EXPECT_EQ(ring.back(), "97.20:2");

  // Longer than 34: the first 34 characters, trimmed again (here a space
  // stands in position 34). Spaces inside keep their slot but draw nothing.
  s.company_name = "Mount Kenya Coffee Growers Co-ops Nyeri Branch";
  // Each space gives no text element, so 33 characters minus 4 spaces leaves 29 elements.
  ring = Ring(F::BuildAuditStamp(s, "", ""), "26.2");
  // "MOUNT KENYA COFFEE GROWERS CO-OPS" is left: 33 characters, 4 spaces.
  ASSERT_EQ(ring.size(), 29u);
  EXPECT_EQ(ring.front(), "-98.00:M");  // step 196/32 = 6.125
  // 32 gaps of 6.125 span 196, which puts the ends at -98 and 98.
  EXPECT_EQ(ring.back(), "98.00:S");

  // Markup in the name is escaped character by character.
  s.company_name = testing::kHostileName;
  const std::string hostile = F::BuildAuditStamp(s, "", "");
  // No raw tag survives anywhere in the stamp, not just on the ring.
  EXPECT_EQ(hostile.find("<b>"), std::string::npos);
  ring = Ring(hostile, "26.2");
  ASSERT_EQ(ring.size(), 18u);  // 19 characters less one space; apostrophe kept
  // Upper-cased, the slots read <, B, >, ", A, &, and each glyph is escaped on its own, so an
  // entity is never split across slots.
  EXPECT_EQ(ring.front().substr(ring.front().find(':')), ":&lt;");
  EXPECT_EQ(ring[2].substr(ring[2].find(':')), ":&gt;");
  EXPECT_EQ(ring[3].substr(ring[3].find(':')), ":&quot;");
  EXPECT_EQ(ring[5].substr(ring[5].find(':')), ":&amp;");
}

TEST(BuildAuditStamp, BottomRingCarriesTheDateAndTheCentreWordDefaultsToAudited) {
  TAccountingSettings s = SampleSettings();
  // The spaces around the date and the word must be trimmed, the time must be dropped, and the
  // word must be upper-cased.
  const std::string svg = F::BuildAuditStamp(s, " 2026-03-15 10:30:00 ", "  paid ");
  const std::vector<std::string> ring = Ring(svg, "130.8");
  // "DOUBLE-ENTRY * 2026-03-15": 25 slots, two spaces draw nothing; step 5.4.
  ASSERT_EQ(ring.size(), 23u);
  // 24 gaps of 5.4 put the first slot at 64.8, and the angles fall toward -64.8 along this ring.
  EXPECT_EQ(ring.front(), "64.80:D");
  // The star is slot 13, at 64.8 - 13 × 5.4 = -5.4. It is drawn as the entity &#8226;, and it is
  // element 12 because the space in slot 12 is skipped.
  EXPECT_EQ(ring[12], "-5.40:&#8226;");
  // Slot 15, the first date digit, sits at 64.8 - 81 = -16.2 and is element 13, after two skipped
  // spaces.
  EXPECT_EQ(ring[13], "-16.20:2");
  EXPECT_EQ(ring.back(), "-64.80:5");
  EXPECT_EQ(svg.find("10:30"), std::string::npos);
  EXPECT_NE(svg.find("font-size=\"9.8\" font-weight=\"900\">PAID</text>"), std::string::npos);
  EXPECT_NE(svg.find("font-size=\"8.4\" font-weight=\"900\">FINANCE VERIFIED</text>"),
            std::string::npos);
  // This is a starts-with check on the stamp's outer element: its fixed size, rotation and
  // opacity.
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"138\" height=\"138\" "
                      "viewBox=\"0 0 150 150\" "
                      "style=\"display:block;transform:rotate(-8deg);opacity:0.90\">",
                      0),
            0u);
  // All three circles are stroked with the settings' brand colour.
  for (const char* circle : {"r=\"68\" fill=\"none\" stroke=\"#0369a1\" stroke-width=\"3.2\"",
                             "r=\"63\" fill=\"none\" stroke=\"#0369a1\" stroke-width=\"1\" "
                             "stroke-dasharray=\"3,2\"",
                             "r=\"43\" fill=\"none\" stroke=\"#0369a1\" stroke-width=\"1.6\""})
    EXPECT_NE(svg.find(circle), std::string::npos) << circle;

  // Day first when the settings print dates so: the same 23 characters.
  s.document_date_style = kDayFirstDateStyle;
  // The reordered date keeps its length, so the slot count and the angles stay the same and only
  // the glyphs move.
  const std::vector<std::string> day_first =
      Ring(F::BuildAuditStamp(s, "2026-03-15 10:30:00", "paid"), "130.8");
  ASSERT_EQ(day_first.size(), 23u);
  EXPECT_EQ(day_first[13], "-16.20:1");
  EXPECT_EQ(day_first.back(), "-64.80:6");
  // The ISO style is restored so the checks below see the default order.
  s.document_date_style = kIsoDateStyle;

  for (const char* blank : {"", "   "})
    EXPECT_NE(F::BuildAuditStamp(s, "2026-03-15", blank).find(">AUDITED</text>"),
              std::string::npos);
  // A single character on the bottom ring would stand at 0; an empty date
  // leaves "DOUBLE-ENTRY * " (15 slots, step 136/14 > 5.4).
  EXPECT_EQ(Ring(F::BuildAuditStamp(s, "", ""), "130.8").front(), "37.80:D");
}

TEST(BuildAuditStamp, CountsAndCutsWholeCharactersOfNamesOutsideAscii) {
  TAccountingSettings s = SampleSettings();
  // 40 two-byte characters: cut to 34 characters, not 34 bytes.
  std::string name;
  for (int i = 0; i < 40; ++i) name += "\xC5\xA9";  // u with tilde
  s.company_name = name;
  // IsValidUtf8 fails if a cut lands inside a multi-byte sequence.
  std::string svg = F::BuildAuditStamp(s, "2026-03-15", "PAID");
  EXPECT_TRUE(IsValidUtf8(svg));
  std::vector<std::string> ring = Ring(svg, "26.2");
  ASSERT_EQ(ring.size(), 34u);
  // Every slot must hold the whole two-byte character, never a single byte of it.
  for (const std::string& e : ring) EXPECT_EQ(e.substr(e.find(':') + 1), "\xC5\xA9");

  // An em dash and an emoji each take one slot, so a name that is 34
  // characters long (but 40 bytes) is not cut at all.
  s.company_name = "Nyeri Coffee \xE2\x80\x94 Wakulima Ltd \xF0\x9F\x8C\xB1 2026";
  svg = F::BuildAuditStamp(s, "2026-03-15", "PAID");
  EXPECT_TRUE(IsValidUtf8(svg));
  ring = Ring(svg, "26.2");
  // The last character of the name is 6.
  ASSERT_EQ(ring.size(), 28u);  // 34 slots, 6 of them spaces
  EXPECT_EQ(ring.back().substr(ring.back().find(':') + 1), "6");
  // The four-byte sequence must survive intact, and not be split or replaced.
  EXPECT_NE(svg.find("\xF0\x9F\x8C\xB1"), std::string::npos);
}

TEST(BuildBarcode, DrawsTwoBarsPerCharacterAndLabelsTheText) {
  // With no text the image is just its margins, 16 wide, with an empty label centred at 8.
  EXPECT_EQ(F::BuildBarcode(""),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"44\" viewBox=\"0 0 16 "
            "44\" style=\"display:block\"><text x=\"8\" y=\"41\" text-anchor=\"middle\" "
            "font-family=\"monospace\" font-size=\"8.5\" fill=\"#334155\"></text></svg>");
  // "A" is 65: first bar 65 mod 3 + 1 = 3 wide, second 1 wide (bit 2 clear).
  EXPECT_EQ(F::BuildBarcode("A"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"25\" height=\"44\" viewBox=\"0 0 25 "
            "44\" style=\"display:block\"><rect x=\"8\" y=\"4\" width=\"3\" height=\"28\" "
            "fill=\"#0f172a\"/><rect x=\"13\" y=\"4\" width=\"1\" height=\"28\" "
            "fill=\"#0f172a\"/><text x=\"12\" y=\"41\" text-anchor=\"middle\" "
            "font-family=\"monospace\" font-size=\"8.5\" fill=\"#334155\">A</text></svg>");
  // "D" is 68: 68 mod 3 + 1 = 3, bit 2 set so the second bar is 2 wide.
  EXPECT_NE(F::BuildBarcode("D").find("<rect x=\"13\" y=\"4\" width=\"2\""), std::string::npos);

  const std::string number = F::BuildBarcode("INV-2026-0001");
  // 13 characters give 26 bars.
  EXPECT_EQ(CountOf(number, "<rect "), 26);
  EXPECT_NE(number.find("width=\"120\" height=\"44\" viewBox=\"0 0 120 44\""), std::string::npos);
  // The label sits at half the width, and 25 / 2 rounds down to 12 in the single-character case.
  EXPECT_NE(number.find("<text x=\"60\" y=\"41\""), std::string::npos);

  // One character outside ASCII is one pair of bars (U+0168 is 360: both 1 wide).
  const std::string wide = F::BuildBarcode("\xC5\xA8");
  EXPECT_EQ(CountOf(wide, "<rect "), 2);
  // The margins are 16. "A" adds 9 (bars of 3 and 1) and this character adds 7 (bars of 1 and 1),
  // so each pair costs its two widths plus 5.
  EXPECT_NE(wide.find("width=\"23\""), std::string::npos);
  // The label text is escaped like any other output.
  EXPECT_NE(F::BuildBarcode("<x&y>").find(">&lt;x&amp;y&gt;</text>"), std::string::npos);
}

}  // namespace
}  // namespace orvanta
